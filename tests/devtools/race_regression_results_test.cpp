// The race regressions of results, championships and game modes on a Single
// Race of eight cars on the generated track_00: each row against the state it
// names, set by hand or by the race itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <regex>
#include <stdexcept>
#include <string>

#include "audio/sound_events.h"
#include "devtools/devtools_services.h"
#include "devtools/race_regressions.h"
#include "frontend/screen_fade.h"
#include "objects/pickups.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/not_in_build.h"
#include "race/cameras.h"
#include "race/championship.h"
#include "race/race_clock.h"
#include "race/race_fixture.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "devtools/race_regression_run.h"

namespace {

using kstest::Error;
using kstest::RUN_RESULT;
using kstest::RunCaptured;

// Runs race regressions by name and checks the exact error text and PASS lines they give. The
// fixture loads a race, steps it 20 frames and keeps the viewed player in local_; a test then
// writes the globals or car fields that a row reads, runs the row through RunCaptured or Error,
// and changes one value at a time to see which message comes back. That state is global and
// survives from one row to the next, so the order of rows within a test matters, and tests put
// values back where later rows read them. Has includes the newline in its search, so text cut
// short at its end does not match.
bool Has(const std::string& out, const std::string& line) { return out.find(line + "\n") != std::string::npos; }

class RaceRegressionResults : public kstest::RaceFixture {
protected:
    // The championship and fade values are copied before SetUpRace and LoadRace run, so TearDown
    // returns to what stood before this race. A failed ASSERT here skips the test body, but gtest
    // still calls TearDown.
    void SetUp() override
    {
        RaceFixture::SetUp();
        ResetRaceRegressionState();
        championship_ = gChampionship;
        fade_ = gScreenFadeMode;
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
        // The countdown is still to be run out after these frames, so a test that needs a running
        // race must step until gCountdownMs reaches zero.
        StepFrames(20);
        local_ = gViewPlayer;
        ASSERT_NE(local_, nullptr);
    }
    // Globals written by the tests go back before the base class takes the race down.
    // gRocketCamera matters most: a test points it at a CAMERA on its own stack, which is gone by
    // now.
    void TearDown() override
    {
        gSession.paused = 0;
        gChampionship = championship_;
        gScreenFadeMode = fade_;
        gPulseFlashTime = 0;
        gRocketCamera = nullptr;
        gSoundEventLog.clear();
        ResetRaceRegressionState();
        RaceFixture::TearDown();
    }
    // Appends without clearing, so counts add up over calls: 2 beeps and later 1 more at the same
    // rate make 3. The fields after the rate are the volume 127 and loop 0 that the PASS lines
    // print.
    static void LogBeeps(int32_t rate, int32_t count)
    {
        for (int32_t i = 0; i < count; ++i) gSoundEventLog.push_back(SoundEventRecord{7, rate, 127, 0});
    }

