// The end of a split race and the per-player Stunt Arena stars: points by
// place, wins (ties in a championship), the stunt time limit and places,
// and each player's own star pickups.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "../frontend/menu/menu_fixture.h"
#include "objects/star_pickup.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/championship.h"
#include "race/race_clock.h"
#include "race/race_message.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "race/split_engine.h"
#include "race/split_screen.h"
#include "race/split_stars.h"
#include "race/split_results.h"
#include "replay/replay_screens.h"
#include "replay/replay_sounds.h"
#include "race/camera_keys.h"
#include "race/cameras.h"
#include "race/race_frame.h"
#include "platform/local_input.h"
#include "vehicle/car_info.h"

namespace {

// Fixture that puts the split race globals into a known state and restores the saved ones
// afterwards. A test builds a field with MakeField, marks cars as finished through PlayerFinished
// or by writing finishTimeMs, then calls the function under test and reads the globals back. State
// that SetUp and TearDown do not cover, such as the view cameras or the replay flag, has to be
// reset by the test that changes it.
class SplitRaceEndTest : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        cars_.resize(8);
        savedInfo_ = gCarInfo;
        savedCount_ = gCarCount;
        // gCarInfo points into cars_, so the vector must keep its size from here on, and TearDown
        // must put the old pointer back before the fixture and its vector are destroyed.
        gCarInfo = cars_.data();
        gCarCount = int32_t(cars_.size());
        savedSession_ = gSession;
        savedSetup_ = gRaceSetup;
        // Cup 1 alone is saved because the championship tests here edit gCups[1]. A test that
        // changes another cup must save that one too.
        savedCups_[0] = gCups[1];
        savedStars_ = gStarProgress;
        InitSplitMenuPages();
        InitObjectPool();
        InitPlayerSlots();
        // Cleared along with the player slots, so that no test starts with the finishing order of
        // the one before.
        std::memset(gFinishTable, 0, sizeof gFinishTable);
        gSession = SESSION_STATE{};
        // Clock and countdown start at zero. The star tests depend on it, since a running
        // countdown blocks pickups.
        gRaceTimeMs = 0;
        gCountdownMs = 0;
        gRaceMessage = RACE_MESSAGE{};
        gViewPlayer = nullptr;
        ResetSplitSession();
        gSplitRaceActive = 1;
        gSplitRaceOver = 0;
        // The limit is in seconds, like gStuntElapsed: 29.9 still counts as racing and 30.0 as
        // over.
        gSplitTimeLimit = 30;
        gStuntElapsed = 0.0f;
        std::fill(std::begin(gSplitPoints), std::end(gSplitPoints), 0);
    }
    void TearDown() override {
        gSplitRaceActive = 0;
        gSplitRaceOver = 0;
        // These pointers lead to player slots that are reset just below, so they are dropped
        // first.
        for (PLAYER_SLOT*& car : gSplitPlayerCars) car = nullptr;
        ResetSplitSession();
        InitPlayerSlots();
        DestroyAllObjects();
        std::memset(gFinishTable, 0, sizeof gFinishTable);
        // EndSplitRace leaves the split engine as the current one, which must not carry over into
        // the next test.
        gCurrentStateEngine = nullptr;
        gCarInfo = savedInfo_;
        gCarCount = savedCount_;
        gSession = savedSession_;
        gRaceSetup = savedSetup_;
        gCups[1] = savedCups_[0];
        gRaceTimeMs = 0;
        gCountdownMs = 0;
        gStarProgress = savedStars_;
        gRaceMessage = RACE_MESSAGE{};
        MenuTest::TearDown();
    }

    // `players` split players and `cpus` CPU cars, in slot order.
    void MakeField(int32_t mode, int32_t players, int32_t cpus) {
        // The split settings and the session each hold the mode, and both are set so that they
        // agree whichever one the tested code reads.
        gSplitGameMode = mode;
        gSession.gameMode = mode;
        gSplitPlayerCount = players;
        gRaceSetup.entryCount = players + cpus;
        gRaceSetup.humanCount = players;
        const VECTOR3 at{0, 0, 0};
        // Split players take the lowest slots and the CPU cars follow. With 2 players and 6 CPU
        // cars, slots 0 and 1 are local and 2 to 7 are CPU, which is why tests reach the first CPU
        // car of such a field as gPlayerSlots[2].
        for (int32_t k = 0; k < players + cpus; ++k) {
            const int32_t type = k < players ? PLAYER_LOCAL : PLAYER_CPU;
            PLAYER_SLOT* s = CreatePlayer(type, type == PLAYER_CPU ? 2 : 1, 3, &at, &gIdentityMatrix);
            // A fatal assertion ends this helper, not the calling test. The index check below it
            // needs empty slots at the start, so call InitPlayerSlots before building a second
            // field in one test.
            ASSERT_NE(s, nullptr);
            ASSERT_EQ(s->index, k);
            if (k < players) {
                gSplitPlayerCars[k] = s;
                gSplitConnected[k] = 1;
            }
        }
    }

    std::vector<CAR_INFO> cars_;
    CAR_INFO* savedInfo_ = nullptr;
    int32_t savedCount_ = 0;
    SESSION_STATE savedSession_{};
    RACE_SETUP savedSetup_{};
    CUP savedCups_[1]{};
    STAR_PROGRESS savedStars_{};
};

