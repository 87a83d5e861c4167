// The part of a car's record that moving platforms touch: the contact fields
// of its four wheels. The rest of the car comes with the car physics.
#pragma once
#include <cstdint>

#include "physics/vector3.h"

struct WORLD_OBJECT;

struct WHEEL {
    WORLD_OBJECT* contactObject;   // the moving object under the wheel, null on the world
    VECTOR3 skidPoint;             // start point of the current skid trail
    VECTOR3 skidDir;               // its travel direction
    VECTOR3 skidNormal;            // its surface normal
};

struct CAR {
    WHEEL wheel[4];
    int32_t controlState;          // 1 in play, 2 not colliding (respawning, finished in split-screen, ghost)
};
