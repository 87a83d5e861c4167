#include "physics/car_collision.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>

#include "level/custom_animations.h"
#include "level/moving_platforms.h"
#include "level/track_instances.h"
#include "objects/world_object.h"
#include "physics/body_collision.h"
#include "physics/body_contacts.h"
#include "physics/car_record.h"
#include "physics/collision_grid.h"
#include "physics/collision_primitives.h"
#include "physics/surface_tables.h"
#include "physics/wheel_contacts.h"
#include "platform/frame_clock.h"
#include "platform/maths.h"

namespace {

enum : int32_t { SHAPE_HULLS = 0, SHAPE_SPHERES = 1, SHAPE_MESH = 2 };

// Flags a wheel keeps from one step into the next: what it is, and the two
// bits the contacts do not own.
constexpr uint32_t kWheelKeptFlags = 0x1 | 0x2 | 0x4 | 0x40 | 0x80;
constexpr float kSurfaceTimerCap = 2.5f;
// Cells this short are scanned whole; longer ones are cut by height.
constexpr int32_t kScanWholeCell = 4;
// A world contact's point is lifted off the face by the skin.
constexpr float kWorldPointLift = 2.0f;

// A body is always the body of a level object, which begins with it.
static_assert(std::is_standard_layout_v<WORLD_OBJECT> && offsetof(WORLD_OBJECT, body) == 0);
inline WORLD_OBJECT* ObjectOfBody(RIGID_BODY* body) { return reinterpret_cast<WORLD_OBJECT*>(body); }

inline RIGID_BODY& CarBody(CAR* car) { return car->body->body; }
inline VECTOR3 Centre(const HULL_SPHERE& s) { return {s.x, s.y, s.z}; }
inline bool Present(const WHEEL& w) { return (w.flags & WHEEL_PRESENT) != 0; }

// Velocity of a point of the body, r from its origin.
inline VECTOR3 PointVelocity(const RIGID_BODY& b, VECTOR3 r) { return CrossProduct(b.angVel, r) + b.vel; }

inline bool BodyPoolHasRoom(const RIGID_BODY* b)
{
    return b->contactCount < MAX_BODY_CONTACTS && gCollisionStats.nextBodyContact < BODY_CONTACT_POOL_SIZE;
}

inline bool IsAnimatedObject(const WORLD_OBJECT* o)
{
    return std::find(gAnimatedObjects.begin(), gAnimatedObjects.end(), o) != gAnimatedObjects.end();
}

// The contact point moves away from the face along the normal, the wheel's
// suspension included: no contact.
inline bool Separating(const CAR* car, const WHEEL& w, VECTOR3 pointVel, VECTOR3 n)
{
    const VECTOR3 y = MatrixRow(car->body->body.matrix, 1);
    return DotProduct(pointVel + y * w.suspVel, n) > 0.0f;
}

// A wheel contact on a polygon of the world or of a mesh body, from the sweep's
// results: normal and depth, the point relative to the car, the relative
// velocity and the surface's friction. `other` null for the world.
void FillPolyContact(WHEEL_CONTACT* c, CAR* car, int32_t i, const COLL_POLY* poly, const PLANE& normal,
                     VECTOR3 worldPoint, VECTOR3 contactPoint, VECTOR3 pointVel, float depth, WORLD_OBJECT* other)
{
    const WHEEL& w = car->wheels[i];
    const SURFACE_MATERIAL& m = gSurfaceMaterials[poly->material];
    c->car = car;
    c->wheel = i;
    c->other = other;
    c->pointRel = contactPoint - CarBody(car).pos;
    c->pointRelOther = {0, 0, 0};
    c->worldPoint = worldPoint;
    c->pointVel = pointVel;
    c->vn = c->nY = c->sideSpeed = 0.0f;
    c->normal = PlaneNormal(normal);
    c->planeD = normal.d;
    c->depth = depth;
    c->depthRatio = 0.0f;
    c->grip = m.grip * w.grip;
    c->staticFriction = m.roughness * w.staticFriction;
    c->kineticFriction = m.roughness * w.kineticFriction;
    c->restitution = 0.0f;
    c->material = &m;
    c->poly = poly;
}

// The friction of a wheel against a body (the products of the two sides').
void BodyFriction(WHEEL_CONTACT* c, const WHEEL& w, const RIGID_BODY& b, float restitution)
{
    c->grip = w.grip * b.grip;
    c->staticFriction = w.staticFriction * b.staticFriction;
    c->kineticFriction = w.kineticFriction * b.kineticFriction;
    c->restitution = restitution;
    c->material = nullptr;
    c->poly = nullptr;
}

// The body's half of a wheel-against-body contact: the wheel contact c seen
// from body b, whose point relative to b is `pointA`.
void FillMirrorBodyContact(BODY_CONTACT* q, RIGID_BODY* b, RIGID_BODY* carBody, const WHEEL_CONTACT& c,
                           VECTOR3 pointA, VECTOR3 worldPoint)
{
    q->bodyA = b;
    q->bodyB = carBody;
    q->pointA = pointA;
    q->pointB = c.pointRel;
    q->worldPoint = worldPoint;
    q->pointVel = c.pointVel * -1.0f;
    q->plane = {-c.normal.x, -c.normal.y, -c.normal.z, -c.planeD};
    q->depth = c.depth;
    q->staticFriction = c.staticFriction;
    q->kineticFriction = c.kineticFriction;
    q->restitution = c.restitution;
    q->material = nullptr;
    q->poly = nullptr;
}

// The wheels' bookkeeping at the start of the car's collision.
void AgeWheelContacts(CAR* car)
{
    for (WHEEL& w : car->wheels) {
        if (!(w.flags & WHEEL_CONTACT_BITS)) w.trail.active = 0;
        const bool slick = (w.flags & WHEEL_ON_SLICK) != 0;
        w.flags &= kWheelKeptFlags;
        if (slick) {
            w.surfaceTimer = 0.0f;
            w.flags &= ~WHEEL_ON_SLICK;
        } else {
            w.surfaceTimer = std::min(w.surfaceTimer + gFrameDt, kSurfaceTimerCap);
        }
    }
}

} // namespace