// Places one to six score 10, 6, 4, 3, 2 and 1. Slot 1 finishes first for 10, slots 2 to 6 take
// the other five scores in order, and slots 7 and 0 come seventh and eighth for nothing.
TEST_F(SplitRaceEndTest, PointsGoToTheFirstSixPlacesAndTheWinToTheFirst) {
    MakeField(GAME_MODE_SINGLE_RACE, 2, 6);
    EXPECT_FALSE(IsSplitRaceDone());
    // Player 2 first, then the six CPU cars, player 1 last (8th).
    PlayerFinished(gSplitPlayerCars[1], 1000);
    // Times rise with the slot, from 2200 for slot 2 to 2700 for slot 7, so the order of the calls
    // and the order of the times agree.
    for (int32_t k = 2; k < 8; ++k) PlayerFinished(&gPlayerSlots[k], uint32_t(2000 + 100 * k));
    PlayerFinished(gSplitPlayerCars[0], 9000);
    ASSERT_TRUE(IsSplitRaceDone());
    EndSplitRace();
    EXPECT_EQ(gSplitRaceOver, 1);
    const int32_t expected[8] = {0, 10, 6, 4, 3, 2, 1, 0};   // slot 0 finished 8th, slot 7 7th
    for (int32_t k = 0; k < 8; ++k) EXPECT_EQ(gSplitPoints[k], expected[k]) << "slot " << k;
    EXPECT_EQ(gSplitPlayers[0].wins, 0u);
    EXPECT_EQ(gSplitPlayers[1].wins, 1u);
    // Ending the race hands control to the split engine in its results state, and the session is
    // not left paused.
    EXPECT_EQ(gCurrentStateEngine, &gSplitEngine);
    EXPECT_EQ(gSplitEngine.state, SPLIT_ENGINE_RESULTS);
    EXPECT_EQ(gSession.paused, 0);
}

// Unlike a race, a Battle Tag round also waits for the CPU cars. The finish times are written
// straight into the slots because a nonzero finishTimeMs is what marks a car as done.
TEST_F(SplitRaceEndTest, ABattleTagRoundRunsUntilEveryCarIsDone) {
    MakeField(GAME_MODE_BATTLE_TAG, 2, 1);
    gSplitPlayerCars[0]->finishTimeMs = 1000;
    gSplitPlayerCars[1]->finishTimeMs = 2000;
    EXPECT_FALSE(IsSplitRaceDone()) << "the CPU car still plays";
    gPlayerSlots[2].finishTimeMs = 3000;
    EXPECT_TRUE(IsSplitRaceDone());
}

TEST_F(SplitRaceEndTest, SeventhPlaceScoresNothing) {
    MakeField(GAME_MODE_SINGLE_RACE, 2, 6);
    // All six CPU cars finish ahead of both players, who are left with places seven and eight.
    // Slot 2, at 1200 ms, is first and gets the 10 points.
    for (int32_t k = 2; k < 8; ++k) PlayerFinished(&gPlayerSlots[k], uint32_t(1000 + 100 * k));
    PlayerFinished(gSplitPlayerCars[0], 5000);
    EXPECT_FALSE(IsSplitRaceDone()) << "a race runs until every split player is done";
    PlayerFinished(gSplitPlayerCars[1], 6000);
    ASSERT_TRUE(IsSplitRaceDone());
    EndSplitRace();
    // finishPlace counts from zero, so 6 is seventh place, the first one without points.
    EXPECT_EQ(gSplitPlayerCars[0]->finishPlace, 6);
    EXPECT_EQ(gSplitPoints[0], 0);
    EXPECT_EQ(gSplitPoints[1], 0);
    EXPECT_EQ(gSplitPoints[2], 10);
}

