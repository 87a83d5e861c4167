#include "physics/car_wheels.h"

#include "objects/world_object.h"
#include "physics/car_record.h"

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
