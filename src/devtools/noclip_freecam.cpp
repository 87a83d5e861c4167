// Noclip and the free camera: the local car's body taken out of the physics
// and flown by the keyboard, and a camera detached from the car.
#include <algorithm>
#include <cmath>

#include "devtools/race_debug_tools.h"
#include "objects/world_object.h"
#include "physics/car_setup.h"
#include "physics/player_slots.h"
#include "platform/device_input.h"
#include "platform/frame_clock.h"
#include "platform/pointer_input.h"
#include "race/cameras.h"
#include "race/race_load.h"
#include "race/session_state.h"

bool gNoclipEnabled = false;
bool gFreecamEnabled = false;
VECTOR3 gFreecamPosition = {0.0f, 0.0f, 0.0f};
// Radians, 0 looking along +z. Noclip and the free camera share this yaw and the pitch below, so
// starting either mode sets both angles afresh.
float gFreecamYaw = 0.0f;
float gFreecamPitch = 0.0f;

namespace {

constexpr float kTurnRate = 1.8f;          // radians per second
constexpr float kFlySpeed = 600.0f;        // units per second
constexpr float kFastFlySpeed = 2400.0f;   // with Shift
// Seconds. UpdateFreecamInput caps the frame time at this, so a stalled frame moves a single
// direction by at most 0.05 * 2400 = 120 units.
constexpr float kLongestStep = 0.05f;

// What the body had when noclip started.
struct NOCLIP_SAVED {
    OBJECT_HANDLER onMove;
    OBJECT_HANDLER onPostCollision;
    int32_t collisionClass;
    int32_t worldCollide;
    int32_t bodyCollide;
};
// Meaningful only while gNoclipEnabled is set. StartNoclip refuses a second start, which would
// otherwise save the cleared values over the real ones.
NOCLIP_SAVED gNoclipSaved = {};

WORLD_OBJECT* LocalBody() { return gViewPlayer ? gViewPlayer->body : nullptr; }

// The body stays out of the physics: no handlers, contacts, collisions or motion.
void KeepBodyOutOfPhysics(WORLD_OBJECT* body)
{
    // UpdateFreecamInput repeats this on each call while noclip is on, so a handler or collision
    // flag set in between does not last.
    body->onMove = nullptr;
    body->onPostCollision = nullptr;
    body->collisionClass = OBJECT_COLLIDE_NONE;
    body->body.contactCount = 0;
    body->body.worldCollide = 0;
    body->body.bodyCollide = 0;
    body->body.vel = {0.0f, 0.0f, 0.0f};
    body->body.angVel = {0.0f, 0.0f, 0.0f};
}

float Key(int32_t scancode) { return gDeviceInput.keys[scancode] ? 1.0f : 0.0f; }

// Unit vector for the two angles: yaw 0 and pitch 0 give {0, 0, 1}, and a positive pitch tilts
// towards +y, which is down here.
VECTOR3 Heading(float yaw, float pitch)
{
    return {std::sin(yaw) * std::cos(pitch), std::sin(pitch), std::cos(yaw) * std::cos(pitch)};
}

} // namespace

void StartNoclip()
{
    WORLD_OBJECT* body = LocalBody();
    if (gNoclipEnabled || !body) return;
    gNoclipSaved = {body->onMove, body->onPostCollision, body->collisionClass, body->body.worldCollide,
                    body->body.bodyCollide};
    body->onPostCollision = nullptr;
    body->body.contactCount = 0;
    body->collisionClass = OBJECT_COLLIDE_NONE;
    body->body.worldCollide = 0;
    body->body.bodyCollide = 0;
    body->onMove = nullptr;
    const VECTOR3 look = MatrixRow(body->body.matrix, 2);
    // The inverse of Heading for a level look: a car facing {1, 0, 0} gives a yaw of pi/2. Only
    // the heading is kept, so its tilt is dropped.
    gFreecamYaw = std::atan2(look.x, look.z);
    gFreecamPitch = 0.0f;
    gNoclipEnabled = true;
}

