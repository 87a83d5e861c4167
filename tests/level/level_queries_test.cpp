// Level table queries: lookup, selectability, unlock masks, variant paths,
// best times, progress cells and cups.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/file_access.h"
#include "frontend/frontend_services.h"
#include "level/content_fixture.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "online/online_services.h"
#include "race/race_services.h"

namespace {

// Stock rows reset; level 0 installed with a reversed folder holding only .w;
// level 1 installed without one; the data folder is the current directory.
class LevelQueriesTest : public testing::Test {
protected:
    // The current directory is already the scratch folder when this runs, because cwd_ is built
    // with the fixture.
    void SetUp() override {
        ResetLevelTable();
        kstest::WriteLevel(dir_, "track_00");
        dir_.write("levels/track_00/reversed/track_00.w", "rw");
        kstest::WriteLevel(dir_, "track_01");
        kstest::WriteLevel(dir_, "intro");   // row 14 is "Intro" in the table
        // Kept so that TearDown can put it back. The relative name used instead makes best-times
        // files land in the scratch folder and not in a real save folder.
        savedSave_ = gSaveDirectory;
        gSaveDirectory = "save";
    }
    // Clears the globals that individual tests set. It belongs here and not at the end of those
    // tests because TearDown still runs after a failed ASSERT has left the test body early.
    void TearDown() override {
        ResetLevelTable();
        gOnlineMenusActive = false;
        gCupTrackPickerActive = 0;
        gBackdropPickerActive = 0;
        gSession.gameMode = 0;
        gCups[1] = CUP{};
        gSaveDirectory = savedSave_;
    }
    kstest::ScratchDir dir_;
    // Must be declared after dir_, whose path it takes, and is therefore destroyed before it.
    kstest::ScopedCurrentDir cwd_{dir_.path()};
    std::string savedSave_;
};

// After a reset the last valid index is 20, so 21 and -1 are the nearest misses on either side.
// FindLevelIndex matches the last path component without regard to case and accepts both kinds of
// slash: LEVELS/Track_04 gives 4. An unknown folder gives -1.
TEST_F(LevelQueriesTest, LookupByIndexPathAndFolder) {
    EXPECT_EQ(GetLevelEntry(21), nullptr);
    EXPECT_EQ(GetLevelEntry(-1), nullptr);
    EXPECT_EQ(GetLevelEntry(20), &gLevelTable[20]);
    EXPECT_EQ(FindLevelIndex("D:\\levels\\track_04"), 4);
    EXPECT_EQ(FindLevelIndex("LEVELS/Track_04"), 4);
    EXPECT_EQ(FindLevelIndex("track_04"), 4);
    EXPECT_EQ(FindLevelIndex("intro"), 14);
    EXPECT_EQ(FindLevelIndex("nowhere"), -1);
    EXPECT_TRUE(IsLevelInstalled(14));   // levels/Intro found as levels/intro
    EXPECT_TRUE(IsLevelInstalled(0));
    EXPECT_FALSE(IsLevelInstalled(2));
    // An index outside the table counts as not installed and is not an error.
    EXPECT_FALSE(IsLevelInstalled(21));
}

// In these rows 0x02 opens the normal variant, 0x04 adds mirror, 0x08 reversed and 0x10 reversed
// mirror. So 0x0A, which is 0x02 plus 0x08, gives normal and reversed but no mirror.
TEST_F(LevelQueriesTest, UnlockMasks) {
    struct Case {
        uint32_t flags;
        bool normal, mirror, reversed, reversedMirror, variantReversedMirror;
    } cases[] = {
        {0x00, false, false, false, false, false},
        {0x02, true, false, false, false, false},
        {0x06, true, true, false, false, false},
        {0x0A, true, false, true, false, false},
        {0x12, true, false, false, false, true},   // 0x16 also needs the mirror bit
        {0x16, true, true, false, true, true},
        {0x1E, true, true, true, true, true},
    };
    for (const Case& c : cases) {
        gLevelTable[0].flags = c.flags;
        EXPECT_EQ(IsLevelNormalUnlocked(0), c.normal) << c.flags;
        EXPECT_EQ(IsLevelMirrorUnlocked(0), c.mirror) << c.flags;
        EXPECT_EQ(IsLevelReversedUnlocked(0), c.reversed) << c.flags;
        EXPECT_EQ(IsLevelReversedMirrorUnlocked(0), c.reversedMirror) << c.flags;
        // This query and the one above it disagree on 0x12, which is why the table has a separate
        // column for it. Callers can't swap one for the other.
        EXPECT_EQ(IsLevelVariantUnlocked(0, true, true), c.variantReversedMirror) << c.flags;
        EXPECT_EQ(IsLevelVariantUnlocked(0, false, false), c.normal) << c.flags;
        // The second argument selects mirror and the third reversed; swapped, the 0x06 and 0x0A
        // rows would fail.
        EXPECT_EQ(IsLevelVariantUnlocked(0, true, false), c.mirror) << c.flags;
    }
    // Without a reversed folder no reversed variant is unlocked.
    gLevelTable[1].flags = 0x1E;
    EXPECT_FALSE(IsLevelReversedUnlocked(1));
    EXPECT_FALSE(IsLevelVariantUnlocked(1, false, true));
    // Starts from 0x1E, all four variant bits, so a result of zero shows that none of them
    // survives.
    LockLevelVariants(1);
    EXPECT_EQ(gLevelTable[1].flags, 0u);
}

// Flags are zero throughout, so an unlocked result comes from the online menus alone. Files still
// matter: level 1 has no reversed folder and keeps its reversed variant locked, and level 2 has no
// files at all.
TEST_F(LevelQueriesTest, OnlineMenusUnlockInstalledLevels) {
    gLevelTable[0].flags = 0;
    gLevelTable[1].flags = 0;
    gLevelTable[2].flags = 0;   // not installed: follows its flags
    gOnlineMenusActive = true;
    EXPECT_TRUE(IsLevelNormalUnlocked(0));
    EXPECT_TRUE(IsLevelMirrorUnlocked(0));
    EXPECT_TRUE(IsLevelReversedUnlocked(0));
    EXPECT_TRUE(IsLevelReversedMirrorUnlocked(0));
    EXPECT_TRUE(IsLevelMirrorUnlocked(1));
    EXPECT_FALSE(IsLevelReversedUnlocked(1));
    EXPECT_FALSE(IsLevelNormalUnlocked(2));
}

TEST_F(LevelQueriesTest, VariantPathsFallBackToTheNormalFile) {
    // With a last argument of 1 the third is an extension put after the level's folder name; with
    // 0 it is a complete file name, as in track_00a.bmp.
    EXPECT_STREQ(GetLevelFilePath(0, true, "w", 1), "D:\\levels\\track_00\\reversed\\track_00.w");
    EXPECT_STREQ(GetLevelFilePath(0, true, "inf", 1), "D:\\levels\\track_00\\track_00.inf");
    // Neither folder holds this file, yet the normal path is returned. A non-null result does not
    // mean the file exists, so callers must still handle a failed open.
    EXPECT_STREQ(GetLevelFilePath(0, true, "missing", 1), "D:\\levels\\track_00\\track_00.missing");
    EXPECT_STREQ(GetLevelFilePath(0, false, "track_00a.bmp", 0), "D:\\levels\\track_00\\track_00a.bmp");
    EXPECT_STREQ(GetLevelFilePath(0, true, "track_00.w", 0), "D:\\levels\\track_00\\reversed\\track_00.w");
    EXPECT_EQ(GetLevelFilePath(30, false, "w", 1), nullptr);
    EXPECT_TRUE(HasReversedFolder(0));
    EXPECT_FALSE(HasReversedFolder(1));
}

TEST_F(LevelQueriesTest, SelectableKindsPerGameMode) {
    // Opens all rows so that the cases depend on the game mode and the row's kind. Rows 15, 16 and
    // 20 have no files in this fixture and are still selectable, so outside the online menus
    // installation is not required.
    for (LEVEL_ENTRY& row : gLevelTable) row.flags |= LEVEL_OPEN;
    struct Case {
        int mode;
        int level;
        bool selectable;
    } cases[] = {
        {2, 0, true}, {2, 16, false}, {1, 20, true}, {6, 16, true}, {6, 0, false},
        {9, 15, true}, {9, 0, false}, {7, 0, false}, {10, 0, false},
    };
    for (const Case& c : cases) {
        gSession.gameMode = c.mode;
        EXPECT_EQ(IsLevelSelectable(c.level), c.selectable) << c.mode << " " << c.level;
    }
    gSession.gameMode = 2;
    // With its open flag gone, level 0 is refused in the mode that accepted it above.
    gLevelTable[0].flags = 0;
    EXPECT_FALSE(IsLevelSelectable(0));
    gOnlineMenusActive = true;   // multiplayer: installed levels need no open flag
    EXPECT_TRUE(IsLevelSelectable(0));
    gLevelTable[13].kind = LEVEL_KIND_FRONTEND;
    gBackdropPickerActive = 1;
    EXPECT_FALSE(IsLevelSelectable(13));   // not installed here
    // Level 0 was selectable a moment ago; the backdrop picker is the only change since then that
    // affects it, and it turns away ordinary levels.
    EXPECT_FALSE(IsLevelSelectable(0));
}

TEST_F(LevelQueriesTest, BestTimesPathAndLoad) {
    const char* path = GetBestTimesPath(0, true, true, "times");
    ASSERT_NE(path, nullptr);
    EXPECT_STREQ(path, "save/times/ReverseMirror/track_00.times");
    EXPECT_FALSE(std::filesystem::exists("save/times")) << "asking for the path made a folder";
    EXPECT_STREQ(GetBestTimesPath(1, false, false, "times"), "save/times/Normal/track_01.times");
    EXPECT_EQ(GetBestTimesPath(40, false, false, "times"), nullptr);

    // Missing times default to 1800000 ms, which is 30 minutes, and missing names to 16 dashes
    // that fill the field with no room for a terminator. The last elements are checked to show
    // that the defaults reach the end of the arrays.
    LoadBestTimes(0, false, false);   // no file: defaults
    EXPECT_EQ(gBestTimes.bestLapSplitsMs[9], 1800000);
    EXPECT_EQ(BestTimesText(gBestTimes.entries[0].name), "----------------");
    EXPECT_EQ(BestTimesText(gBestTimes.entries[9].car), "----------------");

    // A short file: the best-race record and the first entry's time and a
    // 16-letter name with no terminator, directly followed by the car field.
    BEST_TIMES written{};
    for (int i = 0; i < 10; i++) written.bestLapSplitsMs[i] = 1000 + i;
    written.entries[0].timeMs = 777;
    std::memcpy(written.entries[0].name, "ABCDEFGHIJKLMNOP", 16);
    std::filesystem::create_directories("save/times/Normal");
    FILE* f = std::fopen("save/times/Normal/track_00.times", "wb");
    ASSERT_NE(f, nullptr);
    // Writes 60 bytes: ten 4-byte times (40), the first entry's time (4) and its name (16). The
    // car field and the later entries are absent and must come out as defaults.
    std::fwrite(&written, 1, 40 + 4 + 16, f);
    std::fclose(f);
    // A leftover value that the load must clear, as checked at the end.
    gBestTimesPending[3] = 5;
    LoadBestTimes(0, false, false);
    EXPECT_EQ(gBestTimes.bestLapSplitsMs[3], 1003);
    EXPECT_EQ(gBestTimes.entries[0].timeMs, 777);
    // The name fills its field completely, so the text has to stop at 16 characters; reading on to
    // a terminator would run into the dashes of the car field.
    EXPECT_EQ(BestTimesText(gBestTimes.entries[0].name), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(BestTimesText(gBestTimes.entries[0].car), "----------------");
    EXPECT_EQ(gBestTimes.entries[1].timeMs, 1800000);
    EXPECT_EQ(gBestTimesPending[3], 0);
}

TEST_F(LevelQueriesTest, ProgressCellsAndModes) {
    EXPECT_EQ(GetLevelProgressFlags(3), &gGameProgress.levelFlags[3]);
    EXPECT_EQ(GetLevelProgressFlags(20), &gCustomLevelProgress[0]);
    // Custom levels start at row 20, so the cell is the row minus 20: 255 gives 235.
    EXPECT_EQ(GetLevelProgressFlags(255), &gCustomLevelProgress[235]);
    // Row 15 has no stored progress and gets a scratch cell. The 9 written to it must not be seen
    // by the next caller, so the cell is zeroed on each request.
    int32_t* dummy = GetLevelProgressFlags(15);
    *dummy = 9;
    EXPECT_EQ(*GetLevelProgressFlags(15), 0);
    EXPECT_EQ(FindFirstLevelForMode(2), 0);
    // Row 16 suits mode 6 once it is opened, as SelectableKindsPerGameMode shows, but this test
    // opens nothing, and -1 reports that no level fits.
    EXPECT_EQ(FindFirstLevelForMode(6), -1);
    EXPECT_TRUE(IsGameModeAvailable(2));
    EXPECT_FALSE(IsGameModeAvailable(9));
}

TEST_F(LevelQueriesTest, CupNeedsReversedRouteFiles) {
    gCups[1].roundCount = 2;
    gCups[1].rounds[0] = {1, 3, 0, 0};
    // The final 1 makes this round run level 0 reversed, so it needs route files from the reversed
    // folder; the first round runs level 1 forwards.
    gCups[1].rounds[1] = {0, 3, 0, 1};
    dir_.write("levels/track_00/reversed/track_00.pan", "pan");
    EXPECT_FALSE(IsCupPlayable(1));   // no reversed .fan
    dir_.write("levels/track_00/reversed/track_00.fan", "fan");
    // The .fan was the last piece missing: both .pan and .fan must be in the reversed folder.
    EXPECT_TRUE(IsCupPlayable(1));
    // Mode 7 becomes available through having a playable cup.
    EXPECT_TRUE(IsGameModeAvailable(7));
    EXPECT_FALSE(IsCupPlayable(2));   // no rounds
    EXPECT_FALSE(IsCupPlayable(5));
    // One round on a level without files is enough to make the whole cup unplayable, even though
    // the other round is still good.
    gCups[1].rounds[0].level = 2;     // not installed
    EXPECT_FALSE(IsCupPlayable(1));
}

} // namespace
