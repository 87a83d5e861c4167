// The contacts a car makes in one physics step: its wheels against the world
// polygons of its grid cell, against moving polygon meshes, sphere bodies and
// hull bodies, and against the wheels of another car; and, in the physics
// modes with simple car collision (Arcade, Console, Rireza RA), one contact
// pair between the simple spheres of two cars that acts at the body centres.
//
// The collision pass (physics/body_collision.h) reaches these through its car
// handlers: the car's world handler runs CollideCarWithWorld, a car against a
// plain body runs CollideBodies and CollideWheelsWithBody, two cars run
// CollideCarsSimple or, in Simulation mode, bodies, wheels against bodies and
// CollideCarWheels.
//
// Wheel contacts come from the pool of 500 (physics/wheel_contacts.h); once
// its next-free index reaches 500 no wheel contact is made until the next
// step. Contacts that also act on the other body come from the body-contact
// pool (physics/body_contacts.h). A world polygon's wheel contact names no
// other object. Every function returns the number of contacts it linked; a
// car without a body (a slot whose car is not built) makes none.
// Nothing is allocated. Main thread only.
#pragma once
#include <cstdint>

#include "physics/collision_polys.h"
#include "platform/maths.h"

struct CAR;
struct COLL_GRID_CELL;
struct RIGID_BODY;

// The car's box as its last move left it (body hulls, simple spheres in the
// modes that use them, and the four wheel spheres).
const BOUND_BOX* GetCarBox(const CAR* car);
// Wheel i's world sphere: 1 when the wheel is present, else 0.
int32_t GetWheelSphere(const CAR* car, int32_t wheel, VECTOR3* centre, float* radius);
// Empties the car's wheel-contact list of the step (the pool keeps its index).
void ClearWheelContactList(CAR* car);

// The start of the car's collision: each wheel's contact bits and slick mark
// of the last step are cleared and its surface timer advanced; then the
// polygons of the cell under the car whose y range can meet the car's box
// (two binary searches over the cell's ymin-sorted entries, widened back over
// the entries that overlap earlier ones) are tried against every present
// wheel's sweep and the body's spheres. Polygons not solid for bodies are
// skipped. No cell, no contacts.
int32_t CollideCarWithWorld(CAR* car);
// The entries [lo, hi) of a ymin-sorted cell that the car of this box tries:
// a cell of up to 4 entries whole; a longer one from the last entry ending
// above the box's top (entry 0 at least) up to the last entry starting above
// its bottom, then widened back over entries that overlap an earlier one in y.
void CarCellRange(const COLL_GRID_CELL& cell, const BOUND_BOX& box, int32_t* lo, int32_t* hi);
// Wheel i's sphere swept from its previous to its current centre against one
// polygon: 0 or 1 contact. The surface material gives grip and friction; a
// corrugated one ripples the depth, a moving one carries the wheel.
int32_t CollideWheelWithPoly(CAR* car, int32_t wheel, const COLL_POLY* poly);

// The car's present wheels against a body, by its shape kind: hulls, the first
// sphere, or the polygons of a mesh.
int32_t CollideWheelsWithBody(CAR* car, RIGID_BODY* body);
// Wheel i's sphere against each hull of a hull body: a wheel contact for the
// car and the mirrored body contact for the body.
int32_t CollideWheelWithHulls(CAR* car, int32_t wheel, RIGID_BODY* body);
// Wheel i's sphere against the first sphere of a sphere body, both ways.
int32_t CollideWheelWithSpheres(CAR* car, int32_t wheel, RIGID_BODY* body);
// Wheel i's sweep against each polygon of a mesh body (relative to a moving
// platform's own motion); contacts for the car only.
int32_t CollideWheelWithMesh(CAR* car, int32_t wheel, RIGID_BODY* body);

// Every present wheel of a against every present wheel of b: two contacts a
// touching pair, one in each car's list. When the pool has room for only one,
// it is dropped again and no more pairs are tried.
int32_t CollideCarWheels(CAR* a, CAR* b);
// The closest pair of the two cars' simple spheres: one body contact in each
// car's list, at the body centres (no torque) and without friction.
int32_t CollideCarsSimple(CAR* a, CAR* b);
