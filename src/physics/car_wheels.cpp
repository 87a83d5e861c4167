#include "physics/car_wheels.h"

#include <algorithm>
#include <cmath>

#include "objects/world_object.h"
#include "physics/car_record.h"
#include "physics/wheel_contacts.h"

namespace {

inline int Sign(float v) { return v > 0.0f ? 1 : (v < 0.0f ? -1 : 0); }
inline float ClampTravel(float v, float maxPos) { return std::min(std::max(v, -maxPos), maxPos); }

} // namespace

// Rx(angle) x m and Ry(angle) x m for an angle in radians (cosine and sine in
// double, as the maths routines take them), written out: each turns two rows
// of m about the third.
MATRIX3 TurnedAboutX(float angle, const MATRIX3& m)
{
    const float c = float(std::cos(double(angle))), s = float(std::sin(double(angle)));
    MATRIX3 r;
    for (int j = 0; j < 3; ++j) {
        r.m[0][j] = m.m[0][j];
        r.m[1][j] = c * m.m[1][j] - s * m.m[2][j];
        r.m[2][j] = s * m.m[1][j] + c * m.m[2][j];
    }
    return r;
}
MATRIX3 TurnedAboutY(float angle, const MATRIX3& m)
{
    const float c = float(std::cos(double(angle))), s = float(std::sin(double(angle)));
    MATRIX3 r;
    for (int j = 0; j < 3; ++j) {
        r.m[0][j] = c * m.m[0][j] + s * m.m[2][j];
        r.m[1][j] = m.m[1][j];
        r.m[2][j] = c * m.m[2][j] - s * m.m[0][j];
    }
    return r;
}

// The angle brought into 0..2 pi in one step, whatever its size.
float WrapTurns(float angle)
{
    float a = std::fmod(angle, kRevolution);   // exact: angle minus whole turns
    if (a < 0.0f) a += kRevolution;
    return a;
}

void ResetWheel(CAR* car, int32_t i)
{
    WHEEL& w = car->wheels[i];
    const RIGID_BODY& b = car->body->body;
    w.suspPos = w.spinAngle = w.suspVel = w.spinVel = 0.0f;
    w.suspAccel = w.spinAccel = w.spinTorque = w.reserved = 0.0f;
    w.steerAngle = 0.0f;
    w.anchorPos = w.prevAnchorPos = TransformPoint(b.matrix, b.pos, car->wheelAnchor[i]);
    w.centre = w.prevCentre = TransformPoint(b.matrix, b.pos, car->wheelRest[i]);
    const VECTOR3& c = w.centre;
    const float r = w.radius;
    w.box = {c.x - r, c.x + r, c.y - r, c.y + r, c.z - r, c.z + r};
    w.matrix = w.visualMatrix = b.matrix;
    w.trail.object = nullptr;
    w.trail.active = 0;
}

void UpdateWheel(CAR* car, int32_t i, float dt)
{
    WHEEL& w = car->wheels[i];
    const RIGID_BODY& b = car->body->body;
    const VECTOR3 y = MatrixRow(b.matrix, 1);
    const bool touching = (w.flags & WHEEL_CONTACT_BITS) != 0;

    // The engine spins a powered wheel up while it is in the air, and any
    // wheel whose drive already overcomes its grip.
    if ((w.flags & (WHEEL_CONTACT_BITS | WHEEL_POWERED)) == WHEEL_POWERED || (touching && (w.flags & WHEEL_SPINS))) {
        const float torque = car->engine * w.driveTorque * dt;
        w.spinTorque += w.engineRatio < 0.0f ? -torque : torque;
    }
    w.spinAccel = w.invSpinInertia * w.spinTorque;

    // The anchor follows the body: centripetal and linear acceleration along y.
    const VECTOR3 r = w.anchorPos - b.pos;
    const VECTOR3 centripetal = CrossProduct(b.angVel, CrossProduct(b.angVel, r));
    w.suspAccel = -DotProduct(centripetal, y) * dt - DotProduct(y, b.dVel);

    w.suspVel += w.suspAccel;
    w.spinVel = (1.0f - dt * 120.0f * w.axleFriction) * (w.spinVel + w.spinAccel);
    w.suspPos = ClampTravel(w.suspPos + w.suspVel * dt, w.maxPos);
    w.spinAngle = WrapTurns(w.spinAngle + w.spinVel * dt);

    // The spring only pulls the wheel back toward rest.
    const CAR_SPRING& spring = car->springConsts[i];
    float force = -spring.stiffness * w.suspPos - spring.damping * w.suspVel;
    if (Sign(force) == Sign(w.suspPos)) force = 0.0f;
    float dv = force * dt * w.invMass;
    if (touching) dv *= 0.5f;
    w.suspVel += dv;

    w.prevAnchorPos = w.anchorPos;
    w.prevCentre = w.centre;
    const VECTOR3 travel{0.0f, w.suspPos, 0.0f};
    w.centre = TransformPoint(b.matrix, b.pos, car->wheelRest[i] + travel);
    w.anchorPos = TransformPoint(b.matrix, b.pos, car->wheelAnchor[i] + travel);

    if (i & 1) {
        // Wheels 1 and 3 share the axle of wheels 0 and 2.
        w.matrix = car->wheels[i - 1].matrix;
        w.visualMatrix = car->wheels[i - 1].visualMatrix;
    } else {
        if (w.flags & WHEEL_STEERED) {
            w.steerAngle = car->steer * w.steerRatio;
            w.matrix = TurnedAboutY(w.steerAngle, b.matrix);
        } else {
            w.matrix = b.matrix;
        }
        w.visualMatrix = TurnedAboutX(w.spinAngle, w.matrix);
    }

    const float rad = w.radius;
    w.box = {std::min(w.prevCentre.x, w.centre.x) - rad, std::max(w.prevCentre.x, w.centre.x) + rad,
             std::min(w.prevCentre.y, w.centre.y) - rad, std::max(w.prevCentre.y, w.centre.y) + rad,
             std::min(w.prevCentre.z, w.centre.z) - rad, std::max(w.prevCentre.z, w.centre.z) + rad};
    w.spinTorque = 0.0f;
    w.reserved = 0.0f;
}

void PoseWheelOnBody(CAR* car, int32_t i)
{
    WHEEL& w = car->wheels[i];
    const RIGID_BODY& b = car->body->body;
    const VECTOR3 travel{0.0f, w.suspPos, 0.0f};
    w.centre = TransformPoint(b.matrix, b.pos, car->wheelRest[i] + travel);
    w.anchorPos = TransformPoint(b.matrix, b.pos, car->wheelAnchor[i] + travel);
    w.steerAngle = (w.flags & WHEEL_STEERED) ? car->steer * w.steerRatio : 0.0f;
    w.matrix = TurnedAboutY(w.steerAngle, b.matrix);
    w.visualMatrix = TurnedAboutX(w.spinAngle, w.matrix);
}
