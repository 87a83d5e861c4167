// The saved championships: the scan of their folder, saving (the file names,
// overwriting, failures), starting one as cup row 5, the CPU cars of each
// round and the built-in checks, on a data folder with the race tracks
// track_00 and track_01 installed. Of the 35 cars, the rating-2 cars that
// may race as CPU cars are 4, 9 and 15 (11 is not CPU-selectable, 22 and 30
// are reserved); car 1 is rating 1, 3 rating 3, 5 rating 4, the rest 0.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "frontend/screens/custom_cup_fixture.h"
#include "frontend/screens/custom_cups.h"
#include "level/content_fixture.h"
#include "level/level_table.h"
#include "platform/file_access.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using cuptest::Cup;
using cuptest::Round;

// Follows a championship from its file to the race: scanning and saving the folder, starting a
// cup, choosing its CPU cars and checking the loaded race. The functions under test share globals:
// a scan fills gCustomCups, and StartCustomCup fills gActiveCustomCup and gCups[5], which the car
// choice and the round check then depend on, so those tests start a cup first. The fixture points
// the save folder and the current directory at a scratch folder and restores the globals
// afterwards. The ratings built here decide which cars can be candidates.
std::vector<int32_t> Ratings() {
    std::vector<int32_t> ratings(35, 0);
    for (int32_t car : {4, 9, 11, 15, 22, 30}) ratings[size_t(car)] = 2;
    ratings[1] = 1;
    ratings[3] = 3;
    ratings[5] = 4;
    return ratings;
}

// The members restore the cars, the cup globals and the folder switch in their destructors. SetUp
// and TearDown look after the globals that no member covers: save folder, race set-up and session.
class CustomCupsTest : public testing::Test {
protected:
    void SetUp() override {
        ResetLevelTable();
        kstest::WriteLevel(dir_, "track_00");
        kstest::WriteLevel(dir_, "track_01");
        // This has to come after cars_ is built, since its constructor sets the flag to 1 for the
        // whole table. Its destructor restores the value from before the test.
        GetCarInfoExt(11)->cpuSelectable = 0;
        savedSave_ = gSaveDirectory;
        // Nothing creates this folder here, so the first save of a test has to make it.
        gSaveDirectory = (dir_ / "save").string();
        savedSetup_ = gRaceSetup;
        savedSession_ = gSession;
    }
    void TearDown() override {
        gSession = savedSession_;
        gRaceSetup = savedSetup_;
        gSaveDirectory = savedSave_;
        ResetLevelTable();
    }

    // The file's text as a championship of that name with one round.
    static std::string CupText(const char* name) { return WriteCustomCup(Cup(name, {Round("track_00")})) + "\n"; }

    // Takes the cup by non-const reference because SaveCustomCup stores the chosen path in it; the
    // caller can then check what a failure left behind.
    static std::string SaveError(CustomCup& cup) {
        try {
            SaveCustomCup(cup);
        } catch (const std::runtime_error& error) {
            return error.what();
        }
        return "";
    }

    // The order of these members matters: cwd_ needs the path of dir_, and destruction in reverse
    // restores the globals before the scratch folder object goes.
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
    cuptest::CarTable cars_{Ratings()};
    cuptest::CupGlobals globals_;
    cuptest::CupsFolderSwitch folder_;
    std::string savedSave_;
    RACE_SETUP savedSetup_{};
    SESSION_STATE savedSession_{};
};

