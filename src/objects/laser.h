// The laser (row 33): a flickering beam that runs from the object's position
// along its look axis to the first wall, humming while it is whole. When its
// third parameter is set, a car or body crossing it cuts it short, throws
// sparks where it is cut and switches the hum to the cut sound, which holds
// for 5 s after the beam is whole again. Drawn as screen-facing effect quads
// of at most 100 units each, with two turning glows where it ends.
//
// The flicker phase draws from the presentation random stream. Main thread only.
#pragma once
#include <cstdint>

#include "objects/world_object.h"

constexpr int32_t OBJECT_TYPE_LASER = 33;
constexpr int32_t LASER_HUM_SOUND = 424;
constexpr int32_t LASER_CUT_SOUND = 421;
constexpr float LASER_REACH = 10000.0f;     // a beam must meet a wall within this
constexpr float LASER_SEGMENT = 100.0f;
constexpr float LASER_CUT_HOLD = 5.0f;      // seconds the cut sound outlasts the cut
constexpr int32_t LASER_PAGE = 85;

struct LASER_DATA {
    VECTOR3 end;              // where the beam meets the world
    VECTOR3 delta;            // end - start (start = the object's position)
    float cut;                // free fraction of the beam: 1 whole, below 1 cut by an object
    float width;              // half width in world units (p0)
    float flicker;            // extra pulsing half width (p1)
    float length;             // |delta|
    float hold;               // seconds the cut sound is still held
    int32_t phase;            // 0..1000
    int32_t cutByObjects;     // p2
    int32_t spare;
    uint64_t zoneMask;        // visibility-box mask of the beam's box
};

// The beam to the first wall and its hum. A beam that meets no wall within
// 10000 units throws the asset error "Error" / "Laser goes on for ever.........".
int InitLaser(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// Per frame: the sound for the cut state and, when seen since the last step,
// the cut fraction (a spark at the cut point while cut).
void UpdateLaser(WORLD_OBJECT* object);
// Per view: the visible part of the beam and its end glows.
void DrawLaser(WORLD_OBJECT* object);
// The segments a visible beam of length `length` is drawn in: 1 + trunc(length / 100).
int32_t LaserSegmentCount(float length);
