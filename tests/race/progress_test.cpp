/*
 * Checks how race progress is saved, read back and turned into unlocked cars and levels. Tests
 * fill the global records, call SaveProgress and LoadProgress, and compare both the globals and
 * the raw bytes on disk. Level flags and the stock star record share one binary file, custom
 * tracks go to a text file, and each custom stunt arena has its own record. RefreshCarAvailability
 * and RefreshLevelUnlocks then work out what is open from that progress and the cheat flags, so
 * they must be called again after either changes. The fixture resets this shared state and gives
 * each test an empty scratch folder.
 */
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "level/level_queries.h"
#include "level/level_table.h"
#include "platform/file_access.h"
#include "race/cup_levels.h"
#include "race/name_cheats.h"
#include "race/progress.h"
#include "race/progress_flags.h"
#include "race/race_services.h"
#include "race/split_screen.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "generated_content.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

// Builds a star record with a matching CRC. Nothing is checked, so it can also make invalid
// records: Stars(5, {1, 1}) holds a repeated id. Stars(20, {3, 7}) gives collected 2, ids[0] 3 and
// ids[1] 7.
STAR_PROGRESS Stars(int32_t total, std::initializer_list<uint8_t> ids)
{
    STAR_PROGRESS r{};
    r.total = total;
    for (uint8_t id : ids) r.ids[r.collected++] = id;
    // Taken last, once the total, the count and the ids are in place; a later change to them needs
    // a new CRC.
    r.crc = StarProgressCrc(r);
    return r;
}

class ProgressTest : public ::testing::Test {
protected:
    // Must stay declared before cwd_, which is built from its path. Members are destroyed in
    // reverse order, so the current directory is restored before the scratch folder goes.
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};

    void SetUp() override
    {
        saveDir_ = gSaveDirectory;
        full_ = gFullInstallation;
        // A relative path: it lands in the scratch folder only because cwd_ made that the current
        // directory, and Read() looks in the same place.
        gSaveDirectory = "save";
        ResetLevelTable();
        gGameProgress = GAME_PROGRESS{};
        std::fill(std::begin(gCustomLevelProgress), std::end(gCustomLevelProgress), 0);
        gStarProgress = STAR_PROGRESS{};
        gParkedStarProgress = STAR_PROGRESS{};
        // -1 means the stock arena's record is the current one in gStarProgress; otherwise this is
        // the level whose record is there, with the stock one parked.
        gCustomArenaLevel = -1;
        gFullInstallation = 1;
        gLevel20Installed = 0;
        gCheatAllCars = gCheatAllTracks = gCheatCar33 = 0;
        gSplitSetupActive = false;
    }
    void TearDown() override
    {
        gSaveDirectory = saveDir_;
        gFullInstallation = full_;
        gGameProgress = GAME_PROGRESS{};
        std::fill(std::begin(gCustomLevelProgress), std::end(gCustomLevelProgress), 0);
        gStarProgress = STAR_PROGRESS{};
        gCustomArenaLevel = -1;
        gLevel20Installed = 0;
        gCheatAllCars = gCheatAllTracks = gCheatCar33 = 0;
        // Empties the car tables that some tests size for themselves, so no later test sees their
        // cars.
        AllocateCarInfo(0);
        gCarInstalled.clear();
        ResetLevelTable();
    }

    // A custom level row at index 21 with the given path.
    static void AddCustomLevel(const char* folder, const char* path)
    {
        LEVEL_ENTRY& row = gCustomLevelBase[0];
        row = LEVEL_ENTRY{};
        std::snprintf(row.folder, sizeof row.folder, "%s", folder);
        std::snprintf(row.path, sizeof row.path, "%s", path);
        row.kind = LEVEL_KIND_CUSTOM_RACE;
        // -1 keeps the row out of every cup tier, so winning a cup has no bearing on it.
        row.cupTier = -1;
        // The first custom row is level 21, so the count becomes 21 + 1.
        gLevelCount = 22;
    }

    std::string Read(const char* name) const { return kstest::ReadWholeFile(dir_ / "save" / name); }

    std::string saveDir_;
    int32_t full_ = 0;
};

