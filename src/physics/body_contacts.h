// Body contacts: the collision pass gives each body a list of up to 32
// contacts for the current 8 ms step, taken in order from one pool of 700.
// Contacts are never handed back within a step; the pass sets the next-free
// index to 0 at its start. The post-collision handlers (physics/contact_solver.h)
// prune the lists and solve them.
#pragma once
#include <cstdint>

#include "physics/collision_polys.h"
#include "platform/maths.h"

struct RIGID_BODY;
struct SURFACE_MATERIAL;

constexpr int BODY_CONTACT_POOL_SIZE = 700;
constexpr int MAX_BODY_CONTACTS = 32;   // per body

struct BODY_CONTACT {
    int32_t used;                 // linked in a body's list
    RIGID_BODY* bodyA;            // the body that owns the list
    VECTOR3 pointA;               // contact point from bodyA's origin, world axes
    RIGID_BODY* bodyB;            // the other body; gWorldBody for fixed and mesh geometry
    VECTOR3 pointB;               // from bodyB's origin (0 for gWorldBody)
    VECTOR3 worldPoint;
    VECTOR3 pointVel;             // velocity of bodyA's point relative to the other side
    PLANE plane;                  // normal toward bodyA, and distance
    float depth;                  // negative when penetrating, up to the 2-unit skin when not yet touching
    float staticFriction;         // of the pair
    float kineticFriction;
    float restitution;
    const SURFACE_MATERIAL* material;   // the polygon's row of gSurfaceMaterials; null between bodies
    const COLL_POLY* poly;        // the polygon touched; null between bodies
    BODY_CONTACT* next;           // the body's list
    BODY_CONTACT* prev;
};

// The next-free indices of the two contact pools of a step.
struct COLLISION_STATS {
    int32_t nextBodyContact;      // into gBodyContacts
    int32_t nextWheelContact;     // into the wheel-contact pool
};

extern BODY_CONTACT gBodyContacts[BODY_CONTACT_POOL_SIZE];
extern COLLISION_STATS gCollisionStats;

// The pool entry at the next-free index, cleared of used and links; null when
// the body already has 32 contacts or the pool is spent. The index is not
// advanced: only LinkBodyContact keeps the entry.
BODY_CONTACT* TakeBodyContact(RIGID_BODY* body);
// Pushes c at the head of the body's list and advances the pool index.
void LinkBodyContact(RIGID_BODY* body, BODY_CONTACT* c);
// Removes c from the body's list (the pool index is not given back).
void UnlinkBodyContact(RIGID_BODY* body, BODY_CONTACT* c);
// worldContacts += the contacts with gWorldBody, bodyContacts += the others.
void UpdateContactCounts(RIGID_BODY* body);
