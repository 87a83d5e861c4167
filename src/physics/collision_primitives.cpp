#include "physics/collision_primitives.h"

#include <cmath>

namespace {

// The fraction of a move between two plane distances at which it crosses the
// face: 0 for a move along the face.
inline float CrossFraction(float dA, float dB)
{
    return std::fabs(dA - dB) < 1e-4f ? 0.0f : dA / (dA - dB);
}

inline bool InsideBox(VECTOR3 p, const COLL_BOX_RECORD& b)
{
    return p.x >= b.xmin && p.x <= b.xmax && p.y >= b.ymin && p.y <= b.ymax && p.z >= b.zmin && p.z <= b.zmax;
}

} // namespace

int SegmentPolyTest(const VECTOR3* a, const VECTOR3* b, float r, const COLL_POLY* poly, PLANE* normal,
                    VECTOR3* point, VECTOR3* worldPoint, float* depth, float* fraction)
{
    const PLANE face = ToPlane(poly->plane);
    const VECTOR3 n = PlaneNormal(face);
    const float dB = PlaneDistance(face, *b);
    if (dB - r > COLLISION_SKIN) return 0;
    const float dA = PlaneDistance(face, *a);
    if (dA < -(r + COLLISION_SKIN)) return 0;   // it came from behind

    // Outside two edges b is near a corner, and the neighbouring polygon
    // answers: the scan stops at the second edge b lies outside.
    const int edges = PolyEdgeCount(*poly);
    int outside = -1;
    float outsideDistance = 0.0f;
    for (int k = 0; k < edges; ++k) {
        const float m = PlaneDistance(poly->edge[k], *b);
        if (m >= 0.0f) {
            if (outside >= 0) return 0;
            outside = k;
            outsideDistance = m;
        }
    }

    if (outside < 0) {   // b projects into the polygon
        *depth = dB - r;
        *fraction = std::fabs(dA - dB) < 1e-4f ? 0.0f : std::fmin(std::fmax((dA - r) / (dA - dB), 0.0f), 1.0f);
        *normal = face;
        *point = n * -r;
        *worldPoint = *b - n * dB;
        return 1;
    }

    // Outside one edge: the nearest point of that edge's line on the face.
    const COLL_PLANE_RECORD& e = poly->edge[outside];
    const VECTOR3 en{e.n[0], e.n[1], e.n[2]};
    const VECTOR3 v = en * -outsideDistance - n * dB;
    const float L = VectorLength(v);
    if (L > r) return 0;
    const VECTOR3 p = *b + v;
    if (!InsideBox(p, poly->box)) return 0;
    for (int j = 0; j < edges; ++j)
        if (j != outside && PlaneDistance(poly->edge[j], p) > 0.0f) return 0;
    *worldPoint = p;
    *depth = L - r;
    *fraction = CrossFraction(dA, dB);
    if (L > 1e-5f) {
        const VECTOR3 to = v * (-1.0f / L);
        *normal = {to.x, to.y, to.z, -DotProduct(to, p)};
    } else {
        *normal = face;
    }
    *point = PlaneNormal(*normal) * -r;
    return 1;
}

int PointInHull(const VECTOR3* point, const CONVEX_HULL* hull, PLANE* plane, float* distance)
{
    float best = -1e6f;
    const PLANE* bestPlane = nullptr;
    for (int k = 0; k < hull->planeCount; ++k) {
        const float e = PlaneDistance(hull->planes[k], *point);
        if (e > COLLISION_SKIN) return 0;
        if (e > best) {
            best = e;
            bestPlane = &hull->planes[k];
        }
    }
    if (bestPlane && plane) *plane = *bestPlane;
    if (distance) *distance = best;
    return 1;
}

int SphereHullContact(const VECTOR3* centre, const CONVEX_HULL* hull, float radius, VECTOR3* point, PLANE* plane,
                      float* depth)
{
    if (hull->planeCount <= 0 || !hull->planes) return 0;
    const PLANE* bestPlane = &hull->planes[0];
    float best = PlaneDistance(*bestPlane, *centre) - radius;
    for (int k = 0; k < hull->planeCount; ++k) {
        const float e = PlaneDistance(hull->planes[k], *centre) - radius;
        if (e > COLLISION_SKIN) return 0;
        if (e > best) {
            best = e;
            bestPlane = &hull->planes[k];
        }
    }
    *depth = best;
    *plane = *bestPlane;
    *point = *centre - PlaneNormal(*bestPlane) * radius;
    return 1;
}