void EndNoclip()
{
    WORLD_OBJECT* body = LocalBody();
    // Restores only after a real start, since the saved handlers are null before the first one.
    // With no body left, just the flag is cleared.
    if (gNoclipEnabled && body) {
        body->onMove = gNoclipSaved.onMove;
        body->onPostCollision = gNoclipSaved.onPostCollision;
        body->collisionClass = gNoclipSaved.collisionClass;
        body->body.worldCollide = gNoclipSaved.worldCollide;
        body->body.bodyCollide = gNoclipSaved.bodyCollide;
        body->body.vel = {0.0f, 0.0f, 0.0f};
        body->body.angVel = {0.0f, 0.0f, 0.0f};
    }
    gNoclipEnabled = false;
}

void StartFreecam()
{
    if (gFreecamEnabled || !gCurrentCamera) return;
    gFreecamPosition = gCurrentCamera->pos;
    const VECTOR3 look = MatrixRow(gCurrentCamera->matrix, 2);
    gFreecamYaw = std::atan2(look.x, look.z);
    // Rounding can leave look.y slightly beyond 1, where asin returns NaN, hence the clamp.
    gFreecamPitch = std::asin(std::clamp(look.y, -1.0f, 1.0f));
    gFreecamEnabled = true;
}

void EndFreecam()
{
    if (gCurrentCamera && LocalBody()) SetFollowCamera(gCurrentCamera, LocalBody(), FOLLOW_ROW_FAR);
    gFreecamEnabled = false;
}

bool IsNoclipOrFreecamActive() { return gNoclipEnabled || gFreecamEnabled; }

void UpdateFreecamInput()
{
    WORLD_OBJECT* body = LocalBody();
    // Comes before the early return, so the body stays held while the game is paused or the
    // keyboard is elsewhere.
    if (gNoclipEnabled && body) KeepBodyOutOfPhysics(body);
    if (!IsNoclipOrFreecamActive() || gSession.paused || !gPointerInput.keyboardFocus) return;

    const float dt = std::min(gFrameDt, kLongestStep);
    gFreecamYaw += dt * (Key(SCANCODE_RIGHT) - Key(SCANCODE_LEFT)) * kTurnRate;
    // With noclip alone the up and down arrows do nothing.
    if (gFreecamEnabled)
        gFreecamPitch = std::clamp(gFreecamPitch + dt * (Key(SCANCODE_DOWN) - Key(SCANCODE_UP)) * kTurnRate,
                                   -FREECAM_PITCH_LIMIT, FREECAM_PITCH_LIMIT);

    const VECTOR3 forward = Heading(gFreecamYaw, gFreecamPitch);
    // Level and at right angles to the heading, whatever the pitch: yaw 0 gives {1, 0, 0}.
    const VECTOR3 right{std::cos(gFreecamYaw), 0.0f, -std::sin(gFreecamYaw)};
    const bool fast = Key(SCANCODE_LEFT_SHIFT) != 0.0f || Key(SCANCODE_RIGHT_SHIFT) != 0.0f;
    const float step = dt * (fast ? kFastFlySpeed : kFlySpeed);
    // Opposite keys cancel out. The sum is not normalised, so W and D together go about 1.41 times
    // as far as one key. E subtracts from y, which moves up.
    const VECTOR3 move = (forward * (Key(SCANCODE_W) - Key(SCANCODE_S)) + right * (Key(SCANCODE_D) - Key(SCANCODE_A)) +
                          VECTOR3{0.0f, Key(SCANCODE_Q) - Key(SCANCODE_E), 0.0f}) *
                         step;

    if (gFreecamEnabled) {   // the free camera takes the keys when both are on
        gFreecamPosition = gFreecamPosition + move;
        return;
    }
    if (!body || !gViewPlayer) return;
    const VECTOR3 p = body->body.pos + move;
    // The look point leaves out the pitch, so the car stays level even when the flight path is
    // not.
    const VECTOR3 target = p + VECTOR3{std::sin(gFreecamYaw), 0.0f, std::cos(gFreecamYaw)};
    MATRIX3 orientation;
    BuildLookMatrix(&p, &target, &orientation);
    PlaceCar(&gViewPlayer->car, &p, &orientation);
    body->onMove = nullptr;
}

void ApplyFreecamView()
{
    // Writes straight into the current camera, so whatever moves that camera later in the frame
    // overrides this view.
    if (!gFreecamEnabled || !gCurrentCamera) return;
    const VECTOR3 target = gFreecamPosition + Heading(gFreecamYaw, gFreecamPitch);
    gCurrentCamera->pos = gFreecamPosition;
    BuildLookMatrix(&gFreecamPosition, &target, &gCurrentCamera->matrix);
}
