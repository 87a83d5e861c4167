// The ring of skid marks that wheels leave. The ring is written by the wheel
// code; moving platforms carry the marks that lie on them.
#pragma once
#include <cstdint>

#include "physics/vector3.h"

struct WORLD_OBJECT;

constexpr int SKID_MARK_COUNT = 8000;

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
