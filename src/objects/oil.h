// The oil weapon: a dropper (object type 24) that lays up to three slicks
// (type 23) 64 units apart along the firing car's path, the first the
// largest. A slick falls from the back of the car, lands as a stain that
// grows and creeps downhill, and while it lies on the ground it registers a
// round region in gSlickRegions (physics/wheel_contacts.h) that the wheel
// contacts read as oil. It lasts 30 s on the ground and stops counting as
// oil at 28.75 s, fading over its last two seconds.
//
// Whether a wheel is on oil never depends on drawing: the region's height
// range comes from the ground under the stain's corners, found by the rays
// of the slick's own step. The drawer keeps its own bounds of what it cast.
// The stain's turn comes from the gameplay stream.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct WORLD_OBJECT;
struct OBJECT_INIT_RECORD;

constexpr int32_t OBJECT_TYPE_OIL_SLICK = 23;
constexpr int32_t OBJECT_TYPE_OIL_DROPPER = 24;

constexpr float OIL_DROP_SPACING = 64.0f;      // units the car moves between two slicks
constexpr float OIL_LANDED_SIZE = 32.0f;       // half size of a stain as it lands
constexpr float OIL_REGION_SECONDS = 28.75f;   // on the ground, it counts as oil until then
constexpr float OIL_SLICK_SECONDS = 30.0f;

struct OIL_DROPPER {
    int32_t drops;            // slicks made so far
    float age;                // seconds
    VECTOR3 dropPoint;        // where the last slick was laid; first the car's position
};

struct OIL_SLICK {
    int32_t landed;           // 0 falling, 1 on the ground
    float timer;              // seconds since creation while falling, since the landing after
    float ground;             // y of the ground under the drop point
    float size;               // half size of the stain
    float targetSize;         // the size it grows toward
    float yLow;               // the region's height range: the ground under the corners, -1 ...
    float yHigh;              // ... and +1
    VECTOR3 corners[4];       // world corners of the stain
    VECTOR3 directions[4];    // how each corner moves as the stain grows
    float drawnYLow;          // bounds of the stain as last drawn, -1 and +1; only drawing reads them
    float drawnYHigh;
};

// Record {player, 0}.
int InitOilDropper(WORLD_OBJECT* dropper, const OBJECT_INIT_RECORD* record);
void UpdateOilDropper(WORLD_OBJECT* dropper);

// Record {player, target size}.
int InitOilSlick(WORLD_OBJECT* slick, const OBJECT_INIT_RECORD* record);
void UpdateOilSlick(WORLD_OBJECT* slick);
void DrawOilSlick(WORLD_OBJECT* slick);