TEST_F(CustomCupsTest, TheScanReportsABadFileAndSkipsIt) {
    const fs::path cups = dir_ / "mine";
    folder_.set(cups.string());
    dir_.write("mine/beta.ktcup", CupText("Beta"));
    dir_.write("mine/alpha.ktcup", CupText("Alpha"));
    // The file name sorts last but the title first, so the expected order below shows that the
    // list is sorted by title.
    dir_.write("mine/zulu.ktcup", CupText("Aardvark"));
    dir_.write("mine/bad.ktcup", "KTCUP 3 \"Cup\" 1 \"track_00\" 3 -2 0 0\n");
    // Silently passed over: other extensions, a file too large, a folder,
    // and a folder's own files.
    dir_.write("mine/upper.KTCUP", CupText("Upper"));
    dir_.write("mine/backup.ktcup.bak", CupText("Backup"));
    // The padding alone is as long as the limit, so the file is certain to be over it.
    dir_.write("mine/large.ktcup", CupText("Large") + std::string(CUSTOM_CUP_FILE_LIMIT, ' '));
    fs::create_directories(cups / "folder.ktcup");
    // A valid cup one level down: the scan must not descend into subfolders.
    dir_.write("mine/sub/deep.ktcup", CupText("Deep"));
    gSelectedCustomCup = 7;

    testing::internal::CaptureStderr();
    ScanCustomCups();
    // Comparing the whole output proves that the passed-over entries printed nothing and that
    // bad.ktcup printed a single line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Custom championship: Invalid championship file.\n");
    ASSERT_EQ(gCustomCups.size(), 3u);
    EXPECT_EQ(gCustomCups[0].name, "Aardvark");
    EXPECT_EQ(gCustomCups[1].name, "Alpha");
    EXPECT_EQ(gCustomCups[2].name, "Beta");
    EXPECT_EQ(gCustomCups[1].filePath, (cups / "alpha.ktcup").string());
    // Three cups were found, so the old selection 7 no longer points at one and falls back to 0.
    EXPECT_EQ(gSelectedCustomCup, 0) << "out of range after the scan";

    // A track removed since makes its championships bad files.
    fs::remove_all(dir_ / "levels/track_00");
    testing::internal::CaptureStderr();
    ScanCustomCups();
    const std::string lines = testing::internal::GetCapturedStderr();
    // Searched for and not compared whole, because bad.ktcup still prints its own message and the
    // order of the files is not fixed.
    EXPECT_NE(lines.find("Custom championship: Missing race track: track_00\n"), std::string::npos) << lines;
    EXPECT_TRUE(gCustomCups.empty());
}

TEST_F(CustomCupsTest, TheFolderIsInTheSaveFolderUnlessTheSwitchNamesOne) {
    EXPECT_EQ(GetCustomCupsFolder(), (dir_ / "save" / "cups").string());
    dir_.write("save/cups/one.ktcup", CupText("One"));
    gSelectedCustomCup = 0;
    ScanCustomCups();
    ASSERT_EQ(gCustomCups.size(), 1u);
    // The folder does not exist. The scan must treat that as empty, without a message, and must
    // also drop the cup it found before.
    folder_.set((dir_ / "nowhere").string());
    EXPECT_EQ(GetCustomCupsFolder(), (dir_ / "nowhere").string());
    testing::internal::CaptureStderr();
    ScanCustomCups();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(gCustomCups.empty()) << "a missing folder has none";
}

TEST_F(CustomCupsTest, SavingNamesNewFilesAndOverwritesTheirOwn) {
    // The second pass sets the switch, which stays set until the fixture goes, so the default
    // folder has to be tested first.
    for (const bool ownFolder : {false, true}) {
        SCOPED_TRACE(ownFolder ? "the switch's folder" : "the save folder");
        const fs::path cups = ownFolder ? dir_ / "own" / "cups" : dir_ / "save" / "cups";
        if (ownFolder) folder_.set(cups.string());
        CustomCup first = Cup("First", {Round("track_00")});
        // The cup has no path yet, so saving picks the first free number, creates the missing
        // folders and stores the path in the cup.
        SaveCustomCup(first);
        EXPECT_EQ(first.filePath, (cups / "cup-1.ktcup").string());
        first.rounds[0].laps = 7;
        // Now the path is set, so the same file is replaced and no second number is used.
        SaveCustomCup(first);
        EXPECT_EQ(kstest::ReadWholeFile(cups / "cup-1.ktcup"), WriteCustomCup(first) + "\n");
        EXPECT_FALSE(fs::exists(cups / "cup-2.ktcup"));
        CustomCup second = Cup("Second", {Round("track_01")});
        SaveCustomCup(second);
        EXPECT_EQ(second.filePath, (cups / "cup-2.ktcup").string());
        // One read from a file is saved over that file.
        dir_.write((cups / "autumn.ktcup").string().substr(dir_.path().string().size() + 1), CupText("Autumn"));
        ScanCustomCups();
        ASSERT_EQ(gCustomCups.size(), 3u);
        // Sorted by title, Autumn comes before First and Second. The edit is made on a copy, as
        // the path travels with it.
        CustomCup autumn = gCustomCups[0];
        ASSERT_EQ(autumn.name, "Autumn");
        autumn.name = "Autumn Series";
        SaveCustomCup(autumn);
        // rfind with position 0 can match only at the start, so this tests a prefix. The file
        // keeps its name although the title changed.
        EXPECT_EQ(kstest::ReadWholeFile(cups / "autumn.ktcup").rfind("KTCUP 2 \"Autumn Series\" 1 ", 0), 0u);
        EXPECT_FALSE(fs::exists(cups / "cup-3.ktcup"));
        // A freed number is taken again.
        fs::remove(cups / "cup-1.ktcup");
        CustomCup third = Cup("Third", {Round("track_00")});
        // cup-2 is still taken, but the search starts at 1 and finds the gap.
        SaveCustomCup(third);
        EXPECT_EQ(third.filePath, (cups / "cup-1.ktcup").string());
    }
}

