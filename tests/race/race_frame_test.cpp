#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>
#include <stdexcept>

#include "frontend/frontend_services.h"
#include "level/level_info.h"
#include "level/render_world.h"
#include "objects/sparks.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/physics_step.h"
#include "platform/random.h"
#include "platform/frame_clock.h"
#include "race/race_fixture.h"
#include "race/race_frame.h"
#include "race/race_services.h"
#include "render/draw_list.h"
#include "scene/scene_services.h"
#include "scene/view_state.h"
#include "scene/world_pass.h"

namespace {

// The playback loop steps the same passes as the physics step on an empty
// object list.
class RacePlaybackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        remainder_ = gStepRemainderMs;
        clock_ = gRaceClockMs;
        frameMs_ = gFrameMs;
        frameDt_ = gFrameDt;
        levelInfo_ = gLevelInfo;
        gLevelInfo = LEVEL_INFO{};
        gStepRemainderMs = 0;
        gRaceClockMs = 1000;
        gFrameDt = 0.1f;
    }
    void TearDown() override
    {
        gStepRemainderMs = remainder_;
        gRaceClockMs = clock_;
        gFrameMs = frameMs_;
        gFrameDt = frameDt_;
        gLevelInfo = levelInfo_;
    }
    uint32_t remainder_ = 0, clock_ = 0, frameMs_ = 0;
    float frameDt_ = 0.0f;
    LEVEL_INFO levelInfo_{};
};

TEST_F(RacePlaybackTest, LongFramesRunTenStepsAndCarryTheRest)
{
    struct CASE {
        uint32_t carried, frameMs, steps, clock, carry;
    };
    const CASE cases[] = {
        {0, 100, 10, 1080, 20},   // ten steps, the 20 ms surplus played later
        {20, 100, 10, 1080, 40},
        {0, 7, 0, 1000, 7},       // no step yet
        {7, 9, 2, 1016, 0},
        {0, 80, 10, 1080, 0},
    };
    for (const CASE& c : cases) {
        gRaceClockMs = 1000;
        gStepRemainderMs = c.carried;
        gFrameMs = c.frameMs;
        gFrameDt = 0.1f;
        RunPlaybackSteps();
        EXPECT_EQ(gStepsThisFrame, c.steps) << c.frameMs;
        EXPECT_EQ(gRaceClockMs, c.clock) << c.frameMs;   // never jumps
        EXPECT_EQ(gStepRemainderMs, c.carry) << c.frameMs;
        EXPECT_EQ(gFrameDt, 0.1f) << c.frameMs;
    }
}

// A race loaded on the generated track_00, driven frame by frame.
class RaceFrameTest : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        kstest::RaceFixture::SetUp();
        gRaceMenuAction = &menuAction_;
        gCurrentStateEngine = nullptr;
        gChampionship = CHAMPIONSHIP_STATE{};
        ClearRaceTestViews();
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
    }
    void TearDown() override
    {
        gRaceMenuAction = nullptr;
        gCurrentStateEngine = nullptr;
        gChampionship = CHAMPIONSHIP_STATE{};
        ClearRaceTestViews();
        kstest::RaceFixture::TearDown();
    }
    // One frame with the given menu action; the action it leaves.
    int32_t StepWithAction(int32_t action)
    {
        menuAction_ = action;
        StepFrame();
        return menuAction_;
    }
    void RunCountdown() { StepFrames(320); }

    int32_t menuAction_ = RACE_ACTION_NONE;
};

TEST_F(RaceFrameTest, CountdownEndsAndTheRaceClockRuns)
{
    RunCountdown();
    EXPECT_TRUE(gRaceStarted);
    EXPECT_EQ(gCountdownMs, 0);
    const uint32_t clock = gRaceClockMs, frames = gFrameCounter;
    StepFrames(10);
    EXPECT_EQ(gRaceClockMs, clock + 160u);
    EXPECT_EQ(gFrameCounter, frames + 10u);
    EXPECT_EQ(gRaceFrameMs, 16u);
    EXPECT_FLOAT_EQ(gRaceFrameDt, 0.016f);
    EXPECT_EQ(gSession.paused, 0);
}

TEST_F(RaceFrameTest, OfflinePauseStandsPhysicsAndSparksWhileTheCountdownEndMoves)
{
    StepFrames(10);
    const VECTOR3 at = gViewPlayer->body->body.pos;
    const VECTOR3 still = {0.0f, 0.0f, 0.0f};
    SPARK* spark = CreateSpark(0, &at, 0.0f, &still, 0);
    ASSERT_NE(spark, nullptr);
    const float age = spark->age;

    EXPECT_EQ(StepWithAction(RACE_ACTION_START), RACE_ACTION_NONE);
    EXPECT_EQ(gSession.paused, 1);
    EXPECT_NE(gCurrentStateEngine, nullptr);   // the pause screen
    const uint32_t clock = gRaceClockMs;
    const int32_t countdownEnd = gCountdownEndMs, countdown = gCountdownMs;
    StepFrames(30);
    EXPECT_EQ(gRaceClockMs, clock);
    EXPECT_EQ(spark->age, age);
    EXPECT_EQ(gCountdownEndMs, countdownEnd + 30 * 16);   // the timers shift the start
    EXPECT_EQ(gCountdownMs, countdown);

    gCurrentStateEngine = nullptr;
    gSession.paused = 0;
    StepFrame();
    EXPECT_EQ(gRaceClockMs, clock + 16u);
    EXPECT_TRUE(spark->free || spark->age > age);
}