const BOUND_BOX* GetCarBox(const CAR* car) { return &car->carBox; }

int32_t GetWheelSphere(const CAR* car, int32_t wheel, VECTOR3* centre, float* radius)
{
    if (wheel < 0 || wheel >= CAR_WHEEL_COUNT) return 0;
    const WHEEL& w = car->wheels[wheel];
    if (!Present(w)) return 0;
    *centre = w.centre;
    *radius = w.radius;
    return 1;
}

void ClearWheelContactList(CAR* car)
{
    car->contactList = nullptr;
    car->contactCount = 0;
}

// --- The world ------------------------------------------------------------------------

// The two searches: hi at the first entry that starts below the box (larger
// y), lo at the last one that ends above it; the entries between can meet
// the box in y, and those before lo that overlap a later entry in y are
// taken back in, since a tall polygon may reach down past entries that end
// higher up.
void CarCellRange(const COLL_GRID_CELL& cell, const BOUND_BOX& box, int32_t* loOut, int32_t* hiOut)
{
    const int32_t n = cell.count;
    int32_t lo = 0, hi = n;
    if (n > kScanWholeCell) {
        const uint32_t* e = cell.entries;
        for (int32_t l = 0; hi - l > 1;) {
            const int32_t m = (hi + l) / 2;
            if (CellEntryBox(cell, m).ymin > box.ymax) hi = m;
            else l = m;
        }
        if (hi > 1) {
            for (int32_t h = hi; h - lo > 1;) {
                const int32_t m = (h + lo) / 2;
                if (box.ymin <= CellEntryBox(cell, m).ymax) h = m;
                else lo = m;
            }
        }
        while (lo > 0 && (e[lo] & CELL_ENTRY_OVERLAPS_EARLIER)) --lo;
    }
    *loOut = lo;
    *hiOut = hi;
}

