/*
 * Answers line and segment questions against the world polygons and the objects' shapes. The two
 * world queries share WalkGrid, which hands them one grid cell at a time and stops when the
 * callback returns true. The object sweep goes down the object list, rejects by bounding box, and
 * passes the rest to SweepBodyShape, which uses SweepSphere or SegmentHullEntry. The int sweeps
 * return 0 for a hit and 1 for a miss. World hulls, spheres and boxes are read as they stand, so
 * they must be up to date for the bodies' current poses.
 */
#include "physics/segment_queries.h"

#include <cmath>

#include "objects/world_object.h"
#include "physics/collision_grid.h"
#include "physics/collision_primitives.h"
#include "physics/physics_services.h"
#include "physics/rigid_body.h"

namespace {

constexpr int kWheelCount = 4;

// The fraction at which a-b crosses an axis wall, 2 when it does not count.
float WallFraction(const VECTOR3& a, const VECTOR3& b, const PLANE& wall)
{
    float t, end;
    // Written as a negation so that a fraction that is not a number is refused too.
    if (!SegmentPlaneCross(&a, &b, &wall, &t, &end) || !(t < 2.0f)) return 2.0f;
    return t;
}

// Walks the cells the segment crosses in the ground plane, from a's cell to
// b's, handing each to `test` until it returns true. A segment starting
// outside the grid, or a grid of 0 x 0 cells, visits nothing.
template <typename CellTest>
void WalkGrid(const VECTOR3& a, const VECTOR3& b, CellTest&& test)
{
    const COLL_GRID_STATE& g = gCollisionGrid;
    if (g.cellCount <= 0 || !g.cells) return;
    const int32_t nx = g.cellsX, nz = g.cellsZ;
    const float size = g.header.cellSize, x0 = g.header.xOrigin, z0 = g.header.zOrigin;
    int32_t col = GridColumn(a.x, x0, size, nx);
    int32_t row = GridColumn(a.z, z0, size, nz);
    const int32_t end = GridCellIndex(&b);
    const float dx = b.x - a.x, dz = b.z - a.z;
    // The step directions stay fixed for the whole walk. Each round moves one column or row the
    // same way, so the loop must reach the end cell or leave the grid.
    const int32_t stepX = dx >= 0.0f ? 1 : -1, stepZ = dz >= 0.0f ? 1 : -1;
    enum { STEP_NONE, STEP_COLUMN, STEP_ROW } last = STEP_NONE;

    for (;;) {
        if (col < 0 || col >= nx || row < 0 || row >= nz) return;
        const int32_t index = row * nx + col;
        if (index >= g.cellCount || test(g.cells[index])) return;
        if (index == end) return;

        // The wall ahead is the cell's far side when moving up the axis and its near side when
        // moving down. With origin 0, size 10 and column 2, that is x = 30 or x = 20.
        const float wallX = x0 + float(dx >= 0.0f ? col + 1 : col) * size;
        const float wallZ = z0 + float(dz >= 0.0f ? row + 1 : row) * size;
        const float tx = WallFraction(a, b, PLANE{1, 0, 0, -wallX});
        const float tz = WallFraction(a, b, PLANE{0, 0, 1, -wallZ});
        // The wall crossed first decides the step. On a tie the column moves first, and the row
        // can follow in the next round.
        if (tz < tx) last = STEP_ROW;
        else if (tx < 2.0f) last = STEP_COLUMN;
        else if (last == STEP_NONE) return;   // lying on a wall from the start: nowhere to go
        // When neither wall gives a crossing, for example through rounding at the end, the walk
        // repeats its last direction.
        if (last == STEP_ROW) row += stepZ;
        else col += stepX;
    }
}

// The point at fraction t of a-b lies within the skin of every edge plane.
bool CrossesInside(const COLL_POLY& poly, const VECTOR3& a, const VECTOR3& b, float t)
{
    const VECTOR3 p = a + (b - a) * t;
    // Edge planes face outward, so a positive distance is outside. The skin widens the polygon
    // slightly, so that a line through a shared edge does not slip between two neighbours.
    for (int e = 0; e < PolyEdgeCount(poly); ++e)
        if (PlaneDistance(poly.edge[e], p) > COLLISION_SKIN) return false;
    return true;
}

} // namespace

