// Wheel contacts: the car collisions give each car a list of the contacts its
// wheels made in the current 8 ms step, taken in order from one pool of 500
// that the collision pass starts again at 0 every step (the next-free index
// is gCollisionStats.nextWheelContact). The car body's post-collision handler
// then filters them, turns them into tyre forces on the body and lays skid
// marks (FilterWheelContacts, ApplyWheelContactForces,
// UpdateWheelSurfaceEffects and ApplyTiltAssist, declared with the other car
// services in physics/physics_services.h).
//
// A wheel is a sphere on a one-axis suspension along the body's y axis (row 1
// of its matrix, pointing down on an upright car). The bits a contact sets in
// WHEEL::flags (physics/car_wheels.h) are cleared again by the car's world
// collision at the start of the next step, so the wheel update in between
// sees the last step's contacts.
//
// No allocation anywhere: the pool, the slick list and the skid-mark ring are
// fixed. Main thread only, not re-entrant.
#pragma once
#include <cstdint>

#include "physics/collision_polys.h"
#include "platform/maths.h"

struct CAR;
struct WORLD_OBJECT;
struct SURFACE_MATERIAL;

constexpr int WHEEL_CONTACT_POOL_SIZE = 500;
constexpr int SLICK_REGION_COUNT = 64;

// Any of these in WHEEL::flags: the wheel touched something in the last step.
constexpr uint32_t WHEEL_CONTACT_BITS = 0x700;

struct WHEEL_CONTACT {
    CAR* car;
    int32_t wheel;                    // 0..3
    WORLD_OBJECT* other;              // the touched object; null for the world's fixed polygons
    VECTOR3 pointRel;                 // contact point from the car body's position
    VECTOR3 pointRelOther;            // contact point from the other object's position (0 for the world)
    VECTOR3 worldPoint;
    VECTOR3 pointVel;                 // of the car's point, relative to the other side
    float vn;                         // normal . pointVel (ApplyWheelContactForces)
    float nY;                         // normal . body y axis (ApplyWheelContactForces)
    float sideSpeed;                  // speed across the rolling direction (ComputeWheelContactForce)
    VECTOR3 normal;                   // from the other side toward the wheel
    float planeD;
    float depth;                      // separation along the normal, negative when penetrating
    float depthRatio;                 // 1 - depth / centre distance (sphere and wheel contacts)
    float grip, staticFriction, kineticFriction;   // the wheel's times the surface's or other body's
    float restitution;                // 0 for polygons
    const SURFACE_MATERIAL* material; // row of gSurfaceMaterials, null none
    const COLL_POLY* poly;            // the polygon touched, null for bodies and wheels
    WHEEL_CONTACT* next;              // the car's contactList
    WHEEL_CONTACT* prev;
};

// A round oil slick: a wheel touching inside it (flag 0x80) loses its grip and
// gets it back over 2.5 s after it has left.
struct SLICK_REGION {
    float x, z;
    float radius, radiusSq;
    float ymin, ymax;
};

extern WHEEL_CONTACT gWheelContacts[WHEEL_CONTACT_POOL_SIZE];
// The race update empties the list every frame; the slicks add themselves.
extern int32_t gSlickRegionCount;
extern SLICK_REGION gSlickRegions[SLICK_REGION_COUNT];
// Set when a tyre force of zero length had to be scaled; never cleared here.
extern int32_t gZeroTyreForce;

// The pool entry at the next-free index with its links cleared, or null when
// the pool is spent. The index is not advanced: only LinkWheelContact keeps it.
WHEEL_CONTACT* TakeWheelContact();
// Pushes c at the head of the car's contactList, counts the car's contactCount
// and the pool's next-free index up.
void LinkWheelContact(CAR* car, WHEEL_CONTACT* c);
// Takes c out of the car's list: the car's contactCount down, its
// droppedContacts up (the pool index is not given back).
void DropWheelContact(CAR* car, WHEEL_CONTACT* c);

// The impulse of one contact for this step into *out (zero when the contact
// pulls): normal impulse and spring support, drive and braking, side damping,
// the friction cap and cone, the hold on a moving platform and the rolling
// coupling of the wheel's spin. Sets the wheel's contact bits, c's sideSpeed
// and the body's impact record; a car that has been drawn also throws sparks
// and dust (drawn from the presentation stream only). Reads c's vn and nY as
// ApplyWheelContactForces sets them.
void ComputeWheelContactForce(CAR* car, WHEEL_CONTACT* c, VECTOR3* out);
