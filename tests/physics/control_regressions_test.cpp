// The race regressions of the car controls ("race-yaw-steering" and
// "race-right-car") on a loaded race's view player: they pass, and they
// leave the car, its input, the input record and the session as they found
// them, also when one of their checks fails.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "devtools/devtools_services.h"
#include "frontend/player_settings_values.h"
#include "objects/world_object.h"
#include "physics/car_controls.h"
#include "physics/physics_services.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "platform/not_in_build.h"
#include "race/race_fixture.h"
#include "race/race_services.h"

namespace {

// Runs the regressions against a race that is loaded and stepped by the fixture, and judges them
// by comparing two snapshots, one taken before the call and one after. The snapshots draw on both
// the player slot and the globals, so a comparison needs the same slot each time. The fixture
// first plants unusual values, so a regression that resets state to defaults instead of restoring
// it shows up as a difference. Failures inside a regression arrive as exceptions, which the tests
// expect, match by text or rule out.
template <typename T>
bool SameBytes(const T& a, const T& b)
{
    // Bitwise, not by value: a NaN matches itself, while 0.0 and -0.0 differ.
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Everything either regression may touch.
struct RACE_SNAPSHOT {
    // The body is copied through p.body, so that pointer must be valid. The input, settings,
    // session, countdown and frame time come from globals, not from p.
    explicit RACE_SNAPSHOT(const PLAYER_SLOT& p)
        : car(p.car), body(p.body->body), controls(p.controls), onMove(p.body->onMove), type(p.type),
          finishTimeMs(p.finishTimeMs), input(gLocalInputs[0]), settings(gPlayerSettings), session(gSession),
          countdownMs(gCountdownMs), frameDt(gFrameDt)
    {
    }
    CAR car;
    RIGID_BODY body;
    CONTROL_INPUT controls;
    OBJECT_HANDLER onMove;
    int32_t type;
    uint32_t finishTimeMs;
    LocalInputState input;
    PLAYER_SETTINGS_VALUES settings;
    SESSION_STATE session;
    int32_t countdownMs;
    float frameDt;
};

// Uses EXPECT throughout, so one run lists every part that differs instead of stopping at the
// first.
void ExpectUnchanged(const RACE_SNAPSHOT& was, const PLAYER_SLOT& p)
{
    const RACE_SNAPSHOT now(p);
    EXPECT_TRUE(SameBytes(was.car, now.car)) << "the car";
    EXPECT_TRUE(SameBytes(was.body, now.body)) << "the body";
    EXPECT_TRUE(SameBytes(was.controls, now.controls)) << "the controls";
    EXPECT_EQ(was.onMove, now.onMove);
    EXPECT_EQ(was.type, now.type);
    EXPECT_EQ(was.finishTimeMs, now.finishTimeMs);
    EXPECT_TRUE(SameBytes(was.input, now.input)) << "input record 0";
    EXPECT_EQ(was.settings.yaw_feedback_steering, now.settings.yaw_feedback_steering);
    EXPECT_TRUE(SameBytes(was.session, now.session)) << "the session";
    EXPECT_EQ(was.countdownMs, now.countdownMs);
    EXPECT_EQ(was.frameDt, now.frameDt);
}

class ControlRegressions : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        // Saved before the race is set up and the values below are planted, so TearDown can put
        // back what preceded this test.
        input_ = gLocalInputs[0];
        yawFeedback_ = gPlayerSettings.yaw_feedback_steering;
        SetUpRace(GAME_MODE_SINGLE_RACE);
        ASSERT_EQ(LoadRace(), "");
        StepFrames(30);   // in the countdown, the car settling on the grid
        // The tests dereference this pointer. A fatal failure in SetUp skips the test body, but
        // TearDown still runs.
        ASSERT_NE(gViewPlayer, nullptr);
        ASSERT_EQ(gViewPlayer->type, PLAYER_LOCAL);
        // Something to restore that differs from what the checks set.
        gPlayerSettings.yaw_feedback_steering = 1;
        gLocalInputs[0].leftStick.x = -0.25f;
        gLocalInputs[0].actions[3] = 7;
        gViewPlayer->car.rightTimer = 0.5;
        gViewPlayer->controls.held = 0x90;
    }
    void TearDown() override
    {
        // Cleared here too, because an exception other than runtime_error would leave the failure
        // test before its own reset.
        gNoclipEnabled = false;
        gPlaybackStepping = 0;
        gLocalInputs[0] = input_;
        gPlayerSettings.yaw_feedback_steering = yawFeedback_;
        RaceFixture::TearDown();
    }

private:
    LocalInputState input_{};
    int32_t yawFeedback_ = 0;
};

TEST_F(ControlRegressions, BothPassAndLeaveTheRaceAsTheyFoundIt)
{
    PLAYER_SLOT& p = *gViewPlayer;
    for (const char* name : {"race-yaw-steering", "race-right-car"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(IsRaceRegressionName(name));
        // Taken anew in each pass, so the second regression is measured against the state the
        // first one left.
        const RACE_SNAPSHOT before(p);
        EXPECT_NO_THROW(RunRaceRegression(name));
        ExpectUnchanged(before, p);
    }
    // The race goes on.
    StepFrames(10);
}

TEST_F(ControlRegressions, AFailedCheckReportsItsMessageAndStillPutsEverythingBack)
{
    PLAYER_SLOT& p = *gViewPlayer;
    struct Case {
        const char* name;
        void (*breakIt)();
        const char* message;
    };
    const Case cases[] = {
        // Noclip zeroes the local controls.
        {"race-yaw-steering", [] { gNoclipEnabled = true; }, "Disabled yaw feedback changed the original steering input"},
        // While a replay drives the steps the timer never counts.
        {"race-right-car", [] { gPlaybackStepping = 1; }, "Car did not auto-right after three seconds"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        k.breakIt();
        const RACE_SNAPSHOT before(p);
        try {
            RunRaceRegression(k.name);
            // Records a failure without leaving the test, so the state is still compared and the
            // flags are still cleared.
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), k.message);
        }
        ExpectUnchanged(before, p);
        // Clears both flags, so noclip from the first case cannot affect the second.
        gNoclipEnabled = false;
        gPlaybackStepping = 0;
    }
}

// The "race-" prefix is required but not sufficient: "race-camera" has it and is still refused,
// while an unknown name such as "race-no-such-check" runs without throwing.
TEST_F(ControlRegressions, OtherRaceNamesRunTheCommonChecksAndRunnerKeywordsStayWithTheRunner)
{
    EXPECT_NO_THROW(RunRaceRegression("race-no-such-check"));
    EXPECT_FALSE(IsRaceRegressionName("race-camera"));
    EXPECT_FALSE(IsRaceRegressionName("car-race-right"));
    EXPECT_TRUE(IsRaceRegressionName("race-cup-sliding-out"));
}

TEST_F(ControlRegressions, WithoutALocalViewPlayerTheyReportIt)
{
    // Keeps the slot reachable while the global is null. EXPECT_THROW does not return on failure,
    // so the restoring lines below still run.
    PLAYER_SLOT* view = gViewPlayer;
    gViewPlayer = nullptr;
    EXPECT_THROW(TestYawFeedback(), std::runtime_error);
    gViewPlayer = view;
    const int32_t type = view->type;
    // The second way to lack a local player: the slot exists, but its type is not local.
    view->type = PLAYER_CPU;
    EXPECT_THROW(TestAutoRight(), std::runtime_error);
    view->type = type;
}

} // namespace