TEST_F(RaceFrameTest, OnlinePauseRunsOn)
{
    gOnlineSessionActive = true;
    gSession.paused = 1;
    const uint32_t clock = gRaceClockMs;
    const int32_t countdownEnd = gCountdownEndMs;
    StepFrames(5);
    EXPECT_EQ(gRaceClockMs, clock + 80u);
    EXPECT_EQ(gCountdownEndMs, countdownEnd);
    gSession.paused = 0;
}

TEST_F(RaceFrameTest, PauseAndResultsFollowTheMenuAction)
{
    RunCountdown();
    // Racing: back and confirm are not the pause screen's.
    EXPECT_EQ(StepWithAction(RACE_ACTION_BACK), RACE_ACTION_BACK);
    EXPECT_EQ(StepWithAction(RACE_ACTION_CONFIRM), RACE_ACTION_CONFIRM);
    EXPECT_EQ(gSession.paused, 0);
    EXPECT_EQ(gCurrentStateEngine, nullptr);

    // After the finish back acts as confirm, which opens the results.
    gViewPlayer->finishTimeMs = 61234;
    EXPECT_TRUE(IsViewedPlayerFinished());
    EXPECT_EQ(StepWithAction(RACE_ACTION_BACK), RACE_ACTION_NONE);
    EXPECT_EQ(gSession.paused, 1);
    EXPECT_NE(gCurrentStateEngine, nullptr);
}

TEST_F(RaceFrameTest, ChampionshipResultsTakeOverFromThePauseScreenAfterTheFinish)
{
    RunCountdown();
    gSession.gameMode = GAME_MODE_CHAMPIONSHIP;
    // Before the finish the pause screen opens as in any race.
    EXPECT_EQ(StepWithAction(RACE_ACTION_PAUSE), RACE_ACTION_NONE);
    EXPECT_EQ(gSession.paused, 1);
    gCurrentStateEngine = nullptr;
    gSession.paused = 0;

    gViewPlayer->finishTimeMs = 61234;
    for (int32_t action : {RACE_ACTION_PAUSE, RACE_ACTION_START, RACE_ACTION_BACK}) {
        gChampionship.raceEndState = 0;
        StepWithAction(action);
        EXPECT_EQ(gChampionship.raceEndState, 2) << action;
        EXPECT_EQ(gSession.paused, 0) << action;
        EXPECT_EQ(gCurrentStateEngine, nullptr) << action;
    }
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
}

TEST_F(RaceFrameTest, MissingParticleEmitterStopsTheEmitterView)
{
    gRaceTestViews.emitterView = 7;
    try {
        StepFrame();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Particle test emitter not found");
    }
}

TEST_F(RaceFrameTest, ExplicitAndOrbitViewsPlaceTheView)
{
    gRaceTestViews.explicitView = 1;
    gRaceTestViews.eye = {100.0f, -200.0f, 300.0f};
    gRaceTestViews.target = {100.0f, -200.0f, 1300.0f};
    StepFrame();
    EXPECT_EQ(gViewEye.x, 100.0f);
    EXPECT_NEAR(gViewCameraMatrix.m[2][2], 1.0f, 1e-6f);

    gRaceTestViews.explicitView = 0;
    gRaceTestViews.emitterView = EMITTER_VIEW_ORBIT;
    StepFrame();
    EXPECT_FLOAT_EQ(gRaceTestViews.orbitAngle, 0.016f * 0.5f);
    EXPECT_EQ(gViewEye.x, 9500.0f);
    EXPECT_EQ(gViewEye.z, -2000.0f);
}

// The car states that the simulation leaves: bodies and the gameplay stream.
struct CAR_STATE {
    VECTOR3 pos, vel, angVel;
    MATRIX3 matrix;
};

std::vector<CAR_STATE> CarStates()
{
    std::vector<CAR_STATE> states;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
        const RIGID_BODY& b = p->body->body;
        states.push_back({b.pos, b.vel, b.angVel, b.matrix});
    }
    return states;
}

// A race of CPU cars simulates the same whether its frames are drawn or not.
TEST_F(RaceFrameTest, DrawnAndUndrawnRacesEndAlike)
{
    constexpr int kFrames = 60 * 1000 / 16;   // 60 simulated seconds
    auto run = [&](bool drawn) {
        FreeRace();
        ks::gGameplayRandom.Seed(0x5EED);
        gWallTimeMs = 100000;
        SetUpRace(GAME_MODE_SINGLE_RACE);
        EXPECT_EQ(LoadRace(), "");
        for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) SetPlayerType(p, PLAYER_CPU);
        for (int frame = 0; frame < kFrames; ++frame) {
            gFrameMs = 16;
            gFrameDt = 0.016f;
            gWallTimeMs += 16;
            BeginRenderFrame(facade_);
            UpdateRaceFrame();
            if (drawn) {
                UpdateFogColour();
                RenderWorldPass(*holder_);
                DrawRaceFrame();
            }
            EndRenderFrame();
        }
        return std::make_pair(CarStates(), ks::gGameplayRandom.state);
    };
    const auto undrawn = run(false);
    const auto drawn = run(true);
    ASSERT_EQ(undrawn.first.size(), drawn.first.size());
    ASSERT_FALSE(undrawn.first.empty());
    for (size_t i = 0; i < drawn.first.size(); ++i)
        EXPECT_EQ(std::memcmp(&undrawn.first[i], &drawn.first[i], sizeof(CAR_STATE)), 0) << "car " << i;
    EXPECT_EQ(undrawn.second, drawn.second);
    EXPECT_FALSE(recorder_->batches.empty());   // the drawn run drew
}

} // namespace
