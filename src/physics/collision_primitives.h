// The geometric tests under every collision and query: a sphere swept against
// a polygon, a segment against a plane, a point or a sphere against a convex
// hull, and the box overlaps that come before them. Every test accepts
// contacts within the 2-unit skin: a reported depth may be positive (not yet
// touching) up to that skin.
//
// Pure functions of their arguments: no state, no allocation.
#pragma once
#include <cmath>
#include <cstdint>

#include "physics/collision_polys.h"
#include "physics/hull_set.h"
#include "platform/maths.h"

constexpr float COLLISION_SKIN = 2.0f;

inline PLANE ToPlane(const COLL_PLANE_RECORD& p) { return {p.n[0], p.n[1], p.n[2], p.d}; }
inline VECTOR3 PlaneNormal(const PLANE& p) { return {p.nx, p.ny, p.nz}; }
inline float PlaneDistance(const PLANE& p, VECTOR3 v) { return p.nx * v.x + p.ny * v.y + p.nz * v.z + p.d; }
inline float PlaneDistance(const COLL_PLANE_RECORD& p, VECTOR3 v)
{
    return p.n[0] * v.x + p.n[1] * v.y + p.n[2] * v.z + p.d;
}
inline int PolyEdgeCount(const COLL_POLY& p) { return (p.flags & COLL_POLY_QUAD) ? 4 : 3; }

// Inclusive on all six sides.
inline bool BoxesOverlap(const BOUND_BOX& a, const BOUND_BOX& b)
{
    return a.xmin <= b.xmax && a.xmax >= b.xmin && a.ymin <= b.ymax && a.ymax >= b.ymin && a.zmin <= b.zmax &&
           a.zmax >= b.zmin;
}
inline bool BoxesOverlap(const COLL_BOX_RECORD& a, const BOUND_BOX& b)
{
    return a.xmin <= b.xmax && a.xmax >= b.xmin && a.ymin <= b.ymax && a.ymax >= b.ymin && a.zmin <= b.zmax &&
           a.zmax >= b.zmin;
}
inline bool PointInBox(VECTOR3 p, const BOUND_BOX& b)
{
    return p.x >= b.xmin && p.x <= b.xmax && p.y >= b.ymin && p.y <= b.ymax && p.z >= b.zmin && p.z <= b.zmax;
}
// Grows the box to hold the sphere (centre, radius).
inline void GrowBox(BOUND_BOX& b, VECTOR3 c, float r)
{
    if (c.x - r < b.xmin) b.xmin = c.x - r;
    if (c.x + r > b.xmax) b.xmax = c.x + r;
    if (c.y - r < b.ymin) b.ymin = c.y - r;
    if (c.y + r > b.ymax) b.ymax = c.y + r;
    if (c.z - r < b.zmin) b.zmin = c.z - r;
    if (c.z + r > b.zmax) b.zmax = c.z + r;
}

// A sphere of radius r moving from centre a to centre b against a polygon.
// On contact (1): the contact normal (the face plane, or the direction from
// the nearest edge when b lies outside exactly one edge), the contact point
// relative to b (-r along the normal), the point on the polygon, the depth
// (negative when penetrating) and the fraction of the move at which it
// touched. No contact when b lies more than r + 2 in front of the face, when
// a lies more than r + 2 behind it, outside two or more edges, or farther
// than r from the one edge it lies outside of.
int SegmentPolyTest(const VECTOR3* a, const VECTOR3* b, float r, const COLL_POLY* poly, PLANE* normal,
                    VECTOR3* point, VECTOR3* worldPoint, float* depth, float* fraction);

// A segment against a plane: 0 when both ends lie more than 2 units on the
// same side. Otherwise 1, with the crossing fraction dA / (dA - dB) (0 when
// the two distances differ by less than 1; it may lie outside 0..1 for an end
// inside the skin) and the end's distance dB.
// (Inline: the ray casts of the bots and the cameras run it per polygon.)
inline int SegmentPlaneCross(const VECTOR3* a, const VECTOR3* b, const PLANE* plane, float* fraction,
                             float* endDistance)
{
    const float dA = PlaneDistance(*plane, *a);
    const float dB = PlaneDistance(*plane, *b);
    const bool sameSide = (dA > 0.0f) == (dB > 0.0f);
    if (sameSide && std::fabs(dA) > COLLISION_SKIN && std::fabs(dB) > COLLISION_SKIN) return 0;
    *fraction = std::fabs(dA - dB) < 1.0f ? 0.0f : dA / (dA - dB);
    *endDistance = dB;
    return 1;
}

// 1 when the point lies inside the hull within the skin (no face plane more
// than 2 in front of it), with the face it is least deep behind and that
// distance. A hull without planes holds every point (distance -1e6, plane
// untouched).
int PointInHull(const VECTOR3* point, const CONVEX_HULL* hull, PLANE* plane, float* distance);

// A sphere against a convex hull: 1 unless the hull has no planes or the
// sphere lies more than 2 in front of one face. The face of least
// penetration gives the plane, depth (n.c + d - r) and the point c - r n.
int SphereHullContact(const VECTOR3* centre, const CONVEX_HULL* hull, float radius, VECTOR3* point, PLANE* plane,
                      float* depth);
