// The race regressions of the car controls, run by menu scripts on the view
// player's car in a running race: the yaw feedback of the local steering and
// the automatic and manual righting requests. Each keeps what it changes and
// puts it back when it ends, whether it passed or threw.
#include <stdexcept>

#include "frontend/player_settings_values.h"
#include "objects/world_object.h"
#include "physics/car_controls.h"
#include "physics/physics_services.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "race/race_clock.h"
#include "race/race_load.h"
#include "race/session_state.h"

namespace {

void Check(bool ok, const char* message)
{
    if (!ok) throw std::runtime_error(message);
}

// Throws before a scope object exists, so a refused test has nothing to put back. PLAYER_LOCAL is
// required because both tests steer the car through ReadLocalControls.
PLAYER_SLOT& ViewPlayer(const char* regression)
{
    PLAYER_SLOT* p = gViewPlayer;
    if (!p || !p->body || p->type != PLAYER_LOCAL)
        throw std::runtime_error(std::string(regression) + " needs a race with a local view player");
    return *p;
}

REMOTE_CAR_SAMPLE& NewestSample(CAR& car) { return car.samples[car.sampleIndex[2]]; }

// What TestYawFeedback changes.
class YawFeedbackScope {
public:
    // Copies everything at construction, so it must be made before the test's first write. The
    // destructor then restores on a normal end and while a failed Check unwinds to its handler.
    explicit YawFeedbackScope(PLAYER_SLOT& p)
        : p_(p), body_(p.body->body), input_(gLocalInputs[0]), controls_(p.controls), rightTimer_(p.car.rightTimer),
          type_(p.type), yawFeedback_(gPlayerSettings.yaw_feedback_steering), mirror_(gSession.mirror),
          sample_(NewestSample(p.car))
    {
    }
    ~YawFeedbackScope()
    {
        p_.body->body = body_;
        gLocalInputs[0] = input_;
        p_.controls = controls_;
        p_.car.rightTimer = rightTimer_;
        p_.type = type_;
        gPlayerSettings.yaw_feedback_steering = yawFeedback_;
        gSession.mirror = mirror_;
        // The slot is looked up again through sampleIndex[2], so the saved sample returns to the
        // slot it came from only if that index has not moved in between.
        NewestSample(p_.car) = sample_;
    }
    YawFeedbackScope(const YawFeedbackScope&) = delete;
    YawFeedbackScope& operator=(const YawFeedbackScope&) = delete;

private:
    PLAYER_SLOT& p_;
    RIGID_BODY body_;
    LocalInputState input_;
    CONTROL_INPUT controls_;
    double rightTimer_;
    int32_t type_;
    int32_t yawFeedback_;
    int32_t mirror_;
    REMOTE_CAR_SAMPLE sample_;
};

// What TestAutoRight changes.
class AutoRightScope {
public:
    explicit AutoRightScope(PLAYER_SLOT& p)
        : p_(p), car_(p.car), body_(p.body->body), input_(gLocalInputs[0]), controls_(p.controls),
          onMove_(p.body->onMove), paused_(gSession.paused), countdownMs_(gCountdownMs), frameDt_(gFrameDt),
          finishTimeMs_(p.finishTimeMs)
    {
    }
    ~AutoRightScope()
    {
        // Puts the whole CAR back at once, which covers righting, respawnTime, contactCount and
        // rightTimer without a member for each.
        p_.car = car_;
        p_.body->body = body_;
        gLocalInputs[0] = input_;
        p_.controls = controls_;
        // The manual request that ends the test changes the body's move handler; without this line
        // the car would still have MoveCarRighting after the test.
        p_.body->onMove = onMove_;
        gSession.paused = paused_;
        gCountdownMs = countdownMs_;
        gFrameDt = frameDt_;
        p_.finishTimeMs = finishTimeMs_;
    }
    AutoRightScope(const AutoRightScope&) = delete;
    AutoRightScope& operator=(const AutoRightScope&) = delete;

private:
    PLAYER_SLOT& p_;
    CAR car_;
    RIGID_BODY body_;
    LocalInputState input_;
    CONTROL_INPUT controls_;
    OBJECT_HANDLER onMove_;
    int32_t paused_;
    int32_t countdownMs_;
    float frameDt_;
    uint32_t finishTimeMs_;
};

} // namespace

