/*
 * Advances bodies by one frame step and decides when they may rest. Impulses add up in the body
 * until IntegrateBody turns them into velocity, pose, world inertia and world shape, then clears
 * them. MovePhysicsObject counts still time and either swaps the object's handlers to put it to
 * sleep or passes it to IntegrateObject, which integrates it and then links it to its grid cell.
 * SetBodyPosition has to come before the first step, because integration starts from the
 * quaternion and world inverse inertia already stored in the body.
 */
#include "physics/rigid_body.h"

#include <cmath>

#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/collision_grid.h"
#include "physics/physics_services.h"
#include "platform/frame_clock.h"
#include "race/race_services.h"

RIGID_BODY gWorldBody;

namespace {

constexpr int32_t kMultiplayer = 4, kBattleTag = 6, kStuntArena = 9;

// Below all three on every axis the body counts as still.
constexpr float kRestSpeed = 30.0f;
constexpr float kRestSpin = 1.0f;
constexpr float kRestSeconds = 0.2f;

inline VECTOR3 Transform(const MATRIX3& m, const VECTOR3& v)   // m x v (column vector)
{
    return {m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z,
            m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z,
            m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z};
}

} // namespace

void InitRigidBody(RIGID_BODY* body)
{
    *body = RIGID_BODY{};
    body->frictionCap = 2000.0f;
    body->matrix = body->prevMatrix = gIdentityMatrix;
    body->quat = {0, 0, 0, 1};
    body->inertia = body->invInertia = gIdentityMatrix;
    body->hullPriority = 1;
    body->shape.modelBox = body->shape.worldBox = kEmptyBox;
    body->worldCollide = 1;
    body->bodyCollide = 1;
    body->angDampingAir = 1.0f;
    body->impactPlane = {0, -1, 0, 0};
    body->surfaceMaterial = -1;
}

void ResetPhysicsGlobals()
{
    gWorldBody = RIGID_BODY{};
    gWorldBody.matrix = gWorldBody.prevMatrix = gIdentityMatrix;
    gWorldBody.quat = {0, 0, 0, 1};
    gWorldBody.staticFriction = 1.0f;
    gWorldBody.kineticFriction = 1.0f;
}

void SetBodyPosition(RIGID_BODY* body, const VECTOR3* position, const MATRIX3* matrix)
{
    body->prevPos = body->pos = *position;
    body->matrix = body->prevMatrix = *matrix;
    // The integrator rebuilds the matrix from the quaternion, so a pose set in the matrix alone
    // would be lost at the next step.
    MatrixToQuaternion(matrix, &body->quat);
    body->vel = body->impulse = body->userVector = {0, 0, 0};
    body->angVel = body->angImpulse = body->posCorrection = {0, 0, 0};
    // The next step's spin change uses this matrix before recomputing it, so it has to match the
    // new pose already.
    TransformInertiaToWorld(&body->invInertia, &body->matrix, &body->invInertiaWorld);
    PlaceHullSet(&body->shape, &body->pos, &body->matrix);
    MoveHullSet(&body->shape, &body->pos, &body->matrix);
    body->worldContacts = body->bodyContacts = 0;
    body->restTime = body->timeOffGround = body->wakeAccel = body->surfaceTime = 0.0f;
    body->surfaceMaterial = -1;
}

// Only gathers: the velocities stay as they are until IntegrateBody runs. An impulse (0, 0, 10) at
// r = (1, 0, 0) adds (0, -10, 0) to the angular impulse.
void ApplyImpulseAtPoint(RIGID_BODY* body, const VECTOR3* impulse, const VECTOR3* r)
{
    body->impulse = body->impulse + *impulse;
    body->angImpulse = body->angImpulse + CrossProduct(*r, *impulse);
}

void TransformInertiaToWorld(const MATRIX3* invInertia, const MATRIX3* matrix, MATRIX3* out)
{
    const auto& m = matrix->m;
    const auto& I = invInertia->m;
    float half[3][3];   // matrix^T x invInertia
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) half[i][j] = m[0][i] * I[0][j] + m[1][i] * I[1][j] + m[2][i] * I[2][j];
    // The product is finished in a local before it is stored, so out may be the same matrix as an
    // input.
    MATRIX3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) r.m[i][j] = half[i][0] * m[0][j] + half[i][1] * m[1][j] + half[i][2] * m[2][j];
    *out = r;
}

