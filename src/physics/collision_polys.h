// Collision polygons in memory: read from .ncp files (level, instance, stock and
// custom models) and moved into world space for placed instances, moving
// platforms and mesh bodies. The file record (physics/collision_file_format.h)
// is also the in-memory record.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "physics/collision_file_format.h"
#include "platform/maths.h"

using COLL_POLY = COLL_POLY_RECORD;

// Margin added to every side of a polygon's box when it is read.
constexpr float COLL_POLY_BOX_MARGIN = 2.0f;

// The level's world polygons (a std::malloc'ed array from LoadCollisionPolys)
// and their count. A polygon index below the count names a world polygon; an
// index i at or above it names instance polygon i - count (gInstanceCollPolys).
extern COLL_POLY* gWorldPolys;
extern int32_t gWorldPolyCount;

// Frees gWorldPolys; the count becomes 0.
void FreeWorldPolys();

// Reads a u16 count and that many 112-byte polygons from the file's current
// position (leaving it after them, where a level's grid follows), each box
// widened by COLL_POLY_BOX_MARGIN. False, `out` empty, for a short file, a
// material index outside the surface table or a plane that is not finite.
bool LoadCollisionPolys(FILE* file, std::vector<COLL_POLY>& out);
// The same as a std::malloc'ed array (the caller frees it): null with count 0
// when the file is refused.
COLL_POLY* LoadCollisionPolys(FILE* file, int* count);

// In place: the face plane and the three or four edge planes rotated into the
// matrix's frame (n' = n.x*row0 + n.y*row1 + n.z*row2), d' = d - n'.pos, and each
// box replaced by ModelBounds of the old one.
void TransformCollisionPolys(COLL_POLY* polys, size_t count, const MATRIX3& matrix, const VECTOR3& position);
inline void TransformCollisionPolys(COLL_POLY* polys, int count, const MATRIX3* matrix, const VECTOR3* position) {
    TransformCollisionPolys(polys, count > 0 ? size_t(count) : 0, *matrix, *position);
}
// In place: moved by t (d -= n.t for the face and edge planes, boxes by t).
void TranslateCollisionPolys(COLL_POLY* polys, int count, const VECTOR3* t);
