// Collision polygons in memory: the file record is also the in-memory record.
#pragma once
#include <cstdio>

#include "physics/collision_file_format.h"
#include "physics/maths.h"

using COLL_POLY = COLL_POLY_RECORD;

// Reads a u16 count and the polygons that follow from an open file, each box
// grown by 2 units on every side. A short read stops at the last complete
// polygon. Returns a std::malloc'ed array (caller frees) or null with count 0
// when not even the count can be read.
COLL_POLY* LoadCollisionPolys(FILE* file, int* count);

// In place: the face plane and the three or four edge planes rotated into
// the matrix's frame (n' = n.x*row0 + n.y*row1 + n.z*row2), d' = d - n'.pos,
// and each box replaced by ModelBounds of the old one.
void TransformCollisionPolys(COLL_POLY* polys, int count, const MATRIX3* m, const VECTOR3* pos);
