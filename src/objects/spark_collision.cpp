#include "objects/spark_collision.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "objects/spark_index.h"
#include "objects/world_object.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"

SPARK_COLLISION_STATS gSparkCollisionStats{};

namespace {

// Sparks are put this far outside a hull they ended up in.
constexpr float kHullClearance = 2.0f;
// A crossing point may lie this far outside a polygon's edges.
constexpr float kEdgeTolerance = 2.0f;
// A spark that starts this little behind a face (rounding after an earlier
// hit) still counts as coming from its open side.
constexpr float kFaceSlack = 0.5f;

int gVerifySwitch = -1;   // -1 not read yet

bool VerifyOn()
{
    if (gVerifySwitch < 0) gVerifySwitch = std::getenv("KESTRUNE_VERIFY_SPARKS") ? 1 : 0;
    return gVerifySwitch == 1;
}

bool SameMotion(const SPARK& a, const SPARK& b)
{
    return std::memcmp(&a.position, &b.position, sizeof a.position) == 0 &&
           std::memcmp(&a.velocity, &b.velocity, sizeof a.velocity) == 0;
}

float Distance(const PLANE& p, const VECTOR3& v) { return p.nx * v.x + p.ny * v.y + p.nz * v.z + p.d; }
float Distance(const COLL_PLANE_RECORD& p, const VECTOR3& v)
{
    return p.n[0] * v.x + p.n[1] * v.y + p.n[2] * v.z + p.d;
}

// --- Objects -----------------------------------------------------------------------

// A candidate: it collides with others, has hulls, and its world box holds the
// point (x, then z, then y).
bool ObjectHolds(const WORLD_OBJECT* o, const VECTOR3& p)
{
    const RIGID_BODY& b = o->body;
    if (o->collisionClass == OBJECT_COLLIDE_NONE || !b.bodyCollide) return false;
    if (b.shape.hullCount <= 0 || !b.shape.worldHulls) return false;
    const BOUND_BOX& box = b.shape.worldBox;
    return p.x >= box.xmin && p.x <= box.xmax && p.z >= box.zmin && p.z <= box.zmax && p.y >= box.ymin &&
           p.y <= box.ymax;
}

// Pushes the spark out of every hull of the object that holds it: along the
// nearest face's normal to 2 units outside, the normal part of its velocity
// reflected with (1 + bounce), then moved toward the object's velocity by the
// grip share.
bool PushOutOfHulls(SPARK& s, const WORLD_OBJECT* o)
{
    const SPARK_TYPE& t = *s.type;
    const HULL_SET& shape = o->body.shape;
    bool hit = false;
    for (int16_t h = 0; h < shape.hullCount; ++h) {
        const CONVEX_HULL& hull = shape.worldHulls[h];
        if (hull.planeCount <= 0 || !hull.planes) continue;
        const PLANE* nearest = nullptr;
        float depth = 0.0f;
        bool inside = true;
        for (int16_t k = 0; k < hull.planeCount && inside; ++k) {
            const float d = Distance(hull.planes[k], s.position);
            if (!(d <= 0.0f)) inside = false;
            else if (!nearest || d > depth) {
                nearest = &hull.planes[k];
                depth = d;
            }
        }
        if (!inside) continue;
        const VECTOR3 n{nearest->nx, nearest->ny, nearest->nz};
        s.position = s.position + n * (kHullClearance - depth);
        const float vn = DotProduct(s.velocity, n);
        if (vn < 0.0f) s.velocity = s.velocity - n * (vn * (1.0f + t.restitution));
        s.velocity = s.velocity + (o->body.vel - s.velocity) * t.friction;
        hit = true;
    }
    return hit;
}

bool ObjectsIndexed(SPARK& s)
{
    static int32_t found[SPARK_LIMIT];
    bool hit = false;
    int32_t next = 0;
    for (;;) {
        const BOUND_BOX point{s.position.x, s.position.x, s.position.y, s.position.y, s.position.z, s.position.z};
        const int32_t n = QuerySparkIndex(&point, found, SPARK_LIMIT);
        bool again = false;
        for (int32_t k = 0; k < n && !again; ++k) {
            const int32_t i = found[k];
            if (i < next || i >= gSparkIndexObjectCount) continue;
            const WORLD_OBJECT* o = gSparkIndexObjects[i];
            if (ObjectHolds(o, s.position) && PushOutOfHulls(s, o)) {
                hit = true;
                next = i + 1;   // the query again from the next candidate
                again = true;
            }
        }
        if (!again) return hit;
    }
}

bool ObjectsScanned(SPARK& s)
{
    bool hit = false;
    for (const WORLD_OBJECT* o = gObjectList; o; o = o->next)
        if (ObjectHolds(o, s.position) && PushOutOfHulls(s, o)) hit = true;
    return hit;
}

// --- The world ---------------------------------------------------------------------

struct WORLD_TEST {
    SPARK& spark;
    VECTOR3 from;
    const COLL_GRID_CELL& cell;
};

BOUND_BOX SegmentBox(const VECTOR3& a, const VECTOR3& b)
{
    return {a.x < b.x ? a.x : b.x, a.x < b.x ? b.x : a.x, a.y < b.y ? a.y : b.y,
            a.y < b.y ? b.y : a.y, a.z < b.z ? a.z : b.z, a.z < b.z ? b.z : a.z};
}

// The segment from the old to the new position against entry e of the cell: a
// solid polygon whose box meets the segment's, entered from its open side,
// crossed within 2 units of its edges. The spark goes back to the crossing
// point on the surface, keeps (1 - grip) of the rest of its velocity and
// bounces off with bounce x the normal part; the segment ends there.
bool HitPolygon(WORLD_TEST& w, int32_t e)
{
    const COLL_POLY& poly = *CellEntryPoly(w.cell.entries[e]);
    if (poly.flags & COLL_POLY_NOT_SOLID) return false;
    const BOUND_BOX box{poly.box.xmin, poly.box.xmax, poly.box.ymin, poly.box.ymax, poly.box.zmin, poly.box.zmax};
    SPARK& s = w.spark;
    if (!BoxesMeet(box, SegmentBox(w.from, s.position))) return false;
    const float d0 = Distance(poly.plane, w.from), d1 = Distance(poly.plane, s.position);
    if (!(d1 < 0.0f && d0 > d1 && d0 >= -kFaceSlack)) return false;
    float f = d0 / (d0 - d1);
    if (f < 0.0f) f = 0.0f;
    VECTOR3 c = w.from + (s.position - w.from) * f;
    const int edges = (poly.flags & COLL_POLY_QUAD) ? 4 : 3;
    for (int k = 0; k < edges; ++k)
        if (!(Distance(poly.edge[k], c) <= kEdgeTolerance)) return false;
    const VECTOR3 n{poly.plane.n[0], poly.plane.n[1], poly.plane.n[2]};
    const float below = Distance(poly.plane, c);
    if (below < 0.0f) c = c - n * below;
    s.position = c;
    const SPARK_TYPE& t = *s.type;
    const VECTOR3 normal = n * DotProduct(s.velocity, n);
    s.velocity = (s.velocity - normal) * (1.0f - t.friction) - normal * t.restitution;
    return true;
}

bool WorldTest(SPARK& s, const VECTOR3& from, bool scan)
{
    const int32_t index = GridCellIndex(&s.position);
    if (index < 0 || !gCollisionGrid.cells) return false;
    WORLD_TEST w{s, from, gCollisionGrid.cells[index]};
    const BOX_TREE* tree = scan ? nullptr : GetCellPolyTree(index);
    static std::vector<int32_t> found;
    bool hit = false;
    int32_t next = 0;
    for (;;) {
        bool again = false;
        if (tree) {
            if (found.size() < size_t(tree->count)) found.resize(size_t(tree->count));
            const BOUND_BOX box = SegmentBox(from, s.position);
            const int32_t n = QueryBoxTree(tree, &box, found.data(), tree->count);
            for (int32_t k = 0; k < n && !again; ++k)
                if (found[size_t(k)] >= next && HitPolygon(w, found[size_t(k)])) {
                    next = found[size_t(k)] + 1;
                    again = true;
                }
        } else {
            for (int32_t e = next; e < w.cell.count && !again; ++e)
                if (HitPolygon(w, e)) {
                    next = e + 1;
                    again = true;
                }
        }
        if (!again) return hit;
        hit = true;   // the segment is shorter now: the search goes on from the next polygon
    }
}

} // namespace

