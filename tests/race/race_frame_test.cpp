#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <utility>
#include <vector>
#include <stdexcept>

#include "ai/race_progress.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_font.h"
#include "platform/local_input.h"
#include "race/cameras.h"
#include "race/race_checks.h"
#include "level/level_info.h"
#include "level/render_world.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/sparks.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/physics_step.h"
#include "physics/water_volumes.h"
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
        ASSERT_EQ(CreateMenuFont(), TEXT_OK);   // the race draws its HUD with it
        gRaceMenuAction = &menuAction_;
        gCurrentStateEngine = nullptr;
        gChampionship = CHAMPIONSHIP_STATE{};
        ResetRaceTestViews();
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
    }
    void TearDown() override
    {
        gRaceMenuAction = nullptr;
        gCurrentStateEngine = nullptr;
        gChampionship = CHAMPIONSHIP_STATE{};
        ResetRaceTestViews();
        DestroyMenuFont();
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
    gRaceTestViews.particleView = 7;
    try {
        StepFrame();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Particle test emitter not found");
    }
}

TEST_F(RaceFrameTest, ExplicitAndOrbitViewsPlaceTheView)
{
    gRaceTestViews.viewEnabled = 1;
    gRaceTestViews.viewEye = {100.0f, -200.0f, 300.0f};
    gRaceTestViews.viewTarget = {100.0f, -200.0f, 1300.0f};
    StepFrame();
    EXPECT_EQ(gViewEye.x, 100.0f);
    EXPECT_NEAR(gViewCameraMatrix.m[2][2], 1.0f, 1e-6f);

    gRaceTestViews.viewEnabled = 0;
    gRaceTestViews.particleView = PARTICLE_VIEW_WINDOW;
    StepFrame();
    EXPECT_FLOAT_EQ(gRaceTestViews.windowAngle, 0.016f * 0.5f);
    EXPECT_EQ(gViewEye.x, 9500.0f);
    EXPECT_EQ(gViewEye.z, -2000.0f);
}

// A water volume (type 68) as the water code will make one: its box from the
// level record's four parameters around the origin it is placed at.
int InitWaterVolumeFixture(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record)
{
    auto* v = static_cast<WATER_VOLUME_DATA*>(object->data);
    const VECTOR3 at = object->body.pos;
    const float half = float(ObjectRecordParam(record, 0));
    *v = {0, at.x - half, at.x + half, at.y - half, at.y + half, at.z - half, at.z + half};
    object->onFrame = UpdateWaterVolume;
    return 1;
}