int32_t CollideCarWithWorld(CAR* car)
{
    if (!car->body) return 0;
    RIGID_BODY& body = CarBody(car);
    const int32_t home = GridCellIndex(&body.pos);
    if (home < 0 || home >= gCollisionGrid.cellCount) return 0;
    AgeWheelContacts(car);

    const COLL_GRID_CELL& cell = gCollisionGrid.cells[home];
    const BOUND_BOX& box = car->carBox;
    // The one cell of a 0 x 0 grid is not sorted: it is scanned whole.
    int32_t lo = 0, hi = cell.count;
    if (gCollisionGrid.cellsX > 0) CarCellRange(cell, box, &lo, &hi);

    // The hot loop of the car physics: the entries resolve to world or
    // instance polygons here, without a call per entry.
    const uint32_t worldCount = uint32_t(gWorldPolyCount);
    const COLL_POLY* instances = gInstanceCollPolys.data();
    int32_t made = 0;
    for (int32_t k = lo; k < hi; ++k) {
        // The kept box first: the polygon is read only when it meets the car.
        const COLL_BOX_RECORD& polyBox = CellEntryBox(cell, k);
        if (!BoxesOverlap(polyBox, box)) continue;
        const uint32_t index = cell.entries[k] & CELL_ENTRY_INDEX;
        const COLL_POLY* poly = index < worldCount ? &gWorldPolys[index] : &instances[index - worldCount];
        if (poly->flags & COLL_POLY_NOT_SOLID) continue;
        for (int32_t i = 0; i < CAR_WHEEL_COUNT; ++i) {
            const WHEEL& w = car->wheels[i];
            if (Present(w) && BoxesOverlap(polyBox, w.box)) made += CollideWheelWithPoly(car, i, poly);
        }
        if (BoxesOverlap(polyBox, body.shape.worldBox)) made += CollideBodyWithPoly(&body, poly);
    }
    return made;
}

int32_t CollideWheelWithPoly(CAR* car, int32_t i, const COLL_POLY* poly)
{
    const WHEEL& w = car->wheels[i];
    PLANE normal;
    VECTOR3 offset, worldPoint;
    float depth, fraction;
    if (!SegmentPolyTest(&w.prevCentre, &w.centre, w.radius, poly, &normal, &offset, &worldPoint, &depth, &fraction))
        return 0;
    WHEEL_CONTACT* c = TakeWheelContact();
    if (!c) return 0;

    const RIGID_BODY& b = CarBody(car);
    const VECTOR3 contactPoint = w.centre + offset;
    const VECTOR3 pointVel = PointVelocity(b, contactPoint - b.pos);
    if (Separating(car, w, pointVel, PlaneNormal(ToPlane(poly->plane)))) return 0;
    FillPolyContact(c, car, i, poly, normal, worldPoint + PlaneNormal(normal) * kWorldPointLift, contactPoint,
                    pointVel, depth, nullptr);

    const SURFACE_MATERIAL& m = *c->material;
    if (m.flags & MATERIAL_MOVES) c->pointVel = c->pointVel - m.velocity;
    if ((m.flags & MATERIAL_CORRUGATED) && uint32_t(m.corrugationType) < uint32_t(CORRUGATION_TYPE_COUNT)) {
        const CORRUGATION_TYPE& g = gCorrugationTypes[m.corrugationType];
        const double twoPi = double(kTwoPi);
        c->depth += float(std::cos(twoPi * double(c->worldPoint.z) / double(g.wavelength[1])) *
                          std::cos(twoPi * double(c->worldPoint.x) / double(g.wavelength[0])) * double(g.amplitude));
    }
    LinkWheelContact(car, c);
    return 1;
}

// --- Bodies ---------------------------------------------------------------------------

int32_t CollideWheelsWithBody(CAR* car, RIGID_BODY* body)
{
    if (!car->body) return 0;
    int32_t made = 0;
    for (int32_t i = 0; i < CAR_WHEEL_COUNT; ++i) {
        if (!Present(car->wheels[i])) continue;
        switch (body->shapeKind) {
        case SHAPE_HULLS: made += CollideWheelWithHulls(car, i, body); break;
        case SHAPE_SPHERES: made += CollideWheelWithSpheres(car, i, body); break;
        case SHAPE_MESH: made += CollideWheelWithMesh(car, i, body); break;
        default: break;
        }
    }
    return made;
}