bool CollideSparkWithObjectsFullScan(SPARK* spark) { return ObjectsScanned(*spark); }

bool CollideSparkWithWorldFullScan(SPARK* spark, const VECTOR3& oldPosition)
{
    return WorldTest(*spark, oldPosition, true);
}

bool CollideSparkWithObjects(SPARK* spark)
{
    SPARK copy = *spark;
    const bool hit = ObjectsIndexed(*spark);
    if (VerifyOn()) {
        const bool scanned = ObjectsScanned(copy);
        if (hit != scanned || !SameMotion(*spark, copy))
            throw std::runtime_error("Particle object query differs from full collision scan");
    }
    gSparkCollisionStats.objectHits += hit ? 1 : 0;
    return hit;
}

bool CollideSparkWithWorld(SPARK* spark, const VECTOR3& oldPosition)
{
    SPARK copy = *spark;
    const bool hit = WorldTest(*spark, oldPosition, false);
    if (VerifyOn()) {
        const bool scanned = WorldTest(copy, oldPosition, true);
        if (hit != scanned || !SameMotion(*spark, copy))
            throw std::runtime_error("Particle spatial query differs from full collision scan");
    }
    gSparkCollisionStats.worldHits += hit ? 1 : 0;
    return hit;
}

void ResetSparkVerifySwitch() { gVerifySwitch = -1; }
