// The car controls: steering and engine shaping, the race-state masks of the
// controls section, pressed and held buttons, the speed commands, the local
// source (keys, stick, triggers, mirror, yaw feedback), the automatic
// righting timer, the sample source and the button actions (righting,
// respawn, the Battle Tag jump, the horn, the weapon cheat).
#include <gtest/gtest.h>

#include <cmath>

#include "controls_test_world.h"

namespace {

using cartest::ControlsWorld;
using cartest::script;

// Step length in seconds that the expected values are built on. One second is 125 steps, so the 3
// s of the automatic righting come to 375.
constexpr float kDt = 0.008f;
// The test car: steerRate 3, engineRate 4.5.
constexpr float kSteerStep = 3.0f * kDt;
// The engine moves by 0.036 in one step and the steering by 0.024 before its multiplier: 4x makes
// that 0.096, 0.5x makes it 0.012.
constexpr float kEngineStep = 4.5f * kDt;

// Adds nothing to ControlsWorld; deriving from it gives these tests a suite name of their own.
class Controls : public ControlsWorld {};

// --- Steering and engine ----------------------------------------------------------------

TEST_F(Controls, SteeringMovesTowardTheCubeOfTheInputAtItsRates)
{
    PLAYER_SLOT* p = AddCar();
    // From here on the car's input is what script[p->index] holds when ProcessPlayerControls runs,
    // so a test sets that entry first and then steps.
    Script(p);
    CAR& car = p->car;
    struct Case {
        const char* what;
        float from;
        int8_t input;
        float stun;
        float expected;
    };
    // The target is (input / 127) cubed, and 4.881899e-7 is 1 / 127^3. Input 64 gives 262144 *
    // 4.881899e-7 = 0.128. From 0.125 a 0.5x step would reach 0.137, past the target, so the
    // result must stop at 0.128. From 0.5 the same input lies below the present value and the
    // wheel comes down by 0.012 to 0.488.
    const Case cases[] = {
        {"leaving the centre: 4x", 0.0f, 127, 0.0f, 4.0f * kSteerStep},
        {"leaving the centre to the left", 0.0f, -127, 0.0f, -4.0f * kSteerStep},
        {"holding a same-side target: 0.5x", 0.5f, 127, 0.0f, 0.5f + 0.5f * kSteerStep},
        {"centring: 4x", 0.5f, 0, 0.0f, 0.5f - 4.0f * kSteerStep},
        {"reversing: 4x", 0.5f, -127, 0.0f, 0.5f - 4.0f * kSteerStep},
        {"stunned, same side: a third", 0.5f, 127, 1.0f, 0.5f + 0.5f / 3.0f * kSteerStep},
        {"stunned, leaving the centre: 4/3x", 0.0f, 127, 1.0f, 4.0f / 3.0f * kSteerStep},
        {"never past the target", 0.125f, 64, 0.0f, 64.0f * 64.0f * 64.0f * 4.881899e-7f},
        {"half input from above: down to it", 0.5f, 64, 0.0f, 0.5f - 0.5f * kSteerStep},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // The steering is set afresh for each case because the rate depends on where the step
        // starts: at the centre, on the target's side or on the other side.
        car.steer = k.from;
        car.stunTime = k.stun;
        script[p->index] = {k.input, 0, 0};
        ProcessPlayerControls();
        EXPECT_NEAR(car.steer, k.expected, 1e-6f);
        // prevSteer holds the value from before the step, not the new one.
        EXPECT_EQ(car.prevSteer, k.from);
    }
}

TEST_F(Controls, HalfInputAimsAtAboutAnEighthAndFullInputAtFullLock)
{
    PLAYER_SLOT* p = AddCar();
    Script(p);
    for (const auto& [input, target] : {std::pair{64, 0.128f}, {127, 1.0f}, {-127, -1.0f}, {-64, -0.128f}}) {
        SCOPED_TRACE(input);
        p->car.steer = 0.0f;
        script[p->index] = {int8_t(input), 0, 0};
        // 200 steps are enough for full lock: the first, from the centre, gives 0.096 and the
        // later ones 0.012 each, so 1.0 is reached after about 77. The steps left over show that
        // the value stays at its target.
        for (int s = 0; s < 200; ++s) ProcessPlayerControls();
        EXPECT_NEAR(p->car.steer, target, 0.001f);
    }
}

TEST_F(Controls, ReversingTheThrottleStopsTheEngineFirst)
{
    PLAYER_SLOT* p = AddCar();
    Script(p);
    CAR& car = p->car;
    struct Case {
        const char* what;
        float from;
        int8_t throttle;
        float expected;
    };
    // Negative throttle drives forward and gives a positive engine value; the target is linear, so
    // -64 aims at 64/127 = 0.504, where the steering's cube would give 0.128. When the sign flips,
    // the old value is dropped to 0 and one step is taken the other way within the same call: 0.5
    // with throttle 127 ends at -0.036, not at 0.464. From 0.49 a whole step would give 0.526, so
    // it is cut to 0.504.
    const Case cases[] = {
        {"full drive from rest", 0.0f, -127, kEngineStep},
        {"more drive", 0.5f, -127, 0.5f + kEngineStep},
        {"released: ramps down", 0.5f, 0, 0.5f - kEngineStep},
        {"reverse while driving: 0 first", 0.5f, 127, -kEngineStep},
        {"drive while reversing: 0 first", -0.5f, -127, kEngineStep},
        {"half drive reached", -64.0f / -127.0f, -64, 64.0f / 127.0f},
        {"never past the target", 0.49f, -64, 64.0f / 127.0f},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        car.engine = k.from;
        script[p->index] = {0, k.throttle, 0};
        ProcessPlayerControls();
        EXPECT_NEAR(car.engine, k.expected, 1e-6f);
    }
}

// --- The controls section --------------------------------------------------------------

TEST_F(Controls, TheRaceStateMasksTheInput)
{
    PLAYER_SLOT* p = AddCar();
    Script(p);
    CONTROL_INPUT& in = p->controls;
    // Everything but the right-the-car and reposition buttons, whose actions
    // the other tests look at.
    constexpr uint16_t kAll = 0xFF9F;
    // steer, throttle and buttons are what should be left of the scripted 40, -90 and kAll after
    // masking.
    struct Case {
        const char* what;
        void (*set)(PLAYER_SLOT*);
        int8_t steer, throttle;
        uint16_t buttons;
    };
    // A stun or a finished race takes the throttle and leaves the steering, while the countdown
    // leaves both. Masks combine: finished in the countdown keeps the buttons common to both,
    // 0x1880 & 0x1080 = 0x1080, and loses the throttle through the finish. An offline pause clears
    // everything, an online one masks nothing.
    const Case cases[] = {
        {"racing", [](PLAYER_SLOT*) {}, 40, -90, kAll},
        {"stunned", [](PLAYER_SLOT* s) { s->car.stunTime = 0.5f; }, 40, 0, 0x1410},
        {"stun run out", [](PLAYER_SLOT* s) { s->car.stunTime = -3.0f; }, 40, -90, kAll},
        {"countdown", [](PLAYER_SLOT*) { gCountdownMs = 2000; }, 40, -90, 0x1080},
        {"finished", [](PLAYER_SLOT* s) { s->finishTimeMs = 61000; }, 40, 0, 0x1880},
        {"finished in the countdown", [](PLAYER_SLOT* s) { s->finishTimeMs = 1; gCountdownMs = 1; }, 40, 0, 0x1080},
        {"paused", [](PLAYER_SLOT*) { gSession.paused = 1; }, 0, 0, 0},
        {"paused online", [](PLAYER_SLOT*) { gSession.paused = 1; gOnlineSessionActive = true; }, 40, -90, kAll},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        // All the state a case may change is put back before its set function runs, as it would
        // otherwise leak into the next case. A negative stunTime counts as no stun.
        p->car.stunTime = -3.0f;
        p->finishTimeMs = 0;
        gCountdownMs = 0;
        gSession.paused = 0;
        gOnlineSessionActive = false;
        in = CONTROL_INPUT{};
        // held gathers over steps, so this old bit must survive next to the masked buttons: the
        // stunned case ends with 0x1410 | 0x0100 = 0x1510. The offline pause is the exception and
        // empties held.
        in.held = 0x0100;   // left from before
        k.set(p);
        script[p->index] = {40, -90, kAll};
        ProcessPlayerControls();
        // What the apply callback saw is kept as the previous input.
        EXPECT_EQ(in.previousSteer, k.steer);
        EXPECT_EQ(in.previousThrottle, k.throttle);
        EXPECT_EQ(in.previousButtons, k.buttons);
        EXPECT_EQ(in.held, gSession.paused && !gOnlineSessionActive ? 0 : (k.buttons | 0x0100));
    }
}

TEST_F(Controls, PressedButtonsAreNewOnesHeldOnesGatherAndChangesAreFlagged)
{
    PLAYER_SLOT* p = AddCar();
    Script(p);
    CONTROL_INPUT& in = p->controls;
    struct Step {
        int8_t steer, throttle;
        uint16_t buttons;
        uint16_t pressed, held;
        int32_t changed;
    };
    // The steps run on from one another without a reset, so their order matters. In changed, 1
    // stands for the steering, 2 for the throttle and 4 for the buttons. The fourth row releases
    // both buttons and moves the throttle, giving 2 | 4 with nothing pressed, while held still has
    // both. The last row presses fire again, which counts as new because the two steps before it
    // were without it.
    const Step steps[] = {
        {0, 0, CONTROL_FIRE, CONTROL_FIRE, CONTROL_FIRE, 4},
        {0, 0, CONTROL_FIRE | CONTROL_HORN, CONTROL_HORN, CONTROL_FIRE | CONTROL_HORN, 4},
        {10, 0, CONTROL_FIRE | CONTROL_HORN, 0, CONTROL_FIRE | CONTROL_HORN, 1},
        {10, -20, 0, 0, CONTROL_FIRE | CONTROL_HORN, 2 | 4},
        {10, -20, 0, 0, CONTROL_FIRE | CONTROL_HORN, 0},
        {0, 0, CONTROL_FIRE, CONTROL_FIRE, CONTROL_FIRE | CONTROL_HORN, 1 | 2 | 4},
    };
    int i = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(i++);
        script[p->index] = {s.steer, s.throttle, s.buttons};
        ProcessPlayerControls();
        EXPECT_EQ(in.pressed, s.pressed);
        EXPECT_EQ(in.held, s.held);
        EXPECT_EQ(in.changed, s.changed);
    }
}

