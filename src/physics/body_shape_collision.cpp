// Body against body and body against polygon: the shape-kind dispatch, swept
// spheres against world and mesh polygons, sphere sets, spheres against convex
// hulls, and the car aerial's point mass against the world.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "level/custom_animations.h"
#include "level/moving_platforms.h"
#include "objects/world_object.h"
#include "physics/body_collision.h"
#include "physics/collision_grid.h"
#include "physics/collision_primitives.h"
#include "physics/rigid_body.h"
#include "physics/surface_tables.h"

namespace {

enum : int32_t { SHAPE_HULLS = 0, SHAPE_SPHERES = 1, SHAPE_MESH = 2 };

// Faces steeper than this (|n.y| below it) are walls: slippery for bodies.
constexpr float kSteepFace = 0.15f;

// A mesh body is always the body of a level object, which begins with it.
static_assert(std::is_standard_layout_v<WORLD_OBJECT> && offsetof(WORLD_OBJECT, body) == 0);
inline WORLD_OBJECT* ObjectOfBody(RIGID_BODY* body) { return reinterpret_cast<WORLD_OBJECT*>(body); }

inline VECTOR3 Centre(const HULL_SPHERE& s) { return {s.x, s.y, s.z}; }

// The swept tests run sphere i from prevWorldSpheres[i] to worldSpheres[i], so both arrays must be
// there and must match index for index over sphereCount.
inline bool HasSpheres(const RIGID_BODY* b)
{
    return b->shape.sphereCount > 0 && b->shape.worldSpheres && b->shape.prevWorldSpheres;
}

// Velocity of a point of the body, r from its origin.
inline VECTOR3 PointVelocity(const RIGID_BODY* b, VECTOR3 r) { return b->vel + CrossProduct(b->angVel, r); }

inline bool PoolHasRoom() { return gCollisionStats.nextBodyContact < BODY_CONTACT_POOL_SIZE; }
inline bool HasRoom(const RIGID_BODY* b) { return b->contactCount < MAX_BODY_CONTACTS && PoolHasRoom(); }

// A contact of a sphere against a world or mesh polygon, as found by
// SegmentPolyTest; `pointVel` is the relative velocity already worked out.
void FillPolyContact(BODY_CONTACT* c, RIGID_BODY* body, const COLL_POLY* poly, VECTOR3 pointA, VECTOR3 worldPoint,
                     VECTOR3 pointVel, float depth, bool steepAddsBounce)
{
    const SURFACE_MATERIAL& m = gSurfaceMaterials[poly->material];
    c->bodyA = body;
    c->bodyB = &gWorldBody;
    c->pointA = pointA;
    c->pointB = {0, 0, 0};
    c->worldPoint = worldPoint;
    c->plane = ToPlane(poly->plane);
    c->depth = depth;
    // For example, a roughness of 0.5 and a body staticFriction of 0.8 give 0.4 for the contact,
    // or 0.04 on a steep face.
    c->staticFriction = m.roughness * body->staticFriction;
    c->kineticFriction = m.roughness * body->kineticFriction;
    c->restitution = m.hardness * body->elasticity;
    if (std::fabs(c->plane.ny) < kSteepFace) {
        c->staticFriction *= 0.1f;
        c->kineticFriction *= 0.1f;
        if (steepAddsBounce) c->restitution += 0.1f;
    }
    // The callers test for approach before this subtraction, so a material's own motion changes
    // the velocity stored in the contact, not whether a contact is made.
    c->pointVel = (m.flags & MATERIAL_MOVES) ? pointVel - m.velocity : pointVel;
    c->material = &m;
    c->poly = poly;
}

// The mirror of contact c for its other body: bodies, points and plane
// exchanged or negated, the same world point, depth and friction.
void FillMirrorContact(BODY_CONTACT* m, const BODY_CONTACT* c)
{
    m->bodyA = c->bodyB;
    m->bodyB = c->bodyA;
    m->pointA = c->pointB;
    m->pointB = c->pointA;
    m->worldPoint = c->worldPoint;
    m->pointVel = c->pointVel * -1.0f;
    m->plane = {-c->plane.nx, -c->plane.ny, -c->plane.nz, -c->plane.d};
    m->depth = c->depth;
    m->staticFriction = c->staticFriction;
    m->kineticFriction = c->kineticFriction;
    m->restitution = c->restitution;
    m->material = nullptr;
    m->poly = nullptr;
}

inline void PairFriction(BODY_CONTACT* c, const RIGID_BODY* a, const RIGID_BODY* b)
{
    c->staticFriction = a->staticFriction * b->staticFriction;
    c->kineticFriction = a->kineticFriction * b->kineticFriction;
    c->restitution = a->elasticity * b->elasticity;
    c->material = nullptr;
    c->poly = nullptr;
}

} // namespace

