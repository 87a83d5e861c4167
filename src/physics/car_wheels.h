// The car inside every player slot: the fields that the code built so far
// uses, in the order of the full record. The rest of the car (suspension,
// aerial, race counters, models) comes with the car physics.
#pragma once
#include <cstdint>

#include "physics/maths.h"

struct WORLD_OBJECT;
struct SOUND_SLOT;

struct WHEEL {
    WORLD_OBJECT* contactObject;   // the moving object under the wheel, null on the world
    VECTOR3 skidPoint;             // start point of the current skid trail
    VECTOR3 skidDir;               // its travel direction
    VECTOR3 skidNormal;            // its surface normal
};

struct CAR {
    int32_t carInfoIndex;          // the car's entry in gCarInfo
    WORLD_OBJECT* body;            // the car body; its RIGID_BODY is the car's physical body
    WHEEL wheels[4];
    int32_t controlState;          // 1 normal, 2 out of play or counting down a respawn
    SOUND_SLOT* soundHandles[5];   // [0] the engine
    MATRIX3 envMatrix;             // environment-map orientation, rolled with the car's travel
};