    PLAYER_SLOT* local_ = nullptr;
    CHAMPIONSHIP_STATE championship_{};
    int fade_ = 0;
};

TEST(RaceRegressionNumbers, AreReadBoundedSoThatHugeOnesNameNothing)
{
    struct CASE {
        const char* text;
        int32_t expected;
    };
    // The second argument of ReadRegressionNumber is the offset where the digits start. 2147483647
    // and 2147483648 pin the limit from both sides, and the twenty-digit number exceeds 64 bits
    // too, so a wider type alone would not catch it. No digits gives -1, which keeps an empty
    // number apart from mode 0.
    const CASE cases[] = {
        {"race-mode-0", 0},
        {"race-mode-12", 12},
        {"race-mode-007", 7},
        {"race-mode-2147483647", INT32_MAX},
        {"race-mode-2147483648", -1},
        {"race-mode-4294967303", -1},   // 2^32 + 7 must not wrap to mode 7
        {"race-mode-99999999999999999999", -1},
        {"race-mode-1a", -1},
        {"race-mode-", -1},
        {"race-mode--1", -1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ReadRegressionNumber(c.text, std::strlen("race-mode-")), c.expected);
    }
}

TEST_F(RaceRegressionResults, TheCountdownBeepsAreCountedPerPitch)
{
    // One low beep short of the three the row wants, while the other two pitches are already
    // right, so the error can only come from 22050 Hz.
    LogBeeps(22050, 2);
    LogBeeps(31000, 1);
    LogBeeps(37000, 1);
    RUN_RESULT r = RunCaptured("race-started");
    EXPECT_EQ(r.error, "PC sound event mismatch");
    EXPECT_TRUE(Has(r.out, "Sound 7 / 22050 Hz: expected 3, got 2")) << r.out;

    LogBeeps(22050, 1);
    gSoundEventLog.push_back(SoundEventRecord{7, 22050, 127, 1});   // a looping one counts for nothing
    r = RunCaptured("race-started");
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(Has(r.out, "PASS sound 7: 22050 Hz, volume 127, loop 0, count 3")) << r.out;
    EXPECT_TRUE(Has(r.out, "PASS sound 7: 31000 Hz, volume 127, loop 0, count 1")) << r.out;
    EXPECT_TRUE(Has(r.out, "PASS sound 7: 37000 Hz, volume 127, loop 0, count 1")) << r.out;

    // The log now holds two beeps at 37000 Hz where one is expected: the count must match exactly,
    // and a surplus fails like a shortage.
    LogBeeps(37000, 1);
    EXPECT_EQ(Error("race-started"), "PC sound event mismatch");
}

TEST_F(RaceRegressionResults, TheModeMustBeTheRacesOwnAndHugeNumbersNameNone)
{
    const RUN_RESULT r = RunCaptured("race-mode-2");
    EXPECT_EQ(r.error, "");
    // The star count is left open, while racers, ghost and the start of the line are fixed.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("(^|\n)PASS mode 2: racers=8 stars=[0-9]+ ghost=0\n"))) << r.out;
    // 4294967298 is 2^32 + 2 and would wrap to 2, the mode this race really has, so it is refused
    // only if the number is bounded while being read.
    for (const char* text : {"race-mode-1", "race-mode-7", "race-mode-4294967298", "race-mode-99999999999"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Error(text), "Wrong offline game mode");
    }
    // Only gRaceSetup changes here, not gSession, which shows where the row takes the mode from.
    // It goes back at once, since TearDown does not restore it.
    gRaceSetup.gameMode = GAME_MODE_TIME_TRIAL;
    EXPECT_EQ(Error("race-mode-2"), "Wrong offline game mode");
    gRaceSetup.gameMode = GAME_MODE_SINGLE_RACE;
}

TEST_F(RaceRegressionResults, ResultsShowOnlyAfterTheFinishOutsideThePause)
{
    // Nobody has finished yet, so the row fails with the same message that the pause gives further
    // down.
    EXPECT_EQ(Error("race-results-visible"), "Race results hidden after pause/resume");
    while (gCountdownMs > 0) StepFrame();
    // The finish time is taken from the race clock after the countdown and three more frames. A
    // finish time of 0 is what the race-cup-local-finish cases use for a driver still racing.
    StepFrames(3);
    PlayerFinished(local_, gRaceTimeMs);
    EXPECT_EQ(Error("race-results-visible"), "");
    gSession.paused = 1;
    EXPECT_EQ(Error("race-results-visible"), "Race results hidden after pause/resume");
    gSession.paused = 0;
    // Eight cars cannot fill thirty places, so this row has to fail here.
    EXPECT_EQ(Error("tindrel-results"), "Tindrel thirty-place result ordering failed");
}

TEST_F(RaceRegressionResults, TheChampionshipRowsReadItsState)
{
    // A reference, so each write to c lands in the global state the rows read; TearDown brings the
    // old championship back.
    CHAMPIONSHIP_STATE& c = gChampionship;
    c = CHAMPIONSHIP_STATE{};
    c.round = 1;
    EXPECT_EQ(Error("race-cup-round-1"), "");
    EXPECT_EQ(Error("race-cup-round-2"), "Championship did not advance");
    // 4294967297 is 2^32 + 1 and would wrap to round 1, the current round, and pass.
    EXPECT_EQ(Error("race-cup-round-4294967297"), "Championship did not advance");

    c.raceEndState = CUP_RESULTS_COUNTING;
    c.nextAction = CUP_NEXT_ROUND;
    // Ranks the local player first and gives each slot one place: with index 3 the order starts 3,
    // 4, 5 and wraps to 0 at CUP_ENTRANTS.
    for (int32_t i = 0; i < CUP_ENTRANTS; ++i) c.sortedStandings[i].slot = (local_->index + i) % CUP_ENTRANTS;
    c.sortedStandings[0].points = 10;
    EXPECT_EQ(Error("race-cup-points"), "");
    // Each pass breaks one condition of the points screen and then restores the whole state, so
    // every failure has a single cause: a leader without points, the wrong next action, or the
    // local player not in first place.
    for (int32_t broken = 0; broken < 3; ++broken) {
        SCOPED_TRACE(broken);
        CHAMPIONSHIP_STATE saved = c;
        if (broken == 0) c.sortedStandings[0].points = 0;
        if (broken == 1) c.nextAction = CUP_NEXT_RETRY;
        // Only the slots change places; the 10 points stay with first place, now held by another
        // driver.
        if (broken == 2) std::swap(c.sortedStandings[0].slot, c.sortedStandings[1].slot);
        EXPECT_EQ(Error("race-cup-points"), "Original cup points/standings screen failed");
        c = saved;
    }
    EXPECT_EQ(Error("race-cup-menu"), "Standings did not advance to the race menu");

    // With the round at 0, two tries left reads as a life spent and passes, while three reads as
    // none spent and fails.
    c.round = 0;
    c.triesLeft = 2;
    EXPECT_EQ(Error("race-cup-retry"), "");
    c.triesLeft = 3;
    EXPECT_EQ(Error("race-cup-retry"), "Cup retry did not consume a life and restart the same race");
}

TEST_F(RaceRegressionResults, TheRocketCameraFollowsAFireworkAndClosesWithIt)
{
    EXPECT_EQ(Error("race-target"), "Rocket did not acquire a target");
    // With no rocket camera open, the closing row passes and the opening row fails; below, an open
    // camera turns both results round.
    RUN_RESULT r = RunCaptured("race-rocket-camera-done");
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(Has(r.out, "PASS rocket camera closed with its firework"));
    EXPECT_EQ(Error("race-rocket-camera"), "Homing rocket did not open the rocket camera");

    // The rocket and its camera live on this stack frame, so gRocketCamera has to be cleared
    // before the test returns.
    WORLD_OBJECT rocket{};
    rocket.type = 19;
    CAMERA camera{};
    camera.inUse = 1;
    camera.target = &rocket;
    gRocketCamera = &camera;
    r = RunCaptured("race-rocket-camera");
    EXPECT_EQ(r.error, "");
    EXPECT_TRUE(Has(r.out, "PASS rocket camera follows the homing firework"));
    EXPECT_EQ(Error("race-rocket-camera-done"), "Rocket camera outlived its firework");
    // The camera and its target stay as they were; the type alone, 20 instead of 19, makes the row
    // fail.
    rocket.type = 20;
    EXPECT_EQ(Error("race-rocket-camera"), "Homing rocket did not open the rocket camera");
    gRocketCamera = nullptr;
}

TEST_F(RaceRegressionResults, TheFlashTheZapAndTheResetFadeAreRead)
{
    gPulseFlashTime = 0;
    EXPECT_EQ(Error("race-star-recovered"), "");
    EXPECT_EQ(Error("race-star-flash"), "Global pickup flash did not activate through weapon control");
    // The two flash rows are opposites: at 0 only the recovered row passes, at 0.5 only the flash
    // row.
    gPulseFlashTime = 0.5f;
    EXPECT_EQ(Error("race-star-flash"), "");
    EXPECT_EQ(Error("race-star-recovered"), "Global pickup flash did not finish");
    gPulseFlashTime = 0;

    local_->car.stunTime = 1.5f;
    EXPECT_EQ(Error("race-zapped"), "Original electro-zap effect missing");   // no zap object
    local_->car.stunTime = 0;

    // The row needs the fade done and respawnTime at 0. Each is broken by itself below, with the
    // other held at its passing value.
    gScreenFadeMode = SCREEN_FADE_IN_DONE;
    EXPECT_EQ(Error("race-reset-done"), "");
    local_->car.respawnTime = 2.0f;
    EXPECT_EQ(Error("race-reset-done"), "Reposition/fade did not finish");
    local_->car.respawnTime = 0;
    gScreenFadeMode = SCREEN_FADE_IN;
    EXPECT_EQ(Error("race-reset-done"), "Reposition/fade did not finish");
}

TEST_F(RaceRegressionResults, OnlyTheLocalDriverFinishedWhileTheHudSeesOthersRacing)
{
    // The HUD's everyone-finished value: set once every other car finished.
    struct CASE {
        uint32_t localFinish, everyoneFinished;
        const char* error;
    };
    // Passes only with a local finish time set and the everyone-finished value still 0.
    const CASE cases[] = {
        {0, 0, "Fixture must finish only the local driver"},
        {4321, 0, ""},
        {4321, 4321, "Fixture must finish only the local driver"},
    };
    for (const CASE& c : cases) {
        // Both times go into one number to tell the cases apart: 4321 and 0 give 43210000, 4321
        // and 4321 give 43214321.
        SCOPED_TRACE(c.localFinish * 10000 + c.everyoneFinished);
        local_->finishTimeMs = c.localFinish;
        gViewFinishTimeMs = c.everyoneFinished;
        EXPECT_EQ(Error("race-cup-local-finish"), c.error);
    }
    local_->finishTimeMs = 0;
    gViewFinishTimeMs = 0;
}

TEST_F(RaceRegressionResults, TheBombDarkensItsCarToTheFloorAndLetsItRecover)
{
    struct CASE {
        int32_t carried, darkening;
        const char* active;     // race-bomb-active's error
        const char* recovered;  // race-bomb-recovered's error
    };
    const char* kActive = "Original bomb darkening did not activate";
    const char* kRecovered = "Original bomb darkening did not recover";
    // Active wants the bomb carried and the level at -1000, where -999 is not enough; recovered
    // wants the bomb gone and the level back at 0. In between both rows fail, so neither is simply
    // the other negated.
    const CASE cases[] = {
        {1, -1000, "", kRecovered},
        {1, -999, kActive, kRecovered},     // still darkening
        {0, -1000, kActive, kRecovered},    // the bomb went, the colour not yet back
        {0, -200, kActive, kRecovered},
        {1, 0, kActive, kRecovered},
        {0, 0, kActive, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.carried * 10000 + c.darkening);
        local_->car.bombCarried = c.carried;
        local_->car.flashLevel = c.darkening;
        EXPECT_EQ(Error("race-bomb-active"), c.active);
        EXPECT_EQ(Error("race-bomb-recovered"), c.recovered);
    }
    local_->car.bombCarried = 0;
    local_->car.flashLevel = 0;
}

TEST_F(RaceRegressionResults, TheRepositionGhostIsDrawnEarlyInTheCountdown)
{
    struct CASE {
        int32_t state, drawn;
        float countdown;
        bool holds;
    };
    // The first case passes, and the others each change one value of it: the countdown to 1.0 or
    // 0, the state to 1, or drawn to 0.
    const CASE cases[] = {
        {2, 1, 1.9f, true}, {2, 1, 1.0f, false}, {2, 1, 0.0f, false},
        {1, 1, 1.9f, false}, {2, 0, 1.9f, false},
    };
    const CAR saved = local_->car;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.state * 100 + c.drawn * 10 + int(c.countdown * 10));
        local_->car.controlState = c.state;
        local_->car.inView = c.drawn;
        local_->car.respawnTime = c.countdown;
        EXPECT_EQ(Error("race-reset-ghost"), c.holds ? "" : "Reposition ghost car was not drawn");
    }
    local_->car.controlState = saved.controlState;
    local_->car.inView = saved.inView;
    local_->car.respawnTime = saved.respawnTime;
}

