// The car parameters reader: keywords, blocks, lists, names, failures, warnings.
#include "vehicle/parameter_reader.h"

#include "platform/data_paths.h"
#include "vehicle/car_info.h"
#include "vehicle/car_shadow.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

// Feeds small parameter texts and two fixture files to the car reader and checks the values
// stored, the return code, the warnings and the fatal errors. The reader takes its target cars and
// file label from globals, which the fixture sets before a test and clears after it. Broken
// structure returns 0, unknown fields print a warning and reading goes on, and fatal errors throw
// std::runtime_error. Read and ReadFatal wrap the call and capture stderr, so a test can compare
// the exact text. CheckCarValues is a separate, stricter step run on a car that has already been
// read.
const int32_t kCarZero[] = {0};

class CarReaderTest : public testing::Test {
protected:
    // Also called by hand inside the table-driven tests, to give each case fresh defaults and no
    // shadow records.
    void SetUp() override {
        AllocateCarInfo(2);
        InitCarInfoDefaults(2);
        gCarShadows.clear();
        gCarParamTargets = kCarZero;
        gCarParamTargetCount = 1;
        gCarParamFileLabel = "test.txt";
    }
    void TearDown() override {
        // Some tests point this at an array on their own stack, so it must be cleared before the
        // next test could read through it.
        gCarParamTargets = nullptr;
        gCarParamTargetCount = 0;
        gCarParamFileLabel = "car parameters";
        gCarShadows.clear();
        // The defaults are written while the table still has its two cars; the next call takes it
        // away.
        InitCarInfoDefaults(2);
        AllocateCarInfo(0);
    }

    // Reads a text; the warnings it printed go to *err.
    int32_t Read(const std::string& text, std::string* err = nullptr) {
        testing::internal::CaptureStderr();
        int32_t result;
        try {
            result = ReadCarParametersFromText(text);
        } catch (...) {
            // The capture has to be ended on this path too, or the next CaptureStderr would abort
            // the run.
            testing::internal::GetCapturedStderr();
            throw;
        }
        std::string printed = testing::internal::GetCapturedStderr();
        if (err) {
            *err = printed;
        } else {
            // A caller that passes no err states that the text is clean, so an unexpected warning
            // fails the test.
            EXPECT_EQ(printed, "") << text;
        }
        return result;
    }

    // Reads a text that must fail fatally; returns the error text, the stderr output in *err.
    std::string ReadFatal(const std::string& text, std::string* err) {
        // Other exception types than std::runtime_error are not caught here and fail the test by
        // themselves.
        testing::internal::CaptureStderr();
        try {
            ReadCarParametersFromText(text);
        } catch (const std::runtime_error& e) {
            *err = testing::internal::GetCapturedStderr();
            return e.what();
        }
        *err = testing::internal::GetCapturedStderr();
        ADD_FAILURE() << "no fatal error for: " << text;
        return "";
    }

    CAR_INFO& Car(int id = 0) { return gCarInfo[id]; }
    CAR_INFO_EXT& Ext(int id = 0) { return *GetCarInfoExt(id); }
};

std::string FixturePath(const char* name) {
    return std::string(KESTRUNE_FIXTURE_DIR) + "/car-reader/" + name;
}

// --- the fixtures ---------------------------------------------------------------

