// The ring of skid marks that wheels leave. The ring is written by the wheel
// code; moving platforms carry the marks that lie on them.
#pragma once
#include <cstdint>

#include "platform/vector3.h"

struct WORLD_OBJECT;
struct SURFACE_MATERIAL;

constexpr int SKID_MARK_COUNT = 8000;

// One end of a skid mark, as a mark is laid from two of them. A wheel keeps
// the start of its current trail in this layout (WHEEL::trail); the fields
// marked "wheel" are the wheel's own trail state, never read by the marks.
struct SKID_POINT {
    WORLD_OBJECT* object;              // the moving object the point lies on, null on the world
    int32_t active;                    // wheel: a trail is being laid
    float time;                        // wheel: seconds since the last trail spark
    VECTOR3 point;
    VECTOR3 dir;                       // travel direction
    VECTOR3 normal;                    // surface normal
    float halfWidth;
    float gapTime;                     // wheel: seconds without a trail-laying contact
    const SURFACE_MATERIAL* material;  // surface of the trail, null none
};

struct SKID_MARK {
    WORLD_OBJECT* object;      // the moving object the mark lies on, null on the world
    VECTOR3 corner[4];         // world: start left, start right, end right, end left
    VECTOR3 localCorner[4];    // the corners in the axes of `object`
    VECTOR3 centre;            // midpoint of corners 0 and 2
    uint32_t colour[4];        // 0xAARRGGBB per corner
    uint64_t visiboxMask;
    uint32_t drawCache[2];     // kept by the drawing code; cleared when the mark moves
};

struct SKID_MARK_RING {
    SKID_MARK marks[SKID_MARK_COUNT];
    int32_t next;              // slot of the next mark, 0..7999
    int32_t count;             // live marks, 0..8000
};

extern SKID_MARK_RING gSkidMarks;

// Writes the next slot of the ring as the quad from a to b (each end
// halfWidth to either side of its point, across its direction and normal), all
// four corners in `colour`, lying on a's object, and returns it. The oldest
// mark is overwritten once the ring is full; while more than 7900 marks are
// live, each new one fades the oldest (live - 7900) by 2 per colour channel.
SKID_MARK* AddSkidMark(const SKID_POINT* a, const SKID_POINT* b, uint32_t colour);
