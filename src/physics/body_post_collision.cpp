// The post-collision handlers of bodies, run by the physics step after the
// collision pass: awake bodies feel the force fields and solve their contacts,
// sleeping bodies wake when another body touches them, and car bodies first
// take their wheel contacts.
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "physics/body_contacts.h"
#include "physics/contact_solver.h"
#include "physics/force_fields.h"
#include "physics/physics_services.h"
#include "platform/frame_clock.h"

namespace {

constexpr float kSurfaceMemorySeconds = 0.05f;

// The material slid on is forgotten shortly after the last slide.
void AgeSurfaceMemory(RIGID_BODY& b)
{
    if (b.surfaceTime > kSurfaceMemorySeconds) {
        b.surfaceMaterial = -1;
        b.surfaceTime = 0.0f;
    } else {
        b.surfaceTime += gFrameDt;
    }
}

void AddFieldForces(WORLD_OBJECT* object)
{
    RIGID_BODY& b = object->body;
    const FIELD_QUERY query{object->poolIndex, object->fieldLevel, &b.pos, &b.vel, &b.angVel, &b.matrix, &b.quat, b.mass};
    VECTOR3 force, torque;
    SumFieldForces(&query, &force, &torque);
    b.impulse = b.impulse + force;
    b.angImpulse = b.angImpulse + torque;
}

} // namespace

void UpdateBodyPhysics(WORLD_OBJECT* object)
{
    RIGID_BODY& b = object->body;
    AgeSurfaceMemory(b);
    AddFieldForces(object);
    if (b.contactCount < 1) return;
    PruneContacts(&b);
    if (b.contactCount < 1) return;
    SolveBodyContacts(&b);
    UpdateContactCounts(&b);
}

void UpdateRestingBody(WORLD_OBJECT* object)
{
    RIGID_BODY& b = object->body;
    if (b.contactCount == 0) return;
    PruneContacts(&b);
    UpdateContactCounts(&b);
    if (b.bodyContacts == 0) return;   // only the world holds it: it sleeps on

    object->onPostCollision = object->savedPostCollision;
    object->onMove = object->savedMove;
    b.impulse = {0, 0, 0};
    b.angImpulse = {0, 0, 0};
    b.restTime = 0.0f;
    b.worldCollide = 1;

    AgeSurfaceMemory(b);
    AddFieldForces(object);
    if (b.wakeAccel >= 1e-5f) b.impulse = b.impulse + MatrixRow(b.matrix, 2) * (b.wakeAccel * gFrameDt * b.mass);
    if (b.contactCount > 0) SolveBodyContacts(&b);
}

void UpdateCarBody(WORLD_OBJECT* object)
{
    // A racing car and a car prop both reach their car through the owner slot.
    CAR* car = object->owner ? &object->owner->car : nullptr;
    if (car) {
        ClearCarGroundContacts(car);
        if (CarWheelContactCount(car) > 0) {
            FilterWheelContacts(car);
            ApplyWheelContactForces(car);
            UpdateWheelSurfaceEffects(car);
        }
        ApplyTiltAssist(car);
        ApplySpeedupPads(car);
    }
    UpdateBodyPhysics(object);
    RIGID_BODY& b = object->body;
    const bool touching = car && AnyWheelTouches(car);
    b.angDamping = touching ? b.angDampingBase : b.angDampingBase * b.angDampingAir;
}
