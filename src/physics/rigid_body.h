// The rigid body that every level object and car body carries. Only the
// fields that the code built so far uses are here; the integrator, contacts
// and hull shapes come with the physics step.
#pragma once
#include "physics/collision_polys.h"
#include "physics/maths.h"

// The collision shape of a body: for now the polygon mesh part (custom
// animated platforms) and the two boxes.
struct HULL_SET {
    COLL_POLY* modelPolys;     // in model axes, owned by whoever loaded them
    COLL_POLY* worldPolys;     // the body's own copy placed in the world
    int32_t polyCount;
    BOUND_BOX modelBox;        // model axes
    BOUND_BOX worldBox;        // world axes
};

struct RIGID_BODY {
    float mass;
    float invMass;
    VECTOR3 prevPos;           // position of the previous pose
    VECTOR3 pos;
    VECTOR3 vel;               // units per second
    QUAT quat;
    MATRIX3 matrix;
    MATRIX3 prevMatrix;        // orientation of the previous pose
    float frictionCap;
    VECTOR3 angVel;            // radians per second, world axes
    HULL_SET shape;
    int32_t worldCollide;
    int32_t bodyCollide;
    int32_t surfaceMaterial;   // -1 none
};

// Defaults: massless and immovable, friction cap 2000, empty shape (boxes
// empty), colliding with the world and bodies, no surface material.
void InitRigidBody(RIGID_BODY* body);
// Places the body: previous pose = current pose = (position, matrix),
// quaternion from the matrix, velocities zero.
void SetBodyPosition(RIGID_BODY* body, const VECTOR3* position, const MATRIX3* matrix);
