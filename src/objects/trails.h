// Trails: ribbons behind moving points, drawn as strips of camera-facing quads
// through a short ring of recent positions. Sparks of kinds with the trail flag
// own one, as do some objects (the firework's smoke). A fixed array of 256,
// drawn once per view after the sparks. Main thread only.
#pragma once
#include <cstdint>

#include "objects/effect_types.h"
#include "platform/maths.h"

constexpr int TRAIL_LIMIT = 256;
constexpr int TRAIL_MAX_POINTS = 16;

struct TRAIL {
    int32_t free;                       // 1 free, 0 in use
    VECTOR3 points[TRAIL_MAX_POINTS];   // ring of positions
    const TRAIL_TYPE* type;
    int32_t head;                       // index of the newest point
    int32_t capacity;                   // ring size 2..16, from the type
    int32_t used;                       // points stored, up to the capacity
};

extern TRAIL gTrails[TRAIL_LIMIT];
extern int32_t gTrailCount;   // trails in use

// The first free trail of kind 0..31, null for another kind, a kind whose
// points are outside 2..16 or whose segment time is not positive, or when
// none is free. Head 0, no points.
TRAIL* CreateTrail(int32_t type);
// Sets the trail free again (count drops).
void ReleaseTrail(TRAIL* trail);
// Empties the trail array.
void ResetTrails();
// The head moves on by one (round the ring) and the position is stored there.
void PushTrailPoint(TRAIL* trail, const VECTOR3* position);
// The newest point becomes the position.
void SetTrailHead(TRAIL* trail, const VECTOR3* position);
// One trail with the current view: additive quads from the newest point back.
void DrawTrail(const TRAIL* trail);
// Every trail in use (per view, after the sparks).
void DrawTrails();