TEST_F(Controls, AfterEveryStepButtonsAreClearedAndLocalAndCpuInputsToo)
{
    PLAYER_SLOT* local = AddCar(PLAYER_LOCAL, {0, -25, 0});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {300, -25, 0});
    PLAYER_SLOT* sampled = AddCar(PLAYER_SAMPLED, {600, -25, 0});
    // All three kinds of player get the same input, so a difference after the step comes from the
    // player type alone.
    for (PLAYER_SLOT* p : {local, cpu, sampled}) {
        Script(p);
        script[p->index] = {-50, -100, CONTROL_HORN};
    }
    ProcessPlayerControls();
    for (PLAYER_SLOT* p : {local, cpu, sampled}) {
        SCOPED_TRACE(p->type);
        EXPECT_EQ(p->controls.buttons, 0);
        // The horn in previousButtons shows that the step did see the input before clearing it.
        EXPECT_EQ(p->controls.previousButtons, CONTROL_HORN);
        // A sampled car keeps its steering and throttle from step to step, but its buttons are
        // cleared like the others'.
        const bool kept = p->type == PLAYER_SAMPLED;
        EXPECT_EQ(p->controls.steer, kept ? -50 : 0);
        EXPECT_EQ(p->controls.throttle, kept ? -100 : 0);
    }
    // A CPU car whose driver gives nothing this step stays without input.
    cpu->readControls = nullptr;
    ProcessPlayerControls();
    // The first step left -50 and -100 in the previous values. Zeros here show that the cleared
    // input was used, not the last one again.
    EXPECT_EQ(cpu->controls.previousSteer, 0);
    EXPECT_EQ(cpu->controls.previousThrottle, 0);
}

