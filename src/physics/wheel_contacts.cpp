#include "physics/wheel_contacts.h"

#include <algorithm>
#include <cmath>

#include "level/custom_animations.h"
#include "objects/world_object.h"
#include "physics/body_contacts.h"
#include "physics/car_record.h"
#include "physics/contact_solver.h"
#include "physics/physics_services.h"
#include "physics/surface_tables.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "race/session_state.h"

WHEEL_CONTACT gWheelContacts[WHEEL_CONTACT_POOL_SIZE];
int32_t gSlickRegionCount = 0;
SLICK_REGION gSlickRegions[SLICK_REGION_COUNT];
int32_t gZeroTyreForce = 0;

namespace {

constexpr int32_t kNoImpactMaterial = 8;       // contacts on this material record no impact strength
constexpr float kRecoverySeconds = 2.5f;       // a wheel off a slick has its full grip back after this
constexpr float kDuplicateHeight = 3.0f;
constexpr float kSpringOnlyNY = 0.9f;          // contacts this close to the body's y axis ride on the spring
constexpr float kSideOnLength = 0.7f;          // |normal x axle| at or below: the wheel touches with its side
constexpr float kFloorNormalY = 0.5f;
constexpr float kNoForce = 0.005f;             // impulse components below this are dropped
constexpr float kPlatformHoldSpeed = 100.0f;
constexpr float kSparkSideSpeed = 100.0f;

inline int Sign(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }
inline float ClampTravel(float v, float maxPos) { return std::min(std::max(v, -maxPos), maxPos); }

inline VECTOR3 Transform(const MATRIX3& m, VECTOR3 v)   // m x v (column vector)
{
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
            m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

inline bool IsAnimatedObject(const WORLD_OBJECT* object)
{
    return object && std::find(gAnimatedObjects.begin(), gAnimatedObjects.end(), object) != gAnimatedObjects.end();
}

inline bool Chance(float probability) { return probability > ks::gPresentationRandom.Unit(); }

bool InSlickRegion(const VECTOR3& p)
{
    const int count = std::clamp(gSlickRegionCount, 0, SLICK_REGION_COUNT);
    for (int k = 0; k < count; ++k) {
        const SLICK_REGION& s = gSlickRegions[k];
        if (p.y < s.ymin || p.y > s.ymax) continue;
        const float dx = s.x - p.x, dz = s.z - p.z;
        if (std::fabs(dx) > s.radius || std::fabs(dz) > s.radius) continue;
        if (dx * dx + dz * dz <= s.radiusSq) return true;
    }
    return false;
}

// Of two contacts of one wheel on polygons at nearly one height, only the
// deeper one stays, with its polygon's own plane.
bool SameWheelDuplicates(const WHEEL_CONTACT& c, const WHEEL_CONTACT& d)
{
    return d.wheel == c.wheel && c.poly && d.poly &&
           (std::fabs(c.pointRel.y - d.pointRel.y) < kDuplicateHeight ||
            std::fabs(c.worldPoint.y - d.worldPoint.y) < kDuplicateHeight);
}

void TakePolyPlane(WHEEL_CONTACT* c)
{
    const COLL_PLANE_RECORD& p = c->poly->plane;
    c->normal = {p.n[0], p.n[1], p.n[2]};
    c->planeD = p.d;
}

// One component of the wheel's push-out: the polygon push P, else the body
// push B; of two pushes the same way the stronger.
float CombinePush(float p, float b)
{
    if (p == 0.0f) return b;
    if (Sign(p) != Sign(b)) return p;
    return p > 0.0f ? std::max(p, b) : std::min(p, b);
}

// Sparks where a wheel scrapes on its side, dust where it slides on a dusty
// surface: presentation only, for cars that have been drawn. damping: the
// side damping impulse; tyre: the tyre impulse as clipped; tyreLength: its
// length before the clipping; drive: the drive and braking term; rolling: the
// rolling direction.
void WheelContactEffects(CAR* car, const WHEEL_CONTACT& c, bool sideOn, VECTOR3 damping, VECTOR3 tyre,
                         float tyreLength, float drive, VECTOR3 rolling)
{
    RIGID_BODY& b = car->body->body;
    const SURFACE_MATERIAL* material = c.material;
    if (!material) return;

    if (sideOn && c.sideSpeed > kSparkSideSpeed) {
        b.surfaceMaterial = int32_t(material - gSurfaceMaterials);
        b.surfaceTime = 0.0f;
        if (gContactEffects.sparkChance(c.sideSpeed) > ks::gPresentationRandom.Unit() * 2.0f &&
            (material->flags & MATERIAL_SPARK)) {
            const VECTOR3 velocity = damping * 0.5f;
            gContactEffects.createSpark(0, &c.worldPoint, c.sideSpeed / 3.0f, &velocity, 0);
        }
    }

    if (!(material->flags & MATERIAL_DUSTY) || uint32_t(material->dustType) >= uint32_t(DUST_TYPE_COUNT)) return;
    const DUST_TYPE& dust = gDustTypes[material->dustType];
    const float m = b.invMass;
    const float density = gRenderOptions.sparkDensity;
    const float p = m * 0.5f * drive;
    if (tyreLength > m * 5.0f * 3.0f && dust.sparkType != 0 && Chance(dust.sparkChance * density)) {
        const float q = m * 50.0f;
        const VECTOR3 velocity = tyre * -q + rolling * p - VECTOR3{0.0f, q * 0.5f * tyreLength, 0.0f};
        gContactEffects.createSpark(dust.sparkType, &c.worldPoint, q * dust.sparkRandom * tyreLength, &velocity, 0);
    }
    if (tyreLength > m * 2.0f * 3.0f && dust.smokeType != 0 && Chance(dust.smokeChance * density)) {
        // The puff should also start skidWidth / 2 larger than its random
        // size; the particle record does not offer that to the wheels yet.
        const float q = m * 10.0f;
        const VECTOR3 velocity = tyre * -q + rolling * p - VECTOR3{0.0f, q * 0.5f * tyreLength, 0.0f};
        gContactEffects.createSpark(dust.smokeType, &c.worldPoint, q * dust.smokeRandom * tyreLength, &velocity, 0);
    }
}

} // namespace

// --- The pool -------------------------------------------------------------------------

WHEEL_CONTACT* TakeWheelContact()
{
    const int32_t index = gCollisionStats.nextWheelContact;
    if (index < 0 || index >= WHEEL_CONTACT_POOL_SIZE) return nullptr;
    WHEEL_CONTACT* c = &gWheelContacts[index];
    c->next = c->prev = nullptr;
    return c;
}

void LinkWheelContact(CAR* car, WHEEL_CONTACT* c)
{
    c->prev = nullptr;
    c->next = car->contactList;
    if (c->next) c->next->prev = c;
    car->contactList = c;
    car->contactCount++;
    gCollisionStats.nextWheelContact++;
}

void DropWheelContact(CAR* car, WHEEL_CONTACT* c)
{
    if (c->prev) c->prev->next = c->next;
    else car->contactList = c->next;
    if (c->next) c->next->prev = c->prev;
    c->next = c->prev = nullptr;
    car->contactCount--;
    car->droppedContacts++;
}

// --- The car body's handler calls ---------------------------------------------------------

void ClearCarGroundContacts(CAR* car)
{
    car->droppedContacts = 0;
    car->groundContacts = 0;
}

int32_t CarWheelContactCount(const CAR* car) { return car->contactCount; }

bool AnyWheelTouches(const CAR* car)
{
    for (const WHEEL& w : car->wheels)
        if (w.flags & WHEEL_CONTACT_BITS) return true;
    return false;
}

void FilterWheelContacts(CAR* car)
{
    VECTOR3 polyPush[CAR_WHEEL_COUNT] = {};
    VECTOR3 bodyPush[CAR_WHEEL_COUNT] = {};

    for (WHEEL_CONTACT* c = car->contactList; c;) {
        WHEEL& w = car->wheels[c->wheel];

        if (InSlickRegion(c->worldPoint)) w.flags |= WHEEL_ON_SLICK;

        // Just off a slick the tyre has 3.7 % of its friction, half of it at 2.5 s.
        if (w.surfaceTimer < kRecoverySeconds) {
            const float share = (w.surfaceTimer + 0.2f) * 0.5f / 2.7f;
            c->staticFriction *= share;
            c->kineticFriction *= share;
        }

        // Duplicates: of equal depths the earlier contact goes.
        WHEEL_CONTACT* afterDropped = nullptr;
        bool dropped = false;
        for (WHEEL_CONTACT* d = c->next; d;) {
            WHEEL_CONTACT* nextD = d->next;
            if (SameWheelDuplicates(*c, *d)) {
                if (d->depth > c->depth) {
                    DropWheelContact(car, d);
                    TakePolyPlane(c);
                } else {
                    TakePolyPlane(d);
                    afterDropped = c->next;
                    DropWheelContact(car, c);
                    dropped = true;
                    break;
                }
            }
            d = nextD;
        }
        if (dropped) {
            c = afterDropped;
            continue;
        }

        if (c->depth < 0.0f) {
            if (c->poly) {
                polyPush[c->wheel] = polyPush[c->wheel] + c->normal * -c->depth;
            } else {
                MergePushVector(&bodyPush[c->wheel], &c->normal, -c->depth * 0.5f);
                w.flags |= WHEEL_PUSHED_OUT;
            }
        }
        c = c->next;
    }

    RIGID_BODY& b = car->body->body;
    if (b.asleep) return;

    // The push-out moves the wheel along its suspension as far as the travel
    // allows; the body takes the rest.
    const VECTOR3 y = MatrixRow(b.matrix, 1);
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        WHEEL& w = car->wheels[i];
        const VECTOR3& p = polyPush[i];
        const VECTOR3& q = bodyPush[i];
        const VECTOR3 t{CombinePush(p.x, q.x), CombinePush(p.y, q.y), CombinePush(p.z, q.z)};
        const float wanted = DotProduct(t, y);
        const float before = w.suspPos;
        w.suspPos = ClampTravel(before + wanted, w.maxPos);
        const float taken = w.suspPos - before;
        const VECTOR3 rest = t - y * taken;
        MergePushVector(&b.posCorrection, &rest, 1.0f);
    }
}

