// The object spawner (object type 42): a level object that holds an object
// type and a launch speed for the spawner-release triggers (objects/triggers.h).
// It has no handlers, draws nothing and collides with nothing.
#pragma once
#include <cstdint>

#include "objects/world_object.h"

constexpr int32_t OBJECT_TYPE_SPAWNER = 42;

struct SPAWNER_DATA {
    int32_t spawnerId;         // first parameter; the release trigger's parameter names it
    int32_t objectType;        // second parameter
    float launchSpeed;         // third parameter; the launch is 50 x this along the look axis
};

// Refused (0) in Time Trial; otherwise takes the first three parameters.
int InitSpawner(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