// gSplitPoints carries the total from round to round, and wins are decided on that total, not on
// who won the round.
TEST_F(SplitRaceEndTest, ChampionshipWinsOnlyAtTheLastRoundAndTiesAllWin) {
    struct Case {
        int32_t round;
        int32_t before[2];
        uint32_t wins[2];
    };
    // Player 1 wins the round in each case for 10 points and player 2 gets 6. In the second row
    // that makes 0 + 10 = 10 against 10 + 6 = 16, so player 2 takes the cup although player 1 won
    // the round.
    const Case cases[] = {
        {2, {6, 10}, {1, 1}},   // 6 + 10 = 10 + 6: both best
        {2, {0, 10}, {0, 1}},
        {1, {6, 10}, {0, 0}},   // not the last round: no wins yet
    };
    for (const Case& c : cases) {
        // Slots, finish table and wins start afresh for each case. MakeField expects the new cars
        // in slots 0 and 1, and a win left from one case would be counted in the next.
        InitPlayerSlots();
        std::memset(gFinishTable, 0, sizeof gFinishTable);
        for (PLAYER_SLOT*& car : gSplitPlayerCars) car = nullptr;
        gSplitPlayers[0].wins = gSplitPlayers[1].wins = 0;
        gSplitRaceOver = 0;
        MakeField(GAME_MODE_CHAMPIONSHIP, 2, 0);
        gSplitCup = 1;
        gCups[1].roundCount = 3;
        // The round counts from zero, so with three rounds 2 is the last one and 1 is not.
        gSplitCupRound = c.round;
        gSplitPoints[0] = c.before[0];
        gSplitPoints[1] = c.before[1];
        PlayerFinished(gSplitPlayerCars[0], 1000);
        PlayerFinished(gSplitPlayerCars[1], 2000);
        EndSplitRace();
        EXPECT_EQ(gSplitPlayers[0].wins, c.wins[0]) << "round " << c.round << " from " << c.before[0];
        EXPECT_EQ(gSplitPlayers[1].wins, c.wins[1]) << "round " << c.round << " from " << c.before[1];
        EXPECT_EQ(gChampionship.raceEndState, CUP_RESULTS_COUNTING);
        // A championship round goes to the cup standings instead of the plain results state.
        EXPECT_EQ(gSplitEngine.state, SPLIT_ENGINE_CUP_RESULTS);
        // The standings count this round's points up from the earlier total.
        EXPECT_EQ(gChampionship.standings[0].points + gChampionship.standings[0].pending, gSplitPoints[0]);
        EXPECT_EQ(gChampionship.standings[1].points + gChampionship.standings[1].pending, gSplitPoints[1]);
    }
}

TEST_F(SplitRaceEndTest, TheStuntLimitFinishesEveryoneRankedByStarsThenEarlierFinish) {
    gStarCount = 5;
    MakeField(GAME_MODE_STUNT_ARENA, 3, 0);
    ResetSplitStars();
    gSplitStars[0] = 2;
    gSplitStars[1] = 3;
    gSplitStars[2] = 2;
    gFrameDt = 1.0f;
    // At one second a frame the first step reaches 29.5, still inside the limit of 30, and the
    // second reaches 30.5 and ends the round.
    gStuntElapsed = 28.5f;
    gRaceTimeMs = 29000;
    StepSplitStuntLimit();
    EXPECT_FALSE(IsSplitRaceDone());
    PlayerFinished(gSplitPlayerCars[2], 29100);   // ties player 1 on stars, finishes first
    gRaceTimeMs = 30000;
    StepSplitStuntLimit();
    ASSERT_TRUE(IsSplitRaceDone());
    // A car still running at the limit gets 30000 ms as its finish time. That is later than player
    // 3's 29100, which settles their tie at two stars each.
    EXPECT_EQ(gSplitPlayerCars[0]->finishTimeMs, 30000u);
    EXPECT_EQ(GetStuntPlace(gSplitPlayerCars[1]), 1);
    EXPECT_EQ(GetStuntPlace(gSplitPlayerCars[2]), 2);
    EXPECT_EQ(GetStuntPlace(gSplitPlayerCars[0]), 3);
    EndSplitRace();
    // GetStuntPlace counts places from 1, while finishPlace, read here after EndSplitRace, counts
    // from 0. The order of the cars is the same.
    EXPECT_EQ(gSplitPlayerCars[1]->finishPlace, 0);
    EXPECT_EQ(gSplitPlayerCars[2]->finishPlace, 1);
    EXPECT_EQ(gSplitPlayerCars[0]->finishPlace, 2);
    EXPECT_EQ(gSplitPlayers[1].wins, 1u);
    EXPECT_EQ(gSplitPlayers[0].wins + gSplitPlayers[2].wins, 0u);
}