TEST_F(CustomCupsTest, AFailedSaveKeepsTheEdit) {
    struct Case {
        const char* what;
        const char* folder;     // the switch's folder, under the scratch folder
        const char* filePath;   // the championship's file, under the scratch folder; null for a new one
        const char* error;
    } cases[] = {
        {"folder through a file", "plain/cups", nullptr, "Could not save championship."},
        {"temporary file blocked", "blocked", "blocked/mine.ktcup", "Could not save championship."},
        {"a new file's temporary blocked", "fresh", nullptr, "Could not save championship."},
        {"its file is now a folder", "taken", "taken/mine.ktcup", "Could not replace championship file."},
    };
    // A plain file stands where the parent folder should be, so the cups folder cannot be created.
    dir_.write("plain", "a file");
    // Saving writes to the path plus ".tmp" first. A folder of that name stops the write before
    // the real file is touched.
    dir_.write("blocked/mine.ktcup.tmp/x", "in the way");
    // Here the temporary file can be written, but it cannot take the place of a folder, hence the
    // different message.
    dir_.write("taken/mine.ktcup/x", "in the way");
    // A new cup in this folder would be cup-1. Its blocked temporary file must end the save and
    // not lead on to cup-2.
    dir_.write("fresh/cup-1.ktcup.tmp/x", "in the way");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        folder_.set((dir_ / c.folder).string());
        // 9 laps differ from the fixture's default of 3, so a cup that was reset would be noticed.
        CustomCup cup = Cup("Kept", {Round("track_00", 9)});
        if (c.filePath) cup.filePath = (dir_ / c.filePath).string();
        const std::string path = cup.filePath;
        testing::internal::CaptureStderr();
        EXPECT_EQ(SaveError(cup), c.error);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.error), std::string::npos);
        // For a new cup the path must still be empty; otherwise the next save would treat a file
        // that was never written as its own.
        EXPECT_EQ(cup.filePath, path);
        EXPECT_EQ(cup.name, "Kept");
        EXPECT_EQ(cup.rounds[0].laps, 9);
    }
    EXPECT_TRUE(fs::is_directory(dir_ / "taken/mine.ktcup"));
    // A championship that does not validate is not written at all.
    folder_.set((dir_ / "untouched").string());
    CustomCup bad = Cup("Bad", {Round("gone_track")});
    EXPECT_EQ(SaveError(bad), "Missing race track: gone_track");
    // Validation comes before the folder is created, so a refused cup leaves no trace on the disk.
    EXPECT_FALSE(fs::exists(dir_ / "untouched"));
}

// The scan reads a file after looking at its size: one that grew meanwhile is
// read no further than one byte past the limit (and then refused as too large).
TEST_F(CustomCupsTest, AFileIsReadNoFurtherThanOneBytePastTheLimit) {
    dir_.write("big.ktcup", CupText("Big") + std::string(20000, ' '));
    std::string text;
    ASSERT_TRUE(ReadCustomCupFile((dir_ / "big.ktcup").string(), text));
    // The one extra byte is what lets ReadCustomCup tell a file that is too large from one exactly
    // at the limit.
    EXPECT_EQ(text.size(), CUSTOM_CUP_FILE_LIMIT + 1);
    EXPECT_THROW(ReadCustomCup(text), std::runtime_error);
    dir_.write("small.ktcup", CupText("Small"));
    // The string still holds the big file's text, so the comparison below also shows that reading
    // replaces it and does not append.
    ASSERT_TRUE(ReadCustomCupFile((dir_ / "small.ktcup").string(), text));
    EXPECT_EQ(text, CupText("Small"));
    EXPECT_FALSE(ReadCustomCupFile((dir_ / "none.ktcup").string(), text));
    EXPECT_FALSE(ReadCustomCupFile(dir_.path().string(), text)) << "a folder is not read";
}