int32_t CollideWheelWithHulls(CAR* car, int32_t i, RIGID_BODY* b)
{
    const WHEEL& w = car->wheels[i];
    const HULL_SET& shape = b->shape;
    if (!BoxesOverlap(w.box, shape.worldBox) || shape.hullCount <= 0 || !shape.worldHulls) return 0;
    RIGID_BODY& carBody = CarBody(car);
    int32_t made = 0;
    for (int32_t h = 0; h < shape.hullCount; ++h) {
        WHEEL_CONTACT* c = TakeWheelContact();
        if (!c || !BodyPoolHasRoom(b)) break;
        VECTOR3 point;
        PLANE plane;
        float depth;
        if (!SphereHullContact(&w.centre, &shape.worldHulls[h], w.radius, &point, &plane, &depth)) continue;

        c->car = car;
        c->wheel = i;
        c->other = ObjectOfBody(b);
        c->pointRel = point - carBody.pos;
        c->pointRelOther = point - b->pos;
        c->worldPoint = {0, 0, 0};
        c->pointVel = PointVelocity(carBody, c->pointRel) - PointVelocity(*b, c->pointRelOther);
        c->vn = c->nY = c->sideSpeed = 0.0f;
        c->normal = PlaneNormal(plane);
        c->planeD = plane.d;
        c->depth = depth;
        c->depthRatio = 0.0f;
        BodyFriction(c, w, *b, car->springConsts[i].restitution);

        // The hull body feels the wheel too: the same contact from its side,
        // linked (and counted in the pool) like every other body contact.
        BODY_CONTACT* q = TakeBodyContact(b);
        if (!q) break;
        FillMirrorBodyContact(q, b, &carBody, *c, c->pointRelOther, {0, 0, 0});
        LinkBodyContact(b, q);
        LinkWheelContact(car, c);
        made += 1;
    }
    return made;
}

int32_t CollideWheelWithSpheres(CAR* car, int32_t i, RIGID_BODY* b)
{
    const WHEEL& w = car->wheels[i];
    const HULL_SET& shape = b->shape;
    if (shape.sphereCount <= 0 || !shape.worldSpheres) return 0;
    if (!BoxesOverlap(w.box, shape.worldBox)) return 0;
    BODY_CONTACT* q = TakeBodyContact(b);
    if (!q) return 0;
    const HULL_SPHERE& s = shape.worldSpheres[0];
    const VECTOR3 d = w.centre - Centre(s);
    const float L = VectorLength(d);
    if (L > s.radius + w.radius) return 0;   // q stays in the pool: only linking takes it
    WHEEL_CONTACT* c = TakeWheelContact();
    if (!c) return 0;

    RIGID_BODY& carBody = CarBody(car);
    const float h = (L - w.radius - s.radius) * 0.5f;
    VECTOR3 n{1, 0, 0};
    float ratio = 1.0f;
    if (L > 1e-5f) {
        n = d * (1.0f / L);
        ratio = 1.0f - h / L;
    }
    const VECTOR3 worldPoint = (w.centre + Centre(s)) * 0.5f;
    c->car = car;
    c->wheel = i;
    c->other = ObjectOfBody(b);
    c->pointRel = w.centre - n * w.radius - carBody.pos;
    c->pointRelOther = worldPoint - b->pos;
    c->worldPoint = worldPoint;
    c->pointVel = PointVelocity(carBody, c->pointRel) - PointVelocity(*b, c->pointRelOther);
    c->vn = c->nY = c->sideSpeed = 0.0f;
    c->normal = n;
    c->planeD = 0.0f;
    c->depth = h;
    c->depthRatio = ratio;
    BodyFriction(c, w, *b, car->springConsts[i].restitution);

    FillMirrorBodyContact(q, b, &carBody, *c, c->pointRelOther, worldPoint);
    q->plane.d = 0.0f;
    LinkWheelContact(car, c);
    LinkBodyContact(b, q);
    return 1;
}

