// Collision polygons in memory: read from .ncp files (level, instance, stock and
// custom models) and moved into world space for placed instances and moving
// platforms. The file record (physics/collision_file_format.h) is also the
// in-memory record.
#pragma once
#include <cstddef>
#include <cstdio>
#include <vector>

#include "physics/collision_file_format.h"
#include "physics/maths.h"

using COLL_POLY = COLL_POLY_RECORD;

// Margin added to every side of a polygon's box when it is read.
constexpr float COLL_POLY_BOX_MARGIN = 2.0f;

// Reads a u16 count and that many 112-byte polygons from the file's current
// position (leaving it after them, where a level's grid follows), each box
// widened by COLL_POLY_BOX_MARGIN. False on a short or unreadable file; `out`
// is then empty.
bool LoadCollisionPolys(FILE* file, std::vector<COLL_POLY>& out);
// The same as a std::malloc'ed array (the caller frees it): null with count 0
// when the file is short or unreadable.
COLL_POLY* LoadCollisionPolys(FILE* file, int* count);

// In place: the face plane and the three or four edge planes rotated into the
// matrix's frame (n' = n.x*row0 + n.y*row1 + n.z*row2), d' = d - n'.pos, and each
// box replaced by ModelBounds of the old one.
void TransformCollisionPolys(COLL_POLY* polys, size_t count, const MATRIX3& matrix, const VECTOR3& position);
inline void TransformCollisionPolys(COLL_POLY* polys, int count, const MATRIX3* matrix, const VECTOR3* position) {
    TransformCollisionPolys(polys, count > 0 ? size_t(count) : 0, *matrix, *position);
}