void ApplyWheelContactForces(CAR* car)
{
    RIGID_BODY& b = car->body->body;
    const VECTOR3 y = MatrixRow(b.matrix, 1);
    const float dt = gFrameDt;
    // In the Console and Rireza RA modes near-vertical faces turn nothing.
    const bool wallsTurn = gSession.physicsMode < PHYSICS_MODE_CONSOLE;
    VECTOR3 linear{0, 0, 0}, angular{0, 0, 0};
    for (WHEEL_CONTACT* c = car->contactList; c; c = c->next) {
        WHEEL& w = car->wheels[c->wheel];
        c->vn = DotProduct(c->normal, c->pointVel);
        c->nY = DotProduct(c->normal, y);
        if (c->depth < 0.0f) w.suspVel = -c->nY * c->vn + w.gravity * dt * y.y;
        VECTOR3 j;
        ComputeWheelContactForce(car, c, &j);
        linear = linear + j;
        if (wallsTurn || std::fabs(c->normal.y) > 0.3f) angular = angular + CrossProduct(c->pointRel, j);
    }
    b.angImpulse = b.angImpulse + angular;
    b.impulse = b.impulse + linear;
}

void ComputeWheelContactForce(CAR* car, WHEEL_CONTACT* c, VECTOR3* out)
{
    RIGID_BODY& b = car->body->body;
    WHEEL& w = car->wheels[c->wheel];
    const CAR_SPRING& spring = car->springConsts[c->wheel];
    const float dt = gFrameDt;
    const VECTOR3 n = c->normal;
    const VECTOR3 y = MatrixRow(b.matrix, 1);

    // Rolling direction: across the axle in the contact plane. A wheel whose
    // axle nearly follows the normal touches with its side and keeps the short
    // direction; on a steep face it grips little.
    VECTOR3 f = CrossProduct(n, MatrixRow(w.matrix, 0));
    const float length = VectorLength(f);
    const bool floorLike = std::fabs(n.y) > kFloorNormalY;
    float gripScale = 1.0f;
    bool sideOn = false;
    if (length > kSideOnLength) {
        f = {f.x / length, f.y / length, f.z / length};
        w.flags |= floorLike ? WHEEL_ON_FLOOR : WHEEL_ON_STEEP;
    } else {
        sideOn = true;
        if (floorLike) {
            w.flags |= WHEEL_ON_FLOOR | WHEEL_ON_SIDE;
        } else {
            gripScale = length * 0.25f + 0.1f;
            w.flags |= WHEEL_ON_STEEP | WHEEL_ON_SIDE;
        }
    }

    // Normal impulse, unless the contact lies along the suspension.
    float o = 0.0f;
    if (c->nY < kSpringOnlyNY) {
        const VECTOR3 k = CrossProduct(c->pointRel, n);
        const VECTOR3 t = Transform(b.invInertiaWorld, k);
        const float mass = b.invMass + DotProduct(n, CrossProduct(t, c->pointRel));
        if (mass > 0.0f) {
            const float j = -(1.0f + c->restitution) * c->vn / mass;
            o = j + c->nY * c->nY * j * spring.restitution;
        }
    }

    // Spring support, while the suspension is pushed toward the contact.
    float support = 0.0f;
    const float s = w.suspPos;
    const float q = DotProduct(w.centre - b.pos - c->pointRel, y);
    if (Sign(s) == Sign(q)) {
        float force = -spring.stiffness * s - spring.damping * w.suspVel;
        if (Sign(force) == Sign(s)) force = 0.0f;
        support = force * dt * c->nY;
        o -= support;
    }

    if (o < 0.0f) {
        *out = {0, 0, 0};
        return;
    }

    if (c->material == &gSurfaceMaterials[kNoImpactMaterial]) {
        b.impactStrength = 0.0f;
    } else if (std::fabs(o) * b.invMass > b.impactStrength) {
        b.impactStrength = std::fabs(o) * b.invMass;
        b.impactPlane = {n.x, n.y, n.z, c->planeD};
    }

    // Sliding across the wheel is damped in proportion to the spring support.
    const VECTOR3 vt = c->pointVel - n * c->vn;
    const float fwdVel = DotProduct(f, vt);
    const VECTOR3 side = vt - f * fwdVel;
    c->sideSpeed = VectorLength(side);
    const VECTOR3 damping = side * (std::fabs(support) * c->grip * dt * 120.0f * -0.35f);

    // Drive, fading toward the top speed; a top speed that is not positive
    // (slowed down to nothing) gives none.
    float d = 0.0f;
    if ((w.flags & WHEEL_POWERED) && car->topSpeed > 0.0f) {
        const float full = w.engineRatio * car->engine * dt;
        d = full - std::fabs(full) * (w.radius * w.spinVel / car->topSpeed);
        if (Sign(d) != Sign(full)) d = 0.0f;
    }
    // Off the throttle, or driving against the spin, the axle brakes.
    if (std::fabs(car->engine) < 0.01f || Sign(car->engine) == -Sign(w.spinVel))
        d -= w.radius * w.spinVel * w.axleFriction * dt * 120.0f;
    if (std::fabs(d) > std::fabs(o * c->staticFriction * w.radius * gripScale)) w.flags |= WHEEL_SPINS;

    VECTOR3 tyre = f * (d / w.radius) + damping;
    // A car left alone on a moving platform is held on it.
    if (std::fabs(car->engine) < 0.01f && std::fabs(fwdVel) < kPlatformHoldSpeed &&
        c->sideSpeed < kPlatformHoldSpeed && IsAnimatedObject(c->other))
        tyre = vt * (-b.mass * 0.25f);

    // The cap and the friction cone, both of the unclipped force.
    float tyreLength = VectorLength(tyre);
    if (tyreLength == 0.0f) {
        tyreLength = 1.0f;
        gZeroTyreForce = 1;
    }
    const VECTOR3 unclipped = tyre;
    const float cap = b.mass * dt * b.frictionCap * 4.0f;
    if (tyreLength > cap) {
        w.flags |= WHEEL_FORCE_CLIPPED;
        tyre = unclipped * (cap / tyreLength);
    }
    if (tyreLength > gripScale * c->staticFriction * o) {
        w.flags |= WHEEL_FORCE_CLIPPED;
        tyre = unclipped * (gripScale * c->kineticFriction * o / tyreLength);
    }

    // A wheel that grips rolls with the ground.
    if (!(w.flags & WHEEL_SPINS))
        w.spinVel += (DotProduct(f, c->pointVel) / w.radius - w.spinVel) * dt * 120.0f * 0.25f;

    if (car->seenOnce) WheelContactEffects(car, *c, sideOn, damping, tyre, tyreLength, d, f);

    VECTOR3 r = tyre + n * o;
    if (std::fabs(r.x) < kNoForce) r.x = 0.0f;
    if (std::fabs(r.y) < kNoForce) r.y = 0.0f;
    if (std::fabs(r.z) < kNoForce) r.z = 0.0f;
    *out = r;
}

void ApplyTiltAssist(CAR* car)
{
    int mask = 0;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        const uint32_t flags = car->wheels[i].flags;
        if ((flags & WHEEL_PRESENT) && (flags & WHEEL_CONTACT_BITS)) mask |= 1 << i;
    }
    // Only the two wheels of one side touch (0 and 2, or 1 and 3).
    if (mask != 0x5 && mask != 0xA) return;
    RIGID_BODY& b = car->body->body;
    const VECTOR3 y = MatrixRow(b.matrix, 1);
    const float s = DotProduct(MatrixRow(b.matrix, 2), b.vel) * std::min(1.0f, 1.5f - std::fabs(y.y)) * gFrameDt *
                    car->downforce;
    b.impulse = b.impulse + y * s;
}
