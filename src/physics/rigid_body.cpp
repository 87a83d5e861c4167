#include "physics/rigid_body.h"

void InitRigidBody(RIGID_BODY* body)
{
    *body = RIGID_BODY{};
    body->frictionCap = 2000.0f;
    body->matrix = body->prevMatrix = gIdentityMatrix;
    body->quat = {0, 0, 0, 1};
    body->shape.modelBox = body->shape.worldBox = {1e6f, -1e6f, 1e6f, -1e6f, 1e6f, -1e6f};
    body->worldCollide = 1;
    body->bodyCollide = 1;
    body->surfaceMaterial = -1;
}

void SetBodyPosition(RIGID_BODY* body, const VECTOR3* position, const MATRIX3* matrix)
{
    body->prevPos = body->pos = *position;
    body->matrix = body->prevMatrix = *matrix;
    MatrixToQuaternion(matrix, &body->quat);
    body->vel = {0, 0, 0};
    body->angVel = {0, 0, 0};
    body->surfaceMaterial = -1;
}
