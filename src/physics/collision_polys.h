// Collision polygons in memory: read from .ncp files (level, instance and
// stock models) and moved into world space for placed instances and moving
// platforms. The file layout is in physics/collision_file_format.h.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

#include "physics/matrix3.h"
#include "physics/vector3.h"

// Flag bits of COLL_POLY::flags.
constexpr uint32_t COLL_QUAD = 0x1;        // four edge planes, else three
constexpr uint32_t COLL_NO_CAMERA = 0x4;   // cameras pass through
constexpr uint32_t COLL_NOT_SOLID = 0x8;

struct BOUND_BOX {
    float xmin, xmax, ymin, ymax, zmin, zmax;
};

struct PLANE {
    VECTOR3 n;    // unit normal to the open side
    float d;      // n . p + d = 0 on the plane
};

struct COLL_POLY {
    uint32_t flags;
    int32_t material;
    PLANE plane;
    PLANE edge[4];     // fourth unused by triangles
    BOUND_BOX box;
};

// Margin added to every side of a polygon's box when it is read.
constexpr float COLL_POLY_BOX_MARGIN = 2.0f;

// Reads a u16 count and that many 112-byte polygons from the file's current
// position (leaving it after them, where a level's grid follows), each box
// widened by COLL_POLY_BOX_MARGIN. False on a short or unreadable file; `out`
// is then empty.
bool LoadCollisionPolys(FILE* file, std::vector<COLL_POLY>& out);

// Rotates the face and edge planes by the matrix, moves them to the position
// (d' = d - n' . position) and makes each box the box of the old box's eight
// corners moved the same way.
void TransformCollisionPolys(COLL_POLY* polys, size_t count, const MATRIX3& matrix, const VECTOR3& position);
