// The collision pass of every 8 ms physics step, run after the movement pass:
// it resets the step's contact pools and lists, lets every object test itself
// against the world polygons of its grid cell through the world handler of its
// collision class, and tests pairs of objects through the pair handlers of
// their two classes (none, body, car). Body pairs dispatch on the shape kinds
// (hulls with spheres, spheres only, polygon mesh) and leave BODY_CONTACTs in
// both bodies' lists; the car halves (wheels, the car against the world and
// the simple car spheres) are the car collision code's, reached through the
// same tables. After the pass the step runs every object's post-collision
// handler, which solves the contacts (physics/contact_solver.h).
//
// Pairs come from the grid: an object in the grid meets only the objects of
// its up-to-four near cells, each pair once in object-id order, and two
// sleeping bodies never. An object outside the grid meets every object.
// Box tests come before every shape test; contacts come from the fixed pools:
// nothing is allocated. Main thread only.
#pragma once
#include <cstdint>

#include "physics/body_contacts.h"
#include "physics/collision_polys.h"
#include "physics/hull_set.h"
#include "platform/maths.h"
#include "physics/player_slots.h"

struct WORLD_OBJECT;
struct RIGID_BODY;

constexpr int COLLISION_CLASS_COUNT = 3;          // OBJECT_COLLIDE_NONE, _BODY, _CAR
constexpr int32_t OBJECT_TYPE_SPRINKLER_HOSE = 41;

// The world handler of an object's collision class, and the pair handler of
// [first class][second class], which returns 1 when the two touched.
using WorldCollideFn = void (*)(WORLD_OBJECT* object);
using PairCollideFn = int32_t (*)(WORLD_OBJECT* a, WORLD_OBJECT* b);
extern WorldCollideFn gWorldCollideHandlers[COLLISION_CLASS_COUNT];
extern PairCollideFn gPairCollideHandlers[COLLISION_CLASS_COUNT][COLLISION_CLASS_COUNT];

// Bit 0 of [min(i, j) * 30 + max(i, j)]: the cars of player slots i and j
// collided in this step. Cleared whole at the start of every pass.
extern uint8_t gCarPairHits[PLAYER_SLOT_COUNT * PLAYER_SLOT_COUNT];

// --- The pass -----------------------------------------------------------------------
void CollideObjects();
// CollideObjects, then every object's post-collision handler in list order.
void CollideAllObjects();

// --- World handlers -------------------------------------------------------------------
// The body's spheres against the solid polygons of its home cell whose boxes
// meet its world box.
void CollideBodyWithWorld(WORLD_OBJECT* object);
// The car of the object's owner against the world.
void CollideCarWithWorldHandler(WORLD_OBJECT* object);

// --- Pair handlers ----------------------------------------------------------------------
// 0 when both sleep or the boxes miss; else 1 when CollideBodies made contacts.
int32_t CollideBodyPair(WORLD_OBJECT* a, WORLD_OBJECT* b);
// A plain body and a car (either order): the car body and its wheels against
// the body when the car's box meets the body's. A touch zeroes the car body's
// restTime and timeOffGround.
int32_t CollideBodyWithCar(WORLD_OBJECT* body, WORLD_OBJECT* carObject);
int32_t CollideCarWithBody(WORLD_OBJECT* carObject, WORLD_OBJECT* body);
// Two cars: nothing while a split-screen race runs with car collision off;
// the simple spheres outside Simulation mode, else bodies, wheels against
// bodies and wheels against wheels.
int32_t CollideCarPair(WORLD_OBJECT* a, WORLD_OBJECT* b);
// Sets the pair's bit in gCarPairHits from the owners' slot indices.
void MarkCarPairHit(const WORLD_OBJECT* a, const WORLD_OBJECT* b);

// --- Body shapes ------------------------------------------------------------------------
// By shape kind: spheres against hulls (between two hull bodies the one of
// higher hullPriority gives the hulls), sphere sets, spheres against a mesh.
// Returns the number of touches.
int32_t CollideBodies(RIGID_BODY* a, RIGID_BODY* b);
// The body's spheres swept from their previous to their current centres
// against one polygon; contacts with gWorldBody. Returns the contacts linked.
int32_t CollideBodyWithPoly(RIGID_BODY* body, const COLL_POLY* poly);
// a's spheres against the polygons of mesh body b (a moving platform carries
// the swept spheres' start points along). Contacts with gWorldBody.
int32_t CollideWithMesh(RIGID_BODY* a, RIGID_BODY* b);
// The first spheres of two bodies: a contact in each list while they overlap,
// approaching or not. 1 on a touch.
int32_t CollideSphereSets(RIGID_BODY* a, RIGID_BODY* b);
// a's spheres against b's convex hulls; approaching touches make a contact in
// each list. Returns the touches found, separating ones included.
int32_t CollideWithHulls(RIGID_BODY* a, RIGID_BODY* b);

// The car aerial's point mass (prevPos, pos, vel, elasticity and
// kineticFriction of the record) pushed out of the world polygons of its cell
// and bounced off them.
void CollideAerialWithWorld(BODY_POINT* mass);