// Orders a mixed pair so that the first argument of the chosen test supplies the spheres and the
// second the hulls or polygons. Two meshes give 0, as no test here sets polygons against polygons.
int32_t CollideBodies(RIGID_BODY* a, RIGID_BODY* b)
{
    switch (a->shapeKind) {
    case SHAPE_HULLS:
        switch (b->shapeKind) {
        case SHAPE_HULLS:
            // On equal priorities b gives the hulls, so the argument order settles a tie: with 2
            // for a and 5 for b, or 5 for both, a's spheres meet b's hulls.
            return b->hullPriority >= a->hullPriority ? CollideWithHulls(a, b) : CollideWithHulls(b, a);
        case SHAPE_SPHERES: return CollideWithHulls(b, a);
        case SHAPE_MESH: return CollideWithMesh(a, b);
        }
        return 0;
    case SHAPE_SPHERES:
        switch (b->shapeKind) {
        case SHAPE_HULLS: return CollideWithHulls(a, b);
        case SHAPE_SPHERES: return CollideSphereSets(a, b);
        case SHAPE_MESH: return CollideWithMesh(a, b);
        }
        return 0;
    case SHAPE_MESH:
        if (b->shapeKind == SHAPE_HULLS || b->shapeKind == SHAPE_SPHERES) return CollideWithMesh(b, a);
        return 0;
    }
    return 0;
}

int32_t CollideBodyWithPoly(RIGID_BODY* body, const COLL_POLY* poly)
{
    if (!HasSpheres(body)) return 0;
    const HULL_SET& s = body->shape;
    int32_t made = 0;
    for (int i = 0; i < s.sphereCount; ++i) {
        // Taking the entry before the test costs nothing: after a miss the next sphere gets the
        // same one again, since only linking advances the pool. A full list or a spent pool ends
        // the loop and leaves the later spheres untested.
        BODY_CONTACT* c = TakeBodyContact(body);
        if (!c) break;
        const VECTOR3 from = Centre(s.prevWorldSpheres[i]);
        const VECTOR3 to = Centre(s.worldSpheres[i]);
        PLANE normal;
        VECTOR3 point, worldPoint;
        float depth, fraction;
        if (!SegmentPolyTest(&from, &to, s.worldSpheres[i].radius, poly, &normal, &point, &worldPoint, &depth,
                             &fraction))
            continue;
        // `point` is an offset from the sphere's end centre: adding `to` puts it in the world, and
        // taking off the body's position leaves the arm from its origin that PointVelocity needs.
        const VECTOR3 pointA = point + to - body->pos;
        const VECTOR3 pointVel = PointVelocity(body, pointA);
        if (DotProduct(pointVel, PlaneNormal(ToPlane(poly->plane))) >= 0.0f) continue;   // not approaching
        FillPolyContact(c, body, poly, pointA, worldPoint, pointVel, depth, true);
        LinkBodyContact(body, c);
        ++made;
    }
    return made;
}

