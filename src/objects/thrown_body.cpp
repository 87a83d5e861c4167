// The sphere body shared by the water bomb and the ball.
#include "objects/thrown_weapons.h"
#include "objects/world_object.h"
#include "physics/hull_set.h"
#include "physics/rigid_body.h"

// Turns an object into a single-sphere body: material and damping first, then a hull set built
// from the caller's sphere and placed at the object's pose. The shape keeps the caller's pointer,
// so the sphere must outlive the body.
int SetThrownBody(WORLD_OBJECT* object, const THROWN_BODY& material, HULL_SPHERE* sphere)
{
    RIGID_BODY& b = object->body;
    b.mass = material.mass;
    b.invMass = 1.0f / material.mass;
    // The inertia ignores the mass; each inverse term below must remain its reciprocal, 1 / 100 =
    // 0.01.
    b.inertia = MATRIX3{{{100.0f, 0, 0}, {0, 100.0f, 0}, {0, 0, 100.0f}}};
    b.invInertia = MATRIX3{{{0.01f, 0, 0}, {0, 0.01f, 0}, {0, 0, 0.01f}}};
    b.elasticity = 0.2f;
    b.linDamping = 0.001f;
    b.angDamping = b.angDampingBase = 0.005f;
    b.grip = material.grip;
    b.staticFriction = 2.0f;
    b.kineticFriction = material.kineticFriction;
    b.shapeKind = 1;
    object->collisionClass = OBJECT_COLLIDE_BODY;

    FreeHullSetCopies(&b.shape);
    b.shape.modelHulls = nullptr;
    b.shape.hullCount = 0;
    b.shape.modelSpheres = sphere;
    b.shape.sphereCount = 1;
    HullSetBounds(&b.shape);
    if (!CopyHullSet(&b.shape)) return 0;
    TransformInertiaToWorld(&b.invInertia, &b.matrix, &b.invInertiaWorld);
    PlaceHullSet(&b.shape, &b.pos, &b.matrix);
    MoveHullSet(&b.shape, &b.pos, &b.matrix);
    return 1;
}