TEST_F(Controls, ControlSourcesByKindClearTheInput)
{
    PLAYER_SLOT* p = AddCar();
    const struct {
        int32_t kind;
        ReadControlsFn source;
    } kinds[] = {
        {1, ReadLocalControls}, {2, nullptr}, {5, ReadSampleControls}, {6, DemoCarControl}, {0, nullptr}, {7, nullptr},
    };
    // The same slot is used throughout, so a kind without a source must also remove the one set
    // before it: kind 2 follows kind 1 and has to replace ReadLocalControls with null.
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.kind);
        // Non-zero leftovers in the present, held and previous input make the clearing visible.
        p->controls.steer = 5;
        p->controls.held = 0x10;
        p->controls.previousButtons = 0x80;
        SetControlSource(p, k.kind);
        EXPECT_EQ(p->readControls, k.source);
        EXPECT_EQ(p->controls.steer, 0);
        EXPECT_EQ(p->controls.held, 0);
        EXPECT_EQ(p->controls.previousButtons, 0);
    }
}

TEST_F(Controls, SampleSourceTakesTheNewestSample)
{
    PLAYER_SLOT* p = AddCar(PLAYER_SAMPLED);
    CAR& car = p->car;
    for (int i = 0; i < CAR_SAMPLE_COUNT; ++i) car.samples[i] = {};
    car.samples[0] = {1, {}, {}, {}, {}, 11, -11, 0x10, 0};
    car.samples[1] = {1, {}, {}, {}, {}, 22, -22, 0x80, 0};
    car.samples[2] = {1, {}, {}, {}, {}, 33, -33, 0x40, 0};
    // sampleIndex maps age to a place in samples, its entry 2 naming the newest. With {2, 0, 1}
    // that is samples[1], hence the expected 22, -22 and 0x80; the order of the samples array
    // itself means nothing.
    car.sampleIndex[0] = 2;
    car.sampleIndex[1] = 0;
    car.sampleIndex[2] = 1;
    ReadSampleControls(p);
    EXPECT_EQ(p->controls.steer, 22);
    EXPECT_EQ(p->controls.throttle, -22);
    EXPECT_EQ(p->controls.buttons, 0x80);
}

// --- Speed commands --------------------------------------------------------------------------

