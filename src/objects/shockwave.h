// The shockwave (weapon 0, object type 18): an invisible sphere fired straight
// ahead of the car at 6000 units a second. For up to 2 s it lifts and rolls
// the cars it passes, sheds trail sparks on fixed 5 ms marks of its path and
// pulls the scenery in around itself (objects/world_warps.h); then it bursts
// into a ring of sparks and its warp shrinks away over 0.25 s.
//
// Its trail and burst sparks draw from ks::gPresentationRandom: they change
// only what is shown. Main thread only.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct WORLD_OBJECT;
struct OBJECT_INIT_RECORD;

constexpr int32_t OBJECT_TYPE_SHOCKWAVE = 18;

constexpr float SHOCKWAVE_SPEED = 6000.0f;
constexpr float SHOCKWAVE_RADIUS = 1024.0f;      // the warp's radius while it flies
constexpr float SHOCKWAVE_LIFETIME = 2.0f;       // seconds of flight at most
constexpr float SHOCKWAVE_GRACE = 0.25f;         // younger, it never counts as stopped
constexpr float SHOCKWAVE_STOPPED_SPEED = 1500.0f;
constexpr float SHOCKWAVE_SHRINK_RATE = 4096.0f; // radius lost per second after the burst
constexpr float SHOCKWAVE_TRAIL_RATE = 200.0f;   // trail sparks per second of flight

// The private data of a type-18 object.
struct SHOCKWAVE {
    int32_t moving;           // 1 while flying; 0 after the burst
    float age;                // seconds since the launch
    float radius;             // warp radius
    int32_t spare;
    double emissionCarry;     // the fraction of a trail spark carried to the next frame
    VECTOR3 lastPosition;     // at the end of the last flying frame (replays and snapshots keep it)
    BOUND_BOX warpBox;        // position +- radius, refreshed every frame
};
static_assert(sizeof(SHOCKWAVE) == 64);

// Row 18's init, record {player, 0}: launched from the player's weapon point
// along the car's look row. Refuses without a player car.
int InitShockwave(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// The physics step: integrate, then lift and roll every car but the owner's
// inside the flattened ellipsoid q = (10 dy)^2 + dx^2 + dz^2 <= 1e6.
void MoveShockwave(WORLD_OBJECT* object);
// The frame step: age, trail, light, stop and lifetime rules, the burst, the
// shrinking warp and the warp callbacks' registration. May destroy the object.
void UpdateShockwave(WORLD_OBJECT* object);
// Two counter-rotating sprites while it flies.
void DrawShockwave(WORLD_OBJECT* object);

// The lift factor of a car offset (dx, dy, dz) from the shockwave: 1 - q / 1e6
// inside the ellipsoid, 0 outside.
float ShockwaveLiftFactor(VECTOR3 offset);
