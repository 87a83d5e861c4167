// The level information reader: defaults, key matching, value readers, the
// reversed variant, and the level-metadata verification on its fixtures.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "level/level_info.h"
#include "level/level_metadata_scenario.h"
#include "level/level_table.h"
#include "level_test_support.h"
#include "test_support.h"

using namespace lvtest;

namespace {

// Writes <dir>/lvl/lvl.inf and reads it.
class LevelInfoFile : public ::testing::Test {
protected:
    // Each call overwrites the same file, so one test can read many texts in a row. Errors from
    // the reader pass through to the caller, which the tests of fatal input rely on.
    void Read(const std::string& text, bool reversed = false)
    {
        dir_.write("lvl/lvl.inf", text);
        ReadLevelInfo("lvl", (dir_.path() / "lvl").string().c_str(), reversed);
    }
    // NAME is a zero-terminated array of 16-bit units. Copying it unit by unit allows a comparison
    // with u"" literals, and an empty name gives an empty string.
    std::u16string Name() const
    {
        std::u16string s;
        for (const uint16_t* p = gLevelInfo.NAME; *p; ++p) s.push_back(char16_t(*p));
        return s;
    }
    // Declared before the scratch folder and so destroyed after it.
    LevelGlobalsGuard guard_;
    kstest::ScratchDir dir_;
};

TEST_F(LevelInfoFile, EmptyFileGivesExactlyTheDefaults)
{
    // The values below are the baseline for the rest of the suite: a later test that expects 6144
    // for FARCLIP is showing that the key was not applied.
    Read("");
    const LEVEL_INFO& li = gLevelInfo;
    EXPECT_STREQ(li.folder, "lvl");
    EXPECT_EQ(std::string(li.path), (dir_.path() / "lvl").string());
    EXPECT_EQ(li.NAME[0], 0);
    EXPECT_STREQ(li.ENVSTILL, "D:\\gfx\\envstill.bmp");
    EXPECT_STREQ(li.ENVROLL, "D:\\gfx\\envroll.bmp");
    EXPECT_STREQ(li.MUSIC, "");
    EXPECT_EQ(li.FARCLIP, 6144.0f);
    EXPECT_EQ(li.FOGSTART, 5120.0f);
    EXPECT_EQ(li.FOGCOLOR, 0u);
    EXPECT_EQ(li.WORLDRGBPER, 100);
    EXPECT_EQ(li.MODELRGBPER, 100);
    EXPECT_EQ(li.INSTANCERGBPER, 100);
    EXPECT_EQ(li.mirrorEnable, 0);
    EXPECT_EQ(li.mirrorOpacity, 0.75f);
    EXPECT_EQ(li.mirrorFadeStart, 1.0f);
    EXPECT_EQ(li.mirrorFadeLength, 256.0f);
    EXPECT_EQ(li.REDBOOK[0], -1);
    EXPECT_EQ(li.REDBOOK[1], -1);
    EXPECT_EQ(li.ROCK[3], 0.0f);
    EXPECT_EQ(li.STARTGRID, 0);
    // The shadow box value is kept in a global of its own, outside the level record, but a read
    // resets it all the same.
    EXPECT_EQ(gLevelShadowBox, -96);
}

TEST_F(LevelInfoFile, KeysIgnoreCaseAndCommasSeparateLikeBlanks)
{
    // The same vector is written once with a lower-case key and commas and once with an upper-case
    // key and blanks. Comparing the two shows they parse alike; the checks on z and FARCLIP rule
    // out that both merely stayed at a default.
    Read("startpos 1.5,2,3\nSTARTPOSREV 1.5 2 3\nFarClip 9000\n");
    EXPECT_EQ(gLevelInfo.STARTPOS.x, gLevelInfo.STARTPOSREV.x);
    EXPECT_EQ(gLevelInfo.STARTPOS.y, gLevelInfo.STARTPOSREV.y);
    EXPECT_EQ(gLevelInfo.STARTPOS.z, 3.0f);
    EXPECT_EQ(gLevelInfo.FARCLIP, 9000.0f);
}

TEST_F(LevelInfoFile, SemicolonCommentsAndTheEscapedForm)
{
    // A plain semicolon drops the rest of its line, so FARCLIP stays at 6144. The form ";)" does
    // not start a comment, and the key after it on the same line is still read.
    Read("FOGSTART 10 ; FARCLIP 1\nSTARTROT 0.5 ;) STARTROTREV -0.5\n");
    EXPECT_EQ(gLevelInfo.FOGSTART, 10.0f);
    EXPECT_EQ(gLevelInfo.FARCLIP, 6144.0f);
    EXPECT_EQ(gLevelInfo.STARTROTREV, -0.5f);
}

TEST_F(LevelInfoFile, NumbersTakeTheirNumericPrefix)
{
    struct Case { const char* text; float farClip; } cases[] = {
        {"FARCLIP 12000units", 12000.0f},
        {"FARCLIP far", 0.0f},
        {"FARCLIP 1e100", 0.0f},            // not finite as f32: warns, stores 0
        {"FARCLIP", 6144.0f},               // end of file: keeps the default
        {"FARCLIP 7.5.1", 7.5f},
    };
    // The cases share one fixture, and the order tells something: the key without a value comes
    // right after a case that stored 0, yet gives 6144, so each read starts from the defaults and
    // not from the last result.
    for (const Case& c : cases) {
        Read(c.text);
        EXPECT_EQ(gLevelInfo.FARCLIP, c.farClip) << c.text;
    }
}

TEST_F(LevelInfoFile, NamesAndTexts)
{
    Read("NAME 'Twin Peaks' MUSIC tune1\n");
    EXPECT_EQ(Name(), u"Twin Peaks");
    EXPECT_STREQ(gLevelInfo.MUSIC, "tune1");
    Read("NAME Twin Peaks\n");               // "Peaks" is then skipped as no key
    EXPECT_EQ(Name(), u"Twin");
    // The single byte E9 becomes the one unit U+00E9. The name is widened byte by byte here, not
    // decoded as UTF-8, in which that byte would be invalid before a blank.
    Read("NAME \"Caf\xe9 Run\nMUSIC x\n");   // an open quote ends at the line end
    EXPECT_EQ(Name(), u"Caf\u00e9 Run");
    EXPECT_STREQ(gLevelInfo.MUSIC, "x");
    // Both fields hold 63 characters and a terminator, so 70 and 80 characters are cut to 63. The
    // cut part is dropped with its token: FARCLIP behind it is still found as a key.
    Read("NAME " + std::string(70, 'n') + "\nENVROLL " + std::string(80, 'r') + " FARCLIP 5\n");
    EXPECT_EQ(Name(), std::u16string(63, u'n'));
    EXPECT_EQ(std::string(gLevelInfo.ENVROLL), std::string(63, 'r'));
    EXPECT_EQ(gLevelInfo.FARCLIP, 5.0f);
    Read("ENVSTILL\nFARCLIP 5\n");           // a line feed right after the key: empty
    EXPECT_STREQ(gLevelInfo.ENVSTILL, "");
    EXPECT_EQ(gLevelInfo.FARCLIP, 5.0f);
    // MP3 and MUSIC write the same field and the later one wins, whichever key it is. The second
    // text also has carriage returns before its line feeds, which must not end up in the value.
    Read("MP3 first MUSIC second\n");
    EXPECT_STREQ(gLevelInfo.MUSIC, "second");
    Read("MUSIC first\r\nMP3 'third'\r\n");
    EXPECT_STREQ(gLevelInfo.MUSIC, "third");
}

TEST_F(LevelInfoFile, IntegersAreRead32BitStraightFromTheText)
{
    Read("FOGCOLOR 255 128 1\nWORLDRGBPER 50 MODELRGBPER 150 INSTANCERGBPER -5 SHADOWBOX -120\n"
         "STARTGRID 3 STARTGRIDREV 4\nREDBOOK 2 9\n");
    // The three components are packed as red, green and blue from the high byte down: 255, 128 and
    // 1 give FF, 80 and 01.
    EXPECT_EQ(gLevelInfo.FOGCOLOR, 0xFF8001u);
    EXPECT_EQ(gLevelInfo.WORLDRGBPER, 50);
    EXPECT_EQ(gLevelInfo.MODELRGBPER, 150);
    EXPECT_EQ(gLevelInfo.INSTANCERGBPER, -5);
    EXPECT_EQ(gLevelShadowBox, -120);
    EXPECT_EQ(gLevelInfo.STARTGRIDREV, 4);
    EXPECT_EQ(gLevelInfo.REDBOOK[1], 9);
    // Components are not masked.
    Read("FOGCOLOR 1 257 0");
    // The shifted components are combined with OR. 1 gives 0x10000 and 257 gives 0x10100, which
    // share a bit, so the result is 0x10100 where a sum would be 0x20100.
    EXPECT_EQ(gLevelInfo.FOGCOLOR, 0x10100u);
    // No commas or comments between integers; a value that cannot be read
    // (also one past 32 bits) leaves the field.
    Read("REDBOOK 3,4\nWORLDRGBPER 4294967296\nMODELRGBPER ;5\nFOGCOLOR 1 2\n");
    // The 3 is stored before the comma stops the read, so the first entry changes and the second
    // keeps its default of -1.
    EXPECT_EQ(gLevelInfo.REDBOOK[0], 3);
    EXPECT_EQ(gLevelInfo.REDBOOK[1], -1);
    EXPECT_EQ(gLevelInfo.WORLDRGBPER, 100);
    EXPECT_EQ(gLevelInfo.MODELRGBPER, 100);
    // With the third component missing the whole colour is left alone; the two that could be read
    // are not stored as a partial value.
    EXPECT_EQ(gLevelInfo.FOGCOLOR, 0u);
}

TEST_F(LevelInfoFile, MirrorsAndRock)
{
    // One MIRRORS line fills four fields in order: enable, opacity, fade start and fade length.
    // ROCK shows that a comma followed by a blank counts as one separator.
    Read("MIRRORS 1 0.5 0.25 128\nROCK 0.1, 0.2, 0.3, 0.4\n");
    EXPECT_EQ(gLevelInfo.mirrorEnable, 1);
    EXPECT_EQ(gLevelInfo.mirrorOpacity, 0.5f);
    EXPECT_EQ(gLevelInfo.mirrorFadeStart, 0.25f);
    EXPECT_EQ(gLevelInfo.mirrorFadeLength, 128.0f);
    EXPECT_EQ(gLevelInfo.ROCK[3], 0.4f);
}

TEST_F(LevelInfoFile, FailuresAreFatal)
{
    // A vector is stricter than a single number. A missing component is fatal here, while a
    // missing FARCLIP value just keeps its default.
    EXPECT_THROW(Read("STARTPOS 1 2"), std::runtime_error);
    try {
        // A component too large for a float is fatal too, although the same kind of value in
        // FARCLIP gives 0.
        Read("STARTPOS 1 1e300 3");
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Initialisation Error: Could not read vector");
    }
    try {
        ReadLevelInfo("none", (dir_.path() / "none").string().c_str(), false);
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Asset error: Could not find level information file");
    }
    // The folder and defaults are written before the file is looked for, so after a failed read
    // the record belongs to the level that was asked for and not to the one before.
    EXPECT_STREQ(gLevelInfo.folder, "none");   // the record holds the defaults
    EXPECT_EQ(gLevelInfo.FARCLIP, 6144.0f);
    // Length is handled in two ways: a text of 80 characters is cut to its field, but a token of
    // 300 is an error.
    EXPECT_THROW(Read(std::string(300, 'x')), std::runtime_error);   // token too long
}

TEST_F(LevelInfoFile, ReversedFileHoldsTheReverseStart)
{
    // A reversed file uses the plain key names, and its values land in the REV fields: STARTPOS 7
    // 8 9 becomes STARTPOSREV.
    dir_.write("lvl/reversed/lvl.inf", "STARTPOS 7 8 9 STARTROT 0.75 STARTGRID 5\n");
    Read("STARTPOS 1 2 3 STARTPOSREV 4 5 6 STARTROTREV 0.1 STARTGRIDREV 1 FARCLIP 100\n", true);
    EXPECT_EQ(gLevelInfo.STARTPOSREV.x, 7.0f);
    EXPECT_EQ(gLevelInfo.STARTPOSREV.z, 9.0f);
    EXPECT_EQ(gLevelInfo.STARTROTREV, 0.75f);
    EXPECT_EQ(gLevelInfo.STARTGRIDREV, 5);
    EXPECT_EQ(gLevelInfo.FARCLIP, 6144.0f);       // only the reversed file is read
    // The reversed file still exists at this point. With the flag off it must be ignored, so
    // STARTPOSREV comes from the plain file's own key.
    Read("STARTPOS 1 2 3 STARTPOSREV 4 5 6 STARTROTREV 0.1 STARTGRIDREV 1\n", false);
    EXPECT_EQ(gLevelInfo.STARTPOSREV.x, 4.0f);
    EXPECT_EQ(gLevelInfo.STARTGRIDREV, 1);
    // Removing the file leaves its folder in place, so the fallback to the plain file depends on
    // the file and not on the folder.
    std::filesystem::remove(dir_.path() / "lvl/reversed/lvl.inf");
    Read("STARTPOS 1 2 3 STARTPOSREV 4 5 6 STARTROTREV 0.1 STARTGRIDREV 1\n", true);
    EXPECT_EQ(gLevelInfo.STARTPOSREV.x, 4.0f);    // no reversed file: the plain one as written
    EXPECT_EQ(gLevelInfo.STARTROTREV, 0.1f);
}

TEST(LevelMetadataScenario, PassesOnTheFixturesAndRestoresTheRecords)
{
    LevelGlobalsGuard guard;
    // Gives the record, the session and the table known contents that the scenario does not use
    // itself, so that the checks at the end can tell a restored value from a leftover one.
    ResetLevelInfo("before", "D:\\levels\\before");
    gSession.levelIndex = 7;
    ResetLevelTable();
    const LEVEL_ENTRY row0 = gLevelTable[0];
    // The scenario reports each passed half on standard output, so the text is captured to look
    // for both lines.
    testing::internal::CaptureStdout();
    ASSERT_NO_THROW(TestLevelMetadata(KESTRUNE_FIXTURE_DIR "/level-reader"));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("PASS Level metadata: case, escaped comments, comma-separated vectors and numeric prefixes\n"),
              std::string::npos);
    EXPECT_NE(out.find("PASS reverse tracks: folder detection, availability, partial overrides and reverse start "
                       "metadata\n"),
              std::string::npos);
    EXPECT_STREQ(gLevelInfo.folder, "before");
    EXPECT_EQ(gSession.levelIndex, 7);
    // Level row 0 served as the "compat" level and is back as it was.
    EXPECT_EQ(std::memcmp(&gLevelTable[0], &row0, sizeof row0), 0);
    EXPECT_EQ(DefaultLevelReaderFixtureDir(), std::string(KESTRUNE_FIXTURE_DIR "/level-reader"));
}

