// Recorded player records put back into the race: the clocks, each car's body
// pose, every carried value to the field it was captured from (values that
// index a table only when inside it), the wheels' derived poses, the hull set
// and collision cell, and the aerial after a jump.
#include "replay/replay_apply.h"

#include <cmath>

#include "objects/weapons.h"
#include "objects/world_object.h"
#include "physics/car_record.h"
#include "physics/car_wheels.h"
#include "physics/collision_grid.h"
#include "physics/hull_set.h"
#include "physics/physics_services.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "physics/surface_tables.h"
#include "race/race_clock.h"
#include "replay/replay_capture.h"
#include "replay/replay_services.h"

// Wall clock of the frame last applied, kept in its own variable so that putting a recording back
// leaves gWallTimeMs, which the capture reads, alone.
uint32_t gReplayWallTimeMs = 0;

namespace {

constexpr int32_t kMostAmmunition = 99;
// Distance a body may be off its recorded place, beyond what its recorded speed explains, before
// the change counts as a jump.
constexpr float kJumpSlack = 100.0f;
constexpr float kJumpSecondsOfSpeed = 0.05f;
// What a wheel is (set at car set-up) and the contact bits the steps set.
constexpr uint32_t kWheelSetupBits = WHEEL_PRESENT | WHEEL_STEERED | WHEEL_POWERED;
// A bit outside this set makes ApplyWheel refuse the whole recorded word.
constexpr uint32_t kWheelKnownBits = kWheelSetupBits | WHEEL_SPINS | WHEEL_FORCE_CLIPPED | WHEEL_ON_SLICK |
                                     WHEEL_ON_FLOOR | WHEEL_ON_STEEP | WHEEL_ON_SIDE | WHEEL_PUSHED_OUT;

float Distance(const VECTOR3& a, const float (&b)[3])
{
    const double x = double(b[0]) - a.x, y = double(b[1]) - a.y, z = double(b[2]) - a.z;
    return float(std::sqrt(x * x + y * y + z * z));
}

float Length(const float (&v)[3])
{
    return float(std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]));
}

bool HasAerial(const CAR& car) { return car.modelSet && (car.modelSet->flags & CAR_HAS_AERIAL); }

void ApplyWheel(WHEEL& wheel, const ReplayPlayerRecord& r, int w)
{
    wheel.suspPos = r.d1[w];
    wheel.spinAngle = r.wheelAngle[w];
    wheel.suspVel = r.d2[w];
    wheel.spinVel = r.wheelAngleRate[w];
    wheel.surfaceTimer = r.d3[w];
    // A wheel stays what its car made it; only known contact bits come back.
    const uint32_t flags = r.wheelFlags[w];
    // The word is taken whole or not at all: one unknown bit, or a set-up bit that differs from
    // the live wheel's, keeps all of the live flags.
    if ((flags & ~kWheelKnownBits) == 0 && (flags & kWheelSetupBits) == (wheel.flags & kWheelSetupBits))
        wheel.flags = flags;
    const int32_t material = int32_t(r.d4[w]);
    // -1 is accepted beside the table indices. The capture stores it as the unsigned 0xFFFFFFFF
    // and the cast above turns it back into -1.
    if (material >= -1 && material < SURFACE_MATERIAL_COUNT) wheel.materialIndex = material;
}

void ApplyPlayer(PLAYER_SLOT& slot, const ReplayPlayerRecord& r, bool forced)
{
    CAR& car = slot.car;
    RIGID_BODY& body = slot.body->body;
    // Measured before the pose goes in, since afterwards the distance would be 0. The allowance
    // grows with the recorded speed: at speed 2000 it is 0.05 * 2000 + 100 = 200, so a move of 150
    // is ordinary travel and one of 250 is a jump.
    const bool jumped = Distance(body.pos, r.pose.position) > kJumpSecondsOfSpeed * Length(r.pose.velocity) + kJumpSlack;
    ApplyReplayBodyPose(&body, r.pose);

    car.lapsDone = int32_t(r.laps);
    car.splitIndex = int32_t(r.a1);
    car.hintIndex = int32_t(r.a2);
    // A value out of range leaves the slot's present weapon in place; -1 passes the test. The
    // ammunition below is treated the same way.
    if (r.heldWeapon >= -1 && r.heldWeapon < WEAPON_COUNT) slot.heldWeapon = r.heldWeapon;
    if (r.ammunition >= 0 && r.ammunition <= kMostAmmunition) slot.ammo = r.ammunition;
    car.bombCarried = int32_t(r.c1);
    car.bombPhase = int32_t(r.c2);
    slot.finishTimeMs = r.finishTimeMs;
    car.lapTimeMs = int32_t(r.lapTimeMs);
    car.bestLapMs = int32_t(r.bestLapMs);
    car.lastLapMs = int32_t(r.lastLapMs);
    car.raceTimeMs = int32_t(r.a3);
    car.steer = r.steering;
    car.upTimer = r.c3;
    car.scale = r.c4;
    car.stunTime = r.stunTimer;
    car.engine = r.engine;
    car.aerialGrowth = r.a4;
    slot.rouletteTime = r.rouletteCountdown;
    for (int w = 0; w < CAR_WHEEL_COUNT; w++) ApplyWheel(car.wheels[w], r, w);
    car.flashLevel = int32_t(r.b1);
    slot.controls.steer = int8_t(r.lastSteering);
    slot.controls.throttle = int8_t(r.lastThrottle);
    car.respawnTime = r.respawnCountdown;
    car.controlState = int32_t(r.c5);
    slot.starHolder = int32_t(r.c6);
    car.bombPassCooldown = r.c7to15[0];
    car.starTimer = r.c7to15[1];
    car.respawnPlaced = r.c7to15[2];
    car.rightTargetQuat = {r.c7to15[3], r.c7to15[4], r.c7to15[5], r.c7to15[6]};
    slot.rouletteItem = r.c7to15[7];
    slot.lockTime = r.c7to15[8];

    // These follow from the pose and the wheel values set above, so they run last. carBox is a
    // copy of the shape's world box and has to be taken after PlaceHullSet, or it would still
    // describe the old place.
    for (int32_t w = 0; w < CAR_WHEEL_COUNT; w++) PoseWheelOnBody(&car, w);
    PlaceHullSet(&body.shape, &body.pos, &body.matrix);
    car.carBox = body.shape.worldBox;
    LinkObjectToCell(slot.body);
    // Done once the body stands in its new place; small moves keep the aerial's present motion.
    if ((forced || jumped) && HasAerial(car)) ResetAerial(&car);
}

} // namespace

void ApplyReplayPlayers(const ReplayState& state, bool forced)
{
    gReplayWallTimeMs = state.wallTimeMs;
    gRaceClockMs = state.raceClockMs;
    gRaceTimeMs = state.raceTimeMs;
    gCountdownMs = state.countdownMs;
    for (const ReplayPlayerRecord& r : state.players) {
        if (r.slot < 0 || r.slot >= PLAYER_SLOT_COUNT) continue;
        PLAYER_SLOT& slot = gPlayerSlots[r.slot];
        // An empty slot, or one without a body, is skipped, because ApplyPlayer dereferences
        // slot.body at once. The clocks above are set even when no player qualifies.
        if (slot.type == 0 || !slot.body) continue;
        ApplyPlayer(slot, r, forced);
    }
}