int32_t CollideWheelWithMesh(CAR* car, int32_t i, RIGID_BODY* b)
{
    const WHEEL& w = car->wheels[i];
    const HULL_SET& shape = b->shape;
    if (!shape.worldPolys || shape.polyCount <= 0) return 0;
    WORLD_OBJECT* mesh = ObjectOfBody(b);

    // On a moving platform the sweep starts where the platform carried the
    // wheel's previous centre, so that it is relative to the platform.
    VECTOR3 from = w.prevCentre;
    if (IsAnimatedObject(mesh)) CarryPointWithMovingObject(mesh, &from);
    BOUND_BOX sweep = w.box;
    GrowBox(sweep, from, w.radius);
    if (!BoxesOverlap(sweep, shape.worldBox)) return 0;

    const RIGID_BODY& carBody = CarBody(car);
    int32_t made = 0;
    for (int32_t p = 0; p < shape.polyCount; ++p) {
        const COLL_POLY* poly = &shape.worldPolys[p];
        if (!BoxesOverlap(poly->box, sweep)) continue;
        WHEEL_CONTACT* c = TakeWheelContact();
        if (!c) break;
        PLANE normal;
        VECTOR3 offset, worldPoint;
        float depth, fraction;
        if (!SegmentPolyTest(&from, &w.centre, w.radius, poly, &normal, &offset, &worldPoint, &depth, &fraction))
            continue;
        const VECTOR3 lifted = worldPoint + PlaneNormal(normal) * kWorldPointLift;
        const VECTOR3 contactPoint = w.centre + offset;
        VECTOR3 platform;
        GetMovingObjectPointVelocity(mesh, &lifted, &platform);
        const VECTOR3 pointVel = PointVelocity(carBody, contactPoint - carBody.pos) - platform;
        if (Separating(car, w, pointVel, PlaneNormal(normal))) continue;
        FillPolyContact(c, car, i, poly, normal, lifted, contactPoint, pointVel, depth, mesh);
        c->pointRelOther = lifted - b->pos;
        LinkWheelContact(car, c);
        ++made;
    }
    return made;
}

// --- Cars -----------------------------------------------------------------------------

int32_t CollideCarWheels(CAR* a, CAR* b)
{
    if (!a->body || !b->body) return 0;
    RIGID_BODY& bodyA = CarBody(a);
    RIGID_BODY& bodyB = CarBody(b);
    int32_t made = 0;
    for (int32_t i = 0; i < CAR_WHEEL_COUNT; ++i) {
        const WHEEL& wa = a->wheels[i];
        if (!Present(wa)) continue;
        for (int32_t j = 0; j < CAR_WHEEL_COUNT; ++j) {
            const WHEEL& wb = b->wheels[j];
            if (!Present(wb) || !BoxesOverlap(wa.box, wb.box)) continue;
            const VECTOR3 d = wa.centre - wb.centre;
            const float L = VectorLength(d);
            if (L > wa.radius + wb.radius) continue;

            // A pair or nothing: a contact the pool cannot match is dropped again.
            WHEEL_CONTACT* x = TakeWheelContact();
            if (!x) return made;
            LinkWheelContact(a, x);
            WHEEL_CONTACT* y = TakeWheelContact();
            if (!y) {
                DropWheelContact(a, x);
                return made;
            }
            LinkWheelContact(b, y);

            const float depth = L - wa.radius - wb.radius;
            VECTOR3 n{1, 0, 0};
            float ratio = 1.0f;
            if (L > 1e-5f) {
                n = d * (1.0f / L);
                ratio = 1.0f - depth / L;
            }
            const VECTOR3 worldPoint = (wa.centre + wb.centre) * 0.5f;
            const VECTOR3 relA = wa.centre - n * wa.radius - bodyA.pos;
            const VECTOR3 relB = wb.centre + n * wb.radius - bodyB.pos;
            const VECTOR3 pointVel = PointVelocity(bodyA, relA) - PointVelocity(bodyB, relB);
            const float grip = wa.grip * wb.grip;
            const float staticFriction = wa.staticFriction * wb.staticFriction;
            const float kineticFriction = wa.kineticFriction * wb.kineticFriction;

            auto fill = [&](WHEEL_CONTACT* c, CAR* car, int32_t wheel, WORLD_OBJECT* other, VECTOR3 rel,
                            VECTOR3 normal, VECTOR3 vel) {
                c->car = car;
                c->wheel = wheel;
                c->other = other;
                c->pointRel = rel;
                c->pointRelOther = {0, 0, 0};
                c->worldPoint = worldPoint;
                c->pointVel = vel;
                c->vn = c->nY = c->sideSpeed = 0.0f;
                c->normal = normal;
                c->planeD = 0.0f;
                c->depth = depth;
                c->depthRatio = ratio;
                c->grip = grip;
                c->staticFriction = staticFriction;
                c->kineticFriction = kineticFriction;
                c->restitution = car->springConsts[wheel].restitution;
                c->material = nullptr;
                c->poly = nullptr;
            };
            fill(x, a, i, b->body, relA, n, pointVel);
            fill(y, b, j, a->body, relB, n * -1.0f, pointVel * -1.0f);
            made += 2;
        }
    }
    return made;
}

