// The next-race track of the pause menu: stepping forward and back over the
// installed levels the session's mode may race, and the catalogue self-check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frontend/screens/in_game_menu.h"
#include "level/content_discovery.h"
#include "level/content_fixture.h"
#include "level/level_queries.h"
#include "race/race_session_setup.h"
#include "race/race_setup.h"
#include "race/session_state.h"

namespace {

using kstest::WriteCar;
using kstest::WriteLevel;

// The tests write levels into a scratch directory that is the current one while they run, then
// call Discover to build the catalogue from it. The session and the race set-up's level folder
// outlive a test, so both are copied before it and put back after it.
class PauseTracksTest : public testing::Test {
protected:
    void SetUp() override {
        savedSession_ = gSession;
        std::memcpy(savedPath_, gRaceSetup.levelFolder, sizeof savedPath_);
        WriteCar(dir_, "car00", "Zero");
    }
    void TearDown() override {
        kstest::ForgetDiscoveredContent();
        gSession = savedSession_;
        std::memcpy(gRaceSetup.levelFolder, savedPath_, sizeof savedPath_);
    }
    // Call this after the levels are written, since it catalogues what is on disk at that moment.
    // The capture keeps discovery's messages out of the test log and is closed here, so a test can
    // open its own afterwards.
    void Discover() {
        testing::internal::CaptureStdout();
        DiscoverContent();
        testing::internal::GetCapturedStdout();
    }
    static void SetLevel(const char* folder) {
        const LEVEL_ENTRY* row = GetLevelEntry(FindLevelIndex(folder));
        ASSERT_NE(row, nullptr) << folder;
        // The zero fill supplies the terminator, as the copy takes just strlen bytes; the path
        // must be shorter than the buffer.
        std::memset(gRaceSetup.levelFolder, 0, sizeof gRaceSetup.levelFolder);
        std::memcpy(gRaceSetup.levelFolder, row->path, std::strlen(row->path));
    }
    static std::string Level() {
        // Reads the track back from the race set-up, so the tests see what a step stored there. A
        // folder that matches no row gives an empty name, which fails the comparison instead of
        // dereferencing null.
        const LEVEL_ENTRY* row = GetLevelEntry(FindRaceSetupLevel(gRaceSetup));
        return row ? row->folder : "";
    }
    // The folders visited by `count` steps in one direction.
    static std::vector<std::string> Steps(int32_t (*step)(), int count) {
        std::vector<std::string> visited;
        for (int i = 0; i < count; i++) {
            EXPECT_EQ(step(), 1);
            visited.push_back(Level());
        }
        return visited;
    }

    kstest::ScratchDir dir_;
    // Built from dir_.path(), so it must be declared after dir_; it is also destroyed before it.
    kstest::ScopedCurrentDir cwd_{dir_.path()};

private:
    SESSION_STATE savedSession_{};
    char savedPath_[sizeof gRaceSetup.levelFolder]{};
};

TEST_F(PauseTracksTest, StepsWrapOverTheTracksOfTheModeOnly) {
    WriteLevel(dir_, "alpha");
    WriteLevel(dir_, "arena", "GAMETYPE 1\n");
    WriteLevel(dir_, "bravo");
    WriteLevel(dir_, "stunts2", "GAMETYPE 2\n");
    WriteLevel(dir_, "charlie");
    Discover();
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    SetLevel("bravo");
    EXPECT_EQ(Steps(SelectNextPauseTrack, 3), (std::vector<std::string>{"charlie", "alpha", "bravo"}));
    EXPECT_EQ(Steps(SelectPreviousPauseTrack, 3), (std::vector<std::string>{"alpha", "charlie", "bravo"}));

    gSession.gameMode = GAME_MODE_BATTLE_TAG;
    // The set-up still holds bravo, which this mode does not offer, so the first step has to find
    // arena from a level outside the mode. The second wraps from arena to itself and still returns
    // 1.
    EXPECT_EQ(Steps(SelectNextPauseTrack, 2), (std::vector<std::string>{"arena", "arena"}));
}

TEST_F(PauseTracksTest, WithNoTrackOfTheModeNothingChanges) {
    WriteLevel(dir_, "alpha");
    Discover();
    gSession.gameMode = GAME_MODE_STUNT_ARENA;
    SetLevel("alpha");
    EXPECT_EQ(SelectNextPauseTrack(), 0);
    EXPECT_EQ(SelectPreviousPauseTrack(), 0);
    EXPECT_EQ(Level(), "alpha");
}

TEST_F(PauseTracksTest, TheCatalogueCheckPassesAndPutsModeAndTrackBack) {
    WriteLevel(dir_, "alpha");
    WriteLevel(dir_, "bravo");
    Discover();
    gSession.gameMode = GAME_MODE_PRACTICE;
    SetLevel("bravo");
    testing::internal::CaptureStdout();
    TestPauseTrackSelection();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Pause track catalog selection passed (" + std::to_string(gLevelCount) + " installed tracks)\n");
    EXPECT_EQ(gSession.gameMode, GAME_MODE_PRACTICE);
    EXPECT_EQ(Level(), "bravo");
}

// With no race track installed the check would have stepped through nothing.
TEST_F(PauseTracksTest, TheCatalogueCheckFailsWhenNoTrackQualifies) {
    WriteLevel(dir_, "arena", "GAMETYPE 1\n");
    Discover();
    gSession.gameMode = GAME_MODE_TIME_TRIAL;
    // FAIL leaves the test function at once, so the mode check at the end is reached only after
    // the expected exception. It shows that the mode is put back on the throwing path too.
    try {
        TestPauseTrackSelection();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Pause New Race found no installed track");
    }
    EXPECT_EQ(gSession.gameMode, GAME_MODE_TIME_TRIAL);
}

} // namespace