TEST_F(CarReaderTest, LfAndCrlfFixturesReadTheListedValues) {
    // Hold the result of the LF pass for comparison with the CRLF pass.
    CAR_INFO lf{};
    CAR_INFO_EXT lfExt;
    for (const char* name : {"lf.txt", "crlf.txt"}) {
        SCOPED_TRACE(name);
        // Starts the second file from defaults, so values left by the first cannot hide a field
        // that was not read.
        SetUp();
        // Binary mode keeps the line ends as they are in the file; text mode on Windows would turn
        // CRLF into LF and the two passes would test the same bytes.
        FILE* file = std::fopen(FixturePath(name).c_str(), "rb");
        ASSERT_NE(file, nullptr);
        testing::internal::CaptureStderr();
        int32_t ok = ReadCarParameters(file);
        std::string err = testing::internal::GetCapturedStderr();
        std::fclose(file);
        ASSERT_EQ(ok, 1);
        EXPECT_EQ(err, "test.txt: unsupported optional field FUTUREKEY\n"
                       "test.txt: unsupported optional field SHINE\n");

        const CAR_INFO& c = Car();
        const CAR_INFO_EXT& e = Ext();
        // A relative name gets "D:\" in front, and its forward slashes are kept.
        EXPECT_STREQ(c.collFile, "D:\\cars/skorrel/hull.hul");
        EXPECT_STREQ(c.tPageFile, "D:\\cars/skorrel/car.bmp");
        EXPECT_STREQ(c.tCarBoxFile, "D:\\cars/skorrel/carbox.bmp");
        EXPECT_STREQ(c.name, "Skorrel Test");
        EXPECT_STREQ(c.modelFile[0], "D:\\cars/skorrel/body.prm");
        EXPECT_STREQ(c.modelFile[1], "D:\\cars/skorrel/wheel.prm");
        EXPECT_STREQ(c.modelFile[2], "D:\\cars/skorrel/wheel.prm");
        // An empty path marks a model slot with no file.
        EXPECT_STREQ(c.modelFile[3], "");
        EXPECT_STREQ(c.modelFile[4], "");
        EXPECT_STREQ(c.modelFile[5], "");
        EXPECT_STREQ(c.modelFile[6], "D:\\cars/example with spaces.prm");
        EXPECT_STREQ(c.modelFile[17], "D:\\cars/skorrel/aerial.prm");
        EXPECT_STREQ(c.modelFile[18], "D:\\cars/skorrel/aerialtop.prm");
        // Red, green and blue packed into one number: 10 * 65536 + 20 * 256 + 30 = 660510.
        EXPECT_EQ(c.envRgb, 660510u);
        EXPECT_EQ(c.bestTime, 1);
        EXPECT_EQ(c.selectable, 1);
        EXPECT_EQ(c.carClass, 1);
        EXPECT_EQ(c.rating, 3);
        EXPECT_EQ(c.obtain, 0);
        EXPECT_EQ(c.trans, 1);
        EXPECT_EQ(c.steerRate, 3.0f);
        EXPECT_EQ(c.steerMod, 0.4f);
        EXPECT_EQ(c.engineRate, 4.5f);
        // The reader stores the file's speed times 89.445435, so 34 becomes about 3041. MAXREVS is
        // scaled the same way.
        EXPECT_EQ(c.topSpeed, 34.0f * 89.445435f);
        EXPECT_EQ(c.maxRevs, 0.5f * 89.445435f);
        EXPECT_EQ(c.downforceMod, 2.0f);
        EXPECT_EQ(c.com.y, 2.0f);
        EXPECT_EQ(c.com.z, 7.0f);
        EXPECT_EQ(c.weapon.z, 64.0f);
        EXPECT_EQ(c.topEnd, 3600.0f);
        EXPECT_EQ(c.acc, 5.2f);
        EXPECT_EQ(c.handling, 50.0f);
        EXPECT_EQ(c.weight, 1.9f);

        EXPECT_EQ(c.body.modelNum, 3);
        EXPECT_EQ(c.body.mass, 2.0f);
        // Three elements on the diagonal show that the nine numbers are stored row by row in the
        // right places.
        EXPECT_EQ(c.body.inertia[0].x, 1000.0f);
        EXPECT_EQ(c.body.inertia[1].y, 1200.0f);
        EXPECT_EQ(c.body.inertia[2].z, 400.0f);
        EXPECT_EQ(c.body.resMod, 25.0f);
        EXPECT_EQ(c.body.kineticFriction, 0.4f);

        for (int i = 0; i < CAR_PART_COUNT; i++) {
            SCOPED_TRACE(i);
            const CAR_WHEEL_INFO& w = c.wheel[i];
            EXPECT_EQ(w.modelNum, 4 + i);
            EXPECT_EQ(w.radius, 10.0f);
            EXPECT_EQ(w.mass, 0.15f);
            EXPECT_EQ(w.skidWidth, 10.0f);
            EXPECT_EQ(w.toeIn, 0.0f);
            EXPECT_EQ(w.isPresent, 1);
            // Wheels 0 and 1 steer and 2 and 3 are driven. Odd wheels sit at positive x, and the
            // first pair at positive z.
            EXPECT_EQ(w.isTurnable, i < 2 ? 1 : 0);
            EXPECT_EQ(w.isPowered, i < 2 ? 0 : 1);
            EXPECT_EQ(w.offset1.x, (i % 2 ? 20.0f : -20.0f));
            EXPECT_EQ(w.offset1.z, (i < 2 ? 30.0f : -30.0f));
            EXPECT_EQ(c.spring[i].stiffness, 400.0f);
            EXPECT_EQ(c.spring[i].restitution, -0.8f);
            EXPECT_EQ(c.axle[i].length, 15.0f);
            EXPECT_EQ(c.pin[i].length, 5.0f);
        }
        EXPECT_EQ(c.spinner.modelNum, 8);
        EXPECT_EQ(c.spinner.type, 2);
        EXPECT_EQ(c.spinner.trans.z, -5.0f);
        EXPECT_EQ(c.spinner.transVel, 3.5f);
        EXPECT_EQ(c.spinner.offset.z, -5.0f);
        EXPECT_EQ(c.aerial.secModelNum, 17);
        EXPECT_EQ(c.aerial.topModelNum, 18);
        EXPECT_EQ(c.aerial.damping, 5.5f);
        EXPECT_EQ(c.ai.overAccRange, 0.9f);
        EXPECT_EQ(c.ai.pickupBias, 3000);
        EXPECT_EQ(c.ai.aggression, 1);

        EXPECT_EQ(e.cpuSelectable, 0);
        EXPECT_EQ(e.statistics, 1);
        EXPECT_EQ(e.camAttached, 1);
        EXPECT_EQ(e.useDefault, 0);
        EXPECT_EQ(e.fixedOffset, 0);
        EXPECT_EQ(e.fixedLook, 1);
        EXPECT_EQ(e.hoodOffset.y, -50.0f);
        EXPECT_EQ(e.rearOffset.z, 20.0f);
        EXPECT_EQ(e.hoodLook, 0.03f);
        EXPECT_EQ(e.rearLook, -0.02f);
        EXPECT_STREQ(e.sfxEngine, "D:\\cars/test/motor.wav");
        EXPECT_STREQ(e.sfxServo, "D:\\cars/test/servo.wav");
        EXPECT_STREQ(e.sfxHonk, "");
        // Tested with count first, because gCarShadows[0] would create a missing record.
        ASSERT_EQ(gCarShadows.count(0), 1u);
        EXPECT_EQ(gCarShadows[0].stockIndex, 5);

        if (std::strcmp(name, "lf.txt") == 0) {
            lf = c;
            lfExt = e;
        } else {
            // Compares the records whole, so fields not listed above are covered too.
            EXPECT_EQ(std::memcmp(&lf, &c, sizeof lf), 0) << "CRLF and LF differ";
            EXPECT_EQ(std::memcmp(&lfExt, &e, sizeof lfExt), 0) << "CRLF and LF differ";
        }
    }
}