TEST_F(ProgressTest, ProgressFileIsMagicThenTheTwoRecords)
{
    gGameProgress.levelFlags[0] = 0x08;
    gGameProgress.levelFlags[12] = 0x3F;
    gStarProgress = Stars(20, {3, 7});
    SaveProgress();
    const std::string file = Read("progress.dat");
    // The layout is 4 bytes of magic, a 4-byte CRC with 52 bytes of level flags, then the star
    // record of 76 bytes from byte 60: 4 + 56 + 76 = 136.
    ASSERT_EQ(file.size(), 136u);
    EXPECT_EQ(file.substr(0, 4), "KTP1");
    EXPECT_EQ(file[8], 0x08);
    // Each level's flags take 4 bytes, low byte first, so level 12 starts 12 * 4 = 48 bytes after
    // level 0.
    EXPECT_EQ(file[8 + 48], 0x3F);
    EXPECT_EQ(file[64], 2);    // collected
    EXPECT_EQ(file[68], 20);   // total
    // The ids are single bytes from byte 72, which makes byte 73 ids[1].
    EXPECT_EQ(file[73], 7);
    EXPECT_FALSE(fs::exists(dir_ / "save" / "progress.dat.tmp"));

    // Cleared so that the values checked below can only have come from the file.
    gGameProgress = GAME_PROGRESS{};
    gStarProgress = STAR_PROGRESS{};
    LoadProgress();
    EXPECT_EQ(gGameProgress.levelFlags[0], 0x08);
    EXPECT_EQ(gGameProgress.levelFlags[12], 0x3F);
    EXPECT_EQ(gStarProgress.collected, 2);
    EXPECT_EQ(gStarProgress.ids[1], 7);
}

// One flipped byte in either CRC range, a wrong magic or a short file: the
// progress file is ignored and the custom tracks' progress is read all the same.
TEST_F(ProgressTest, DamagedProgressFileIsIgnoredButCustomProgressIsRead)
{
    AddCustomLevel("dunmere", "D:\\levels\\dunmere");
    gGameProgress.levelFlags[2] = 0x10;
    gStarProgress = Stars(20, {1});
    *GetLevelProgressFlags(21) = 0x18;
    SaveProgress();
    const std::string good = Read("progress.dat");
    struct Damage {
        const char* what;
        size_t at;   // byte flipped, or the length cut to when `cut`
        bool cut;
    };
    // Byte 20 lies in the level flags (8 to 59) and 5 in their CRC (4 to 7); 100 lies in the star
    // record and 61 in its CRC (60 to 63). A length of 135 is one byte short.
    for (const Damage& d : {Damage{"game block", 20, false}, Damage{"game crc", 5, false},
                            Damage{"star block", 100, false}, Damage{"star crc", 61, false},
                            Damage{"magic", 0, false}, Damage{"short", 135, true}}) {
        SCOPED_TRACE(d.what);
        std::string bad = good;
        if (d.cut) bad.resize(d.at);
        else bad[d.at] = char(bad[d.at] ^ 0x40);
        dir_.write("save/progress.dat", bad);
        gGameProgress = GAME_PROGRESS{};
        // A mark the file does not hold. Its survival shows that a refused file leaves memory
        // alone rather than clearing it, and levelFlags[2] staying 0 shows that an intact game
        // block is not taken when only the star block is damaged.
        gGameProgress.levelFlags[5] = 0x01;
        gStarProgress = STAR_PROGRESS{};
        *GetLevelProgressFlags(21) = 0;
        LoadProgress();
        EXPECT_EQ(gGameProgress.levelFlags[5], 0x01);
        EXPECT_EQ(gGameProgress.levelFlags[2], 0);
        EXPECT_EQ(gStarProgress.collected, 0);
        EXPECT_EQ(*GetLevelProgressFlags(21), 0x18);
    }
    // A missing progress file is handled like a damaged one: the custom text is still read.
    fs::remove(dir_ / "save" / "progress.dat");
    *GetLevelProgressFlags(21) = 0;
    LoadProgress();
    EXPECT_EQ(*GetLevelProgressFlags(21), 0x18);
}

