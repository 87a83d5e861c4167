// The car's visible parts that are not rigid with its body, posed once per
// drawn frame: the body model's place, each wheel's spring, pin and axle
// stretched or turned between its mount and its hub, and the spinner.
#include <algorithm>
#include <cmath>

#include "physics/physics_services.h"
#include "objects/world_object.h"
#include "platform/frame_clock.h"
#include "race/race_frame.h"
#include "vehicle/car_info.h"

namespace {

constexpr int32_t kSteeredSpinnerCar = 27;   // its spinner always follows the steering, 1.5 times over

// The long axis n of a part running from `mount` to the hub h (both body
// axes), its length, and the side axis a that lies in the body's x-z plane.
// A part that hangs straight along the body's y axis has no such side axis:
// it takes the body's x axis. One whose hub sits on its mount points along y.
struct PART_AXES {
    VECTOR3 n, a, c;   // c = a x n
    float length;
};

PART_AXES PartAxes(VECTOR3 hub, VECTOR3 mount)
{
    PART_AXES p;
    const VECTOR3 v = hub - mount;
    p.length = VectorLength(v);
    p.n = p.length > 0.0f ? v * (1.0f / p.length) : VECTOR3{0.0f, 1.0f, 0.0f};
    const float flat = std::sqrt(p.n.x * p.n.x + p.n.z * p.n.z);
    p.a = flat > 1e-6f ? VECTOR3{-p.n.z / flat, 0.0f, p.n.x / flat} : VECTOR3{1.0f, 0.0f, 0.0f};
    p.c = CrossProduct(p.a, p.n);
    return p;
}

MATRIX3 Rows(VECTOR3 r0, VECTOR3 r1, VECTOR3 r2)
{
    MATRIX3 m;
    SetMatrixRow(m, 0, r0);
    SetMatrixRow(m, 1, r1);
    SetMatrixRow(m, 2, r2);
    return m;
}

// The local part matrix turned with the body into world axes.
MATRIX3 InWorld(const MATRIX3& body, const MATRIX3& local)
{
    MATRIX3 out;
    RotateMatrix(&body, &local, &out);
    return out;
}

void PoseWheelParts(CAR& car, int i, uint8_t flags, const RIGID_BODY& b)
{
    WHEEL_PARTS& parts = car.wheelParts[i];
    const VECTOR3 anchor = car.wheelAnchor[i];
    const VECTOR3 hub{anchor.x, anchor.y + car.wheels[i].suspPos, anchor.z};
    if (flags & CAR_PART_SPRING) {
        const PART_AXES p = PartAxes(hub, car.springOffset[i]);
        const float stretch = p.length / (parts.springLength * car.scale);
        parts.springMatrix = InWorld(b.matrix, Rows(p.a, p.n * stretch, p.c));
        parts.springPos = TransformPoint(b.matrix, b.pos, car.springOffset[i]);
    }
    if (flags & CAR_PART_PIN) {
        const PART_AXES p = PartAxes(hub, car.pinOffset[i]);
        const float stretch = p.length / (parts.pinLength * car.scale);
        parts.pinMatrix = InWorld(b.matrix, Rows(p.a * -1.0f, p.c, p.n * stretch));
        parts.pinPos = TransformPoint(b.matrix, b.pos, car.pinOffset[i]);
    }
    if (flags & CAR_PART_AXLE) {
        // Along the spring's direction, but never stretched.
        const PART_AXES p = PartAxes(hub, car.springOffset[i]);
        parts.axleMatrix = InWorld(b.matrix, Rows(p.a, p.n * -parts.axleLength, p.c));
        parts.axlePos = TransformPoint(b.matrix, b.pos, hub);
    }
}

void PoseSpinner(CAR& car, const RIGID_BODY& b)
{
    const CAR_SPINNER_INFO& info = gCarInfo[car.carInfoIndex].spinner;
    const int32_t type = car.carInfoIndex == kSteeredSpinnerCar ? 6 : info.type;
    const VECTOR3 axis = car.spinnerAxis;
    const float steer = car.wheels[0].steerAngle;
    if (car.carInfoIndex == kSteeredSpinnerCar) {
        AxisAngleMatrix(&car.spinnerMatrix, axis.x, axis.y, axis.z, 1.5f * steer);
    } else if (type == 1) {
        // Turns on steadily: the old matrix times the step's rotation transposed.
        MATRIX3 r;
        AxisAngleMatrix(&r, axis.x, axis.y, axis.z, gFrameDt * 4.0f * car.spinnerAngVel);
        const MATRIX3 old = car.spinnerMatrix;
        for (int row = 0; row < 3; ++row)
            for (int col = 0; col < 3; ++col)
                car.spinnerMatrix.m[row][col] = DotProduct(MatrixRow(old, row), MatrixRow(r, col));
    } else if (type & 0x2) {
        AxisAngleMatrix(&car.spinnerMatrix, axis.x, axis.y, axis.z, car.spinnerAngVel * steer);
    } else {
        car.spinnerMatrix = gIdentityMatrix;
    }
    car.spinnerWorldMatrix = InWorld(b.matrix, car.spinnerMatrix);

    // The car's own copy of the offset: a half-size car has halved it.
    VECTOR3 offset = car.spinnerOffset;
    if (type & 0x4) {
        const float s = std::clamp(DotProduct(MatrixRow(b.matrix, 2), b.vel) * info.transVel, -1.0f, 1.0f);
        offset = offset + info.trans * s;
    }
    car.spinnerWorldPos = TransformPoint(b.matrix, b.pos, offset);
}

} // namespace

void UpdateCarPose(CAR* car)
{
    if (!car->body) return;
    const RIGID_BODY& b = car->body->body;
    car->bodyModelPos = TransformPoint(b.matrix, b.pos, car->bodyOffset);
    const CAR_MODEL_SET* set = car->modelSet;
    if (!set) return;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) PoseWheelParts(*car, i, set->partFlags[i], b);
    if (set->flags & CAR_HAS_SPINNER) PoseSpinner(*car, b);
}

void UpdateCarPosesWobble()
{
    gHudPulsePhase += gFrameDt * 3.6f;
    gHudPulse = std::sin(gHudPulsePhase) * 128.0f;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) UpdateCarPose(&p->car);
}
