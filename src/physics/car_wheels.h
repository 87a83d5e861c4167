// A car's four wheels: each a sphere on a one-axis suspension along the body's
// y axis, with its own spin, and the poses of the visible suspension parts
// that hang on it. The car record itself is in physics/car_record.h.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/maths.h"
#include "physics/skid_marks.h"

struct CAR;

// WHEEL::flags: what the wheel is (set-up), then the contact bits of the last
// step (set and cleared by the wheel contacts and the car collisions).
constexpr uint32_t WHEEL_PRESENT = 0x1;
constexpr uint32_t WHEEL_STEERED = 0x2;
constexpr uint32_t WHEEL_POWERED = 0x4;
constexpr uint32_t WHEEL_SPINS = 0x10;          // the drive overcomes the grip
constexpr uint32_t WHEEL_FORCE_CLIPPED = 0x20;  // the tyre force was clipped
constexpr uint32_t WHEEL_ON_SLICK = 0x80;
constexpr uint32_t WHEEL_ON_FLOOR = 0x100;      // contact with a floor-like surface
constexpr uint32_t WHEEL_ON_STEEP = 0x200;      // contact with a steep surface
constexpr uint32_t WHEEL_ON_SIDE = 0x400;       // touches with its side
constexpr uint32_t WHEEL_PUSHED_OUT = 0x800;    // pushed out by a non-polygon contact

struct WHEEL {
    uint32_t flags;
    float mass, invMass;
    float spinInertia, invSpinInertia;  // 0.5 mass radius^2 and its reciprocal
    float radius;
    float gravity;
    float grip;
    float staticFriction, kineticFriction;          // in force for this step
    float baseStaticFriction, baseKineticFriction;  // the car's own values
    float steerRatio;                   // radians of wheel turn per unit of steer
    float engineRatio;
    float axleFriction;
    BOUND_BOX box;                      // world box swept by the wheel sphere in the last step
    float collisionRadius;
    float suspPos;                      // travel along the body's up axis, -maxPos..maxPos
    float spinAngle;                    // 0..2 pi
    float suspVel;
    float spinVel;
    float suspAccel, spinAccel;         // the last step's
    float reserved;                     // cleared by the wheel updates; nothing adds to it
    float spinTorque;                   // engine torque gathered for this step
    float maxPos;
    float driveTorque;                  // mass x 15000 x radius
    MATRIX3 visualMatrix;               // with the spin, for drawing
    VECTOR3 anchorPos, prevAnchorPos;   // world position of the suspension anchor, now and a step ago
    VECTOR3 centre, prevCentre;         // world position of the wheel centre, now and a step ago
    MATRIX3 matrix;                     // steering x body, without the spin
    float steerAngle;                   // radians
    SKID_POINT trail;                   // start of the current skid trail; object: the moving object under the wheel
    SKID_MARK* skidMark;                // the mark being stretched, null none
    float skidWidth;
    float surfaceTimer;                 // seconds since the wheel left a special surface, capped at 2.5
    int32_t materialIndex;              // surface of the last contact, -1 none
};

// The visible suspension of one wheel: model lengths from the model set, the
// poses written each drawn frame by the car pose code.
struct WHEEL_PARTS {
    float springLength, pinLength, axleLength;
    VECTOR3 springPos, pinPos, axlePos;
    MATRIX3 springMatrix, pinMatrix, axleMatrix;
};

// Rx(angle) x m (about the axle) and Ry(angle) x m (about the car's up axis),
// the angle in radians; and an angle brought into 0..2 pi.
MATRIX3 TurnedAboutX(float angle, const MATRIX3& m);
MATRIX3 TurnedAboutY(float angle, const MATRIX3& m);
float WrapTurns(float angle);

// Wheel i after its car was placed: at rest at its anchor and rest position
// carried by the body's pose, turned with the body, no trail.
void ResetWheel(CAR* car, int32_t i);
// One step of wheel i (the movement pass runs it for every present wheel, in
// wheel order): engine spin-up while the powered wheel is in the air or
// spinning, spin and suspension integration, the spring (it only pulls the
// wheel back toward rest, half as hard while the wheel touches), steering, the
// world pose and swept box. Wheels 1 and 3 take the orientation of wheels 0
// and 2.
void UpdateWheel(CAR* car, int32_t i, float dt);
// Wheel i's derived pose from the body's pose alone (a recorded state put
// back): centre and anchor at the wheel's travel along the body's up axis,
// the steering angle (steer x steer ratio for a steered wheel, else 0), the
// steering matrix and the wheel matrix turned by the spin angle.
void PoseWheelOnBody(CAR* car, int32_t i);
