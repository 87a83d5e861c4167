// Water volumes (object type 68) and splashes (type 34).
//
// A water volume is an invisible axis-aligned box from the level file. Cars
// inside it are in water (physics/water_volumes.h tests the box); each frame
// it registers two world callbacks that wobble the world vertices and the
// model vertices inside the box by a small, slowly changing wave. Nothing
// wobbles while the camera looks from inside a volume.
//
// A splash is a short burst of 150 water sheets that fly up and out, fall back
// and darken; a car entering water and a bursting water bomb make one. Its
// looks come from the presentation stream: it never touches the simulation.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct WORLD_OBJECT;
struct OBJECT_INIT_RECORD;
struct WATER_VOLUME_DATA;

// The wobble offsets of the current frame: 6 sin(t / (200 + 10 i)), t the wall
// clock in milliseconds.
extern float gWaterWobble[9];

// A level record's first three parameters are the half sizes along x, y and z;
// the box is the object's position minus and plus them. The volume draws
// nothing and collides with nothing.
int InitWaterVolume(WORLD_OBJECT* volume, const OBJECT_INIT_RECORD* record);
// The box of a water volume's private data.
const WATER_VOLUME_DATA& WaterVolumeBox(const WORLD_OBJECT* volume);
// The world update callback: every world mesh whose box meets the volume's
// moves the vertices that lie in the volume by the wobble, with a 6-unit lift.
// A mesh already deformed this frame (deformation bit 0) gets the offsets
// added on top; otherwise its deformed positions start from rest.
void UpdateWaterWobble(WORLD_OBJECT* volume);
// The world render callback: the vertices of the model being drawn
// (gWorldRenderContext) that lie in the volume move by a fifth of the wobble,
// without lift, in the alternate positions; MODEL_DRAW_DEFORMED is then set.
void ApplyWaterWobbleToMesh(WORLD_OBJECT* volume);

constexpr int32_t SPLASH_PARTICLE_COUNT = 150;
constexpr float SPLASH_LAST_FRAME = 16.0f;   // a sheet's animation ends at this age

struct SPLASH_PARTICLE {
    VECTOR3 corners[4];       // world positions
    VECTOR3 velocities[4];    // units per second, one per corner
    float age;                // animation frames, 0..16
    float frameRate;          // frames per second, 16..24
};
static_assert(sizeof(SPLASH_PARTICLE) == 104, "replays keep the sheets as plain bytes");

struct SPLASH_DATA {
    int32_t liveCount;        // sheets still below age 16
    SPLASH_PARTICLE particles[SPLASH_PARTICLE_COUNT];
};
static_assert(sizeof(SPLASH_DATA) == 15604, "replays keep the sheets as plain bytes");

// The sheets stand in a ring around the object, turned by its orientation;
// the record is not read.
int InitSplash(WORLD_OBJECT* splash, const OBJECT_INIT_RECORD* record);
// One frame: every live sheet ages, falls and moves; the splash goes in the
// frame its last sheet reaches age 16.
void UpdateSplash(WORLD_OBJECT* splash);
// Per view: each live sheet as an additive effect quad of the splash strip.
void DrawSplashParticles(WORLD_OBJECT* splash);