TEST_F(RaceRegressionResults, TheTrialRowsWantAStoredGhost)
{
    EXPECT_EQ(Error("race-trial-loaded"), "Saved PC ghost was not loaded");
    EXPECT_EQ(Error("race-trial-lap"), "Time trial did not record/replay a lap ghost");
}

}  // namespace

namespace {

TEST_F(RaceRegressionResults, StarsCountOnlyInTheModesThatAwardThem)
{
    EXPECT_EQ(Error("race-star-collected"), "");   // a Single Race awards nothing to check
    const int32_t mode = gSession.gameMode;
    const STAR_PROGRESS stars = gStarProgress;
    // Only the session's mode is switched; the loaded race stays as it was. In this mode the row
    // wants progress, so 0 collected stars fail and 1 passes.
    gSession.gameMode = GAME_MODE_STUNT_ARENA;
    gStarProgress.collected = 0;
    EXPECT_EQ(Error("race-star-collected"), "Original star handler did not award progress");
    gStarProgress.collected = 1;
    EXPECT_EQ(Error("race-star-collected"), "");
    // Stars and mode go back before the last row, so that it meets the race as it was loaded.
    gStarProgress = stars;
    gSession.gameMode = mode;
    // Not the Vorrow arena: its start and music are not this level's.
    EXPECT_EQ(Error("race-vorrow-start"), "Vorrow stunt arena spawn or music differs from its INF");
}

}  // namespace