TEST_F(Controls, ABoostRaisesTopSpeedAndGripASlowDownSparesSlowerCars)
{
    PLAYER_SLOT* first = AddCar(PLAYER_LOCAL, {0, -25, 0});
    PLAYER_SLOT* p = AddCar(PLAYER_CPU, {300, -25, 0});
    // Slow-downs are measured against slot 0, so the car under test must not be slot 0 itself.
    ASSERT_EQ(first->index, 0);
    Script(p);
    SelectAiProfile(1);
    CAR& car = p->car;
    const float base = car.baseTopSpeed, s0 = car.wheels[0].baseStaticFriction, k0 = car.wheels[0].baseKineticFriction;
    struct Case {
        const char* what;
        uint16_t buttons;
        float slotZeroTop;   // slot 0's baseTopSpeed
        float top;
        float grip;          // friction over its base
    };
    const AI_DIFFICULTY_PROFILE& prof = gAiProfiles[1];
    // Bit 0x8000 marks a boost and the bits 0x6000 hold a number n. A boost adds boostSteps[n] and
    // raises the grip by (n + 1) / 24: 0xE000 has n = 3, so the grip is 1 + 4/24. Without the
    // boost bit, n = 0 means no command and 1 to 3 add slowDownSteps[n - 1], provided the car's
    // base top speed is not below slot 0's. 0x1000 lies outside these bits and so counts as no
    // command.
    const Case cases[] = {
        {"none", 0, base, base, 1.0f},
        {"boost 0", 0x8000, base, base + prof.boostSteps[0], 1.0f + 1.0f / 24.0f},
        {"boost 3", 0xE000, base, base + prof.boostSteps[3], 1.0f + 4.0f / 24.0f},
        {"none again: base grip back", 0x1000, base, base, 1.0f},
        {"slow 1 as fast as slot 0", 0x2000, base, base + prof.slowDownSteps[0], 1.0f},
        {"slow 3 faster than slot 0", 0x6000, base - 100.0f, base + prof.slowDownSteps[2], 1.0f},
        {"slow 2 slower than slot 0", 0x4000, base + 100.0f, base, 1.0f},
    };
    // The order matters: the row without a command after the boosts brings the base grip back, and
    // the slow-down rows rely on it because a slow-down leaves the grip as it finds it.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        first->car.baseTopSpeed = k.slotZeroTop;
        script[p->index] = {0, 0, k.buttons};
        ProcessPlayerControls();
        EXPECT_FLOAT_EQ(car.topSpeed, k.top);
        for (const WHEEL& w : car.wheels) {
            EXPECT_FLOAT_EQ(w.staticFriction, s0 * k.grip);
            EXPECT_FLOAT_EQ(w.kineticFriction, k0 * k.grip);
        }
    }
    // A slow-down keeps the grip of the boost before it.
    script[p->index] = {0, 0, 0x8000};
    ProcessPlayerControls();
    script[p->index] = {0, 0, 0x2000};
    ProcessPlayerControls();
    EXPECT_FLOAT_EQ(car.wheels[0].staticFriction, s0 * (1.0f + 1.0f / 24.0f));
}

TEST_F(Controls, TheBattleStarCarrierDrivesSlowedDown)
{
    PLAYER_SLOT* first = AddCar(PLAYER_LOCAL, {0, -25, 0});
    PLAYER_SLOT* carrier = AddCar(PLAYER_CPU, {300, -25, 0});
    Script(carrier);
    // With slot 0 at 0 the carrier cannot count as the slower car, which would make the slow-down
    // have no effect.
    first->car.baseTopSpeed = 0.0f;   // every other car is faster than slot 0
    WORLD_OBJECT star{};
    star.owner = carrier;
    gBattleStarObject = &star;
    ProcessPlayerControls();
    // The test scripts no buttons, so 0x6000 comes from the step itself: slow-down number 3, which
    // takes slowDownSteps[2]. Slot 0 does not own the star and gets nothing.
    EXPECT_EQ(carrier->controls.previousButtons, 0x6000);
    EXPECT_FLOAT_EQ(carrier->car.topSpeed, carrier->car.baseTopSpeed + gAiProfile->slowDownSteps[2]);
    EXPECT_EQ(first->controls.previousButtons, 0);
}

// --- The local source ----------------------------------------------------------------------

