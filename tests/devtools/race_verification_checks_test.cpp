// The race verification checks on a race of the generated track_00: each
// passes on the working game, puts back what it changed, and fails with its
// message when the part it watches is broken.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "devtools/devtools_services.h"
#include "devtools/race_verification_checks.h"
#include "frontend/menu/menu_font.h"
#include "objects/bomb.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/pickups.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "physics/projection.h"
#include "platform/frame_clock.h"
#include "race/race_fixture.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "race/session_state.h"
#include "race/split_screen.h"
#include "race/view_transform.h"
#include "physics/physics_step.h"
#include "render/draw_list.h"
#include "replay/replay_services.h"
#include "scene/view_state.h"

namespace {

// The check's PASS line, or "ERROR: <message>" when it threw.
std::string RunCheck(void (*check)())
{
    // gtest allows one stdout capture at a time, so the capture has to end on both paths. The
    // exception is therefore kept as text, and the captured output is fetched before anything is
    // returned.
    testing::internal::CaptureStdout();
    std::string error;
    try {
        check();
    } catch (const std::exception& e) {
        error = std::string("ERROR: ") + e.what();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // An error wins over whatever was printed before the throw. Otherwise the text from the last
    // "PASS " on is returned, without the lines ahead of it; a check that prints no such line
    // gives back its whole output.
    if (!error.empty()) return error;
    const size_t pass = out.rfind("PASS ");
    return pass == std::string::npos ? out : out.substr(pass);
}

class RaceChecks : public kstest::RaceFixture {
protected:
    // Loads the race, runs four frames and only then takes gViewPlayer as the local player. local_
    // is null until this has run, so a test must call it before it touches local_. The time trial
    // tests pass 1 for cars.
    void Load(int32_t mode, int32_t cars = 4)
    {
        kstest::RACE_CHOICE choice;
        choice.cars = cars;
        choice.mode = mode;
        kstest::ChooseRace(choice);
        SetUpRace(mode);
        ASSERT_EQ(LoadRace(), "");
        StepFrames(4);
        local_ = gViewPlayer;
        ASSERT_NE(local_, nullptr);
    }
    void SetUp() override
    {
        RaceFixture::SetUp();
        ASSERT_EQ(CreateMenuFont(), TEXT_OK);   // the race HUD's texts
    }
    void TearDown() override
    {
        // Undoes SetUp in reverse: the font goes before the base fixture that was set up ahead of
        // it.
        DestroyMenuFont();
        RaceFixture::TearDown();
    }
    PLAYER_SLOT* local_ = nullptr;
};

TEST(BattleCheckFrames, WholeMillisecondsAddUpToEachSecond)
{
    // A second does not divide evenly into 30, 60 or 144 frames, so lengths may differ by one
    // millisecond while two seconds of frames still sum to 2000. At 30 FPS that takes 40 frames of
    // 33 ms and 20 of 34; at 2000 FPS the shortest frame is 0 ms.
    const int32_t rates[] = {30, 60, 144, 500, 1000, 2000};
    for (const int32_t rate : rates) {
        SCOPED_TRACE(rate);
        uint32_t sum = 0, shortest = 1000, longest = 0;
        for (int32_t k = 1; k <= 2 * rate; ++k) {
            const uint32_t ms = BattleCheckFrameMs(k, rate);
            sum += ms;
            shortest = std::min(shortest, ms);
            longest = std::max(longest, ms);
        }
        EXPECT_EQ(sum, 2000u);
        EXPECT_LE(longest - shortest, 1u);
        EXPECT_EQ(shortest, uint32_t(1000 / rate));
    }
    uint32_t six = 0, seven = 0;
    // Two seconds at 144 FPS. The two sums below fix the split: 288 * 6 = 1728, which is 272 short
    // of 2000, so 272 frames last 7 ms and 16 last 6 ms.
    for (int32_t k = 1; k <= 288; ++k) (BattleCheckFrameMs(k, 144) == 6 ? six : seven)++;
    EXPECT_EQ(six * 6 + seven * 7, 2000u);
    EXPECT_EQ(six + seven, 288u);
    EXPECT_GT(six, 0u);
    EXPECT_GT(seven, 0u);
}

TEST_F(RaceChecks, DebugFinishKeepsThePresetStandingsOnce)
{
    Load(GAME_MODE_SINGLE_RACE);
    const std::string out = RunCheck(CheckDebugFinishRace);
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_EQ(out.find("PASS"), std::string::npos) << "the check prints no PASS line";
    const int32_t count = gRaceSetup.entryCount;
    // The times array has four entries, so the count must be settled before the loop writes to it.
    ASSERT_EQ(count, 4);
    uint32_t times[4];
    for (int32_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        const PLAYER_SLOT& p = gPlayerSlots[i];
        EXPECT_NE(p.finishTimeMs, 0u);
        // The local player has place 0. Another slot has count - i, for example 3 for slot 1 and 1
        // for slot 3.
        EXPECT_EQ(p.finishPlace, &p == local_ ? 0 : count - i);
        times[i] = p.finishTimeMs;
    }
    testing::internal::CaptureStdout();
    // A second finish finds no driver left to simulate, so the times stored above must stay as
    // they are.
    ExecuteConsoleCommand("/finishrace", true);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Race finished: simulated 0 drivers using current standings.\n");
    for (int32_t i = 0; i < count; ++i) EXPECT_EQ(gPlayerSlots[i].finishTimeMs, times[i]) << i;
}

TEST_F(RaceChecks, DebugFinishInATimeTrialFails)
{
    Load(GAME_MODE_TIME_TRIAL, 1);
    EXPECT_EQ(RunCheck(CheckDebugFinishRace), "ERROR: Debug finish did not preserve race standings");
}

TEST_F(RaceChecks, DebugSwitchLeavesCar06InPlace)
{
    Load(GAME_MODE_SINGLE_RACE);
    EXPECT_EQ(RunCheck(CheckDebugCarSwitch), "PASS debug live car swap and invalid folder handling\n");
    // The selection and the car in the slot must name the same entry after the swap; the frames
    // that follow run the race with that car.
    EXPECT_EQ(gSelectedCar, local_->car.carInfoIndex);
    StepFrames(2);
}

TEST_F(RaceChecks, BattleCountdownCountsRealMillisecondsAndPutsEverythingBack)
{
    Load(GAME_MODE_SINGLE_RACE);
    gRealFrameMs = 16;
    // An unusual value makes a missed restore show, since a reset to zero or to a full countdown
    // would not match it.
    local_->battleTimeLeftMs = 54321;
    const float dt = gFrameDt;
    EXPECT_EQ(RunCheck(CheckBattleTiming), "PASS Battle countdown at 30 to 2000 FPS, slow frames and pause\n");
    EXPECT_EQ(gRealFrameMs, 16u);
    EXPECT_EQ(local_->battleTimeLeftMs, 54321u);
    EXPECT_EQ(gFrameDt, dt);
    EXPECT_EQ(gSession.paused, 0);
    EXPECT_EQ(gBattleStarObject, nullptr);
    EXPECT_EQ(local_->starHolder, 0);
    // A cleared gBattleStarObject does not prove that the star left the object list, so the list
    // is walked as well.
    for (WORLD_OBJECT* o = gObjectList; o; o = o->next) EXPECT_NE(o->type, OBJECT_TYPE_BATTLE_STAR);

    // A star already in play is refused.
    PLAYER_SLOT* other = &gPlayerSlots[1];
    GiveBattleStar(nullptr, nullptr, other);
    ASSERT_NE(gBattleStarObject, nullptr);
    EXPECT_EQ(RunCheck(CheckBattleTiming), "ERROR: Battle timing fixture requires an offline race without a fox");
}

TEST_F(RaceChecks, ArrowRunsDownInRealTime)
{
    Load(GAME_MODE_SINGLE_RACE);
    local_->signIndex = 3;
    local_->signTime = 17.0f;
    BeginRenderFrame(facade_);
    // The check runs inside an open render frame. RunCheck turns a thrown error into text, so
    // EndRenderFrame is reached even when the check fails.
    EXPECT_EQ(RunCheck(CheckArrowTiming), "PASS direction arrow timing at 30 to 2000 FPS\n");
    EndRenderFrame();
    EXPECT_EQ(local_->signIndex, 3);
    EXPECT_EQ(local_->signTime, 17.0f);
}

TEST_F(RaceChecks, BackdropBombDetonatesAndLeavesTheSplitSwitches)
{
    Load(GAME_MODE_SINGLE_RACE);
    // No bomb has been given yet, so the check has nothing to detonate and must say so.
    EXPECT_EQ(RunCheck(TestSplitBackdropBomb), "ERROR: Transition regression needs an armed bomb");
    GivePickup(local_, 3, 0);   // a bomb given this way is lit at once
    WORLD_OBJECT* bomb = gObjectList;
    while (bomb && bomb->type != OBJECT_TYPE_BOMB) bomb = bomb->next;
    ASSERT_NE(bomb, nullptr);
    const uint8_t split = gSplitRaceActive, setup = gSplitSetupActive;
    const int32_t players = gSplitPlayerCount, background = gBackgroundRaceActive;
    EXPECT_EQ(RunCheck(TestSplitBackdropBomb),
              "PASS split launch: backdrop bomb detonated without accessing split cameras\n");
    // The bomb object outlives the check: its frame handler is now the blast, which the two frames
    // at the end of the test run.
    EXPECT_EQ(bomb->onFrame, &UpdateBombBlast);
    EXPECT_EQ(gSplitRaceActive, split);
    EXPECT_EQ(gSplitSetupActive, setup);
    EXPECT_EQ(gSplitPlayerCount, players);
    EXPECT_EQ(gBackgroundRaceActive, background);
    for (CAMERA* camera : gSplitListenerCameras) EXPECT_EQ(camera, nullptr);
    StepFrames(2);
}

TEST_F(RaceChecks, FrustumAgreesWithTheViewportAtEveryWindowShape)
{
    Load(GAME_MODE_SINGLE_RACE);
    const float aspect = gAspectScale;
    const MATRIX3 turned = local_->body->body.matrix;
    const VECTOR3 eye = local_->body->body.pos;
    struct CASE {
        float aspect;
        bool unscaledPlanes, stretched;
        const char* result;
    };
    // The scale is 4:3 divided by the window's width over height: 1280 x 720 gives 1.3333 / 1.7778
    // = 0.75, a square window 1.3333, and 601 x 801 about 1.777. The last three rows break the
    // planes or the focal scale on purpose and expect the matching error.
    const CASE cases[] = {
        {1.0f, false, false, "PASS viewport frustum edges\n"},
        {0.75f, false, false, "PASS viewport frustum edges\n"},          // 1280 x 720
        {1.0f / 0.5625f * 0.75f, false, false, "PASS viewport frustum edges\n"},
        {(4.0f / 3.0f) / (601.0f / 801.0f), false, false, "PASS viewport frustum edges\n"},
        {0.75f, true, false, "ERROR: Camera culling does not match the rendered viewport"},
        {(4.0f / 3.0f) / (601.0f / 801.0f), true, false, "ERROR: Camera culling does not match the rendered viewport"},
        {0.75f, false, true, "ERROR: Aspect correction cropped or stretched the baseline camera view"},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.aspect);
        gAspectScale = c.aspect;
        SetProjectionViewport(0.0f, 0.0f, 640.0f, 480.0f, 512.0f);
        // Has to come after SetProjectionViewport, which works from gAspectScale, and before the
        // view is set.
        if (c.stretched) gFocalScale.y = gFocalScale.x;   // both axes narrowed
        SetViewTransform(&turned, &eye, 0.0f);
        // Replaces the side planes once the view is set. 320 and 240 are half of 640 x 480, and
        // 512 is passed without gAspectScale, so the planes no longer fit a viewport whose scale
        // is not 1.
        if (c.unscaledPlanes) SetViewSidePlanes(eye, turned, 320.0f, 240.0f, 512.0f);
        EXPECT_EQ(RunCheck(CheckViewportFrustum), c.result);
    }
    // The scale is a global that outlives this test, so the loaded value is put back.
    gAspectScale = aspect;
}

TEST_F(RaceChecks, TrialRepositionNeedsATimeTrial)
{
    Load(GAME_MODE_SINGLE_RACE);
    EXPECT_EQ(RunCheck(TestTrialReposition), "ERROR: Trial reposition test requires a loaded time trial");
}

TEST_F(RaceChecks, TrialRepositionKeepsOnlyTheCleanLapAndPutsTheRaceBack)
{
    Load(GAME_MODE_TIME_TRIAL, 1);
    ASSERT_TRUE(gGhostsEnabled);
    // Set to a known value so that the comparison after the check has something definite to match.
    gSession.trialGhost = 0;
    const uint32_t clock = gRaceClockMs;
    const int32_t lastLap = local_->car.lastLapMs;
    const int32_t lapStart = local_->car.lapStartMs;
    EXPECT_EQ(RunCheck(TestTrialReposition),
              "PASS trial: aborted attempts cleared without a ghost; clean lap and existing best preserved\n");
    EXPECT_EQ(gRaceClockMs, clock);
    EXPECT_EQ(local_->car.lastLapMs, lastLap);
    EXPECT_EQ(local_->car.lapStartMs, lapStart);
    EXPECT_EQ(gSession.trialGhost, 0);
    EXPECT_FALSE(gGhostValid) << "the check ends with the ghost reset";
    EXPECT_EQ(gGhostBuffers.recording->sampleCount, 0);
    StepFrames(4);   // the race runs on
}

TEST_F(RaceChecks, TrialSampleIsRefusedWithoutGhostRecording)
{
    Load(GAME_MODE_TIME_TRIAL, 1);
    gGhostsEnabled = false;
    try {
        // Called directly, since RunCheck only takes functions without arguments. ADD_FAILURE
        // records the failure and goes on, so the switch below is still turned back on.
        CaptureTrialSample(local_, 10.0f, 0);
        ADD_FAILURE() << "a refused sample must fail the check";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Trial regression sample was not recorded");
    }
    gGhostsEnabled = true;
}

} // namespace