TEST_F(ProgressTest, StarRecordValidity)
{
    struct Case {
        const char* what;
        STAR_PROGRESS record;
        bool valid;
    };
    STAR_PROGRESS tooMany = Stars(64, {});
    // Set by hand, since the record has room for 64 ids and a list of 65 would overrun it.
    tooMany.collected = 65;
    STAR_PROGRESS negative = Stars(10, {});
    negative.collected = -1;
    STAR_PROGRESS bigTotal = Stars(65, {});
    // Ids run from 0 to total - 1 in any order without repeats, so with a total of 3 the ids {2,
    // 0, 1} pass and {3} fails. Neither the count nor the total may exceed 64, and a record with
    // no stars at all is valid.
    for (const Case& c : {Case{"empty", Stars(0, {}), true}, Case{"full", Stars(3, {2, 0, 1}), true},
                          Case{"id at total", Stars(3, {3}), false}, Case{"repeated id", Stars(5, {1, 1}), false},
                          Case{"more than total", Stars(1, {0, 1}), false}, Case{"over 64", tooMany, false},
                          Case{"negative count", negative, false}, Case{"total over 64", bigTotal, false}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ValidateStarProgress(c.record), c.valid);
    }
}

TEST_F(ProgressTest, CustomProgressTextRoundTripsAwkwardPaths)
{
    AddCustomLevel("odd", "D:\\levels\\my \"odd\" track\\x");
    *GetLevelProgressFlags(20) = 0x21;
    *GetLevelProgressFlags(21) = 0x19;
    const std::string text = BuildCustomProgressText();
    // Paths are written from "levels" on with forward slashes, and quotes inside them are escaped.
    // Flags are decimal: 0x21 is 33 and 0x19 is 25.
    EXPECT_EQ(text, "\"levels/track_20\" 33\n\"levels/my \\\"odd\\\" track/x\" 25\n");
    *GetLevelProgressFlags(20) = *GetLevelProgressFlags(21) = 0;
    ReadCustomProgressText(text);
    EXPECT_EQ(*GetLevelProgressFlags(20), 0x21);
    EXPECT_EQ(*GetLevelProgressFlags(21), 0x19);

    // Values keep their low 7 bits, stock and unknown paths are ignored, and
    // any white space separates the pairs; reading stops at the first bad pair.
    gGameProgress.levelFlags[0] = 0x01;
    // Traced: the first path matches level 20 whatever its case or slashes, and 255 & 0x7F is 127.
    // The stock track and "nowhere" are skipped, and "odd" finds level 21 by its folder name.
    // "junk" ends the reading, so the last pair never replaces 127 with 2.
    ReadCustomProgressText("\"LEVELS\\\\TRACK_20\" 255 \"levels/track_00\" 63\n\"nowhere\" 9\t\"odd\" 1 junk \"track_20\" 2");
    EXPECT_EQ(*GetLevelProgressFlags(20), 127);
    EXPECT_EQ(gGameProgress.levelFlags[0], 0x01);
    EXPECT_EQ(*GetLevelProgressFlags(21), 1);
}

TEST_F(ProgressTest, LevelTwentyInheritsTheSilverCupAtLoad)
{
    for (int32_t tierTwoWon : {0, 1}) {
        SCOPED_TRACE(tierTwoWon);
        gGameProgress = GAME_PROGRESS{};
        *GetLevelProgressFlags(20) = 0;
        // The flag must be on every level of tier 2; the other branch sets it on level 4 alone,
        // which is not enough.
        if (tierTwoWon) SetCupLevelsFlag20(2);
        else gGameProgress.levelFlags[4] = PROGRESS_CUP_WON;   // one of tier 2 only
        *GetLevelProgressFlags(20) = 0;   // the custom progress file holds 0 for it
        SaveProgress();
        // The saved value for level 20 is 0, so a flag seen after this call was derived from tier
        // 2.
        LoadProgress();
        EXPECT_EQ(*GetLevelProgressFlags(20), tierTwoWon ? PROGRESS_CUP_WON : 0);
    }
}

