// Content discovery: the level table, the car catalogue, ids and order, what is
// installed, the missing-content errors, and the generated content set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <cwchar>
#include <memory>
#include <stdexcept>
#include <string>

#include "generated_content.h"
#include "devtools/devtools_services.h"
#include "level/catalogue_names.h"
#include "level/content_discovery.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "level/content_fixture.h"
#include "platform/data_paths.h"
#include "race/race_services.h"
#include "frontend/frontend_services.h"
#include "race/race_session_setup.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_shadow.h"
#include "vehicle/car_skins.h"
#include "vehicle/parameter_reader.h"

namespace {

using kstest::WriteCar;
using kstest::WriteLevel;

// Keeps the low byte of each character, which is enough for the plain names compared here. The
// text must not be null.
std::string Narrow(const wchar_t* w) {
    std::string s;
    for (; *w; w++) s.push_back(static_cast<char>(*w));
    return s;
}

// Fixture that runs discovery on a scratch folder made the current directory, and forgets the
// discovered tables afterwards so that the next test starts without them.
class DiscoveryTest : public testing::Test {
protected:
    void TearDown() override {
        kstest::ForgetDiscoveredContent();
    }
    // Runs discovery with stdout captured into out_.
    void Discover() {
        testing::internal::CaptureStdout();
        try {
            DiscoverContent();
        } catch (...) {
            // The capture has to end before the error goes on to the test, because the test
            // framework allows only one capture of stdout at a time.
            out_ = testing::internal::GetCapturedStdout();
            throw;
        }
        out_ = testing::internal::GetCapturedStdout();
    }
    kstest::ScratchDir dir_;
    // Needs dir_ to exist first and leaves the folder before dir_ is destroyed, so the two must
    // keep this order.
    kstest::ScopedCurrentDir cwd_{dir_.path()};
    std::string out_;
};

TEST(CatalogueNames, CaseIgnoredThenPathBytes) {
    // The names decide here: the paths are chosen to give the opposite answer, as they are in the
    // next line.
    EXPECT_TRUE(CompareCatalogueNames(L"Alpha", "z", L"beta", "a"));
    EXPECT_FALSE(CompareCatalogueNames(L"Zulu", "a", L"apple", "z"));
    // Names that differ only in case count as equal, so the path settles the order, whichever side
    // the capital is on.
    EXPECT_TRUE(CompareCatalogueNames(L"Same", "a-folder", L"same", "z-folder"));
    EXPECT_FALSE(CompareCatalogueNames(L"same", "z-folder", L"Same", "a-folder"));
    EXPECT_TRUE(CompareCatalogueNames(L"\u00C9clair", "a", L"\u00E9clairs", "a"));   // É folds to é
    // An entry does not come before itself, which sorting requires of its comparison.
    EXPECT_FALSE(CompareCatalogueNames(L"x", "a", L"x", "a"));
    // The two bytes C3 AE are valid UTF-8 and become one character.
    EXPECT_EQ(CodePageToWide("Gl\xC3\xAEm"), L"Gl\u00EEm");
    EXPECT_EQ(CodePageToWide("caf\xE9"), L"caf\u00E9");   // not UTF-8: the byte's Latin-1 character
}

TEST_F(DiscoveryTest, MissingFoldersGiveTheirErrors) {
    struct Case {
        bool cars, levels;
        const char* message;
    } cases[] = {
        {false, true, "No cars found. Install at least one complete car in cars/."},
        {true, false, "No playable tracks found. Install at least one complete playable track in levels/."},
        {false, false,
         "No cars or playable tracks found. Install at least one car in cars/ and one playable track in levels/."},
    };
    for (const Case& c : cases) {
        kstest::ScratchDir data;
        kstest::ScopedCurrentDir cwd(data.path());
        // An empty folder is enough here: the first two rows show that the message names only the
        // folder that is missing, although the other one holds nothing.
        if (c.cars) std::filesystem::create_directories("cars");
        if (c.levels) std::filesystem::create_directories("levels");
        try {
            DiscoverContent();
            // Records the failure and goes on with the next case, where FAIL would leave the whole
            // test.
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST_F(DiscoveryTest, NoInstalledCarOrNoPlayableLevelIsAnError) {
    // A playable level is in place, so the error can only be about the car.
    WriteLevel(dir_, "mytrack");
    WriteCar(dir_, "nohull", "Nohull", "", false);   // listed but not installed
    try {
        Discover();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No cars found. Install at least one complete car in cars/.");
    }
    WriteCar(dir_, "good", "Good");
    // The other way round: the car is now complete and the one raceable level is taken away.
    std::filesystem::remove_all("levels/mytrack");
    WriteLevel(dir_, "menuworld", "GAMETYPE 3\n");   // a frontend world only
    try {
        Discover();
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No playable tracks found. Install at least one complete playable track in levels/.");
    }
}

// Follows two custom cars and one stock car from their files into the tables. Sorting must move
// each car's path, name and shadow together, while the stock ids keep their places whether
// installed or not.
TEST_F(DiscoveryTest, CustomCarsFollowTheStockIdsInDisplayNameOrder) {
    // The folder comes first and the name last, so this car ends at id 50 and the alpine one at
    // 49. Rating 9 is out of range and must come back as 4.
    WriteCar(dir_, "aaa", "Zorro", "RATING 9\nOBTAIN 3\nSHADOWINDEX 5\n");
    WriteCar(dir_, "bbb", "alpine", "RATING 2\nSHADOWINDEX 7\n");
    WriteCar(dir_, "CAR07", "Seven");               // stock car 7, in another case: not custom
    dir_.write("cars/empty/readme.txt", "no parameters");
    WriteLevel(dir_, "mytrack", "NAME 'My Track'\n");
    Discover();

    // The stock ids 0 to 48 make 49, and the two custom cars bring it to 51. The folder without a
    // parameter file adds none.
    ASSERT_EQ(gCarCount, 51);
    ASSERT_EQ(gCarCatalogue.size(), 51u);
    EXPECT_EQ(gCarCatalogue[0], "D:\\cars\\car00\\parameters.txt");
    // Car 48 has no files here and still keeps its path, since a stock id must mean the same car
    // in every installation.
    EXPECT_EQ(gCarCatalogue[48], "D:\\cars\\car48\\parameters.txt");
    EXPECT_EQ(gCarCatalogue[49], "cars\\bbb\\parameters.txt");
    EXPECT_EQ(gCarCatalogue[50], "cars\\aaa\\parameters.txt");
    EXPECT_STREQ(gCarInfo[49].name, "alpine");
    EXPECT_STREQ(gCarInfo[50].name, "Zorro");
    EXPECT_EQ(gCarInfo[50].rating, 4);   // clamped
    EXPECT_EQ(gCarInfo[50].obtain, 0);   // custom cars need no unlock
    // Shadows moved with their cars.
    EXPECT_EQ(gCarShadows.at(49).stockIndex, 7);
    EXPECT_EQ(gCarShadows.at(50).stockIndex, 5);
    // Stock ids stay; the missing ones are uninstalled copies of the first installed car.
    EXPECT_TRUE(IsCarInstalled(7));
    // Car 7 is the first installed car, so its name is also the one found in the missing ids
    // below.
    EXPECT_STREQ(gCarInfo[7].name, "Seven");
    for (int id = 0; id < 49; id++) {
        if (id == 7) continue;
        EXPECT_FALSE(IsCarInstalled(id));
        EXPECT_EQ(gCarInfo[id].selectable, 0);
        EXPECT_EQ(GetCarInfoExt(id)->cpuSelectable, 0);
        EXPECT_STREQ(gCarInfo[id].name, "Seven");
    }
    EXPECT_TRUE(IsCarInstalled(49));
    EXPECT_TRUE(IsCarInstalled(50));
    EXPECT_EQ(gFullInstallation, 0);
    // Car 0 is not installed, so the menu, the race options and every local player start with the
    // first car that is.
    EXPECT_EQ(gSession.menuCar, 7);
    EXPECT_EQ(gMenuRaceOptions.playerCar, 7);
    for (const LOCAL_PLAYER_RECORD& p : gLocalPlayers) {
        EXPECT_EQ(p.car, 7);
        EXPECT_STREQ(p.name, "Player");
    }
    // The one custom track is the default track.
    EXPECT_EQ(gLevelCount, 22);
    // The stock rows take 0 to 20, so the first custom level is 21.
    EXPECT_EQ(gMenuRaceOptions.track, 21);
    EXPECT_STREQ(gSelectedTrackPath, "D:\\levels\\mytrack");
    EXPECT_EQ(Narrow(GetLevelEntry(21)->displayName), "My Track");
    EXPECT_NE(out_.find("Discovered custom track: mytrack (level 21)"), std::string::npos);
    EXPECT_EQ(gSession.gameMode, 10);
    EXPECT_EQ(gSession.levelIndex, 13);
    EXPECT_EQ(gMenuRaceOptions.cars, 8);
    EXPECT_EQ(gMenuRaceOptions.laps, 3);
    // The valid ids end at 50; one past the end must throw and not read outside the catalogue.
    EXPECT_THROW(GetCarCataloguePath(51), std::runtime_error);
    EXPECT_STREQ(GetCarCataloguePath(49), "cars\\bbb\\parameters.txt");
}

TEST_F(DiscoveryTest, BrokenCarIsReportedWithItsByteOffset) {
    WriteCar(dir_, "good", "Good");
    // The bad integer starts at byte 120 of the file.
    std::string text = "{\n;" + std::string(100, 'x') + "\nRATING ";
    // The text so far has 3 + 100 + 8 = 111 bytes, so 9 spaces bring the bad word to byte 120.
    text += std::string(120 - text.size(), ' ') + "oops\n}\n";
    ASSERT_EQ(text.find("oops"), 120u);
    dir_.write("cars/broken/parameters.txt", text);
    // The hull is there, so the unreadable parameters are the only reason for the car not to be
    // installed.
    dir_.write("cars/broken/hull.hul", "hull");
    WriteLevel(dir_, "mytrack");
    testing::internal::CaptureStderr();
    Discover();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("CONTENT ERROR: Car parameters: cars/broken/parameters.txt (byte 120): "), std::string::npos) << err;
    EXPECT_NE(err.find("Could not read integer"), std::string::npos) << err;
    // "broken" sorts before "good": id 49, uninstalled and locked.
    EXPECT_FALSE(IsCarInstalled(49));
    EXPECT_EQ(gCarInfo[49].selectable, 0);
    // Discovery must carry on after the broken car and still install the next one.
    EXPECT_TRUE(IsCarInstalled(50));
}

// Each case stops short at a different value, and the report must name the first one missing. The
// first file has none of them and is reported for TOPSPEED. The third covers wheels 0 to 2 only,
// so wheel 3 lacks radius and mass, and the radius is named.
TEST_F(DiscoveryTest, ACarThatLeavesOutWhatTheSetUpDividesByIsNotInstalled) {
    struct Case {
        const char* folder;
        const char* text;
        const char* key;
    } cases[] = {
        {"c1empty", "{", "TOPSPEED"},
        {"c2nobody", "{ TOPSPEED 30 WHEEL 0-3 { RADIUS 10 MASS 0.2 } }", "BODY MASS"},
        {"c3threewheels", "{ TOPSPEED 30 BODY { MASS 1 } WHEEL 0-2 { RADIUS 10 MASS 0.2 } }", "WHEEL RADIUS"},
        {"c4nowheelmass", "{ TOPSPEED 30 BODY { MASS 1 } WHEEL 0-3 { RADIUS 10 } }", "WHEEL MASS"},
    };
    WriteCar(dir_, "good", "Good");
    for (const Case& c : cases) {
        dir_.write(std::string("cars/") + c.folder + "/parameters.txt", c.text);
        // Each car gets a hull, so a missing one cannot be why it is not installed.
        dir_.write(std::string("cars/") + c.folder + "/hull.hul", "hull");
    }
    WriteLevel(dir_, "mytrack");
    testing::internal::CaptureStderr();
    Discover();
    const std::string err = testing::internal::GetCapturedStderr();
    for (const Case& c : cases) {
        const std::string want = std::string("Car parameter ") + c.key + " must be a finite non-zero number";
        // The message names the file as it lies in the data folder.
        EXPECT_NE(err.find(std::string("CONTENT ERROR: Car parameters: cars/") + c.folder + "/parameters.txt"), std::string::npos)
            << c.folder << ": " << err;
        EXPECT_NE(err.find(want), std::string::npos) << c.folder << ": " << err;
        // The texts give no names, so the cars are looked up by folder in the catalogue instead of
        // by a fixed id.
        for (int32_t id = FIRST_CUSTOM_CAR; id < gCarCount; id++)
            if (gCarCatalogue[id].find(c.folder) != std::string::npos) {
                EXPECT_FALSE(IsCarInstalled(id)) << c.folder;
                EXPECT_EQ(gCarInfo[id].selectable, 0) << c.folder;
            }
    }
    int32_t installed = 0;
    for (int32_t id = FIRST_CUSTOM_CAR; id < gCarCount; id++) installed += IsCarInstalled(id);
    // The one installed custom car is the good one, which shows that the broken cars did not spoil
    // it.
    EXPECT_EQ(installed, 1);
}

TEST_F(DiscoveryTest, TheReaderNamesNoCarOnceDiscoveryIsDone) {
    WriteCar(dir_, "good", "Good");
    WriteCar(dir_, "plovast", "Plovast");
    WriteLevel(dir_, "mytrack");
    Discover();
    // Later warnings of the reader must not blame the last car read, and its
    // target list must not point at anything of discovery's.
    EXPECT_EQ(gCarParamFileLabel, "car parameters");
    EXPECT_EQ(gCarParamTargets, nullptr);
    EXPECT_EQ(gCarParamTargetCount, 0);
}

// Mixes folders that must become levels with folders that must not. Five are left out: the test
// folder, the stock twin, the overlong name, the one without level files and the plain file.
TEST_F(DiscoveryTest, CustomLevelsSkippedFoldersKindsAndFlags) {
    WriteCar(dir_, "good", "Good");
    WriteLevel(dir_, "kt-test-0001", "NAME 'skipped'\n");     // test folders are not levels
    WriteLevel(dir_, "kt-test-12", "NAME 'kt short'\n");      // 10 characters: a level
    WriteLevel(dir_, "TRACK_05", "NAME 'stock twin'\n");       // a stock folder in another case
    WriteLevel(dir_, "abcdefghijklmnop", "NAME 'long'\n");     // 16 characters
    WriteLevel(dir_, "bfolder", "NAME 'same'\n");
    // NAME is still read behind the ;) mark, and the double quotes work like single ones.
    WriteLevel(dir_, "afolder", "  ;) NAME \"Same\"\n");
    WriteLevel(dir_, "world", "GAMETYPE 3\nNAME 'World'\n");
    WriteLevel(dir_, "rev", "NAME 'Reversible'\n");
    dir_.write("levels/rev/reversed/rev.w", "w");
    dir_.write("levels/nofiles/nofiles.inf", "");              // no .w or .ncp
    dir_.write("levels/plainfile", "not a folder");
    Discover();

    EXPECT_NE(out_.find("Skipping track with overlong directory name: abcdefghijklmnop\n"), std::string::npos);
    // The 21 stock rows and the five folders accepted as levels.
    ASSERT_EQ(gLevelCount, 26);
    std::vector<std::string> names;
    for (int i = 21; i < gLevelCount; i++) names.push_back(Narrow(GetLevelEntry(i)->displayName));
    // Case is ignored, so "kt short" comes before "Reversible"; by byte values the capital would
    // have come first.
    EXPECT_EQ(names, (std::vector<std::string>{"kt short", "Reversible", "Same", "same", "World"}));
    EXPECT_STREQ(GetLevelEntry(23)->folder, "afolder");   // equal names: path order
    EXPECT_STREQ(GetLevelEntry(24)->folder, "bfolder");
    const LEVEL_ENTRY* world = GetLevelEntry(25);
    EXPECT_EQ(world->kind, LEVEL_KIND_FRONTEND);
    EXPECT_EQ(GetLevelEntry(21)->kind, LEVEL_KIND_CUSTOM_RACE);
    EXPECT_EQ(GetLevelEntry(21)->cupTier, -1);
    // The stock content is incomplete: the availability refresh at the end
    // opens every installed level in every variant ...
    EXPECT_EQ(world->flags, 0x1Fu);
    EXPECT_EQ(GetLevelEntry(22)->flags, 0x1Fu);
    EXPECT_EQ(GetLevelEntry(21)->flags, 0x1Fu);
    // ... and rows without files lose their unlock bits, row 13 (the frontend
    // world) among them.
    EXPECT_EQ(gLevelTable[0].flags, 0x00u);
    EXPECT_EQ(gLevelTable[13].kind, LEVEL_KIND_FRONTEND);
    EXPECT_EQ(gLevelTable[13].flags & 0x1Fu, 0x00u);
    // The twin in capitals did not get a row of its own: its name in small letters leads to stock
    // row 5.
    EXPECT_EQ(FindLevelIndex("track_05"), 5);
}

TEST_F(DiscoveryTest, AtMost235CustomLevelsInPathOrderThenByName) {
    WriteCar(dir_, "good", "Good");
    // Folder c000..c299; display names run backwards so sorting by name reverses them.
    for (int i = 0; i < 300; i++) {
        char folder[8], name[16];
        std::snprintf(folder, sizeof folder, "c%03d", i);
        // c000 is called n299 and c299 is called n000.
        std::snprintf(name, sizeof name, "n%03d", 299 - i);
        WriteLevel(dir_, folder, std::string("NAME '") + name + "'\n");
    }
    Discover();
    // 21 stock rows and 235 custom ones.
    ASSERT_EQ(gLevelCount, 256);
    // The cut is made in path order, before the sort, so c000 to c234 stay. Of these c234 has the
    // lowest name, n065, and comes first. Had the cut followed the names, c299 would stand here.
    EXPECT_STREQ(GetLevelEntry(21)->folder, "c234");      // the last one kept
    EXPECT_STREQ(GetLevelEntry(255)->folder, "c000");
    // No row may belong before the one ahead of it. Comparing neighbours is enough to cover the
    // whole list.
    for (int i = 22; i < 256; i++)
        EXPECT_FALSE(CompareCatalogueNames(GetLevelEntry(i)->displayName, GetLevelEntry(i)->path,
                                           GetLevelEntry(i - 1)->displayName, GetLevelEntry(i - 1)->path));
    // The row after the last is answered with null.
    EXPECT_EQ(GetLevelEntry(256), nullptr);
}

TEST_F(DiscoveryTest, CarListIsPublishedToTheConsoleChannel) {
    WriteCar(dir_, "zed", "Zed");
    WriteCar(dir_, "Alpha", "Alpha");
    WriteLevel(dir_, "mytrack");
    auto channel = std::make_unique<ConsoleChannel>();
    channel->carListReady = 0;
    gConsoleChannel = channel.get();
    Discover();
    // Cleared before the channel is freed at the end of the test, so the global does not keep a
    // dead pointer. The checks below read through the local owner.
    gConsoleChannel = nullptr;
    EXPECT_EQ(channel->carListReady.load(), 1);
    std::string list = channel->carFolders;
    // The list is in order of folder name and not of car id: Alpha is a custom car and still
    // stands before car00.
    EXPECT_EQ(list.substr(0, 12), "Alpha\ncar00\n");
    EXPECT_EQ(list.substr(list.size() - 4), "zed\n");
    // One line for each of the 49 stock folders and the two custom cars, so cars that are not
    // installed are listed too.
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 51);
}

#ifdef KESTRUNE_CONTENT_TOOL
// The generated content set is a full installation.
TEST_F(DiscoveryTest, GeneratedContentIsAFullInstallation) {
    ASSERT_TRUE(kstest::MakeGeneratedContentView(dir_.path()));
    testing::internal::CaptureStderr();
    Discover();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("CONTENT ERROR"), std::string::npos) << err;
    // The stock ids and the custom cars by display name: their skins, their
    // own shadow pictures, and none offered to the computer's drivers but plovast.
    struct CustomCar {
        const char* folder;
        const char* name;
        int32_t skins;
        bool ownShadow, cpu;
    };
    // Given in the expected order of ids. Skorrel's folder would sort before sprungless, but its
    // display name begins with Trail and puts it behind.
    const CustomCar cars[] = {
        {"drennic", "Drennic", 1, true, false},
        {"plovast", "Plovast", 2, true, true},
        {"sprungless", "Sprungless", 1, false, false},
        {"skorrel", "Trail Skorrel", 1, false, false},
        {"wombrack", "Wombrack", 2, true, false},
    };
    ASSERT_EQ(gCarCount, FIRST_CUSTOM_CAR + int32_t(std::size(cars)));
    for (int id = 0; id < gCarCount; id++) EXPECT_TRUE(IsCarInstalled(id)) << "car " << id;
    for (int32_t i = 0; i < int32_t(std::size(cars)); i++) {
        const int32_t id = FIRST_CUSTOM_CAR + i;
        const CustomCar& c = cars[i];
        EXPECT_EQ(CatalogueFolderName(gCarCatalogue[size_t(id)]), c.folder);
        EXPECT_STREQ(gCarInfo[id].name, c.name);
        EXPECT_EQ(gCarInfo[id].selectable, 1) << c.folder;
        EXPECT_EQ(GetCarSkinCount(id), c.skins) << c.folder;
        EXPECT_EQ(GetCarInfoExt(id)->cpuSelectable != 0, c.cpu) << c.folder;
        const auto shadow = gCarShadows.find(id);
        // The car counts as having its own shadow only with both a table and a picture from its
        // own folder; a stock picture or a missing entry gives false.
        const bool own = shadow != gCarShadows.end() && shadow->second.hasTable &&
                         shadow->second.imagePath == std::string("cars/") + c.folder + "/shadow.bmp";
        EXPECT_EQ(own, c.ownShadow) << c.folder;
        if (own) {
            const float* t = shadow->second.table;
            // The signs must be mixed in this way, so a table left at zero would fail.
            EXPECT_TRUE(t[0] < 0 && t[1] > 0 && t[2] > 0 && t[3] < 0) << c.folder;
        }
    }
    // Sprungless: each wheel's spring names a model slot of its own, an empty file.
    const CAR_INFO& sprungless = gCarInfo[FIRST_CUSTOM_CAR + 2];
    for (int w = 0; w < 4; w++) {
        const int32_t slot = sprungless.spring[w].modelNum;
        // Wheels 0 to 3 name slots 3 to 6. This must be an ASSERT, because the slot is used as an
        // index in the next step.
        ASSERT_EQ(slot, 3 + w);
        const std::filesystem::path file = dir_.path() / NormalizeDataPath(sprungless.modelFile[slot]);
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
    }
    // Wombrack's roof fin turns with the steering.
    EXPECT_GE(gCarInfo[FIRST_CUSTOM_CAR + 4].spinner.modelNum, 0);
    EXPECT_NE(gCarInfo[FIRST_CUSTOM_CAR + 4].spinner.type & 0x2, 0);
    for (int level = 0; level < 21; level++) EXPECT_TRUE(IsLevelInstalled(level)) << "level " << level;
    // The stock rows and the custom levels, by display name.
    struct CustomLevel {
        const char* folder;
        const char* name;
        LEVEL_KIND kind;
    };
    // The order follows the display name, so track_23, called Embercliff, comes before garden, and
    // dunmarrow stands under P for Port.
    const CustomLevel custom[] = {
        {"brommelt", "Brommelt", LEVEL_KIND_CUSTOM_RACE},
        {"corvelline", "Corvelline", LEVEL_KIND_CUSTOM_RACE},
        {"track_23", "Embercliff", LEVEL_KIND_CUSTOM_RACE},
        {"track_21", "Fairground", LEVEL_KIND_CUSTOM_RACE},
        {"garden", "Garden Pavilion", LEVEL_KIND_BATTLE},
        {"glenhallow", "Glenhallow Market", LEVEL_KIND_BATTLE},
        {"hollendune", "Hollendune Gardens", LEVEL_KIND_BATTLE},
        {"marlowisk", "Marlowisk", LEVEL_KIND_CUSTOM_RACE},
        {"museum", "Museum Galleries", LEVEL_KIND_BATTLE},
        {"ospel", "Ospel", LEVEL_KIND_CUSTOM_RACE},
        {"dunmarrow", "Port Dunmarrow EX", LEVEL_KIND_CUSTOM_RACE},
        {"roofdrop", "Roof Drop Pad", LEVEL_KIND_BATTLE},
        {"track_22", "Steamworks", LEVEL_KIND_CUSTOM_RACE},
        {"velmorin", "Velmorin", LEVEL_KIND_CUSTOM_RACE},
        {"vorrowstunt", "Vorrow's Stunts!", LEVEL_KIND_STUNT},   // a double-quoted name keeps its apostrophe
        {"track_24", "Wrenhood Autumn", LEVEL_KIND_FRONTEND},
        {"track_25", "Wrenhood Spring", LEVEL_KIND_FRONTEND},
    };
    // Stops the test on a wrong count, since the loop below uses each row without checking it for
    // null.
    ASSERT_EQ(gLevelCount, 21 + int32_t(std::size(custom)));
    for (int32_t i = 0; i < int32_t(std::size(custom)); i++) {
        const LEVEL_ENTRY* row = GetLevelEntry(21 + i);
        EXPECT_STREQ(row->folder, custom[i].folder);
        EXPECT_EQ(Narrow(row->displayName), custom[i].name);
        EXPECT_EQ(row->kind, custom[i].kind) << custom[i].folder;
        EXPECT_TRUE(IsLevelInstalled(21 + i)) << custom[i].folder;
    }
    // Routes for the custom race track, stars for the custom arena.
    for (const char* file : {"levels/marlowisk/marlowisk.taz", "levels/marlowisk/marlowisk.fan",
                             "levels/marlowisk/marlowisk.pan", "levels/vorrowstunt/vorrowstunt.fob"})
        EXPECT_TRUE(std::filesystem::is_regular_file(dir_.path() / file)) << file;
    EXPECT_EQ(gFullInstallation, 1);
    EXPECT_TRUE(IsIntroInstalled());
    EXPECT_TRUE(AreTindrelCarsInstalled());
    EXPECT_EQ(gLevelTable[15].kind, LEVEL_KIND_STUNT);
    EXPECT_EQ(gLevelTable[16].kind, LEVEL_KIND_BATTLE);
    EXPECT_EQ(gLevelTable[13].kind, LEVEL_KIND_FRONTEND);
    EXPECT_GT(gLevelTable[0].lapLength, 0.0f);
    EXPECT_EQ(Narrow(gLevelTable[0].displayName), "Harbour Loop");
    // With the stock content in place, the defaults are the first track and the first car, not a
    // custom one.
    EXPECT_EQ(gMenuRaceOptions.track, 0);
    EXPECT_EQ(gSession.menuCar, 0);
    EXPECT_EQ(GetCarSkinCount(0), 1);
}
// The custom-only data folder beside the content: nothing of the stock set,
// one custom car and one custom race track.
TEST_F(DiscoveryTest, GeneratedCustomOnlyFolderHasNoStockContent) {
    ASSERT_TRUE(kstest::MakeGeneratedContentView(dir_.path()));
    // Moves from the view into the folder within it, and goes back when the test ends, before the
    // fixture leaves the view in turn.
    kstest::ScopedCurrentDir inside(dir_.path() / "fixtures/custom-only");
    testing::internal::CaptureStderr();
    Discover();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("CONTENT ERROR"), std::string::npos) << err;
    // The stock ids are kept even when none of them is installed, so the only car still gets id
    // 49.
    ASSERT_EQ(gCarCount, 50);
    for (int id = 0; id < 49; id++) EXPECT_FALSE(IsCarInstalled(id)) << "car " << id;
    EXPECT_TRUE(IsCarInstalled(49));
    EXPECT_EQ(CatalogueFolderName(gCarCatalogue[49]), "quillet");
    for (int level = 0; level < 21; level++) EXPECT_FALSE(IsLevelInstalled(level)) << "level " << level;
    // Levels follow the same rule: 21 empty stock rows, then the custom track at 21.
    ASSERT_EQ(gLevelCount, 22);
    EXPECT_STREQ(GetLevelEntry(21)->folder, "fenmoor");
    EXPECT_EQ(GetLevelEntry(21)->kind, LEVEL_KIND_CUSTOM_RACE);
    EXPECT_TRUE(IsLevelInstalled(21));
    EXPECT_GT(GetLevelEntry(21)->lapLength, 0.0f);   // it has its position nodes
    EXPECT_EQ(gFullInstallation, 0);
}
#endif

} // namespace
