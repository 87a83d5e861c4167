// The rigid body at the start of every level object and car body: mass,
// pose, velocities, the impulses gathered for the next step, friction and
// damping, inertia, the collision shape and the contact bookkeeping. One
// fixed 8 ms step integrates it (IntegrateBody); plain bodies fall asleep
// after 0.2 s of near stillness (MovePhysicsObject).
//
// Damping factors are written per 1/120 s: a velocity is scaled by
// (1 - 120 dt k) per step. Main thread only.
#pragma once
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "physics/hull_set.h"
#include "platform/maths.h"

struct BODY_CONTACT;
struct WORLD_OBJECT;

// The leading fields of every body, from mass through userVector: a point
// mass with its motion, the impulses gathered for the next step, its
// orientation, friction and damping. Both BODY_POINT (the car aerial's nodes)
// and RIGID_BODY are laid out from this one list, so code that reads only
// these fields (CollideAerialWithWorld) takes either.
#define KS_BODY_POINT_FIELDS                                                                              \
    float mass;                /* 0 for the world body */                                                 \
    float invMass;             /* 0 makes the body immovable */                                           \
    VECTOR3 prevPos;           /* position at the start of the last integration (after the correction) */ \
    VECTOR3 pos;               /* position of the body origin */                                          \
    VECTOR3 vel;               /* units per second */                                                     \
    VECTOR3 dVel;              /* velocity change made by the last integration */                         \
    VECTOR3 impulse;           /* linear impulse for the next integration (cleared by it) */              \
    QUAT quat;                 /* the master orientation that the integrator advances */                  \
    MATRIX3 matrix;            /* rebuilt from quat each step */                                          \
    MATRIX3 prevMatrix;        /* orientation at placement */                                             \
    float elasticity;          /* restitution factor */                                                   \
    float linDamping;                                                                                     \
    float grip;                /* friction impulse per unit normal impulse and slide speed, per 1/120 s */ \
    float staticFriction;                                                                                 \
    float kineticFriction;                                                                                \
    float frictionCap;         /* one contact's friction impulse is capped at frictionCap * mass * dt / 2 */ \
    float wakeAccel;           /* acceleration along local z when woken */                                \
    VECTOR3 posCorrection;     /* gathered by contact pruning, applied at the next integration */         \
    VECTOR3 userVector;        /* spare, for object behaviours */

struct BODY_POINT {
    KS_BODY_POINT_FIELDS
};

struct RIGID_BODY {
    KS_BODY_POINT_FIELDS
    MATRIX3 inertia;           // body axes
    MATRIX3 invInertia;        // body axes
    MATRIX3 invInertiaWorld;   // matrix^T x invInertia x matrix
    VECTOR3 angVel;            // radians per second, world axes
    VECTOR3 dAngVel;           // change of the last integration (invInertiaWorld x angImpulse)
    VECTOR3 angImpulse;        // for the next integration (cleared by it)
    float angDampingBase;      // on the ground (car bodies)
    float angDampingAir;       // factor on angDampingBase while no wheel touches
    float angDamping;          // in use
    HULL_SET shape;
    float userScalar;          // spare, for object behaviours
    int32_t shapeKind;         // 0 convex hulls with spheres, 1 spheres only, 2 polygon mesh
    int32_t hullPriority;      // between two hull bodies the higher one provides the hulls
    int32_t worldCollide;      // tested against the world polygons
    int32_t bodyCollide;       // tested against other bodies
    BODY_CONTACT* contacts;    // this step's contact list
    int32_t contactCount;      // at most 32
    int32_t worldContacts;     // with the world after pruning, this step
    int32_t bodyContacts;      // with other bodies after pruning, this step
    float timeOffGround;       // seconds since the last step with a world contact
    int32_t asleep;
    int32_t trackSurface;      // remember the surface material slid on
    int32_t surfaceMaterial;   // -1 none
    float surfaceTime;         // seconds since surfaceMaterial was refreshed
    float restTime;            // seconds of continuous near-stillness
    int32_t impactFlag;        // a contact solve applied impulses; cleared by the sound code
    float impactStrength;      // largest contact impulse x invMass since cleared
    PLANE impactPlane;         // contact plane of that contact
    int32_t teleported;        // placed, not moved (PlaceCar): the next move pass takes no travel from it
};
#undef KS_BODY_POINT_FIELDS
static_assert(offsetof(RIGID_BODY, userVector) == offsetof(BODY_POINT, userVector) &&
              offsetof(RIGID_BODY, inertia) == sizeof(BODY_POINT));

// A body's leading fields as the point mass they begin with.
inline BODY_POINT* AsBodyPoint(RIGID_BODY* body) { return reinterpret_cast<BODY_POINT*>(body); }

// Every axis of the body's velocity below `speed` and of its spin below
// `spin`: the callers' own rest limits.
inline bool IsBodyStill(const RIGID_BODY& b, float speed, float spin)
{
    return std::fabs(b.vel.x) < speed && std::fabs(b.vel.y) < speed && std::fabs(b.vel.z) < speed &&
           std::fabs(b.angVel.x) < spin && std::fabs(b.angVel.y) < spin && std::fabs(b.angVel.z) < spin;
}

// The static body that stands for all fixed geometry in contacts.
extern RIGID_BODY gWorldBody;

// Defaults: massless and immovable, friction cap 2000, identity inertia,
// empty shape, colliding with the world and bodies, no surface material. Pose
// and velocities are set by SetBodyPosition.
void InitRigidBody(RIGID_BODY* body);
// gWorldBody: no mass, zero inertia, identity pose, static and kinetic
// friction 1, everything else 0.
void ResetPhysicsGlobals();
// Places the body at rest: both poses, the quaternion from the matrix, linear
// and angular velocities and impulses, correction and spare vector zero, world
// inertia, the shape placed and moved; dVel and dAngVel stay.
void SetBodyPosition(RIGID_BODY* body, const VECTOR3* position, const MATRIX3* matrix);
// impulse += J; angImpulse += r x J (r from the body origin, world axes).
void ApplyImpulseAtPoint(RIGID_BODY* body, const VECTOR3* impulse, const VECTOR3* r);
// out = matrix^T x invInertia x matrix.
void TransformInertiaToWorld(const MATRIX3* invInertia, const MATRIX3* matrix, MATRIX3* out);
// One step of gFrameDt: impulses, damping, position, orientation, world
// inertia, the shape's world buffers and box.
void IntegrateBody(RIGID_BODY* body);

// Move handler of plain bodies: integrates, or puts a body that has been
// nearly still for more than 0.2 s to sleep.
void MovePhysicsObject(WORLD_OBJECT* object);
// Move handler without rest detection.
void IntegrateObject(WORLD_OBJECT* object);