int32_t CollideWithMesh(RIGID_BODY* a, RIGID_BODY* b)
{
    if (!HasSpheres(a) || !b->shape.worldPolys || b->shape.polyCount <= 0) return 0;
    WORLD_OBJECT* mesh = ObjectOfBody(b);
    const bool carried = std::find(gAnimatedObjects.begin(), gAnimatedObjects.end(), mesh) != gAnimatedObjects.end();
    const HULL_SET& s = a->shape;

    // The sweep's start points move with a platform, so that the sweep is
    // relative to it.
    auto sweepStart = [&](int i) {
        VECTOR3 p = Centre(s.prevWorldSpheres[i]);
        if (carried) CarryPointWithMovingObject(mesh, &p);
        return p;
    };
    // The box spans both ends of the sweep, so a body that crossed the mesh within one step still
    // reaches the polygon tests. It uses the carried start points, the same ones the sweeps below
    // start from.
    BOUND_BOX test = s.worldBox;
    for (int i = 0; i < s.sphereCount; ++i) GrowBox(test, sweepStart(i), s.prevWorldSpheres[i].radius);
    if (!BoxesOverlap(test, b->shape.worldBox)) return 0;

    int32_t made = 0;
    for (int32_t p = 0; p < b->shape.polyCount; ++p) {
        const COLL_POLY* poly = &b->shape.worldPolys[p];
        if (!BoxesOverlap(poly->box, test)) continue;
        for (int i = 0; i < s.sphereCount; ++i) {
            BODY_CONTACT* c = TakeBodyContact(a);
            if (!c) return made;
            const VECTOR3 from = sweepStart(i);
            const VECTOR3 to = Centre(s.worldSpheres[i]);
            PLANE normal;
            VECTOR3 point, worldPoint;
            float depth, fraction;
            if (!SegmentPolyTest(&from, &to, s.worldSpheres[i].radius, poly, &normal, &point, &worldPoint, &depth,
                                 &fraction))
                continue;
            const VECTOR3 pointA = point + to - a->pos;
            VECTOR3 platform;
            GetMovingObjectPointVelocity(mesh, &worldPoint, &platform);
            // Approach is judged relative to the platform: over an upward face, a body falling at
            // 100 onto a platform sinking at 150 has +50 along the normal and gets no contact.
            const VECTOR3 pointVel = PointVelocity(a, pointA) - platform;
            if (DotProduct(pointVel, PlaneNormal(ToPlane(poly->plane))) >= 0.0f) continue;
            FillPolyContact(c, a, poly, pointA, worldPoint, pointVel, depth, false);
            LinkBodyContact(a, c);
            ++made;
        }
    }
    return made;
}

int32_t CollideSphereSets(RIGID_BODY* a, RIGID_BODY* b)
{
    if (!HasSpheres(a) || !HasSpheres(b)) return 0;
    const HULL_SPHERE& sa = a->shape.worldSpheres[0];
    const HULL_SPHERE& sb = b->shape.worldSpheres[0];
    const VECTOR3 cA = Centre(sa), cB = Centre(sb);
    const float d = VectorLength(cA - cB);
    if (d > sa.radius + sb.radius || !HasRoom(a)) return 0;

    BODY_CONTACT* ca = TakeBodyContact(a);
    if (!ca) return 0;
    // ca must be linked before the second take, or TakeBodyContact would return the same pool
    // entry for both bodies.
    LinkBodyContact(a, ca);
    BODY_CONTACT* cb = TakeBodyContact(b);
    if (!cb) {
        // Both lists get the contact or neither does. The entry of ca stays spent for the rest of
        // the step, because unlinking does not move the pool index back.
        UnlinkBodyContact(a, ca);
        return 0;
    }
    LinkBodyContact(b, cb);

    // n points from b to a. Coincident centres give no direction and would divide by zero, so the
    // x axis stands in.
    const VECTOR3 n = d <= 1e-5f ? VECTOR3{1, 0, 0} : (cA - cB) * (1.0f / d);
    ca->bodyA = a;
    ca->bodyB = b;
    ca->pointA = cA - n * sa.radius - a->pos;
    ca->pointB = cB + n * sb.radius - b->pos;
    ca->worldPoint = (cA + cB) * 0.5f;
    // The distance term makes the plane pass through worldPoint, which lies midway between the
    // centres whatever the radii.
    ca->plane = {n.x, n.y, n.z, -DotProduct(n, ca->worldPoint)};
    // Each of the two contacts carries half the overlap: radii of 10 and 10 with centres 16 apart
    // give (16 - 20) * 0.5 = -2.
    ca->depth = (d - sa.radius - sb.radius) * 0.5f;
    ca->pointVel = PointVelocity(a, ca->pointA) - PointVelocity(b, ca->pointB);
    PairFriction(ca, a, b);
    FillMirrorContact(cb, ca);
    return 1;   // separating spheres count as a touch too
}

