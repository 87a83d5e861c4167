// Sparks: the particles of the game (impact sparks, smoke, dust, splashes,
// fireworks, debris). A fixed array of 1024 points with a velocity, an age and
// a kind (SPARK_TYPE, objects/effect_types.h), stepped once per frame by
// UpdateSparks and drawn once per view as camera-facing sprites by DrawSparks.
//
// Sparks only change what is shown: every random number they draw comes from
// the presentation stream, so the simulation is the same with or without them.
//
// Collisions with objects go through a bounding-volume tree of the boxes of
// the objects that collide with others, rebuilt every frame; collisions with
// the world test the polygons of the collision-grid cell the spark is in,
// through a cached tree of their boxes for cells of 65 polygons or more. With
// KESTRUNE_VERIFY_SPARKS set (read once) every collision is run again by a
// full scan and must agree exactly. Main thread only.
#pragma once
#include <cstdint>

#include "objects/effect_types.h"
#include "platform/maths.h"

struct TRAIL;
struct WORLD_OBJECT;

constexpr int SPARK_LIMIT = 1024;

struct SPARK {
    int32_t free;              // 1 free, 0 live
    uint64_t visiboxMask;      // camera boxes in which the spark is hidden
    VECTOR3 position;
    VECTOR3 velocity;          // units per second
    float spinAngle;           // radians
    float spinSpeed;           // radians per second
    float extraSize;           // added to the sprite size
    float growth;              // extra size gained per second
    TRAIL* trail;              // null when none
    float trailTimer;          // seconds since the trail's last point
    const SPARK_TYPE* type;
    float age;                 // seconds
};

extern SPARK gSparks[SPARK_LIMIT];
extern int32_t gSparkCount;                          // live sparks
extern int32_t gSparkTypeCounts[SPARK_TYPE_COUNT];   // live sparks per kind
// Set while a replay seeks: no new sparks, and expired ones are held at their
// lifetime instead of freed.
extern bool gSparksFrozen;
// The effects amount setting (1 by default), copied at race setup.
extern float gSparkAmount;

// One spark of kind 0..63 (rows 31..63 only with positive mass and lifetime)
// at a position, its velocity the base plus a uniform amount in -spread..spread
// per axis; the first free spark in array order, null when none is made. With
// the kind's trail flag it gets a trail whose first point is the position.
// visiboxMask 0: never hidden.
SPARK* CreateSpark(int32_t type, const VECTOR3* position, float spread, const VECTOR3* velocity,
                   uint64_t visiboxMask);
// Makes room for n new sparks (at most 1024): while fewer are free, the live
// spark with the largest age / lifetime share (rows 17 and 18 count 2 less)
// is freed with its trail. Nothing while frozen.
void ReserveSparks(int32_t n);
// Empties the spark and trail arrays (level load, race restart).
void ResetSparks();
// Frees one live spark and its trail (counts drop).
void FreeSpark(SPARK* spark);
// The per-frame step with dt = gFrameDt (the race update, after the pickups).
void UpdateSparks();
// Draws every live spark not hidden from the current camera (per view).
void DrawSparks();
// clamp((speed - 100) * gSparkAmount / 1500, 0, 1): the share of sparks an
// impact of that speed makes.
float SpeedToUnitRange(float speed);

// --- The object index (a bounding-volume tree over boxes) ---------------------
// Up to 1024 boxes; leaves of at most 8, nodes split at the middle of the
// boxes ordered along the longest axis of their bounds.
constexpr int SPARK_INDEX_LEAF_SIZE = 8;

struct SPARK_INDEX_NODE {      // 40 bytes
    float min[3];
    float max[3];
    int32_t first;             // first item (leaves)
    int32_t count;             // items under the node
    int32_t child[2];          // -1 for a leaf
};
static_assert(sizeof(SPARK_INDEX_NODE) == 40);

// Forgets the object index and the cached indices of the grid cells (when the
// collision grid is freed).
void ClearSparkIndex();
// Builds the object index over `count` boxes (the boxes are copied).
void BuildSparkIndex(const BOUND_BOX* boxes, int32_t count);
// The indices of the boxes that meet `box`, ascending; returns their number
// (at most `capacity` are written).
int32_t QuerySparkIndex(const BOUND_BOX* box, int32_t* out, int32_t capacity);

// The objects behind the index of this frame, in active-list order.
extern WORLD_OBJECT* gSparkIndexObjects[];
extern int32_t gSparkIndexObjectCount;
// Set while UpdateSparks uses the index.
extern bool gSparkUpdateRunning;
