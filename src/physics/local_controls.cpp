// The local player's control source: the input record of its split-screen
// position, the yaw feedback and the automatic righting request.
#include <algorithm>
#include <cmath>

#include "devtools/devtools_services.h"
#include "frontend/player_settings_values.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/car_controls.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "race/race_clock.h"
#include "race/race_services.h"
#include "race/session_state.h"

namespace {

constexpr uint16_t kKeyUp = 0x1, kKeyDown = 0x2, kKeyLeft = 0x4, kKeyRight = 0x8;
// The action values by their byte within the record (actions[] starts at byte 2).
constexpr int kByteFire = 2 - 2, kByteHorn = 4 - 2, kByteReposition = 5 - 2, kByteRight = 7 - 2;
constexpr int kByteBrake = 8 - 2, kByteAccelerate = 9 - 2;

// Just under three seconds: a sum of frame times that should make 3 s may
// round a little below it.
constexpr double kAutoRightSeconds = 2.999999;

const LocalInputState& InputRecordOf(const PLAYER_SLOT* slot)
{
    if (gSplitRaceActive) {
        const int32_t i = GetSplitPlayerIndex(slot);
        if (i >= 0 && i < 4) return gLocalInputs[i];
    }
    return gLocalInputs[0];
}

// A stick value as a control byte: truncated toward zero, within -127..127.
int32_t StickToSteer(float x)
{
    const float v = x * 127.0f;
    if (!(v > -127.0f)) return v != v ? 0 : -127;   // NaN gives 0
    if (v >= 127.0f) return 127;
    return int32_t(v);
}

// Steering against the car's turn: a gain of 8 at rest, one more per 128
// units/s of horizontal speed up to 38 from 3840 on, times the world yaw rate.
int32_t YawFeedback(const RIGID_BODY& b)
{
    const double h = std::sqrt(double(std::fmaf(b.vel.z, b.vel.z, b.vel.x * b.vel.x)));
    const int32_t gain = int32_t(std::min(3840.0, h)) / 128 + 8;
    const float y = std::clamp(float(gain) * b.angVel.y, -254.0f, 254.0f);
    return int32_t(y);
}

} // namespace

void ReadLocalControls(PLAYER_SLOT* slot)
{
    CONTROL_INPUT& in = slot->controls;
    if (gNoclipEnabled || gFreecamEnabled || (gOnlineSessionActive && gSession.paused)) {
        in.steer = in.throttle = 0;
        in.buttons = 0;
        return;
    }
    const LocalInputState& input = InputRecordOf(slot);

    int32_t steer = StickToSteer(input.leftStick.x);
    if (input.buttons & kKeyLeft) steer = -127;
    if (input.buttons & kKeyRight) steer = 127;
    if (gSession.mirror) steer = -steer;
    if (gPlayerSettings.yaw_feedback_steering && slot->body)
        steer = std::clamp(steer - YawFeedback(slot->body->body), -127, 127);
    in.steer = int8_t(steer);

    int32_t throttle = (int32_t(input.actions[kByteBrake]) - int32_t(input.actions[kByteAccelerate])) * 127 / 255;
    if (input.buttons & kKeyUp) throttle = -127;
    if (input.buttons & kKeyDown) throttle = 127;
    in.throttle = int8_t(throttle);

    uint16_t buttons = 0;
    if (input.actions[kByteFire]) buttons |= CONTROL_FIRE;
    if (input.actions[kByteReposition]) buttons |= CONTROL_REPOSITION;
    if (input.actions[kByteRight]) buttons |= CONTROL_FLIP;
    if (input.actions[kByteHorn]) buttons |= CONTROL_HORN;
    // A put-back the game asked for since the last step (a reset trigger, the
    // world box) stands beside the keys: the step consumes it.
    in.buttons = uint16_t(buttons | (in.buttons & CONTROL_REPOSITION));

    AutoRightCar(slot);

    if (IsOnlineTestRun()) {
        in.throttle = -127;
        in.steer = 0;
    }
}

void AutoRightCar(PLAYER_SLOT* slot)
{
    CAR& car = slot->car;
    const RIGID_BODY* b = slot->body ? &slot->body->body : nullptr;
    const bool counting = b && slot->type == PLAYER_LOCAL && !gPlaybackStepping && gCountdownMs <= 0 &&
                          slot->finishTimeMs == 0 && car.respawnTime == 0.0f && car.righting == 0 &&
                          b->matrix.m[1][1] <= 0.3f;
    const bool touching =
        b && (car.contactCount > 0 || b->contactCount > 0 || b->timeOffGround < 0.1f || b->asleep);
    if (!counting || !touching) {
        car.rightTimer = 0.0;
        return;
    }
    if (gSession.paused) return;
    if (gFrameDt > 0.0f) car.rightTimer += double(gFrameDt);
    if (car.rightTimer >= kAutoRightSeconds) {
        slot->controls.buttons |= CONTROL_FLIP;
        car.rightTimer = 0.0;
    }
}