// Every view on, then switched off from the last one: each time the latest
// still on holds the eye.
TEST_F(RaceFrameTest, TestViewsApplyInTheirOrder)
{
    RegisterObjectType(OBJECT_TYPE_WATER_VOLUME, InitWaterVolumeFixture, sizeof(WATER_VOLUME_DATA));
    const VECTOR3 pond = gPlayerSlots[2].body->body.pos + VECTOR3{0.0f, 0.0f, 400.0f};
    const OBJECT_INIT_RECORD record = LevelObjectRecord(100, 0, 0, 0);
    ASSERT_NE(CreateObject(&pond, &gIdentityMatrix, OBJECT_TYPE_WATER_VOLUME, &record), nullptr);
    WORLD_OBJECT* part = AllocObject();   // an animated part without polygons
    InitRigidBody(&part->body);
    part->type = OBJECT_TYPE_CUSTOM_ANIMATED;
    part->body.pos = gPlayerSlots[4].body->body.pos;
    // A pickup on the track after one that still waits off it.
    for (PICKUP_SLOT& slot : gPickups) {
        if (slot.state == PICKUP_ACTIVE) slot.state = PICKUP_DORMANT;
    }
    gPickups[0].state = PICKUP_WAITING;
    gPickups[0].timer = 100.0f;
    gPickups[5].state = PICKUP_ACTIVE;
    gPickups[5].home = gPickups[5].position = gPlayerSlots[1].body->body.pos;

    RACE_TEST_VIEWS& t = gRaceTestViews;
    t.waterView = WATER_VIEW_WATER;
    t.pianoMode = PIANO_WHITE_PRESSED;
    t.pickupView = 1;
    t.customAnimationCameraOn = 1;
    t.particleView = PARTICLE_VIEW_WINDOW;
    t.viewEnabled = 1;
    t.viewEye = {1.0f, 2.0f, 3.0f};
    t.viewTarget = {1.0f, 2.0f, 100.0f};

    auto eye = [](VECTOR3 v) { return v; };
    struct STEP {
        int32_t* switchOff;   // after this frame
        VECTOR3 eye;
    };
    StepFrame();
    VECTOR3 pickup;
    ASSERT_TRUE(GetFirstActivePickupPosition(&pickup));
    EXPECT_EQ(pickup.x, gPickups[5].position.x);
    const STEP steps[] = {
        {&t.viewEnabled, eye({1.0f, 2.0f, 3.0f})},
        {&t.particleView, eye({9500.0f, 400.0f, -2000.0f})},
        {nullptr, part->body.pos + VECTOR3{300.0f, 0.0f, -500.0f}},
        {&t.pickupView, pickup + VECTOR3{0.0f, -30.0f, -280.0f}},
        {&t.pianoMode, eye({1111.40625f, -792.5f, -6500.0f})},
        {&t.waterView, pond + VECTOR3{0.0f, -800.0f, -1000.0f}},
    };
    for (const STEP& step : steps) {
        EXPECT_FLOAT_EQ(gViewEye.x, step.eye.x);
        EXPECT_FLOAT_EQ(gViewEye.y, step.eye.y);
        EXPECT_FLOAT_EQ(gViewEye.z, step.eye.z);
        if (step.switchOff == &t.particleView) *step.switchOff = PARTICLE_VIEW_OFF;
        else if (step.switchOff) *step.switchOff = 0;
        else t.customAnimationCameraOn = 0;
        StepFrame();
    }
    // The sky view looks up from the same eye.
    t.waterView = WATER_VIEW_SKY;
    StepFrame();
    EXPECT_FLOAT_EQ(gViewEye.z, pond.z - 1000.0f);
    EXPECT_NEAR(gViewCameraMatrix.m[2][1], -0.70710678f, 1e-5f);   // 1000 on, 1000 up
}