TEST_F(Controls, LocalSourceReadsKeysStickTriggersAndButtons)
{
    PLAYER_SLOT* p = AddCar();
    CONTROL_INPUT& in = p->controls;
    LocalInputState& r = gLocalInputs[0];
    struct Case {
        const char* what;
        void (*set)(LocalInputState&);
        int8_t steer, throttle;
        uint16_t buttons;
    };
    // Fractions are cut off, not rounded: -0.5 * 127 = -63.5 gives -63, and a trigger at 100 gives
    // 100 * 127 / 255 = 49.8, so -49. Keys override the stick and the triggers, and opposite
    // triggers cancel out. An offline pause still reads the keys here, since the controls section
    // masks the input later; an online pause masks nothing there, so this source has to give zeros
    // itself.
    const Case cases[] = {
        {"nothing", [](LocalInputState&) {}, 0, 0, 0},
        {"stick", [](LocalInputState& s) { s.leftStick.x = 0.75f; }, 95, 0, 0},
        {"stick left", [](LocalInputState& s) { s.leftStick.x = -0.5f; }, -63, 0, 0},
        {"stick beyond full", [](LocalInputState& s) { s.leftStick.x = -1.5f; }, -127, 0, 0},
        {"left key", [](LocalInputState& s) { s.buttons = 0x4; s.leftStick.x = 0.3f; }, -127, 0, 0},
        {"both keys: right wins", [](LocalInputState& s) { s.buttons = 0xC; }, 127, 0, 0},
        {"accelerate trigger", [](LocalInputState& s) { s.actions[7] = 255; }, 0, -127, 0},
        {"part accelerate", [](LocalInputState& s) { s.actions[7] = 100; }, 0, -49, 0},
        {"brake trigger", [](LocalInputState& s) { s.actions[6] = 255; }, 0, 127, 0},
        {"both triggers", [](LocalInputState& s) { s.actions[6] = 200; s.actions[7] = 200; }, 0, 0, 0},
        {"up key", [](LocalInputState& s) { s.buttons = 0x1; s.actions[6] = 255; }, 0, -127, 0},
        {"up and down keys: down wins", [](LocalInputState& s) { s.buttons = 0x3; }, 0, 127, 0},
        {"fire", [](LocalInputState& s) { s.actions[0] = 1; }, 0, 0, CONTROL_FIRE},
        {"horn", [](LocalInputState& s) { s.actions[2] = 255; }, 0, 0, CONTROL_HORN},
        {"reposition", [](LocalInputState& s) { s.actions[3] = 9; }, 0, 0, CONTROL_REPOSITION},
        {"right the car", [](LocalInputState& s) { s.actions[5] = 255; }, 0, 0, CONTROL_FLIP},
        {"camera and confirm are no car buttons", [](LocalInputState& s) { s.actions[1] = s.actions[4] = 255; }, 0, 0, 0},
        {"mirrored", [](LocalInputState& s) { s.buttons = 0x4; gSession.mirror = 1; }, 127, 0, 0},
        {"noclip", [](LocalInputState& s) { s.buttons = 0x5; s.actions[0] = 1; gNoclipEnabled = true; }, 0, 0, 0},
        {"free camera", [](LocalInputState& s) { s.buttons = 0x5; gFreecamEnabled = true; }, 0, 0, 0},
        {"paused offline", [](LocalInputState& s) { s.buttons = 0x5; gSession.paused = 1; }, -127, -127, 0},
        {"paused online", [](LocalInputState& s) { s.buttons = 0x5; gSession.paused = 1; gOnlineSessionActive = true; },
         0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        r = LocalInputState{};
        gSession.mirror = gSession.paused = 0;
        gNoclipEnabled = gFreecamEnabled = gOnlineSessionActive = false;
        // Stale values show that the source overwrites its outputs: the row named nothing must end
        // with zeros, not with 33.
        in.steer = 33;
        in.throttle = 33;
        in.buttons = 0x100;
        k.set(r);
        ReadLocalControls(p);
        EXPECT_EQ(in.steer, k.steer);
        EXPECT_EQ(in.throttle, k.throttle);
        EXPECT_EQ(in.buttons, k.buttons);
    }
    // A put-back asked for between steps (a reset trigger, the world box) is
    // not lost to the keys; the other buttons are the keys' own.
    gSession.mirror = gSession.paused = 0;
    gNoclipEnabled = gFreecamEnabled = gOnlineSessionActive = false;
    r = LocalInputState{};
    r.actions[0] = 1;
    // Of the two leftover buttons the horn must go and the reposition stay, while fire comes from
    // the action set above.
    in.buttons = CONTROL_REPOSITION | CONTROL_HORN;
    ReadLocalControls(p);
    EXPECT_EQ(in.buttons, CONTROL_FIRE | CONTROL_REPOSITION);
}

TEST_F(Controls, YawFeedbackCountersTheTurnWithAGainThatGrowsWithSpeed)
{
    PLAYER_SLOT* p = AddCar();
    RIGID_BODY& b = p->body->body;
    gPlayerSettings.yaw_feedback_steering = 1;
    struct Case {
        const char* what;
        VECTOR3 vel;
        float yaw;
        float stick;
        int mirror;
        int8_t steer;
    };
    // The result is the stick's value, mirrored if need be, minus gain times yaw, cut to a whole
    // number and held to +-127. The gains agree with 8 plus one for each full 128 of horizontal
    // speed, up to 38: (768, 1024) is 1280 long and gives 8 + 10 = 18, and 1407.9 still gives 18.
    // Against the stick that is 95 - 18 = 77; mirrored, -95 - 18 = -113, so the feedback itself is
    // not mirrored.
    const Case cases[] = {
        {"at rest: gain 8", {0, 0, 0}, 1.0f, 0.0f, 0, -8},
        {"1280 across: gain 18", {768, 0, 1024}, 1.0f, 0.0f, 0, -18},
        {"vertical speed does not count", {768, -9000, 1024}, 1.0f, 0.0f, 0, -18},
        {"just below 1408: still 18", {0, 0, 1407.9f}, 1.0f, 0.0f, 0, -18},
        {"3840: gain 38", {0, 0, 3840}, 1.0f, 0.0f, 0, -38},
        {"faster: still 38", {5000, 0, 5000}, 1.0f, 0.0f, 0, -38},
        {"turning the other way", {0, 0, 0}, -0.5f, 0.0f, 0, 4},
        {"a fraction is cut off", {0, 0, 0}, 0.2f, 0.0f, 0, -1},
        {"against the stick", {768, 0, 1024}, 1.0f, 0.75f, 0, 77},
        {"after the mirror", {768, 0, 1024}, 1.0f, 0.75f, 1, -113},
        {"a wild spin", {0, 0, 3840}, 1e9f, 1.0f, 0, -127},
        {"steering held to -127", {0, 0, 0}, 15.0f, -1.0f, 0, -127},
        {"and to 127", {0, 0, 0}, -15.0f, 1.0f, 0, 127},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        b.vel = k.vel;
        // The turn rates about x and z are not zero, to show that the yaw alone counts.
        b.angVel = {3.0f, k.yaw, -2.0f};
        gSession.mirror = k.mirror;
        gLocalInputs[0].leftStick.x = k.stick;
        ReadLocalControls(p);
        EXPECT_EQ(p->controls.steer, k.steer);
    }
    // Off: the stick alone.
    gPlayerSettings.yaw_feedback_steering = 0;
    gSession.mirror = 0;
    gLocalInputs[0].leftStick.x = 0.75f;
    ReadLocalControls(p);
    EXPECT_EQ(p->controls.steer, 95);
}

TEST_F(Controls, AutoRightCountsJustUnderThreeSecondsOfContactOnItsSideOrRoof)
{
    PLAYER_SLOT* p = AddCar();
    CAR& car = p->car;
    RIGID_BODY& b = p->body->body;
    // Sets up a car for which the timer just counts: up value 0.3 is the last that counts as
    // tipped, and with no contacts the short timeOffGround alone makes it count as touching. The
    // step of 0.5 s is exact in binary, so the timer can be compared for equality.
    auto tipped = [&] {
        b.matrix.m[1][1] = 0.3f;
        b.contactCount = 0;
        car.contactCount = 0;
        b.timeOffGround = 0.05f;   // on the ground a moment ago
        b.asleep = 0;
        car.respawnTime = 0.0f;
        car.righting = 0;
        p->finishTimeMs = 0;
        p->type = PLAYER_LOCAL;
        gCountdownMs = 0;
        gPlaybackStepping = 0;
        gSession.paused = 0;
        gFrameDt = 0.5f;
    };
    // The timer runs to 2.999999 s and then raises the button once.
    tipped();
    car.rightTimer = 0.0;
    p->controls.buttons = 0;
    for (int s = 0; s < 5; ++s) AutoRightCar(p);
    EXPECT_EQ(car.rightTimer, 2.5);
    EXPECT_EQ(p->controls.buttons, 0);
    // 2.999998 + 0.0000005 stays below the limit of 2.999999; the next 0.000001 passes it. The
    // button is then raised and the timer starts again from 0.
    car.rightTimer = 2.999998;
    gFrameDt = 0.0000005f;
    AutoRightCar(p);
    EXPECT_EQ(p->controls.buttons, 0) << "not yet";
    gFrameDt = 0.000001f;
    AutoRightCar(p);
    EXPECT_EQ(p->controls.buttons, CONTROL_FLIP);
    EXPECT_EQ(car.rightTimer, 0.0);

    struct Case {
        const char* what;
        void (*set)(PLAYER_SLOT*);
        double after;   // the timer after one step of 0.5 s from 1.0
    };
    // Three outcomes are told apart: 1.5 the timer counts, 1.0 it stands, 0.0 it is reset. The
    // rows for sleep and contacts set timeOffGround to 1, so that the one condition named must
    // keep the timer counting. The last row shows that being upright resets the timer even in a
    // pause.
    const Case cases[] = {
        {"counting", [](PLAYER_SLOT*) {}, 1.5},
        {"asleep", [](PLAYER_SLOT* s) { s->body->body.timeOffGround = 1.0f; s->body->body.asleep = 1; }, 1.5},
        {"a wheel touches", [](PLAYER_SLOT* s) { s->body->body.timeOffGround = 1.0f; s->car.contactCount = 1; }, 1.5},
        {"the hull touches", [](PLAYER_SLOT* s) { s->body->body.timeOffGround = 1.0f; s->body->body.contactCount = 2; },
         1.5},
        {"paused: stands", [](PLAYER_SLOT*) { gSession.paused = 1; }, 1.0},
        {"no time passes", [](PLAYER_SLOT*) { gFrameDt = 0.0f; }, 1.0},
        {"airborne", [](PLAYER_SLOT* s) { s->body->body.timeOffGround = 0.1f; }, 0.0},
        {"upright enough", [](PLAYER_SLOT* s) { s->body->body.matrix.m[1][1] = 0.31f; }, 0.0},
        {"respawning", [](PLAYER_SLOT* s) { s->car.respawnTime = 1.5f; }, 0.0},
        {"righting", [](PLAYER_SLOT* s) { s->car.righting = 1; }, 0.0},
        {"finished", [](PLAYER_SLOT* s) { s->finishTimeMs = 1000; }, 0.0},
        {"countdown", [](PLAYER_SLOT*) { gCountdownMs = 8; }, 0.0},
        {"replay stepping", [](PLAYER_SLOT*) { gPlaybackStepping = 1; }, 0.0},
        {"a CPU car", [](PLAYER_SLOT* s) { s->type = PLAYER_CPU; }, 0.0},
        {"paused and upright: reset", [](PLAYER_SLOT* s) { gSession.paused = 1; s->body->body.matrix.m[1][1] = 1; }, 0.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        tipped();
        car.rightTimer = 1.0;
        // The case's change must come after tipped, which would otherwise overwrite it.
        k.set(p);
        AutoRightCar(p);
        EXPECT_EQ(car.rightTimer, k.after);
    }
}

TEST_F(Controls, ALocalPlayerTippedOverIsRightedAfterThreeSecondsThroughTheStep)
{
    PLAYER_SLOT* p = AddCar();
    const MATRIX3 roof = {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
    const VECTOR3 at{0, -12, 0};
    PlaceCar(&p->car, &at, &roof);
    int righted = -1;
    // The limit of 500 steps makes a car that is not righted fail the check below instead of
    // looping on. The 374th step brings the timer to 2.992 s, the 375th to 3 s.
    for (int s = 1; s <= 500 && righted < 0; ++s) {
        Step();
        if (p->body->onMove == MoveCarRighting) righted = s;
    }
    // It lies on its roof from the start: 375 steps make the 3 s.
    EXPECT_EQ(righted, 375);
    // The righting hands the car back by setting onMove to MoveCar; the loop ends there or after
    // 500 steps.
    for (int s = 0; s < 500 && p->body->onMove == MoveCarRighting; ++s) Step();
    EXPECT_EQ(p->body->onMove, MoveCar);
    EXPECT_GT(p->body->body.matrix.m[1][1], 0.99f);
}

// --- Button actions --------------------------------------------------------------------------

TEST_F(Controls, RightTheCarStartsTheRightingOnlyWhenTippedAndTouching)
{
    PLAYER_SLOT* p = AddCar();
    Script(p);
    RIGID_BODY& b = p->body->body;
    struct Case {
        const char* what;
        float up;
        int32_t contacts;
        float offGround;
        float respawn;
        bool starts;
    };
    // The car must be tipped (up value at most 0.3), must touch something or have left the ground
    // less than 0.1 s ago, and must not be respawning. The roof row has a contact but a long time
    // off the ground, the side row the reverse, so either one is enough.
    const Case cases[] = {
        {"on its roof", -1.0f, 1, 1.0f, 0.0f, true},
        {"on its side, just off the ground", 0.3f, 0, 0.05f, 0.0f, true},
        {"upright", 0.31f, 1, 0.0f, 0.0f, false},
        {"in the air", -1.0f, 0, 0.1f, 0.0f, false},
        {"respawning", -1.0f, 1, 0.0f, 0.5f, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        p->body->onMove = MoveCar;
        // The script holds the button down throughout; clearing the previous buttons makes it a
        // new press for this case.
        p->controls.previousButtons = 0;
        // Both flags start opposite to what the righting should set, so the checks below fail if
        // the start does not write them.
        p->car.rightKeepPush = 0;
        p->car.rightWaitStill = 1;
        b.matrix.m[1][1] = k.up;
        b.contactCount = k.contacts;
        b.timeOffGround = k.offGround;
        p->car.respawnTime = k.respawn;
        script[p->index] = {0, 0, CONTROL_FLIP};
        ProcessPlayerControls();
        EXPECT_EQ(p->body->onMove == MoveCarRighting, k.starts);
        if (k.starts) {
            EXPECT_EQ(p->car.rightKeepPush, 1);
            EXPECT_EQ(p->car.rightWaitStill, 0);
        }
    }
    // Held down, it is not pressed again.
    b.matrix.m[1][1] = -1.0f;
    b.contactCount = 1;
    p->car.respawnTime = 0.0f;
    p->body->onMove = MoveCar;
    // previousButtons still holds CONTROL_FLIP from the last case, so although the car is tipped
    // and touching again nothing starts.
    ProcessPlayerControls();
    EXPECT_EQ(p->body->onMove, MoveCar);
}

TEST_F(Controls, RepositionRespawnsTheCarOrInBattleTagJumps)
{
    PLAYER_SLOT* p = AddCar();
    Script(p);
    RIGID_BODY& b = p->body->body;
    script[p->index] = {0, 0, CONTROL_REPOSITION};
    p->ai.aiState = AI_STATE_START;
    ProcessPlayerControls();
    EXPECT_EQ(p->body->onMove, MoveCarRespawning);
    EXPECT_EQ(p->car.respawnTime, 2.0f);
    EXPECT_EQ(p->car.controlState, 2);
    EXPECT_EQ(b.bodyCollide, 0);
    EXPECT_EQ(p->ai.aiState, AI_STATE_RACE);

    // Battle Tag: a jump forward and up with a roll, from the ground only.
    p->body->onMove = MoveCar;
    // The respawn above left 2 s here. It is cleared so that the check for 0 after each jump can
    // show that Battle Tag starts no respawn.
    p->car.respawnTime = 0.0f;
    gSession.gameMode = GAME_MODE_BATTLE_TAG;
    MATRIX3 turned;
    RotationMatrixY(&turned, 0.125f);   // looking along (0.707, 0, 0.707)
    b.matrix = turned;
    struct Case {
        float offGround;
        int32_t contacts;
        bool jumps;
    };
    for (const Case& k : {Case{0.05f, 0, true}, Case{1.0f, 1, true}, Case{0.1f, 0, false}}) {
        SCOPED_TRACE(k.offGround);
        b.vel = {10, 0, 0};
        b.angVel = {0, 0, 0};
        b.timeOffGround = k.offGround;
        b.contactCount = k.contacts;
        p->controls.previousButtons = 0;
        ProcessPlayerControls();
        const VECTOR3 look = MatrixRow(turned, 2), right = MatrixRow(turned, 0);
        // The jump adds to the velocity: the 10 in x stays, 200 times row 2 of the matrix is taken
        // off and y gets -500, which is upward since -y is up. The roll is 50 about row 0.
        const VECTOR3 vel = k.jumps ? VECTOR3{10 - look.x * 200, -500, -look.z * 200} : VECTOR3{10, 0, 0};
        EXPECT_NEAR(b.vel.x, vel.x, 1e-3f);
        EXPECT_NEAR(b.vel.y, vel.y, 1e-3f);
        EXPECT_NEAR(b.vel.z, vel.z, 1e-3f);
        EXPECT_NEAR(b.angVel.x, k.jumps ? right.x * 50 : 0, 1e-3f);
        EXPECT_NEAR(b.angVel.z, k.jumps ? right.z * 50 : 0, 1e-3f);
        EXPECT_EQ(p->body->onMove, MoveCar);
        EXPECT_EQ(p->car.respawnTime, 0.0f);
    }
}

TEST_F(Controls, TheHornIsRecordedOnceForTheReplayAndNotForRemoteCars)
{
    PLAYER_SLOT* p = AddCar();
    Script(p);
    gReplayRecording = true;
    script[p->index] = {0, 0, CONTROL_HORN};
    ProcessPlayerControls();
    ASSERT_EQ(gReplaySoundEvents.size(), 1u);
    const ReplaySoundEvent& e = gReplaySoundEvents[0];
    const VECTOR3 at = p->body->body.pos;
    EXPECT_EQ(e.sound, 15);
    EXPECT_EQ(e.frequency, 22050);
    EXPECT_EQ(e.volume, 127);
    EXPECT_EQ(e.x, at.x);
    EXPECT_EQ(e.y, at.y);
    EXPECT_EQ(e.z, at.z);
    EXPECT_EQ(e.player, p->index);
    EXPECT_EQ(e.positioned, 1);
    // The depth is back at 0, so the horn leaves its recording level again and later sounds can
    // still be recorded.
    EXPECT_EQ(gSoundRecordDepth, 0);

    // Held: no new press. Inside another recorded sound: not again.
    ProcessPlayerControls();
    EXPECT_EQ(gReplaySoundEvents.size(), 1u);
    // Now the horn is a new press again, so the depth of 1 is the sole reason why no event is
    // added.
    p->controls.previousButtons = 0;
    gSoundRecordDepth = 1;
    ProcessPlayerControls();
    gSoundRecordDepth = 0;
    EXPECT_EQ(gReplaySoundEvents.size(), 1u);

    // A remote car's horn comes from its peer.
    p->controls.previousButtons = 0;
    // The depth is 0 again and the press is new, which leaves the player type as the one thing
    // that stops the recording.
    p->type = PLAYER_REMOTE;
    ProcessPlayerControls();
    EXPECT_EQ(gReplaySoundEvents.size(), 1u);
}

TEST_F(Controls, TheWeaponCheatCyclesElevenWeaponsOutsideTheExcludedModes)
{
    PLAYER_SLOT* p = AddCar();
    Script(p);
    script[p->index] = {0, 0, CONTROL_CHEAT_WEAPON};
    // Forgetting the previous buttons turns the scripted, held button into a new press, so one
    // call moves the weapon on by at most one.
    auto press = [&] {
        p->controls.previousButtons = 0;
        ProcessPlayerControls();
    };
    press();
    EXPECT_EQ(gCheatWeaponIndex, 0) << "the cheat is off";
    gCheatWeapons = 1;
    // The eleventh press wraps the index: 11 % 11 = 0.
    for (int i = 1; i <= 11; ++i) {
        press();
        EXPECT_EQ(gCheatWeaponIndex, i % 11);
    }
    struct Case {
        int32_t mode;
        bool online;
        int32_t onlineMode;
        bool cycles;
    };
    // Time trial and Battle Tag are excluded offline too. The stunt arena is excluded when an
    // online race and online mode 2 come together; the two rows with just one of them still cycle.
    const Case cases[] = {
        {GAME_MODE_TIME_TRIAL, false, 0, false},      {GAME_MODE_MULTIPLAYER, true, 0, false},
        {GAME_MODE_BATTLE_TAG, false, 0, false},      {GAME_MODE_STUNT_ARENA, true, 2, false},
        {GAME_MODE_STUNT_ARENA, false, 2, true},      {GAME_MODE_STUNT_ARENA, true, 0, true},
        {GAME_MODE_CHAMPIONSHIP, false, 0, true},     {GAME_MODE_PRACTICE, false, 0, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.mode);
        gSession.gameMode = k.mode;
        gInOnlineRace = k.online;
        gOnlineMode = k.onlineMode;
        // The index carries over from row to row, so a row is compared with the value just before
        // its press.
        const int32_t before = gCheatWeaponIndex;
        press();
        EXPECT_EQ(gCheatWeaponIndex, k.cycles ? (before + 1) % 11 : before);
    }
}

} // namespace