int32_t CollideCarsSimple(CAR* a, CAR* b)
{
    if (!a->body || !b->body) return 0;
    // The closest pair of simple spheres by the largest axis distance; a later
    // pair wins only when strictly closer.
    static constexpr int kPairs[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    int best = -1;
    float bestDistance = 0.0f;
    for (int k = 0; k < 4; ++k) {
        const int ia = kPairs[k][0], ib = kPairs[k][1];
        if (ia >= a->sphereCount || ib >= b->sphereCount) continue;
        const HULL_SPHERE& sa = a->worldSpheres[ia];
        const HULL_SPHERE& sb = b->worldSpheres[ib];
        const float distance =
            std::max(std::max(std::fabs(sa.x - sb.x), std::fabs(sa.y - sb.y)), std::fabs(sa.z - sb.z));
        if (best < 0 || distance < bestDistance) {
            best = k;
            bestDistance = distance;
        }
    }
    if (best < 0) return 0;
    const HULL_SPHERE& sa = a->worldSpheres[kPairs[best][0]];
    const HULL_SPHERE& sb = b->worldSpheres[kPairs[best][1]];
    const float R = sa.radius + sb.radius;
    const VECTOR3 d = Centre(sa) - Centre(sb);
    if (bestDistance > R || DotProduct(d, d) > R * R) return 0;

    RIGID_BODY& bodyA = CarBody(a);
    RIGID_BODY& bodyB = CarBody(b);
    BODY_CONTACT* ca = TakeBodyContact(&bodyA);
    if (!ca) return 0;
    LinkBodyContact(&bodyA, ca);
    BODY_CONTACT* cb = TakeBodyContact(&bodyB);
    if (!cb) {
        UnlinkBodyContact(&bodyA, ca);
        return 0;
    }
    LinkBodyContact(&bodyB, cb);

    const float L = VectorLength(d);
    const float depth = (L - R) * 0.5f;
    const VECTOR3 n = L > 1e-5f ? d * (1.0f / L) : VECTOR3{1, 0, 0};
    const VECTOR3 worldPoint = (Centre(sa) + Centre(sb)) * 0.5f;
    // At the body centres: the push moves the cars apart without turning them.
    auto fill = [&](BODY_CONTACT* c, RIGID_BODY* self, RIGID_BODY* other, VECTOR3 normal, VECTOR3 vel) {
        c->bodyA = self;
        c->bodyB = other;
        c->pointA = c->pointB = {0, 0, 0};
        c->worldPoint = worldPoint;
        c->pointVel = vel;
        c->plane = {normal.x, normal.y, normal.z, -DotProduct(normal, worldPoint)};
        c->depth = depth;
        c->staticFriction = c->kineticFriction = c->restitution = 0.0f;
        c->material = nullptr;
        c->poly = nullptr;
    };
    fill(ca, &bodyA, &bodyB, n, bodyA.vel - bodyB.vel);
    fill(cb, &bodyB, &bodyA, n * -1.0f, bodyB.vel - bodyA.vel);
    return 2;
}