// A folder where a file's temporary file goes makes that save fail with its
// message; the file keeps its old bytes and no temporary file is left.
TEST_F(ProgressTest, FailedSaveLeavesTheOldFiles)
{
    AddCustomLevel("vorrow", "D:\\levels\\vorrow");
    gStarProgress = Stars(4, {0});
    SelectStuntArenaProgress(21);   // parks the stock record
    // Replaces the arena's current record while the parked stock one stays; with arena 21
    // selected, a single SaveProgress writes all three files.
    gStarProgress = Stars(0, {});
    SaveProgress();
    const std::string oldCustom = Read("custom-progress.txt");
    const std::string oldStunt = Read("stunts/vorrow.dat");
    const std::string oldProgress = Read("progress.dat");
    struct Case {
        const char* tmp;
        const char* message;
    };
    for (const Case& c : {Case{"custom-progress.txt.tmp", "Cannot save custom track progress"},
                          Case{"stunts/vorrow.dat.tmp", "Cannot save stunt arena progress"},
                          Case{"progress.dat.tmp", "Cannot save game progress"}}) {
        SCOPED_TRACE(c.tmp);
        // A folder under the temporary file's name cannot be opened for writing, and having a
        // child keeps a plain remove from clearing it away.
        fs::create_directories(dir_ / "save" / c.tmp / "blocker");
        // Both toggles make the new data differ from what is on disk, so an unwanted write would
        // show in the comparisons below.
        gGameProgress.levelFlags[1] ^= 0x10;
        *GetLevelProgressFlags(21) ^= 0x08;
        try {
            SaveProgress();
            ADD_FAILURE() << "saved through a blocked temporary file";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
        fs::remove_all(dir_ / "save" / c.tmp);
        // The failing file and those after it are untouched.
        if (std::string(c.message).find("custom") != std::string::npos) {
            // Compared only when this file is the one that failed; in the other cases it may
            // already have been rewritten with the toggled flags.
            EXPECT_EQ(Read("custom-progress.txt"), oldCustom);
        }
        EXPECT_EQ(Read("progress.dat"), oldProgress);
        EXPECT_EQ(Read("stunts/vorrow.dat"), oldStunt);
        for (const auto& entry : fs::recursive_directory_iterator(dir_ / "save"))
            EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
    }
}

TEST_F(ProgressTest, StuntRecordsFollowTheArena)
{
    AddCustomLevel("vorrow", "D:\\levels\\vorrow");
    EXPECT_EQ(GetStuntRecordPath(21), "save/stunts/vorrow.dat");
    const STAR_PROGRESS stock = Stars(20, {5});
    gStarProgress = stock;

    // No stars file in this folder: the arena counts 0 stars; a record of
    // another total is reset, with the new total.
    dir_.write("save/stunts/vorrow.dat",
               std::string(reinterpret_cast<const char*>(&stock), sizeof stock));
    // The file holds a record with total 20 against the arena's 0, so it is discarded, while the
    // current stock record moves to gParkedStarProgress unchanged.
    SelectStuntArenaProgress(21);
    EXPECT_EQ(gCustomArenaLevel, 21);
    EXPECT_EQ(gStarProgress.total, 0);
    EXPECT_EQ(gStarProgress.collected, 0);
    EXPECT_EQ(std::memcmp(&gParkedStarProgress, &stock, sizeof stock), 0);

    // A matching record is taken; the stock record comes back afterwards.
    const STAR_PROGRESS none = Stars(0, {});
    dir_.write("save/stunts/vorrow.dat", std::string(reinterpret_cast<const char*>(&none), sizeof none));
    LoadStuntArenaProgress(STOCK_ARENA_LEVEL);
    EXPECT_EQ(gArenaStarsCollected, 0);   // no stars file for level 15 here either: total 0 differs from 20
    // Selecting the stock arena ends the custom one: the parked record with its one star becomes
    // current again.
    SelectStuntArenaProgress(STOCK_ARENA_LEVEL);
    EXPECT_EQ(gCustomArenaLevel, -1);
    EXPECT_EQ(gStarProgress.collected, 1);
    // With the stock arena already current, a further restore must leave its record as it is.
    RestoreParkedStarProgress();
    EXPECT_EQ(gStarProgress.ids[0], 5);

    // A stunt file with a bad CRC gives an empty record.
    STAR_PROGRESS bad = Stars(0, {});
    // Only the CRC is wrong; the same empty record with a correct one is accepted below.
    bad.crc ^= 1;
    STAR_PROGRESS read{};
    EXPECT_FALSE(ReadStuntRecordImage(std::string(reinterpret_cast<const char*>(&bad), sizeof bad), &read));
    EXPECT_TRUE(ReadStuntRecordImage(std::string(reinterpret_cast<const char*>(&none), sizeof none), &read));
}

// Cars by their unlock rule, over the progress of their tier.
TEST_F(ProgressTest, CarAvailabilityFollowsTheRules)
{
    AllocateCarInfo(40);
    gCarInstalled.assign(40, 1);
    struct Car {
        int32_t id, obtain, rating;
    };
    // Rules 1 to 4 look at the progress of the tier given by the rating. Cars 6 and 33 have rules
    // that no progress here satisfies, and car 34 shares car 0's rule but is marked as not
    // installed.
    const Car cars[] = {{0, 0, 0}, {1, 1, 0}, {2, 1, 1}, {3, 2, 1}, {4, 3, 1}, {5, 4, 1}, {6, 7, 1}, {33, -1, 4},
                        {34, 0, 0}};
    for (const Car& c : cars) {
        gCarInfo[c.id].obtain = c.obtain;
        gCarInfo[c.id].rating = c.rating;
    }
    gCarInstalled[34] = 0;
    // One digit per car in the order of the id list, so the eighth digit is car 33 and the ninth
    // car 34.
    auto selectable = [] {
        std::string s;
        for (int32_t id : {0, 1, 2, 3, 4, 5, 6, 33, 34}) s += gCarInfo[id].selectable ? '1' : '0';
        return s;
    };
    RefreshCarAvailability();
    EXPECT_EQ(selectable(), "110000000");   // tier 0 has no levels: its cup counts as won
    SetCupLevelsFlag20(1);
    // Together with the tier 1 cup, these flags on all four of its levels meet rules 1 to 4, which
    // opens cars 2 to 5.
    for (int32_t level = 0; level <= 3; ++level) gGameProgress.levelFlags[level] |= 0x19;
    RefreshCarAvailability();
    EXPECT_EQ(selectable(), "111111000");
    gCheatCar33 = 1;
    RefreshCarAvailability();
    EXPECT_EQ(selectable(), "111111010");
    gCheatCar33 = 0;
    gGameProgress = GAME_PROGRESS{};
    gCheatAllCars = 1;
    RefreshCarAvailability();
    EXPECT_EQ(selectable(), "111111110");   // never an uninstalled car
    gCheatAllCars = 0;
    // Without a full installation the rules are skipped: progress is empty and the cheats are off,
    // yet every installed car is selectable.
    gFullInstallation = 0;
    RefreshCarAvailability();
    EXPECT_EQ(selectable(), "111111110");
}

TEST_F(ProgressTest, LevelUnlocksByTier)
{
    // Keeps the low five bits, the ones these checks compare.
    auto flags = [](int32_t level) { return GetLevelEntry(level)->flags & 0x1F; };
    RefreshLevelUnlocks();
    // Levels 0 to 3 form tier 1 and level 4 belongs to tier 2, which starts with 0x01 alone.
    EXPECT_EQ(flags(0), 0x03u);   // tier 1 is always open
    EXPECT_EQ(flags(4), 0x01u);
    for (int32_t level = 0; level <= 3; ++level) gGameProgress.levelFlags[level] |= PROGRESS_TRIAL_FORWARD;
    RefreshLevelUnlocks();
    EXPECT_EQ(flags(0), 0x0Bu);   // reversed variants of tier 1 only
    EXPECT_EQ(flags(4), 0x01u);
    // Added to the trial flag already there, this completes tier 1: its levels reach 0x1F and tier
    // 2 moves from 0x01 to 0x03.
    for (int32_t level = 0; level <= 3; ++level) gGameProgress.levelFlags[level] |= 0x26;
    RefreshLevelUnlocks();
    EXPECT_EQ(flags(0), 0x1Fu);
    EXPECT_EQ(flags(4), 0x03u);
    // Outside the championship set the flags are kept.
    GetLevelEntry(14)->flags = 0x05;
    // Unlocks are worked out afresh on each refresh, so clearing progress takes level 0 back from
    // 0x1F to 0x03.
    gGameProgress = GAME_PROGRESS{};
    RefreshLevelUnlocks();
    EXPECT_EQ(flags(14), 0x05u);
    EXPECT_EQ(flags(0), 0x03u);
    gCheatAllTracks = 1;
    RefreshLevelUnlocks();
    EXPECT_EQ(flags(7), 0x1Fu);
    EXPECT_EQ(flags(14), 0x1Fu);
}

TEST_F(ProgressTest, NameCheats)
{
    AllocateCarInfo(1);
    gCarInstalled.assign(1, 1);
    // The table ends at the row whose flag pointer is null.
    for (const CHEAT_ENTRY* row = gCheatTable; row->flag; ++row)
        for (uint8_t b : row->word) EXPECT_TRUE(b == 0 || !std::isalpha(b));   // no word reads in the binary
    struct Case {
        const char* name;
        int32_t* flag;   // null: no match
    };
    // The whole name must match, in any case: one letter more or one fewer is refused, as is an
    // empty name.
    for (const Case& c : {Case{"SOPLUNEx", nullptr}, Case{"soplun", nullptr}, Case{"", nullptr},
                          Case{"soplune", &gCheatAllTracks}, Case{"BrAmWiCk", &gCheatAllCars},
                          Case{"tavy", &gCheatCar33}, Case{"bostwerrid", &gCheatSpare3}}) {
        SCOPED_TRACE(c.name);
        gCheatAllTracks = gCheatAllCars = gCheatCar33 = gCheatSpare3 = 0;
        EXPECT_EQ(CheckCheatName(c.name), c.flag ? 1 : 0);
        if (c.flag) {
            EXPECT_EQ(*c.flag, 1);
        }
    }
    gCheatAllTracks = 0;
    // In split-screen even a correct name returns 0 and leaves its flag alone.
    gSplitSetupActive = true;
    EXPECT_EQ(CheckCheatName("soplune"), 0);
    EXPECT_EQ(gCheatAllTracks, 0);
    gSplitSetupActive = false;

    // A cheat never reaches the saved progress.
    EXPECT_EQ(CheckCheatName("soplune"), 1);
    // Saved while the cheat is on; after the flag is cleared and the file reloaded, level 7 is
    // locked again and all 52 bytes of level flags are zero.
    SaveProgress();
    gCheatAllTracks = 0;
    LoadProgress();
    RefreshLevelUnlocks();
    EXPECT_EQ(GetLevelEntry(7)->flags & LEVEL_NORMAL_UNLOCKED, 0u);
    EXPECT_EQ(Read("progress.dat").substr(8, 52), std::string(52, '\0'));
}

#ifdef KESTRUNE_CONTENT_TOOL
// --test-completed-stunt: every star of the generated stock arena collected,
// into the stock record even while a custom arena's record is current.
TEST_F(ProgressTest, CompletedStuntProgressFillsTheStockArena)
{
    kstest::ScratchDir content;
    ASSERT_TRUE(kstest::MakeGeneratedContentView(content.path()));
    // Replaces the fixture's empty folder as the current directory, so the arena's stars are
    // looked up in the generated content.
    kstest::ScopedCurrentDir cwd(content.path());
    for (bool customCurrent : {false, true}) {
        SCOPED_TRACE(customCurrent);
        gCustomArenaLevel = customCurrent ? 21 : -1;
        gStarProgress = gParkedStarProgress = STAR_PROGRESS{};
        FillCompletedStuntProgress();
        // The stock record sits in the parked slot while a custom arena is current, so the fill
        // has to choose its target by gCustomArenaLevel.
        const STAR_PROGRESS& stock = customCurrent ? gParkedStarProgress : gStarProgress;
        EXPECT_EQ(stock.total, 20);
        EXPECT_EQ(stock.collected, 20);
        EXPECT_TRUE(IsStockArenaComplete());
        EXPECT_EQ(stock.crc, StarProgressCrc(stock));
    }
    gCustomArenaLevel = -1;
}
#endif

}  // namespace