TEST_F(CustomCupsTest, OpponentsTakeTheCandidatesInTurn) {
    StartCustomCup(Cup("Cup", {Round("track_00", 3, 2), Round("track_01", 3, -2), Round("track_00", 3, -1)}));
    const int32_t rating2[] = {4, 9, 15, 4, 9};
    // The candidates are 4, 9 and 15, and the bot number wraps round them: bot 3 gets 4 again and
    // bot 4 gets 9.
    for (int32_t n = 0; n < 5; n++) EXPECT_EQ(PickCupBotCars(0, n, 0), rating2[n]) << n;
    // Same as the player: the rating of the car given, of the player's own when negative.
    EXPECT_EQ(PickCupBotCars(1, 0, 1), 1);
    // Car 1 is the only candidate of its rating, so bot 5 gets it as well.
    EXPECT_EQ(PickCupBotCars(1, 5, 1), 1);
    gSelectedCar = 3;
    EXPECT_EQ(PickCupBotCars(1, 2, -1), 3);
    // Any: every car that may race as a CPU car, in index order.
    EXPECT_EQ(PickCupBotCars(2, 0, 0), 0);
    // Cars 0 to 10 serve bots 0 to 10, so bot 11 would get car 11 if that car might race.
    EXPECT_EQ(PickCupBotCars(2, 11, 0), 12) << "car 11 is skipped";
    // No candidate: the player's own car for "same as player", else the error.
    GetCarInfoExt(1)->cpuSelectable = 0;
    EXPECT_EQ(PickCupBotCars(1, 0, 1), 1);
    // Cars 11, 22 and 30 also have rating 2 but were never candidates, so none is left. The cup
    // was valid when it started; the choice therefore needs a check of its own.
    for (int32_t car : {4, 9, 15}) GetCarInfoExt(car)->cpuSelectable = 0;
    try {
        PickCupBotCars(0, 0, 0);
        ADD_FAILURE() << "no rating-2 car left";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "No AI cars installed for custom championship category.");
    }
}

TEST_F(CustomCupsTest, TheBotCategoryOfARound) {
    StartCustomCup(Cup("Cup", {Round("track_00", 3, -2), Round("track_00", 3, 4), Round("track_00", 3, -1)}));
    struct Case {
        // With "same as player" (-2) the category becomes the rating of the player's car: car 3
        // gives 3 and car 5 gives 4. Car -1 and car 35, one past the last, have no rating, so -2
        // stays. A fixed category ignores the player's car, and a round outside the cup gives -1.
        int32_t round, playerCar, category;
    } cases[] = {
        {0, 3, 3}, {0, 5, 4}, {0, -1, -2}, {0, 35, -2}, {1, 3, 4}, {2, 3, -1}, {3, 3, -1}, {-1, 3, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetCustomRoundBotCategory(c.round, c.playerCar), c.category) << c.round << " " << c.playerCar;
}

TEST_F(CustomCupsTest, StartingFillsCupRowFive) {
    // A leftover in a round the new cup does not use, to show that starting clears the whole row.
    gCups[5].rounds[3].laps = 99;
    const CustomCup cup = Cup("Spring", {Round("track_01", 4, 1, 1, 0), Round("track_00", 2, -1, 0, 1)});
    StartCustomCup(cup);
    EXPECT_EQ(gCups[5].roundCount, 2);
    // The row stores a level index and not the folder name: track_01 is level 1 and track_00 level
    // 0.
    EXPECT_EQ(gCups[5].rounds[0].level, 1);
    EXPECT_EQ(gCups[5].rounds[0].laps, 4);
    EXPECT_EQ(gCups[5].rounds[0].mirror, 1);
    EXPECT_EQ(gCups[5].rounds[0].reverse, 0);
    EXPECT_EQ(gCups[5].rounds[1].level, 0);
    EXPECT_EQ(gCups[5].rounds[1].reverse, 1);
    EXPECT_EQ(gCups[5].rounds[3].laps, 0) << "unused rounds are cleared";
    EXPECT_EQ(gActiveCustomCup.name, "Spring");
    EXPECT_EQ(gCustomCupTitle, L"Spring");
    // A championship that does not validate starts nothing.
    EXPECT_THROW(StartCustomCup(Cup("Broken", {Round("gone_track")})), std::runtime_error);
    // A failed start must leave the earlier cup running, so validation has to come before the
    // first change.
    EXPECT_EQ(gActiveCustomCup.name, "Spring");
    EXPECT_EQ(gCups[5].roundCount, 2);
}

TEST_F(CustomCupsTest, TheBuiltInCheckPassesAndNeedsRaceTracks) {
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(RunCustomCupTests());
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PASS custom championships: variants, legacy files, ten rounds, names, stable tracks, per-round bots, "
              "malformed data rejected\n");
    // The check leaves its own ten-round cup started, and these lines inspect it. With two tracks
    // installed the rounds take them in turn: the second is on track_01, the third back on
    // track_00.
    EXPECT_EQ(gCups[5].roundCount, 10);
    EXPECT_EQ(gActiveCustomCup.rounds[0].botCategory, -2);
    EXPECT_EQ(gActiveCustomCup.rounds[1].botCategory, -1);
    EXPECT_EQ(gActiveCustomCup.rounds[1].track, "track_01");
    EXPECT_EQ(gActiveCustomCup.rounds[2].track, "track_00");

    // Two rounds for the online rooms.
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(StartTestCustomCup());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(gActiveCustomCup.rounds.size(), 2u);
    EXPECT_EQ(gCups[5].roundCount, 2);

    // As in the scan test, the tracks go without a level table reset, so the check has to see the
    // folder as it is now.
    fs::remove_all(dir_ / "levels");
    try {
        RunCustomCupTests();
        ADD_FAILURE() << "no race track installed";
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "Custom test needs race tracks");
    }
}

