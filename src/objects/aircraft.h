// The plane (object type 3) and the helicopter (object type 4): flying props
// drawn as a body and spinning rotors, colliding with nothing.
//
// The plane circles its placed position, banked and facing along its motion.
// Init record: p0 angular rate (p0 x 2^-14 turns a tick; the sign sets the
// direction), p1 circle radius, p2 bank (p2 x 2^-9 turns). Engine sound 440.
//
// The helicopter roams a box: it waits 2 s, flies out along its look, then
// picks random targets in the box, accelerates toward each, slows as it
// arrives, stands one frame, and eases its heading over to face the next
// while it leans into its motion. Init record: half extents of the box in
// units of 10 (p0, p1, p2), the box lifted by 50 p3. It carries a downdraft
// force field of strength 500 along its up row that pushes the bodies below
// it, never itself. Its targets and turns draw from the gameplay stream (the
// downdraft moves cars). It is absent on level index 4 in Practice and Time
// Trial. Its engine sound, 129, is not in the sound bank, so it flies silent.
#pragma once
#include <cstdint>

#include "objects/world_object.h"

constexpr int32_t OBJECT_TYPE_PLANE = 3;
constexpr int32_t OBJECT_TYPE_HELICOPTER = 4;
constexpr int32_t PLANE_ENGINE_SOUND = 440;
constexpr int32_t HELICOPTER_ENGINE_SOUND = 129;
constexpr float HELICOPTER_DOWNDRAFT = 500.0f;

struct PLANE_PROP {
    int32_t propModel;         // gObjectModels slot, -1 none
    float angle;               // turns round the circle
    float rate;                // turns a tick
    VECTOR3 centre;
    VECTOR3 circleOffset;      // (0, 0, radius)
    VECTOR3 propPos;
    MATRIX3 baseOrientation;   // a quarter turn about the vertical, then the bank
    MATRIX3 propOrientation;
};
static_assert(sizeof(PLANE_PROP) == 120, "a plane's private data is 120 bytes");

enum HELICOPTER_STATE : int32_t {
    HELICOPTER_FLYING = 0,
    HELICOPTER_PAUSING = 1,    // one frame at a target
    HELICOPTER_WAITING = 2,    // at the start
};

struct HELICOPTER {
    int32_t mainRotorModel;    // slots, -1 none
    int32_t tailRotorModel;
    VECTOR3 mainRotorPos;
    VECTOR3 tailRotorPos;
    MATRIX3 mainRotorOrientation;
    MATRIX3 tailRotorOrientation;
    int32_t state;             // HELICOPTER_STATE
    QUAT fromQuat;             // heading at the start of the leg
    QUAT toQuat;               // heading to turn to
    QUAT blendQuat;
    float legTimer;            // seconds into the leg, at most 5
    BOUND_BOX box;
    VECTOR3 target;
    VECTOR3 direction;         // unit, from the leg's start to the target
    float maxSpeed;            // 300
    float acceleration;        // 100
};
static_assert(sizeof(HELICOPTER) == 216, "a helicopter's private data is 216 bytes");

int InitPlane(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
void PlaneFrame(WORLD_OBJECT* object);
void DrawPlane(WORLD_OBJECT* object);

int InitHelicopter(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
void HelicopterFrame(WORLD_OBJECT* object);
void FlyHelicopter(WORLD_OBJECT* object);
void PickHelicopterTarget(WORLD_OBJECT* object);
void DrawHelicopter(WORLD_OBJECT* object);