void IntegrateBody(RIGID_BODY* b)
{
    const float dt = gFrameDt;

    // The correction goes into the start position, so the distance from prevPos to pos is only the
    // travel caused by velocity.
    b->prevPos = b->pos + b->posCorrection;
    b->posCorrection = {0, 0, 0};

    // Semi-implicit: the new velocity moves the body. The damping factor is
    // not clamped, so very strong damping reverses the velocity.
    const float d = 1.0f - dt * 120.0f * b->linDamping;
    // With dt = 0.008 and linDamping 0.5 the factor d is 1 - 0.96 * 0.5 = 0.52. It scales the
    // fresh impulse as well as the old velocity, so dVel below includes the damping.
    const VECTOR3 v = (b->vel + b->impulse * b->invMass) * d;
    b->dVel = v - b->vel;
    b->vel = v;
    b->pos = b->prevPos + v * dt;
    b->impulse = {0, 0, 0};

    // The world inverse inertia of the previous step.
    b->dAngVel = Transform(b->invInertiaWorld, b->angImpulse);
    const float e = 1.0f - dt * b->angDamping * 120.0f;
    // Unlike the linear case, damping too strong for one step stops the spin instead of reversing
    // it. dAngVel keeps the undamped change either way.
    b->angVel = e > 0.0f ? (b->angVel + b->dAngVel) * e : VECTOR3{0, 0, 0};

    const float h = dt * 0.5f;
    const VECTOR3 w = b->angVel;
    const QUAT q = b->quat;
    // Adds half of dt times the product of the spin and the old quaternion. From the identity with
    // w = (0, 2, 0) and dt = 0.008, h is 0.004 and n becomes (0, 0.008, 0, 1), a turn of about
    // 0.016 radians.
    QUAT n = {q.x + h * (w.y * q.z + w.x * q.w - w.z * q.y),
              q.y + h * (w.z * q.x + w.y * q.w - w.x * q.z),
              q.z + h * (w.x * q.y + w.z * q.w - w.y * q.x),
              q.w + h * (-w.x * q.x - w.y * q.y - w.z * q.z)};
    const float length = float(std::sqrt(double(n.x * n.x + n.y * n.y + n.z * n.z + n.w * n.w)));
    // The sum is slightly longer than 1, so it is scaled back to unit length each step or the
    // error would build up. A length near zero is left alone to avoid the divide.
    if (length > 1e-5f) {
        const float inv = 1.0f / length;
        n = {n.x * inv, n.y * inv, n.z * inv, n.w * inv};
    }
    b->quat = n;
    QuaternionToMatrix(&b->quat, &b->matrix);
    TransformInertiaToWorld(&b->invInertia, &b->matrix, &b->invInertiaWorld);

    // This step's world shape goes where the step before last was.
    HULL_SET& s = b->shape;
    // Swapping pointers keeps the last step's hulls and spheres as the previous shape without a
    // copy. The swap must come before MoveHullSet.
    CONVEX_HULL* hulls = s.worldHulls;
    s.worldHulls = s.prevWorldHulls;
    s.prevWorldHulls = hulls;
    HULL_SPHERE* spheres = s.worldSpheres;
    s.worldSpheres = s.prevWorldSpheres;
    s.prevWorldSpheres = spheres;
    MoveHullSet(&s, &b->pos, &b->matrix);

    // Reads the contact count left from before this step; one world contact is enough to restart
    // the timer.
    b->timeOffGround = b->worldContacts != 0 ? 0.0f : b->timeOffGround + dt;
    b->angImpulse = {0, 0, 0};
}

void IntegrateObject(WORLD_OBJECT* object)
{
    const int32_t mode = gSession.gameMode;
    const bool replicated = mode == kMultiplayer || mode == kBattleTag ||
                            (mode == kStuntArena && gInOnlineRace && IsOnlineStuntArenaRace());
    // Host motion is blended in only once the countdown is over, and before the integration; the
    // grid link comes last, when the body has its new position.
    if (replicated && object->followsHost && gCountdownMs <= 0) InterpolateRemoteObject(object);
    IntegrateBody(&object->body);
    LinkObjectToCell(object);
}

void MovePhysicsObject(WORLD_OBJECT* object)
{
    // On a client the host sends the motion of some objects: those never rest.
    if (gInOnlineRace && !gOnlineIsHost && object->type != -1 && IsHostDrivenObject(object->id)) {
        IntegrateObject(object);
        return;
    }
    RIGID_BODY& b = object->body;
    // One step with any velocity or spin component at its limit or above starts the count again.
    // At 8 ms a step, sleep takes about 25 still steps in a row.
    b.restTime = IsBodyStill(b, kRestSpeed, kRestSpin) ? b.restTime + gFrameDt : 0.0f;
    if (b.restTime > kRestSeconds) {
        // Both handlers are saved before they are replaced, so they can be put back later. With
        // onMove null, the sleeping object has no move handler, and UpdateRestingBody takes over
        // after collision.
        object->savedMove = object->onMove;
        object->savedPostCollision = object->onPostCollision;
        object->onPostCollision = UpdateRestingBody;
        object->onMove = nullptr;
        b.restTime = 0.0f;
        b.asleep = 1;
        b.vel = {0, 0, 0};
        b.angVel = {0, 0, 0};
        LinkObjectToCell(object);
        // A sleeping body is no longer tested against the world polygons. bodyCollide is
        // untouched, so sleep does not switch off its tests against other bodies.
        b.worldCollide = 0;
        return;
    }
    IntegrateObject(object);
}