int LineOfSight(const VECTOR3* a, const VECTOR3* b)
{
    bool blocked = false;
    WalkGrid(*a, *b, [&](const COLL_GRID_CELL& cell) {
        for (int32_t k = 0; k < cell.count; ++k) {
            const COLL_POLY& poly = *CellEntryPoly(cell.entries[k]);
            if (poly.flags & (COLL_POLY_NO_CAMERA | COLL_POLY_NOT_SOLID)) continue;
            const PLANE face = ToPlane(poly.plane);
            float t, end;
            // Either side of a polygon blocks, since the sign of end is not looked at. The first
            // hit ends the walk, because the nearest one is not needed.
            if (SegmentPlaneCross(a, b, &face, &t, &end) && CrossesInside(poly, *a, *b, t)) {
                blocked = true;
                return true;
            }
        }
        return false;
    });
    return blocked ? 0 : 1;
}

int RayCastWorld(const VECTOR3* a, const VECTOR3* b, float* fraction, PLANE* plane)
{
    *fraction = 1.0f;
    WalkGrid(*a, *b, [&](const COLL_GRID_CELL& cell) {
        for (int32_t k = 0; k < cell.count; ++k) {
            const COLL_POLY& poly = *CellEntryPoly(cell.entries[k]);
            const PLANE face = ToPlane(poly.plane);
            float t, dB;
            if (!SegmentPlaneCross(a, b, &face, &t, &dB)) continue;
            if (dB > 0.0f) continue;   // the segment leaves this face
            // The strict comparison makes a polygon listed in several cells harmless: meeting it
            // again changes nothing. On a miss the caller's plane is left unwritten.
            if (t < *fraction && CrossesInside(poly, *a, *b, t)) {
                *fraction = t;
                if (plane) *plane = face;
            }
        }
        // The walk goes on after a hit, because a polygon listed in this cell may be struck beyond
        // it, while a later cell holds a nearer one. Polygon flags are not checked here, unlike in
        // LineOfSight.
        return false;
    });
    return 1;
}

int SweepAgainstObjects(const VECTOR3* a, const VECTOR3* b, float* fraction, const WORLD_OBJECT* exclude)
{
    *fraction = 1.0f;
    int result = 1;
    BOUND_BOX segment = kEmptyBox;
    GrowBox(segment, *a, 0.0f);
    GrowBox(segment, *b, 0.0f);
    // A sphere on the line behind the start or past the end is no hit here.
    auto keep = [&](float t) {
        // SweepSphere and the hull case work on the whole line, so their fractions can fall
        // outside the segment. The negated test also drops values that are not numbers.
        if (!(t >= 0.0f && t <= 1.0f)) return;
        result = 0;
        if (t < *fraction) *fraction = t;
    };
    for (const WORLD_OBJECT* o = gObjectList; o; o = o->next) {
        if (o == exclude) continue;
        if (o->collisionClass != OBJECT_COLLIDE_BODY && o->collisionClass != OBJECT_COLLIDE_CAR) continue;
        if (o->collisionClass == OBJECT_COLLIDE_CAR && o->owner) {
            const CAR* car = &o->owner->car;
            // The wheels have their own box check, apart from the body's box below, so a wheel can
            // be hit where the segment misses the body.
            const BOUND_BOX* carBox = GetCarBox(car);
            if (carBox && BoxesOverlap(segment, *carBox))
                for (int w = 0; w < kWheelCount; ++w) {
                    VECTOR3 centre;
                    float radius, t;
                    if (GetWheelSphere(car, w, &centre, &radius) && !SweepSphere(&centre, a, radius, b, &t)) keep(t);
                }
        }
        if (BoxesOverlap(segment, o->body.shape.worldBox)) {
            float t;
            if (!SweepBodyShape(&o->body, a, b, &t)) keep(t);
        }
    }
    return result;
}