TEST_F(CustomCupsTest, TheRoundCheckComparesTheRaceWithTheRound) {
    // The tests below use index 1, the second round, because it has both variants on and a fixed
    // category.
    StartCustomCup(Cup("Cup", {Round("track_00", 3, -2), Round("track_01", 5, 2, 1, 1)}));
    // Round 2 as the championship sets it up: the player in car 1, the CPU cars of rating 2.
    auto loadRound = [] {
        gSession.levelIndex = 1;
        gSession.mirror = gSession.reverse = 1;
        // Starting from an empty set-up removes what the previous case changed.
        gRaceSetup = RACE_SETUP{};
        gRaceSetup.laps = 5;
        gRaceSetup.mirror = gRaceSetup.reverse = 1;
        gRaceSetup.entryCount = 3;
        // Cars 4 and 15 have rating 2 as the round demands. The human drives car 1 of rating 1, so
        // the check passes only if it leaves human entries out.
        const int32_t kinds[3] = {GRID_KIND_HUMAN, GRID_KIND_CPU, GRID_KIND_CPU}, cars[3] = {1, 4, 15};
        for (int32_t i = 0; i < 3; i++) {
            gRaceSetup.entries[i].kind = kinds[i];
            gRaceSetup.entries[i].car = cars[i];
        }
    };
    loadRound();
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(CheckCustomCupRound(1));
    // The index passed is 1, while the message counts rounds from 1 and says 2.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "PASS custom championship round 2: track, laps and bot category\n");

    struct Case {
        const char* what;
        // A plain function pointer is enough, since the lambdas capture nothing and change only
        // globals.
        void (*change)();
        int32_t round;
        const char* error;
    } cases[] = {
        {"other track", [] { gSession.levelIndex = 0; }, 1, "Custom championship loaded wrong track/laps/variant"},
        {"other laps", [] { gRaceSetup.laps = 4; }, 1, "Custom championship loaded wrong track/laps/variant"},
        {"set-up not mirrored", [] { gRaceSetup.mirror = 0; }, 1, "Custom championship loaded wrong track/laps/variant"},
        {"session not reversed", [] { gSession.reverse = 0; }, 1, "Custom championship loaded wrong track/laps/variant"},
        {"a round not in the cup", [] {}, 2, "Custom championship loaded wrong track/laps/variant"},
        {"a CPU car of rating 0", [] { gRaceSetup.entries[2].car = 0; }, 1, "Custom championship loaded wrong bot class"},
    };
    for (const Case& c : cases) {
        // Reloading before each change means a case differs from the good race in one point only.
        // The variants are held in both the session and the set-up, so one case spoils each of the
        // two.
        loadRound();
        c.change();
        try {
            CheckCustomCupRound(c.round);
            ADD_FAILURE() << c.what;
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.error) << c.what;
        }
    }
}

} // namespace