TEST(LevelMetadataScenario, MissingFixturesFailWithTheCheckName)
{
    LevelGlobalsGuard guard;
    kstest::ScratchDir empty;
    try {
        // The folder is empty, so the first half fails before the reverse half starts.
        TestLevelMetadata(empty.path().string());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Level metadata compatibility failed");
    }
    // With compat.inf in place the first half passes and the error moves on to the reverse half,
    // which needs files this folder still lacks.
    empty.write("compat.inf", kstest::ReadWholeFile(KESTRUNE_FIXTURE_DIR "/level-reader/compat.inf"));
    testing::internal::CaptureStdout();
    try {
        TestLevelMetadata(empty.path().string());
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Reverse track compatibility failed");
    }
    // The capture begun before the second attempt is still open here because that attempt threw.
    // GoogleTest allows one standard output capture at a time, so it has to be closed before
    // another test opens one.
    testing::internal::GetCapturedStdout();
}

// The reverse half checks the level table on the fixture folder: the file
// found in the reversed folder, and no reversed variant of the reversed folder.
TEST(LevelMetadataScenario, ReverseHalfFailsWithoutItsFolderLayout)
{
    LevelGlobalsGuard guard;
    const std::string fixture = KESTRUNE_FIXTURE_DIR "/level-reader";
    // The row is compared again after each failed run: the scenario has to put it back on the
    // error path as well.
    const LEVEL_ENTRY row0 = gLevelTable[0];
    struct Case {
        const char* name;
        bool reversedOverride;   // reversed/override.inf
        bool nestedReversed;     // reversed/reversed/
    } cases[] = {
        {"no reversed override", false, false},
        {"reversed folder inside the reversed folder", true, true},
    };
    for (const Case& c : cases) {
        kstest::ScratchDir dir;
        // Both plain files are written in each case, so the first half passes and the failure can
        // be put down to the layout of the reversed folder.
        dir.write("compat.inf", kstest::ReadWholeFile(fixture + "/compat.inf"));
        dir.write("override.inf", kstest::ReadWholeFile(fixture + "/override.inf"));
        // A file with no content is enough to create the folder around it. The first case then has
        // a reversed folder without the override in it.
        dir.write("reversed/readme.txt", "");
        if (c.reversedOverride)
            dir.write("reversed/override.inf", kstest::ReadWholeFile(fixture + "/reversed/override.inf"));
        if (c.nestedReversed) dir.write("reversed/reversed/readme.txt", "");
        testing::internal::CaptureStdout();
        try {
            TestLevelMetadata(dir.path().string());
            // A non-fatal failure is used so that control still reaches the end of the capture and
            // the next case runs.
            ADD_FAILURE() << c.name;
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Reverse track compatibility failed") << c.name;
        }
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::memcmp(&gLevelTable[0], &row0, sizeof row0), 0) << c.name;
    }
}

} // namespace