TEST_F(SplitRaceEndTest, EqualStarsWithoutFinishesShareAPlace) {
    gStarCount = 5;
    MakeField(GAME_MODE_STUNT_ARENA, 2, 0);
    ResetSplitStars();
    gSplitStars[0] = gSplitStars[1] = 1;
    // With one star each and no finish time to part them, both players are first, not first and
    // second.
    EXPECT_EQ(GetStuntPlace(gSplitPlayerCars[0]), 1);
    EXPECT_EQ(GetStuntPlace(gSplitPlayerCars[1]), 1);
}

TEST_F(SplitRaceEndTest, EachPlayerTakesAStarForThemselvesAndItFadesOverOneSecond) {
    gStarCount = 3;
    MakeField(GAME_MODE_STUNT_ARENA, 2, 0);
    ResetSplitStars();
    ASSERT_TRUE(IsPerPlayerStarMode());
    // A copy of the saved star record, compared byte for byte at the end, shows that pickups in
    // split mode stay out of it.
    const STAR_PROGRESS before = gStarProgress;
    gSplitPlayerCars[1]->body->body.vel = VECTOR3{10.0f, 5.0f, -4.0f};
    gRaceTimeMs = 4000;
    CollectStarForPlayer(gSplitPlayerCars[1], 0);
    CollectStarForPlayer(gSplitPlayerCars[1], 0);   // taken once only
    EXPECT_EQ(GetPlayerStarCount(gSplitPlayerCars[1]), 1);
    EXPECT_EQ(GetPlayerStarCount(gSplitPlayerCars[0]), 0);
    VECTOR3 v{};
    // -1 means that this player has not taken the star. The same value comes back for an index
    // past the arena's star count.
    EXPECT_EQ(GetStarCollectInfo(gSplitPlayerCars[0], 0, &v), -1.0f);
    // The result is the time since the pickup in seconds: taken at 4000 ms and read at 4500 ms it
    // gives 0.5.
    const struct {
        uint32_t at;
        float seconds;
    } fades[] = {{4000, 0.0f}, {4500, 0.5f}, {5000, 1.0f}};
    for (const auto& f : fades) {
        gRaceTimeMs = f.at;
        // Cleared on each pass, so the checks below prove that the call fills the vector in again.
        v = VECTOR3{};
        EXPECT_FLOAT_EQ(GetStarCollectInfo(gSplitPlayerCars[1], 0, &v), f.seconds);
        // The star drifts with the car that took it: x and z are half of the car's velocity, 10 to
        // 5 and -4 to -2. The y value is -64, not half of 5.
        EXPECT_FLOAT_EQ(v.x, 5.0f);
        EXPECT_FLOAT_EQ(v.y, -64.0f);
        EXPECT_FLOAT_EQ(v.z, -2.0f);
    }
    CollectStarForPlayer(gSplitPlayerCars[0], 0);
    EXPECT_EQ(GetPlayerStarCount(gSplitPlayerCars[0]), 1) << "the other player can take it too";
    EXPECT_EQ(std::memcmp(&before, &gStarProgress, sizeof before), 0) << "the saved star record changed";
    EXPECT_EQ(GetStarCollectInfo(gSplitPlayerCars[0], 7, &v), -1.0f) << "beyond the arena's stars";
}