int SweepBodyShape(const RIGID_BODY* body, const VECTOR3* a, const VECTOR3* b, float* fraction)
{
    *fraction = 1.0f;
    const HULL_SET& s = body->shape;
    switch (body->shapeKind) {
    case 1: {
        if (s.sphereCount <= 0 || !s.worldSpheres) return 1;
        const HULL_SPHERE& sphere = s.worldSpheres[0];
        const VECTOR3 centre{sphere.x, sphere.y, sphere.z};
        return SweepSphere(&centre, a, sphere.radius, b, fraction);
    }
    case 0: {
        const VECTOR3 ab = *b - *a;
        const float lengthSq = DotProduct(ab, ab);
        if (!(lengthSq > 0.0f) || !s.worldHulls) return 1;   // a point sweeps nothing
        // The point of the line nearest the body's origin.
        const float m = -DotProduct(*a - body->pos, ab) / lengthSq;
        const VECTOR3 q = *a + ab * m;
        // The hull test below runs from a to q and needs q inside a hull, so a q outside the world
        // box can be refused at once.
        if (!PointInBox(q, s.worldBox)) return 1;
        bool hit = false;
        float nearest = 0.0f;
        for (int h = 0; h < s.hullCount; ++h) {
            float u, t;
            if (!SegmentHullEntry(a, &q, &s.worldHulls[h], &u, &t)) continue;
            // u is the signed distance of q to the entry face, negative inside, so the lowest u is
            // the earliest entry. For a = (-10, 0, 0), b = (10, 0, 0) and a cube of half size 2 at
            // the origin, m is 0.5 and u is -2, giving -2 / 20 + 0.5 = 0.4, which is x = -2.
            if (!hit || u < nearest) nearest = u;
            hit = true;
        }
        if (!hit) return 1;
        *fraction = nearest / VectorLength(ab) + m;
        return 0;
    }
    default:
        return 1;   // meshes are not swept
    }
}

int SweepSphere(const VECTOR3* centre, const VECTOR3* a, float radius, const VECTOR3* b, float* fraction)
{
    *fraction = 1.0f;
    const float L = VectorLength(*b - *a);
    if (!(L > 0.0f)) return 1;   // no direction to sweep along
    const VECTOR3 dir = (*b - *a) * (1.0f / L);
    const VECTOR3 f = *a - *centre;
    // Solves s * s + B * s + C = 0 for the distance s along the line; dir has unit length, so the
    // leading factor is 1.
    const float B = 2.0f * DotProduct(dir, f);
    const float D = B * B - 4.0f * (DotProduct(f, f) - radius * radius);
    if (D < 0.0f) return 1;
    // For B at or below 0 the nearer root is taken; above 0 the centre lies behind a, and the
    // farther root is used. With a at 0, b at 10, centre 5 and radius 1 on one axis, B = -10 and D
    // = 4, so the result is (10 - 2) / 2 / 10 = 0.4.
    const float root = float(std::sqrt(double(D)));
    *fraction = (B > 0.0f ? (root - B) * 0.5f : (-B - root) * 0.5f) / L;
    return 0;
}

const PLANE* SegmentHullEntry(const VECTOR3* a, const VECTOR3* b, const CONVEX_HULL* hull, float* distance,
                              float* fraction)
{
    if (hull->planeCount <= 0 || !hull->planes) return nullptr;
    const PLANE* least = nullptr;   // where b is least deep
    float leastDistance = 0.0f;
    for (int k = 0; k < hull->planeCount; ++k) {
        const float dB = PlaneDistance(hull->planes[k], *b);
        // Being outside one plane by more than the skin puts b outside the whole convex hull.
        if (dB > COLLISION_SKIN) return nullptr;
        // Inside distances are negative, so the largest is the shallowest: of -3, -0.5 and -2 it
        // keeps -0.5.
        if (!least || dB > leastDistance) {
            least = &hull->planes[k];
            leastDistance = dB;
        }
    }

    const PLANE* entry = nullptr;
    float entryFraction = 0.0f, entryDistance = 0.0f;
    for (int k = 0; k < hull->planeCount; ++k) {
        const PLANE& p = hull->planes[k];
        float t, dB;
        if (!SegmentPlaneCross(a, b, &p, &t, &dB)) continue;
        // Keeps the latest crossing, since a segment ending inside a convex hull enters it at the
        // last plane it passes inward.
        if (entry && !(t > entryFraction)) continue;
        const VECTOR3 at = *a + (*b - *a) * t;
        // A plane reaches beyond its face, so a crossing counts only where the point itself lies
        // in the hull.
        if (!PointInHull(&at, hull, nullptr, nullptr)) continue;
        entry = &p;
        entryFraction = t;
        entryDistance = dB;
    }
    if (entry && entryFraction < 1.0f) {
        *distance = entryDistance;
        *fraction = entryFraction;
        return entry;
    }
    // No usable entry, so the crossing with the shallowest plane is found from the two distances:
    // dA = 3 and -1 at b give 3 / 4 = 0.75. Nearly equal distances mean the segment runs along the
    // plane, and the fraction is 0 instead of a divide by almost nothing.
    const float dA = PlaneDistance(*least, *a);
    *distance = leastDistance;
    *fraction = std::fabs(dA - leastDistance) < 1e-4f ? 0.0f : dA / (dA - leastDistance);
    // The result points into the hull's own plane array, so it is valid only as long as that array
    // is.
    return least;
}