int32_t CollideWithHulls(RIGID_BODY* a, RIGID_BODY* b)
{
    if (!BoxesOverlap(a->shape.worldBox, b->shape.worldBox)) return 0;
    if (!HasSpheres(a) || !b->shape.worldHulls) return 0;
    int32_t touches = 0;
    for (int i = 0; i < a->shape.sphereCount; ++i) {
        const HULL_SPHERE& s = a->shape.worldSpheres[i];
        const VECTOR3 centre = Centre(s);
        for (int h = 0; h < b->shape.hullCount; ++h) {
            BODY_CONTACT* c = TakeBodyContact(a);
            if (!c) return touches;
            VECTOR3 point;
            PLANE plane;
            float depth;
            if (!SphereHullContact(&centre, &b->shape.worldHulls[h], s.radius, &point, &plane, &depth)) continue;
            ++touches;
            const VECTOR3 n = PlaneNormal(plane);
            c->bodyA = a;
            c->bodyB = b;
            c->pointA = point - a->pos;
            // Measured from the body's position, not from the sphere's centre.
            c->worldPoint = a->pos - n * (s.radius + depth);
            c->pointB = c->worldPoint - b->pos;
            c->pointVel = PointVelocity(a, c->pointA) - PointVelocity(b, c->pointB);
            // Zero passes here, unlike in the polygon tests, so a body at rest against a hull
            // keeps its contact. An entry left unlinked is reused by the next take.
            if (DotProduct(c->pointVel, n) > 0.0f) continue;   // separating: no contact, but a touch
            c->plane = plane;
            // Halved because the mirror in b's list carries the other half: a depth of -3 becomes
            // -1.5 in each.
            c->depth = depth * 0.5f;
            PairFriction(c, a, b);
            LinkBodyContact(a, c);
            BODY_CONTACT* m = HasRoom(b) ? TakeBodyContact(b) : nullptr;
            if (!m) {
                // Withdrawn so that no contact stays without its mirror; the remaining spheres and
                // hulls are then skipped.
                UnlinkBodyContact(a, c);
                return touches;
            }
            FillMirrorContact(m, c);
            LinkBodyContact(b, m);
        }
    }
    return touches;
}

void CollideAerialWithWorld(BODY_POINT* m)
{
    const int32_t home = GridCellIndex(&m->pos);
    if (home < 0 || home >= gCollisionGrid.cellCount) return;
    const COLL_GRID_CELL& cell = gCollisionGrid.cells[home];
    BOUND_BOX sweep = kEmptyBox;
    GrowBox(sweep, m->prevPos, 0.0f);
    GrowBox(sweep, m->pos, 0.0f);
    for (int32_t k = 0; k < cell.count; ++k) {
        const COLL_POLY* poly = CellEntryPoly(cell.entries[k]);
        if (poly->flags & COLL_POLY_NOT_SOLID) continue;
        if (!BoxesOverlap(poly->box, sweep)) continue;
        const PLANE face = ToPlane(poly->plane);
        const VECTOR3 n = PlaneNormal(face);
        float t, end;
        if (!SegmentPlaneCross(&m->prevPos, &m->pos, &face, &t, &end)) continue;
        if (DotProduct(m->vel, n) > 0.0f) continue;
        const VECTOR3 cross = m->prevPos + (m->pos - m->prevPos) * t;
        bool inside = true;
        // The face's plane is endless, so the crossing point must also lie behind every edge
        // plane, give or take the skin; the first edge that fails ends the loop.
        for (int e = 0; e < PolyEdgeCount(*poly) && inside; ++e)
            inside = PlaneDistance(poly->edge[e], cross) <= COLLISION_SKIN;
        if (!inside) continue;
        // `end` is the signed distance of pos from the face: with a skin of 2 and `end` at -3, the
        // mass moves 5 along n and stops 2 in front.
        m->pos = m->pos + n * (COLLISION_SKIN - end);
        const float vn = DotProduct(m->vel, n);
        // vn is zero or negative here. With vn at -100 and elasticity 0.5 the mass leaves at 50
        // along n, while a sideways speed of 200 with kineticFriction 0.1 drops to 180.
        m->vel = (m->vel - n * vn) * (1.0f - m->kineticFriction) - n * (vn * m->elasticity);
        sweep = kEmptyBox;   // the polygons after this one see the pushed position
        GrowBox(sweep, m->prevPos, 0.0f);
        GrowBox(sweep, m->pos, 0.0f);
    }
}