TEST_F(SplitRaceEndTest, TakingEveryStarFinishesOnlyThatPlayer) {
    gStarCount = 2;
    MakeField(GAME_MODE_STUNT_ARENA, 2, 0);
    ResetSplitStars();
    // The clock has to be nonzero, because a finish time of 0 means still racing. The second of
    // the two stars stores this 7000 as the finish time.
    gRaceTimeMs = 7000;
    CollectStarForPlayer(gSplitPlayerCars[0], 0);
    EXPECT_EQ(gSplitPlayerCars[0]->finishTimeMs, 0u);
    CollectStarForPlayer(gSplitPlayerCars[0], 1);
    EXPECT_EQ(gSplitPlayerCars[0]->finishTimeMs, 7000u);
    EXPECT_EQ(gSplitPlayerCars[1]->finishTimeMs, 0u);
    EXPECT_FALSE(IsSplitRaceDone());
}

TEST_F(SplitRaceEndTest, NoStarIsTakenAfterTheLimitInTheCountdownPausedOrAfterFinishing) {
    gStarCount = 4;
    MakeField(GAME_MODE_STUNT_ARENA, 2, 0);
    struct Case {
        const char* name;
        float elapsed;
        int32_t countdown;
        int32_t paused;
        uint32_t finished;
    };
    // Each of the first four rows breaks one condition for a pickup. The last row breaks none and
    // shows that the call does collect at 29.9 seconds.
    const Case cases[] = {
        {"after the limit", 30.0f, 0, 0, 0},
        {"in the countdown", 0.0f, 1500, 0, 0},
        {"paused", 0.0f, 0, 1, 0},
        {"after finishing", 0.0f, 0, 0, 3000},
        {"racing", 29.9f, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ResetSplitStars();
        gStuntElapsed = c.elapsed;
        gCountdownMs = c.countdown;
        gSession.paused = c.paused;
        gSplitPlayerCars[0]->finishTimeMs = c.finished;
        CollectStarForPlayer(gSplitPlayerCars[0], 1);
        // The expected count hangs on the row's name, so renaming the "racing" row would turn its
        // expectation into 0.
        const int32_t expected = std::strcmp(c.name, "racing") == 0 ? 1 : 0;
        EXPECT_EQ(GetPlayerStarCount(gSplitPlayerCars[0]), expected) << c.name;
    }
}

TEST_F(SplitRaceEndTest, PlayerOnesConfirmOpensTheResultMenuOnlyThreeSecondsAfterTheEnd) {
    MakeField(GAME_MODE_SINGLE_RACE, 2, 0);
    PlayerFinished(gSplitPlayerCars[1], 1000);
    PlayerFinished(gSplitPlayerCars[0], 2000);
    EndSplitRace();
    ASSERT_EQ(gSplitEngine.state, SPLIT_ENGINE_RESULTS);
    struct Case {
        float timer;
        int32_t player;     // who confirms
        bool opens;         // the result screen is current after one results frame
    };
    // The confirm needs both a timer of at least 3.0 and player 1, who has index 0. The third row
    // has the time but the wrong player.
    const Case cases[] = {{0.0f, 0, false}, {2.99f, 0, false}, {3.0f, 1, false}, {3.0f, 0, true}};
    for (const Case& c : cases) {
        gRaceEndRequest = 0;
        CStateEngine* const engine = gCurrentStateEngine;
        // No time passes in the frame, so the timer stays at the tested value and 2.99 cannot
        // creep up to 3.
        gRaceFrameDt = 0.0f;
        gSplitResultsTimer = c.timer;
        for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
        gLocalInputs[c.player].menuAction = MENU_CONFIRM;
        gSplitEngine.Process();
        EXPECT_EQ(IsResultScreenCurrent(), c.opens) << "timer " << c.timer << " player " << c.player;
        EXPECT_EQ(gRaceEndRequest, 0);
        // Opening the result screen may change the current engine, so the saved one is put back
        // for the next case.
        gCurrentStateEngine = engine;
    }
    // The fixture does not restore this flag, nor the end request and the inputs, so the test
    // cleans them up itself.
    gReplayRecordingFinished = false;
    gRaceEndRequest = 0;
    for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
}

TEST_F(SplitRaceEndTest, TheLastRoundsContinueMakesThePodiumOfTheStandingsAndPlayerOnesCar) {
    MakeField(GAME_MODE_CHAMPIONSHIP, 2, 0);
    gSplitCup = 1;
    gCups[1].roundCount = 2;
    gSplitCupRound = 1;
    // Player 1 drives car 5, which is not among the standings' cars. The podium must therefore
    // take playerCar from the player and not from a row of the standings.
    SplitPlayerCar(0) = 5;
    gChampionship.sortedStandings[0].car = 4;
    gChampionship.sortedStandings[1].car = 6;
    gChampionship.sortedStandings[2].car = 7;   // beyond the two entries
    gPodiumPending = false;
    gPodiumInfo = PODIUM_INFO{};
    gRaceEndRequest = 0;
    ContinueSplitChampionship();
    EXPECT_TRUE(gPodiumPending);
    EXPECT_EQ(gRaceEndRequest, 1);
    EXPECT_EQ(gPodiumInfo.cupFinished, 1);
    EXPECT_EQ(gPodiumInfo.cars[0], 4);
    EXPECT_EQ(gPodiumInfo.cars[1], 6);
    EXPECT_EQ(gPodiumInfo.cars[2], 6);   // the last row repeats
    EXPECT_EQ(gPodiumInfo.playerCar, 5);
    EXPECT_EQ(gCurrentStateEngine, nullptr);
    gPodiumPending = false;
    gRaceEndRequest = 0;
}

TEST_F(SplitRaceEndTest, EachPlayersCameraKeyCyclesTheirOwnViewAndIsRemembered) {
    MakeField(GAME_MODE_SINGLE_RACE, 2, 0);
    // The fixture does not save the camera choices, so they are kept here and put back at the end.
    const int32_t savedChoice[2] = {gCameraViewChoice[0], gCameraViewChoice[1]};
    ResetCameras();
    CAMERA views[2] = {};
    for (int32_t i = 0; i < 2; ++i) {
        // The global view pointers lead to cameras on this function's stack and must be cleared
        // before it returns.
        gSplitViewCameras[i] = &views[i];
        SetFollowCamera(&views[i], gSplitPlayerCars[i]->body, FOLLOW_ROW_FAR);
    }
    for (int32_t& held : gSplitCameraButtonHeld) held = 0;
    for (LocalInputState& input : gLocalInputs) input = LocalInputState{};
    for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
    struct Step {
        bool held;
        int32_t mode, subType, choice;   // player 2's camera afterwards
    };
    // Choices 0, 1 and 2 stand for the far, near and bonnet views, and the next press wraps to
    // far. Three of the six steps are new presses, so three of them change the view.
    const Step steps[] = {
        {true, CAMERA_MODE_FOLLOW, FOLLOW_ROW_NEAR, 1},
        {true, CAMERA_MODE_FOLLOW, FOLLOW_ROW_NEAR, 1},   // held: no second press
        {false, CAMERA_MODE_FOLLOW, FOLLOW_ROW_NEAR, 1},
        {true, CAMERA_MODE_ATTACHED, ATTACHED_ROW_BONNET, 2},
        {false, CAMERA_MODE_ATTACHED, ATTACHED_ROW_BONNET, 2},
        {true, CAMERA_MODE_FOLLOW, FOLLOW_ROW_FAR, 0},
    };
    gCameraViewChoice[0] = 0;
    for (const Step& s : steps) {
        gLocalInputs[1].actions[INPUT_ACTION_CAMERA] = s.held ? 255 : 0;
        UpdateSplitRace();
        EXPECT_EQ(views[1].mode, s.mode);
        EXPECT_EQ(views[1].subType, s.subType);
        EXPECT_EQ(gCameraViewChoice[1], s.choice);
        // Player 1's view stays as it was.
        EXPECT_EQ(views[0].mode, CAMERA_MODE_FOLLOW);
        EXPECT_EQ(views[0].subType, FOLLOW_ROW_FAR);
        EXPECT_EQ(gCameraViewChoice[0], 0);
    }
    // A finished player's key does nothing.
    gLocalInputs[1].actions[INPUT_ACTION_CAMERA] = 0;
    // One frame with the key released makes the next press a new one, so the finish time set below
    // is the sole reason for it to be ignored.
    UpdateSplitRace();
    gSplitPlayerCars[1]->finishTimeMs = 5000;
    gLocalInputs[1].actions[INPUT_ACTION_CAMERA] = 255;
    UpdateSplitRace();
    EXPECT_EQ(views[1].subType, FOLLOW_ROW_FAR);
    for (CAMERA*& camera : gSplitViewCameras) camera = nullptr;
    for (LocalInputState& input : gLocalInputs) input = LocalInputState{};
    gCameraViewChoice[0] = savedChoice[0];
    gCameraViewChoice[1] = savedChoice[1];
}

} // namespace