// Guards the fixture itself: if its line ends were converted to LF, the comparison of the two
// files would prove nothing.
TEST_F(CarReaderTest, CrlfFixtureReallyHasCrlfLineEnds) {
    FILE* file = std::fopen(FixturePath("crlf.txt").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    PARAM_STREAM stream;
    ASSERT_TRUE(LoadParamStream(&stream, file));
    std::fclose(file);
    EXPECT_NE(stream.text.find("{\r\n"), std::string::npos);
    // In a CRLF file a blank line reads "\r\n\r\n", so two LF in a row would mean bare line ends.
    EXPECT_EQ(stream.text.find("\n\n"), std::string::npos);
}

// --- structure and defaults --------------------------------------------------------

TEST_F(CarReaderTest, OnlyAnOpeningBraceIsValidAndKeepsEveryDefault) {
    // A copy, not a reference, as Car() returns the record that Read is about to work on.
    const CAR_INFO before = Car();
    EXPECT_EQ(Read("{"), 1);
    EXPECT_EQ(std::memcmp(&before, &Car(), sizeof before), 0);
    EXPECT_EQ(Car().carClass, 2);
    EXPECT_EQ(Car().rating, 4);
    EXPECT_EQ(Car().obtain, -1);
    EXPECT_EQ(Car().spinner.type, 1);
    EXPECT_EQ(Car().spinner.trans.y, 3.0f);
    EXPECT_EQ(Car().spinner.trans.z, 6.0f);
    EXPECT_EQ(Car().spinner.transVel, 0.001f);
}

// These faults are reported by a return of 0, without an exception. Number lists that are
// malformed are treated differently and appear under the fatal errors.
TEST_F(CarReaderTest, StructuralFailuresReturnZero) {
    const char* cases[] = {
        "",                                  // no "{"
        "BODY { MASS 2 }",                   // first token is not "{"
        "{ MODEL 19 cars/x.prm }",           // slot out of 0..18
        "{ MODEL 2,25 cars/x.prm }",
        "{ BODY MASS 2 }",                   // block without "{"
        "{ WHEEL 0 RADIUS 3 }",
        "{ SHADOWTABLE 1 2 3",               // fourth number missing
        "{ SHADOWTABLE 1 2 3 nan }",
        "{ SHADOWTABLE 1 2 3 4 -inf }",
        "{ CPUSELECTABLE maybe }",
        "{ STATISTICS }",
        "{ CAMATTACHED HOODLOOK 1 }",        // no "{"
        "{ CAMATTACHED { HOODLOOK 0.1 ",     // end of file inside the camera block
        "{ CAMATTACHED { USEDEFAULT perhaps } }",
    };
    for (const char* text : cases) {
        std::string err;
        // err is passed so that a warning printed on the way does not count as a failure.
        EXPECT_EQ(Read(text, &err), 0) << text;
    }
}

TEST_F(CarReaderTest, UnterminatedFilesAndBlocksAreAccepted) {
    // The end of the text closes both the BODY block and the file. The attached-camera block is
    // the exception and returns 0 when it is not closed.
    EXPECT_EQ(Read("{ TOPEND 5 BODY { MASS 3"), 1);
    EXPECT_EQ(Car().topEnd, 5.0f);
    EXPECT_EQ(Car().body.mass, 3.0f);
}

TEST_F(CarReaderTest, ReadingStopsAtTheClosingBrace) {
    // The second TOPEND lies after the closing brace: it neither changes the value nor causes a
    // warning.
    EXPECT_EQ(Read("{ TOPEND 5 } TOPEND 6"), 1);
    EXPECT_EQ(Car().topEnd, 5.0f);
}

TEST_F(CarReaderTest, LaterKeywordsOverwriteEarlierOnes) {
    EXPECT_EQ(Read("{ CLASS 0 TPAGE a.bmp CLASS 1 TPAGE b.bmp }"), 1);
    EXPECT_EQ(Car().carClass, 1);
    EXPECT_STREQ(Car().tPageFile, "D:\\b.bmp");
}

TEST_F(CarReaderTest, KeywordsIgnoreCase) {
    EXPECT_EQ(Read("{ HANDLING 3 handling 4 Body { mass 2 } }"), 1);
    EXPECT_EQ(Car().handling, 4.0f);
    EXPECT_EQ(Car().body.mass, 2.0f);
}

TEST_F(CarReaderTest, EveryCarOfTheTargetListGetsTheValues) {
    // One pass over the text fills both cars, including their extra records and shadows.
    const int32_t both[] = {0, 1};
    gCarParamTargets = both;
    gCarParamTargetCount = 2;
    EXPECT_EQ(Read("{ WHEEL 2 { RADIUS 7 } CPUSELECTABLE NO NAME twin SHADOWINDEX 3 }"), 1);
    for (int id : {0, 1}) {
        EXPECT_EQ(Car(id).wheel[2].radius, 7.0f);
        // The list names wheel 2, so its neighbour keeps the default.
        EXPECT_EQ(Car(id).wheel[1].radius, 0.0f);
        EXPECT_EQ(Ext(id).cpuSelectable, 0);
        EXPECT_STREQ(Car(id).name, "twin");
        EXPECT_EQ(gCarShadows[id].stockIndex, 3);
    }
}

TEST_F(CarReaderTest, TargetOutsideTheCarTableIsRefused) {
    // The table holds cars 0 and 1, so 2 is the first id past its end.
    const int32_t outside[] = {2};
    gCarParamTargets = outside;
    EXPECT_THROW(ReadCarParametersFromText("{ CLASS 1 }"), std::runtime_error);
}

// --- keyword values ------------------------------------------------------------

TEST_F(CarReaderTest, ModelListsAndNames) {
    // Later lines overwrite slots of earlier ones: 3-6 get a.prm, then NONE empties 4 and 5, and 6
    // gets a new name. The name left open for slot 9 ends with its line, loses its trailing
    // blanks, and keeps the semicolon, which starts no comment inside quotes.
    EXPECT_EQ(Read("{ MODEL 3-6 cars/a.prm\n MODEL 4-5 NONE\n MODEL 6 \"cars/example with spaces.prm\"\n"
                   " MODEL 8,7 'x y.prm' MODEL 9 \"unterminated name ; with, everything   \n"
                   " MODEL 10 null MODEL 11 C:\\cars\\drive.prm }"),
              1);
    EXPECT_STREQ(Car().modelFile[3], "D:\\cars/a.prm");
    EXPECT_STREQ(Car().modelFile[4], "");
    EXPECT_STREQ(Car().modelFile[5], "");
    EXPECT_STREQ(Car().modelFile[6], "D:\\cars/example with spaces.prm");
    EXPECT_STREQ(Car().modelFile[7], "D:\\x y.prm");
    EXPECT_STREQ(Car().modelFile[8], "D:\\x y.prm");
    EXPECT_STREQ(Car().modelFile[9], "D:\\unterminated name ; with, everything");
    EXPECT_STREQ(Car().modelFile[10], "");
    // A path with drive C: is stored as written, without the added prefix.
    EXPECT_STREQ(Car().modelFile[11], "C:\\cars\\drive.prm");
}

TEST_F(CarReaderTest, StoredPathsAreCutToTheField) {
    std::string longName(100, 'p');
    // 254 characters pass the reader's length limit but do not fit the field, so the cut happens
    // when the path is stored.
    std::string soundName(300 - 46, 's');  // 254 characters
    EXPECT_EQ(Read("{ COLL " + longName + " SFXHONK " + soundName + " }"), 1);
    // The prefix takes 3 characters, the name 60 and the closing zero 1, which makes 64.
    EXPECT_EQ(std::string(Car().collFile), "D:\\" + longName.substr(0, 60));
    // Here 3 + 252 characters and the closing zero make 256.
    EXPECT_EQ(std::string(Ext().sfxHonk), "D:\\" + soundName.substr(0, 252));
}

TEST_F(CarReaderTest, QuotedNamesUpTo254Characters) {
    // The longest quoted name accepted: 150 + 1 + 103 = 254. One more character is a fatal error,
    // as FatalErrors shows.
    std::string name = std::string(150, 'a') + " " + std::string(103, 'b');  // 254 characters
    EXPECT_EQ(Read("{ SFXSERVO \"" + name + "\" }"), 1);
    EXPECT_EQ(std::string(GetCarInfoExt(0)->sfxServo), "D:\\" + name.substr(0, 252));
}

TEST_F(CarReaderTest, NameKeepsNineteenCharacters) {
    EXPECT_EQ(Read("{ NAME \"A very long display name\" }"), 1);
    // Nineteen characters and the closing zero take 20; the name is cut without a warning.
    EXPECT_STREQ(Car().name, "A very long display");
}

TEST_F(CarReaderTest, PartListsAndRuns) {
    struct Case { const char* list; int first; int last; };
    // A run may be given in either direction and with blanks around the dash; each form must
    // select the same wheels.
    const Case cases[] = {{"0-3", 0, 3}, {"3-0", 0, 3}, {"1 - 2", 1, 2}, {"0,1,2,3", 0, 3}, {"2", 2, 2}};
    for (const Case& c : cases) {
        SetUp();
        EXPECT_EQ(Read(std::string("{ WHEEL ") + c.list + " { MODELNUM 9 } }"), 1) << c.list;
        for (int i = 0; i < CAR_PART_COUNT; i++)
            EXPECT_EQ(Car().wheel[i].modelNum, i >= c.first && i <= c.last ? 9 : 0) << c.list << " wheel " << i;
    }
}

TEST_F(CarReaderTest, NumberListReader) {
    // max is both the number of entries allowed and the bound for runs; next is the character left
    // in the stream after the list.
    struct Case { const char* text; int max; int count; int entries[6]; int next; };
    // A count of -1 stands for a refused list. With a max of 4, "0-3,1" needs five places and is
    // refused, while "1,2-0" fits: the 2 becomes the run 0, 1, 2, giving 1, 0, 1, 2. A leading -1
    // is refused at once, but a later single entry such as -2 is handed on for the caller to
    // check.
    const Case cases[] = {
        {"4-5 x", 19, 2, {4, 5}, 'x'},
        {"3-0{", 4, 4, {0, 1, 2, 3}, '{'},
        {"1,3", 4, 2, {1, 3}, PARAM_END},
        {"1 , 3 - 5 ,0", 19, 5, {1, 3, 4, 5, 0}, PARAM_END},
        {"7", 4, 1, {7}, PARAM_END},            // the caller checks single entries
        {"1,-2", 4, 2, {1, -2}, PARAM_END},
        {"-1", 4, -1, {}, PARAM_END},
        {"0,1,2,3,0", 4, -1, {}, PARAM_END},    // five entries
        {"2-7", 4, -1, {}, PARAM_END},          // run end out of range
        {"0-3,1", 4, -1, {}, PARAM_END},
        {"1,2-0", 4, 4, {1, 0, 1, 2}, PARAM_END}, // the run replaces the 2
    };
    for (const Case& c : cases) {
        PARAM_STREAM stream;
        SetParamStreamText(&stream, c.text);
        int32_t out[19] = {};
        int32_t count = ReadNumberList(out, c.max, &stream);
        EXPECT_EQ(count, c.count) << c.text;
        for (int i = 0; i < c.count; i++) EXPECT_EQ(out[i], c.entries[i]) << c.text << " entry " << i;
        // The position in the stream is checked for accepted lists and left open for refused ones.
        if (c.count > 0) {
            EXPECT_EQ(ParamPeek(&stream), c.next) << c.text;
        }
    }
}

TEST_F(CarReaderTest, EnvironmentColourIsPacked) {
    EXPECT_EQ(Read("{ ENVRGB 10 20 30 }"), 1);
    EXPECT_EQ(Car().envRgb, 660510u);
    // 256 shifted by 8 bits is 0x10000, the lowest bit of red; with blue 5 that gives 0x10005.
    EXPECT_EQ(Read("{ ENVRGB 0 256 5 }"), 1);  // not masked: green spills into red
    EXPECT_EQ(Car().envRgb, 0x10005u);
    EXPECT_EQ(Read("{ ENVRGB 0 0 -1 }"), 1);
    // -1 as an unsigned 32-bit number has its bits all set.
    EXPECT_EQ(Car().envRgb, 0xFFFFFFFFu);
}

TEST_F(CarReaderTest, ToeInIsReadAndDropped) {
    EXPECT_EQ(Read("{ WHEEL 0-3 { TOEIN 0.5 RADIUS 2 } }"), 1);
    for (const CAR_WHEEL_INFO& w : Car().wheel) {
        EXPECT_EQ(w.toeIn, 0.0f);
        EXPECT_EQ(w.radius, 2.0f);  // the value after TOEIN is still read in order
    }
}

TEST_F(CarReaderTest, FailedNumbersAndBooleansStoreZeroAndReadingGoesOn) {
    // Non-zero beforehand, so that a stored zero can be told from a field that was left alone.
    Car().bestTime = 1;
    Car().aerial.length = 5;
    std::string err;
    EXPECT_EQ(Read("{ BESTTIME maybe AERIAL { LENGTH nan STIFFNESS 3 } WHEEL 1 { ISPRESENT x } CLASS 0 }", &err), 1);
    EXPECT_EQ(Car().bestTime, 0);
    EXPECT_EQ(Car().aerial.length, 0.0f);
    EXPECT_EQ(Car().aerial.stiffness, 3.0f);
    EXPECT_EQ(Car().wheel[1].isPresent, 0);
    EXPECT_EQ(Car().carClass, 0);
    // The bad number gives a warning, while the two bad boolean words store zero without one.
    EXPECT_EQ(err, "test.txt: invalid numeric value nan\n");
}

TEST_F(CarReaderTest, BooleanWords) {
    struct Case { const char* word; int ok; int value; };
    const Case cases[] = {{"TRUE", 1, 1}, {"yes", 1, 1}, {"1", 1, 1}, {"false", 1, 0},
                          {"No", 1, 0},   {"0", 1, 0},   {"2", 0, 0}, {"", 0, 0}};
    for (const Case& c : cases) {
        PARAM_STREAM stream;
        SetParamStreamText(&stream, c.word);
        // Neither 0 nor 1, so the check below shows that a word that is not understood also writes
        // 0.
        int32_t value = 7;
        EXPECT_EQ(ReadCarBool(&value, &stream), c.ok) << c.word;
        EXPECT_EQ(value, c.value) << c.word;
    }
}

TEST_F(CarReaderTest, ShadowKeywords) {
    // Commas between the table's numbers are accepted here, though ENVRGB refuses them. Four
    // numbers are enough; the fifth, the height, is then 0.
    EXPECT_EQ(Read("{ TSHADOW cars/x/shadow.bmp SHADOWTABLE -40, 40, 80, -80 SHADOWINDEX 4 }"), 1);
    const CAR_SHADOW& s = gCarShadows[0];
    EXPECT_EQ(s.imagePath, NormalizeDataPath("D:\\cars/x/shadow.bmp"));
    EXPECT_EQ(s.hasTable, 1);
    EXPECT_EQ(s.table[0], -40.0f);
    EXPECT_EQ(s.table[3], -80.0f);
    EXPECT_EQ(s.table[4], 0.0f);
    EXPECT_EQ(s.stockIndex, 4);

    EXPECT_EQ(Read("{ SHADOWTABLE 1 2 3 4 -6.5 }"), 1);
    EXPECT_EQ(gCarShadows[0].table[4], -6.5f);
    // The fifth number must be on the same line.
    std::string err;
    EXPECT_EQ(Read("{ SHADOWTABLE 1 2 3 4\n 5 }", &err), 1);
    // The earlier -6.5 does not survive: a table without a fifth number sets it to 0. The 5 on the
    // next line is then taken for a keyword.
    EXPECT_EQ(gCarShadows[0].table[4], 0.0f);
    EXPECT_EQ(err, "test.txt: unsupported optional field 5\n");
}

TEST_F(CarReaderTest, AttachedCameraBlock) {
    EXPECT_EQ(Read("{ CAMATTACHED { HOODOFFSET 1 2 3 REARLOOK 0.5 USEDEFAULT TRUE } }"), 1);
    EXPECT_EQ(Ext().camAttached, 1);
    EXPECT_EQ(Ext().useDefault, 1);
    EXPECT_EQ(Ext().hoodOffset.z, 3.0f);
    EXPECT_EQ(Ext().rearLook, 0.5f);
    // Fields the block does not name keep their defaults.
    EXPECT_EQ(Ext().hoodLook, 0.05f);

    // Opening the block again clears the TRUE stored by the first text, so an empty block also has
    // an effect.
    EXPECT_EQ(Read("{ CAMATTACHED { } }"), 1);
    EXPECT_EQ(Ext().useDefault, 0);  // set when the block opens
}

TEST_F(CarReaderTest, CommentsAndTheSmileyEscape) {
    // A semicolon ends the line, so TOPEND stays 1. The pair ";)" is passed over instead, and ACC
    // 4 after it is read before the last semicolon drops ACC 5.
    EXPECT_EQ(Read("{\n TOPEND 1 ; TOPEND 2\n ACC 3 ;) ACC 4 ; ACC 5\n}\n"), 1);
    EXPECT_EQ(Car().topEnd, 1.0f);
    EXPECT_EQ(Car().acc, 4.0f);
}

// --- warnings ---------------------------------------------------------------------

TEST_F(CarReaderTest, Warnings) {
    struct Case { const char* text; const char* printed; };
    // An unknown field is skipped with its block or the rest of its line, but a brace that closes
    // the enclosing block still counts. Braces inside quotes do not. The MAXREVS value fits a
    // float until it is multiplied by 89.445435 and passes the float limit of about 3.4e38.
    const Case cases[] = {
        {"{ FUTURE { a { \"}\" } '}' } TOPEND 2 }", "test.txt: unsupported optional field FUTURE\n"},
        {"{ FUTURE 1 2 3\n TOPEND 2 }", "test.txt: unsupported optional field FUTURE\n"},
        {"{ BODY { SHINE 3 } TOPEND 2 }", "test.txt: unsupported optional field SHINE\n"},
        {"{ BODY { SHINE } TOPEND 2 }", "test.txt: unsupported optional field SHINE\n"},
        {"{ CAMATTACHED { ZOOM 3\n } TOPEND 2 }", "test.txt: unsupported optional field ZOOM\n"},
        {"{ ACC 1e100 TOPEND 2 }", "test.txt: invalid numeric value 1e100\n"},
        {"{ BODY { GRIP inf } TOPEND 2 }", "test.txt: invalid numeric value inf\n"},
        {"{ MAXREVS 1e37 TOPEND 2 }", "test.txt: invalid numeric value 1e+37\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        std::string err;
        EXPECT_EQ(Read(c.text, &err), 1) << c.text;
        EXPECT_EQ(err, c.printed) << c.text;
        // TOPEND follows the faulty field in each text, so its value shows that the skip ended at
        // the right place.
        EXPECT_EQ(Car().topEnd, 2.0f) << "reading went on after: " << c.text;
    }
    // The last case is the MAXREVS one; its overflow must leave 0, not infinity.
    EXPECT_EQ(Car().maxRevs, 0.0f);
}

TEST_F(CarReaderTest, WarningLabelIsTheFileLabel) {
    gCarParamFileLabel = "cars/skorrel/parameters.txt";
    std::string err;
    EXPECT_EQ(Read("{ WOBBLE 1 }", &err), 1);
    EXPECT_EQ(err, "cars/skorrel/parameters.txt: unsupported optional field WOBBLE\n");
}

// --- fatal errors -----------------------------------------------------------------

TEST_F(CarReaderTest, FatalErrors) {
    // A null message marks the one case that prints a warning before the fatal line and is
    // compared separately.
    struct Case { std::string text; const char* message; };
    // The texts cover length limits, missing numbers, bad lists, values the car cannot have as
    // zero, and names outside the data folder. 1e-300 is non-zero as text but becomes 0 as a
    // float, and TOPSPEED 1e37 overflows once it is scaled.
    const Case cases[] = {
        {"{ NAME " + std::string(256, 'n') + " }", "Car parameter token is too long"},
        {"{ TPAGE", "Could not find file name"},
        {"{ COLL \"" + std::string(150, 'c') + " " + std::string(104, 'c') + "\" }", "Car parameter filename is too long"},
        {"{ COLL '" + std::string(200, 'c') + " " + std::string(200, 'c'), "Car parameter filename is too long"},
        {"{ CLASS two }", "Could not read integer"},
        {"{ ENVRGB 1, 2, 3 }", "Could not read integer"},
        {"{ BODY { MODELNUM ; 3\n 3 } }", "Could not read integer"},
        {"{ AI { PICKUPBIAS } }", "Could not read integer"},
        {"{ MODEL x cars/a.prm }", "Could not read integer"},
        {"{ COM 1 2", "Could not read vector"},
        {"{ BODY { INERTIA 1 0 0 0 1 0 0 0", "Could not read vector"},
        {"{ CAMATTACHED { HOODOFFSET 1 nan 3 } }", nullptr},  // warning first, then the fatal line
        {"{ MODEL -1 cars/a.prm }", "Invalid number list for\nModel"},
        {"{ MODEL 0-19 cars/a.prm }", "Invalid number list for\nModel"},
        {"{ WHEEL 0,1,2,3,0 { } }", "Invalid number list for\nWheel"},
        {"{ WHEEL 4 { } }", "Invalid number list for\nWheel"},
        {"{ SPRING 1,5 { } }", "Invalid number list for\nSpring"},
        {"{ AXLE 0-4 { } }", "Invalid number list for\nAxle"},
        {"{ PIN -2 { } }", "Invalid number list for\nPin"},
        {"{ BODY { MASS 0 } }", "Car parameter BODY MASS must be a finite non-zero number"},
        {"{ BODY { MASS 1e-45 } }", "Car parameter BODY MASS must be a finite non-zero number"},
        {"{ WHEEL 0 { MASS 0.0f } }", "Car parameter WHEEL MASS must be a finite non-zero number"},
        {"{ WHEEL 2 { RADIUS 1e-300 } }", "Car parameter WHEEL RADIUS must be a finite non-zero number"},
        {"{ WHEEL 2 { RADIUS none } }", "Car parameter WHEEL RADIUS must be a finite non-zero number"},
        {"{ TOPSPEED 0 }", "Car parameter TOPSPEED must be a finite non-zero number"},
        {"{ TOPSPEED 1e37 }", "Car parameter TOPSPEED must be a finite non-zero number"},
        {"{ COLL /etc/passwd }", "Car parameter filename leaves the data folder: /etc/passwd"},
        {"{ MODEL 0 ../x.prm }", "Car parameter filename leaves the data folder: ../x.prm"},
        {"{ TPAGE cars\\..\\..\\x.bmp }", "Car parameter filename leaves the data folder: cars\\..\\..\\x.bmp"},
        {"{ SFXENGINE \"cars/a/../../../b.wav\" }", "Car parameter filename leaves the data folder: cars/a/../../../b.wav"},
        {"{ TSHADOW D:\\..\\x.bmp }", "Car parameter filename leaves the data folder: D:\\..\\x.bmp"},
        {"{ TCARBOX C:\\\\x.bmp }", "Car parameter filename leaves the data folder: C:\\\\x.bmp"},
        {"{ COLL \\\\server\\share\\x.hul }", "Car parameter filename leaves the data folder: \\\\server\\share\\x.hul"},
    };
    for (const Case& c : cases) {
        // A failed read keeps what it stored before the error, so each case needs a fresh car.
        SetUp();
        std::string err;
        std::string what = ReadFatal(c.text, &err);
        if (!c.message) {
            EXPECT_EQ(what, "Initialisation Error: Could not read vector");
            EXPECT_EQ(err, "test.txt: invalid numeric value nan\nASSET: Initialisation Error: Could not read vector\n");
            // The checks below build their text from message, which is null here.
            continue;
        }
        EXPECT_EQ(what, std::string("Initialisation Error: ") + c.message) << c.text;
        EXPECT_EQ(err, std::string("ASSET: Initialisation Error: ") + c.message + "\n") << c.text;
    }
}

// A car about to be installed: the values the set-up divides by, positive
// masses and inertia, and no value of a size that no car has (such a car went
// NaN within 160 ms of the race and crashed the game).
TEST_F(CarReaderTest, InstalledCarsHavePositiveMassesAndSizesACarCanHave) {
    // A complete, valid car with its last brace left open. Each extra text is added after it and
    // overwrites some of its values, so the case differs from a good car in that one respect.
    const std::string base = "{ TOPSPEED 30 BODY { MASS 1.5 INERTIA 1000 0 0 0 1000 0 0 0 1000 } "
                             "WHEEL 0-3 { RADIUS 10 MASS 0.2 } ";
    struct Case { const char* extra; const char* message; };
    // The limit of 1e6 holds for both signs and is itself allowed, so 1e6 passes and 1000001 does
    // not. A null message stands for a car that must be accepted.
    const Case cases[] = {
        {"", nullptr},
        {"BODY { GRAVITY 1e6 } SPRING 0-3 { STIFFNESS -1e6 } COM 1e6 0 -1e6", nullptr},   // at the limit
        {"WHEEL 1 { ISPRESENT FALSE }", nullptr},
        {"BODY { MASS -1 }", "Car parameter BODY MASS must be a positive number, not -1"},
        {"WHEEL 2 { MASS -0.5 }", "Car parameter WHEEL MASS must be a positive number, not -0.5"},
        {"BODY { INERTIA 1000 0 0 0 -5 0 0 0 1000 }", "Car parameter BODY INERTIA must be a positive number, not -5"},
        {"BODY { INERTIA 0 0 0 0 1000 0 0 0 1000 }", "Car parameter BODY INERTIA must be a positive number, not 0"},
        {"BODY { INERTIA 1000 1e30 0 0 1000 0 0 0 1000 }", "Car parameter BODY INERTIA 1e+30 is beyond 1e+06; no car has such a value"},
        {"BODY { MASS 1e30 }", "Car parameter BODY MASS 1e+30 is beyond 1e+06; no car has such a value"},
        {"BODY { GRAVITY 1e30 }", "Car parameter BODY GRAVITY 1e+30 is beyond 1e+06; no car has such a value"},
        {"BODY { GRAVITY 1000001 }", "Car parameter BODY GRAVITY 1000001 is beyond 1e+06; no car has such a value"},
        {"WHEEL 3 { GRAVITY -1e30 }", "Car parameter WHEEL GRAVITY -1e+30 is beyond 1e+06; no car has such a value"},
        {"WHEEL 0 { OFFSET1 0 2e6 0 }", "Car parameter WHEEL OFFSET1 2000000 is beyond 1e+06; no car has such a value"},
        {"SPRING 1 { STIFFNESS 1e30 }", "Car parameter SPRING STIFFNESS 1e+30 is beyond 1e+06; no car has such a value"},
        {"PIN 2 { LENGTH 1e9 }", "Car parameter PIN LENGTH 1e+09 is beyond 1e+06; no car has such a value"},
        {"SPINNER { ANGVEL 1e20 }", "Car parameter SPINNER ANGVEL 1e+20 is beyond 1e+06; no car has such a value"},
        {"AERIAL { STIFFNESS 1e30 }", "Car parameter AERIAL STIFFNESS 1e+30 is beyond 1e+06; no car has such a value"},
        {"COM 0 -1e7 0", "Car parameter COM -1e+07 is beyond 1e+06; no car has such a value"},
        {"STEERRATE 3e38", "Car parameter STEERRATE 3e+38 is beyond 1e+06; no car has such a value"},
    };
    for (const Case& c : cases) {
        SetUp();
        // The reader itself takes these values, negative masses included; refusing them is left to
        // CheckCarValues.
        ASSERT_EQ(Read(base + c.extra + " }"), 1) << c.extra;
        testing::internal::CaptureStderr();
        std::string what;
        try {
            CheckCarValues(Car());
        } catch (const std::runtime_error& e) {
            what = e.what();
        }
        testing::internal::GetCapturedStderr();
        // what stays empty when nothing is thrown, which is the result expected for a null
        // message.
        EXPECT_EQ(what, c.message ? std::string("Initialisation Error: ") + c.message : "") << c.extra;
    }
}

TEST_F(CarReaderTest, NamesInsideTheDataFolderAreAccepted) {
    // Two dots lead out of a folder when they are a whole path part. In "..x" and "y..prm" they
    // belong to a name and must be accepted.
    const char* names[] = {"cars/x.prm", "D:\\cars\\x.prm", "d:cars/x.prm", "cars/..x/y..prm", "gamedata/cars/x.prm",
                           "cars/./x.prm"};
    for (const char* name : names) {
        SetUp();
        EXPECT_EQ(Read(std::string("{ COLL ") + name + " }"), 1) << name;
        EXPECT_NE(Car().collFile[0], '\0') << name;
    }
}

TEST_F(CarReaderTest, ValuesBeforeAFailureStay) {
    std::string err;
    // CLASS fails last. There is no rollback, so a caller that catches the error is left with a
    // partly filled car.
    ReadFatal("{ TOPEND 9 BODY { MASS 2 } CLASS x }", &err);
    EXPECT_EQ(Car().topEnd, 9.0f);
    EXPECT_EQ(Car().body.mass, 2.0f);
}

// --- records --------------------------------------------------------------------------

TEST(CarInfoRecords, DefaultsAndStatistics) {
    AllocateCarInfo(28);
    gCarInfo[0].carClass = 9;
    // Set by hand so that the reset is visible: ids 0 to 26 get statistics 1 from the defaults,
    // and 27 must go back to 0.
    GetCarInfoExt(27)->statistics = 1;
    InitCarInfoDefaults(28);
    EXPECT_EQ(gCarInfo[0].carClass, 2);
    EXPECT_EQ(gCarInfo[27].rating, 4);
    EXPECT_EQ(gCarInfo[27].obtain, -1);
    EXPECT_EQ(gCarInfo[27].selectable, 0);
    for (int id = 0; id <= 26; id++) EXPECT_EQ(GetCarInfoExt(id)->statistics, 1) << id;
    EXPECT_EQ(GetCarInfoExt(27)->statistics, 0);

    // Far outside the 28 cars of the table: the extra record is made on the first request with its
    // own defaults, and a second request must return the same address.
    CAR_INFO_EXT* created = GetCarInfoExt(5000);
    ASSERT_NE(created, nullptr);
    EXPECT_EQ(created, GetCarInfoExt(5000));  // the same record every time
    EXPECT_EQ(created->statistics, 0);
    EXPECT_EQ(created->cpuSelectable, 1);
    EXPECT_EQ(created->useDefault, 1);
    EXPECT_EQ(created->fixedOffset, 1);
    EXPECT_EQ(created->fixedLook, 1);
    EXPECT_EQ(created->camAttached, 0);
    EXPECT_EQ(created->hoodLook, 0.05f);
    EXPECT_EQ(created->rearLook, 0.05f);
    EXPECT_STREQ(created->sfxEngine, "");
    AllocateCarInfo(0);
}

} // namespace
