// The move handlers of car bodies and of held bodies: one 8 ms step of a
// driven car (rest and sleep, integration, the car's box, the wheels), and the
// hold before the start that lets a car settle on its suspension without
// sliding or turning.
#include <cmath>

#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/car_record.h"
#include "physics/collision_grid.h"
#include "physics/collision_primitives.h"
#include "physics/physics_services.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/session_state.h"

namespace {

// Below both on every axis the car counts as still.
constexpr float kRestSpeed = 20.0f;
constexpr float kRestSpin = 0.5f;
constexpr float kSleepSeconds = 0.1f;
// The finished button alone does not keep a car awake.
constexpr uint16_t kIdleButtonsIgnored = CONTROL_FINISHED;
// Wheel speed: spin x radius x this.
constexpr float kWheelSpeedScale = 8.0f;

// A car sleeps only while it lies still on its hull with idle controls: no
// wheel stood on a floor in the last step, no other body touches it, and it
// rests on two or more hull contacts (or already sleeps).
bool ShouldSleep(const PLAYER_SLOT& slot, const CAR& car, const RIGID_BODY& b)
{
    const CONTROL_INPUT& in = slot.controls;
    return car.engine == 0.0f && car.steer == 0.0f && (in.previousButtons & ~kIdleButtonsIgnored) == 0 &&
           in.previousThrottle == 0 && b.restTime > kSleepSeconds && car.righting == 0 && car.groundContacts == 0 &&
           b.bodyContacts == 0 && (b.contactCount > 1 || b.asleep);
}

inline void Grow(BOUND_BOX& box, VECTOR3 c, float r) { GrowBox(box, c, r); }

// The hold: the body's own horizontal push and its turn about its up axis are
// thrown away, so that it only settles.
void HoldBody(RIGID_BODY& b)
{
    b.impulse.x = 0.0f;
    b.impulse.z = 0.0f;
    const VECTOR3 y = MatrixRow(b.matrix, 1);
    b.angImpulse = b.angImpulse - y * DotProduct(y, b.angImpulse);
}

} // namespace

void MoveCar(WORLD_OBJECT* object)
{
    PLAYER_SLOT* slot = object->owner;
    if (!slot) return;
    CAR& car = slot->car;
    RIGID_BODY& b = object->body;
    const float dt = gFrameDt;

    if (slot->type == PLAYER_REMOTE) InterpolateRemoteCar(object);
    else if (slot->type == PLAYER_SAMPLED) ApplyLatestNetSample(object);

    b.restTime = IsBodyStill(b, kRestSpeed, kRestSpin) ? b.restTime + dt : 0.0f;
    b.asleep = ShouldSleep(*slot, car, b) ? 1 : 0;
    if (b.asleep) {
        b.impulse = b.angImpulse = {0, 0, 0};
        b.vel = b.angVel = {0, 0, 0};
        b.posCorrection = {0, 0, 0};
        for (WHEEL& w : car.wheels) w.suspVel = 0.0f;
    }

    const VECTOR3 push = b.posCorrection;
    IntegrateBody(&b);

    // The box around the body, the simple spheres (in the modes that collide
    // cars through them) and the wheels.
    BOUND_BOX box = b.shape.worldBox;
    if (gSession.physicsMode != PHYSICS_MODE_SIMULATION) {
        Grow(box, b.pos, car.simpleRadius);
        for (int32_t k = 0; k < car.sphereCount && k < 2; ++k) {
            const HULL_SPHERE& s = car.spheres[k];
            const VECTOR3 c = TransformPoint(b.matrix, b.pos, {s.x, s.y, s.z});
            car.worldSpheres[k] = {c.x, c.y, c.z, s.radius};
            Grow(box, c, s.radius);
        }
    }

    float speed = 0.0f;
    int32_t powered = 0;
    for (int32_t i = 0; i < CAR_WHEEL_COUNT; ++i) {
        WHEEL& w = car.wheels[i];
        if (w.flags & WHEEL_PRESENT) {
            // The push moved the body: the wheel goes with it before it steps,
            // so that its sweep does not cover the push.
            w.centre = w.centre + push;
            UpdateWheel(&car, i, dt);
            Grow(box, w.centre, w.radius);
        }
        if (w.flags & WHEEL_POWERED) {
            speed += w.spinVel * w.radius * kWheelSpeedScale;
            ++powered;
        }
    }
    car.carBox = box;
    car.wheelSpeed = powered > 0 ? speed / float(powered) : 0.0f;

    if (car.modelSet && (car.modelSet->flags & CAR_HAS_AERIAL)) UpdateAerial(&car, dt);
    LinkObjectToCell(object);
}

void MoveCarHeld(WORLD_OBJECT* object)
{
    HoldBody(object->body);
    MoveCar(object);
}

void MoveObjectHeld(WORLD_OBJECT* object)
{
    HoldBody(object->body);
    MovePhysicsObject(object);
}