// While the wet-surface view runs, the race update notes the puddle spray
// sparks it sees alive and leaves the camera alone.
TEST_F(RaceFrameTest, WetSurfaceViewNotesTheSprayAndMistSparks)
{
    StepFrame();
    const VECTOR3 chase = gViewEye;
    gRaceTestViews.particleView = PARTICLE_VIEW_WET_SPRAY;
    const VECTOR3 at = gViewPlayer->body->body.pos;
    const VECTOR3 still = {0.0f, 0.0f, 0.0f};
    ASSERT_NE(CreateSpark(WET_SPRAY_SPARK - 1, &at, 0.0f, &still, 0), nullptr);   // another kind
    StepFrame();
    EXPECT_EQ(gRaceTestViews.wetSprayTypesSeen, 0u);
    EXPECT_NEAR(gViewEye.x, chase.x, 50.0f);   // the chase camera, not moved by the view
    ASSERT_NE(CreateSpark(WET_MIST_SPARK, &at, 0.0f, &still, 0), nullptr);
    StepFrame();
    EXPECT_EQ(gRaceTestViews.wetSprayTypesSeen, WET_MIST_SEEN);
    ASSERT_NE(CreateSpark(WET_SPRAY_SPARK, &at, 0.0f, &still, 0), nullptr);
    StepFrame();
    EXPECT_EQ(gRaceTestViews.wetSprayTypesSeen, WET_SPRAY_SEEN | WET_MIST_SEEN);

    gRaceTestViews.wetSprayTypesSeen = 0;
    gRaceTestViews.particleView = PARTICLE_VIEW_OFF;
    StepFrame();
    EXPECT_EQ(gRaceTestViews.wetSprayTypesSeen, 0u);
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

// A car whose body goes NaN (a car file with finite nonsense did it within
// 160 ms of a race) is put back on the track as a lost car is, while the race
// goes on drawn: nothing turns the NaN into an index on the way.
TEST_F(RaceFrameTest, ACarWhoseBodyIsNotFiniteIsPutBackAndTheRaceGoesOn)
{
    RunCountdown();
    const std::vector<PLAYER_SLOT*> players = Players();
    ASSERT_GE(players.size(), 2u);
    PLAYER_SLOT* lost[2] = {gViewPlayer, players.back()};   // the followed car and a CPU car
    ASSERT_NE(lost[0], lost[1]);
    const float nan = std::nanf("");
    for (PLAYER_SLOT* p : lost) {
        RIGID_BODY& b = p->body->body;
        b.pos = b.prevPos = b.vel = b.angVel = VECTOR3{nan, nan, nan};
        gCarPutBacks[p->index] = 0;
    }
    auto finite = [](const VECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); };
    for (int frame = 0; frame < 180; ++frame) {   // three seconds, drawn
        gFrameMs = 16;
        gFrameDt = 0.016f;
        gWallTimeMs += 16;
        BeginRenderFrame(facade_);
        UpdateRaceFrame();
        UpdateFogColour();
        RenderWorldPass(*holder_);
        DrawRaceFrame();
        EndRenderFrame();
    }
    for (PLAYER_SLOT* p : lost) {
        EXPECT_EQ(gCarPutBacks[p->index], 1) << "slot " << p->index;
        EXPECT_TRUE(finite(p->body->body.pos)) << "slot " << p->index;
        EXPECT_TRUE(finite(p->body->body.vel)) << "slot " << p->index;
    }
    for (PLAYER_SLOT* p : players) EXPECT_TRUE(finite(p->body->body.pos)) << "slot " << p->index;
    ASSERT_NE(gCurrentCamera, nullptr);
    EXPECT_TRUE(finite(gCurrentCamera->pos)) << "the camera that followed the car";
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
        for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
            SetPlayerType(p, PLAYER_CPU);
            GiveCpuControlSource(p);   // the player's car too: no keyboard drives it
        }
        std::vector<CAR_STATE> last = CarStates();
        std::vector<float> driven(last.size(), 0.0f);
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
            const std::vector<CAR_STATE> now = CarStates();
            for (size_t i = 0; i < now.size() && i < last.size(); ++i) {
                const VECTOR3 d = now[i].pos - last[i].pos;
                driven[i] += std::sqrt(DotProduct(d, d));
            }
            last = now;
        }
        // The race ran: every car drove a good way (about 120,000 units) in
        // its 55 s after the countdown.
        for (size_t i = 0; i < driven.size(); ++i)
            EXPECT_GT(driven[i], 60000.0f) << (drawn ? "drawn" : "undrawn") << " car " << i;
        return std::make_pair(last, ks::gGameplayRandom.state);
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

namespace {

// The race update reads the local player's Standings button and camera key:
// a press (down now, not last frame) switches the standings list and cycles
// the camera; holding does nothing more.
TEST_F(RaceFrameTest, StandingsButtonAndCameraKeyInTheRace)
{
    RunCountdown();
    LocalInputState& input = gLocalInputs[0];
    const LocalInputState kept = input;
    auto frame = [&](uint16_t buttons, uint16_t previous, uint8_t camera) {
        input.buttons = buttons;
        input.prevButtons = previous;
        input.actions[INPUT_ACTION_CAMERA] = camera;
        StepFrame();
    };
    input = LocalInputState{};
    frame(INPUT_BUTTON_STANDINGS, 0, 0);
    EXPECT_TRUE(IsStandingsListOn());
    frame(INPUT_BUTTON_STANDINGS, INPUT_BUTTON_STANDINGS, 0);   // held
    EXPECT_TRUE(IsStandingsListOn());
    frame(0, INPUT_BUTTON_STANDINGS, 0);
    frame(INPUT_BUTTON_STANDINGS, 0, 0);
    EXPECT_FALSE(IsStandingsListOn());

    ASSERT_NE(gCurrentCamera, nullptr);
    const int32_t row = gCurrentCamera->subType;
    frame(0, 0, 255);
    EXPECT_NE(gCurrentCamera->subType, row);
    input = kept;
}

} // namespace