void TestYawFeedback()
{
    PLAYER_SLOT& p = ViewPlayer("race-yaw-steering");
    YawFeedbackScope keep(p);
    RIGID_BODY& b = p.body->body;
    CONTROL_INPUT& in = p.controls;
    // Horizontal speed 1280 (gain 18) with a large vertical speed that must
    // not count, and a world yaw rate of 1 among other turns.
    b.vel = {768.0f, 9000.0f, 1024.0f};
    // Only the y rate may reach the steering. The 5 and 7 about x and z are there to spoil the
    // result if a wrong axis is read.
    b.angVel = {5.0f, 1.0f, 7.0f};

    gLocalInputs[0] = LocalInputState{};
    gSession.mirror = 0;
    gPlayerSettings.yaw_feedback_steering = 0;
    // 0.75 of a full scale of 127 is 95.25, hence the 95 expected while the feedback is off.
    gLocalInputs[0].leftStick.x = 0.75f;
    ReadLocalControls(&p);
    Check(in.steer == 95, "Disabled yaw feedback changed the original steering input");

    // Same stick, feedback on: 95 - 18 * 1 = 77. Counting the vertical 9000 as speed, or another
    // axis as yaw, would be expected to miss this number.
    gPlayerSettings.yaw_feedback_steering = 1;
    ReadLocalControls(&p);
    Check(in.steer == 77, "Yaw feedback did not use horizontal speed and world Y angular velocity");

    // Mirroring turns the stick's 95 into -95 but leaves the sign of the yaw term: -95 - 18 =
    // -113. Negating the finished sum instead would give -77.
    gSession.mirror = 1;
    ReadLocalControls(&p);
    Check(in.steer == -113, "Yaw feedback must follow mirror inversion");

    gSession.mirror = 0;
    gLocalInputs[0].leftStick.x = 0.0f;
    ReadLocalControls(&p);
    Check(in.steer == -18, "Released steering did not counteract yaw");

    // A replayed car steers with what was recorded, feedback included.
    NewestSample(p.car).steer = 77;
    // The feedback setting is still on and the body still turns at 1, so applying it again to the
    // recorded value would give 77 - 18 = 59.
    p.type = PLAYER_SAMPLED;
    ReadSampleControls(&p);
    Check(in.steer == 77, "Replay applied yaw feedback twice");
}

void TestAutoRight()
{
    PLAYER_SLOT& p = ViewPlayer("race-right-car");
    AutoRightScope keep(p);
    CAR& car = p.car;
    RIGID_BODY& b = p.body->body;
    CONTROL_INPUT& in = p.controls;

    p.finishTimeMs = 0;
    car.righting = 0;
    car.respawnTime = 0.0f;
    car.contactCount = 0;
    gCountdownMs = 0;
    gSession.paused = 0;
    b.matrix.m[1][1] = -1.0f;   // upside down
    b.contactCount = 1;
    b.asleep = 0;
    b.timeOffGround = 1.0f;

    auto step = [&] { AutoRightCar(&p); };
    // The limit must count seconds, not steps: three seconds are 90, 180 and 360 steps at these
    // rates.
    for (const int n : {30, 60, 120}) {
        gFrameDt = 1.0f / float(n);
        car.rightTimer = 0.0;
        in.buttons = 0;
        // Stops one step short of the limit: at 30 steps a second, 89 steps make about 2.97 s. The
        // 90th comes only after the pause below. As a float 1/30 is rounded slightly up, so 90 of
        // them end just past 3 rather than just below.
        for (int i = 0; i < 3 * n - 1; ++i) {
            step();
            Check(!(in.buttons & CONTROL_FLIP), "Car auto-righted before three seconds");
        }
        // Pausing one step before the limit is the strictest place: a single step that still
        // counted would show in the exact comparison of the timer.
        gSession.paused = 1;
        const double timer = car.rightTimer;
        for (int i = 0; i < n; ++i) {
            step();
            Check(car.rightTimer == timer, "Auto-right timer advanced while paused");
        }
        gSession.paused = 0;
        step();
        Check(in.buttons & CONTROL_FLIP, "Car did not auto-right after three seconds");
    }

    car.rightTimer = 2.9;
    in.buttons = 0;
    b.contactCount = 0;   // airborne
    // gFrameDt is still 1/120 from the last round, so these steps last about 4.2 s. A timer that
    // kept running from 2.9 would pass the limit after about a dozen of them.
    for (int i = 0; i < 500; ++i) step();
    Check(car.rightTimer == 0.0 && in.buttons == 0, "Airborne car triggered auto-right");

    b.contactCount = 1;
    // Starting from 2.9 makes the zero below prove a reset, not merely a timer that never ran.
    car.rightTimer = 2.9;
    b.matrix.m[1][1] = 1.0f;   // upright
    step();
    Check(car.rightTimer == 0.0 && in.buttons == 0, "Upright car retained rollover timer");

    // Upside down and touching again, so respawnTime alone has to hold the timer at 0; otherwise
    // this one step would leave 1/120 in it.
    b.matrix.m[1][1] = -1.0f;
    car.respawnTime = 1.0f;
    car.rightTimer = 0.0;
    step();
    Check(in.buttons == 0 && car.rightTimer == 0.0, "Repositioning car triggered auto-right");

    car.respawnTime = 0.0f;
    gLocalInputs[0] = LocalInputState{};
    gLocalInputs[0].actions[5] = 255;   // byte 7: right the car
    ReadLocalControls(&p);
    Check((in.buttons & (CONTROL_FLIP | CONTROL_REPOSITION)) == CONTROL_FLIP,
          "Right-car button did not feed the separate reset action");

    // Sets the press directly instead of deriving it from the input read above, so this part tests
    // only what applyControls does with it.
    in.pressed = CONTROL_FLIP;
    if (p.applyControls) p.applyControls(&in, p.body);
    Check(p.body->onMove == MoveCarRighting, "Manual right-car action did not start the righting motion");
}
