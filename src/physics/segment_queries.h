// Questions the cameras, objects, weapons and AI ask of the collision data
// outside the physics step: is the line between two points free of world
// polygons, where does a segment first hit one, and where does it first meet
// an object's collision shape or a car's wheel. The world queries walk the
// grid cells the segment crosses in the ground plane; the object sweep tests
// every active object.
//
// Nothing is allocated; main thread only.
#pragma once
#include <cstdint>

#include "physics/hull_set.h"
#include "platform/maths.h"

struct RIGID_BODY;
struct WORLD_OBJECT;

// 1 when no world polygon blocks the segment a-b (polygons flagged
// COLL_POLY_NO_CAMERA or COLL_POLY_NOT_SOLID never do), 0 when one does.
// Always 1 on a level without a real grid (0 x 0 cells).
int LineOfSight(const VECTOR3* a, const VECTOR3* b);

// The nearest world polygon the segment a-b runs into: *fraction is set to 1
// and lowered to each nearer hit; `plane`, when given, receives the face
// plane of the nearest. A face the segment leaves (b in front of it) is no
// hit, so a ray from inside a closed shell passes outward. Returns 1.
int RayCastWorld(const VECTOR3* a, const VECTOR3* b, float* fraction, PLANE* plane);

// The segment a-b against every active object but `exclude` (bodies and cars
// by their shapes, cars also by their wheels; objects of collision class 0
// never): 0 when something was hit, with the nearest hit's fraction in
// *fraction, else 1 and fraction 1. Only hits at fractions 0..1 count.
int SweepAgainstObjects(const VECTOR3* a, const VECTOR3* b, float* fraction, const WORLD_OBJECT* exclude);

// The segment a-b against the body's shape: its first sphere (spheres only),
// its hulls near the point of the line closest to the body's origin (hulls),
// nothing for a mesh. 0 on a hit, with the fraction, else 1 and fraction 1.
int SweepBodyShape(const RIGID_BODY* body, const VECTOR3* a, const VECTOR3* b, float* fraction);

// The line through a and b against the sphere (centre, radius): 0 on a hit,
// with the fraction along a-b of the crossing, which may lie before a or past
// b (callers compare fractions). 1 and fraction 1 on a miss or a zero-length
// segment.
int SweepSphere(const VECTOR3* centre, const VECTOR3* a, float radius, const VECTOR3* b, float* fraction);

// Where the segment a-b, whose end b lies inside the hull (within the skin),
// enters it: the face, the distance of b to it and the fraction of the
// crossing. When no entry below fraction 1 is found, the face b is least deep
// behind. Null when b lies outside or the hull has no planes.
const PLANE* SegmentHullEntry(const VECTOR3* a, const VECTOR3* b, const CONVEX_HULL* hull, float* distance,
                              float* fraction);
