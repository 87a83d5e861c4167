// The dynamic lights: one table of 1024 records shared by the level's lights
// and the lights that objects take while they live. A record is free while
// its flags byte is 0; an owner gives a light back by writing 0 there.
#pragma once
#include <cstdint>

#include "physics/maths.h"

constexpr int LIGHT_COUNT = 1024;

// LIGHT::flags
constexpr uint8_t LIGHT_WORLD = 0x01;     // lights world meshes and instances
constexpr uint8_t LIGHT_MODELS = 0x02;    // lights models and cars
constexpr uint8_t LIGHT_OFF = 0x08;       // currently off
constexpr uint8_t LIGHT_FLICKER = 0x10;   // flickers

// LIGHT::kind
enum : uint8_t {
    LIGHT_OMNI = 0,
    LIGHT_OMNI_FACING = 1,
    LIGHT_SPOT = 2,
    LIGHT_SPOT_FACING = 3,
    LIGHT_SHADOW_BOX = 4,
};

struct LIGHT {
    VECTOR3 position;
    float reach;
    float reachSq;
    float bounds[6];          // xmin, xmax, ymin, ymax, zmin, zmax
    MATRIX3 axes;             // row 2: the beam axis of spot lights
    float coneWidth;
    float coneFactor;         // 180 / coneWidth
    int32_t red, green, blue; // for a shadow box its half extents
    uint8_t flags;
    uint8_t kind;
    uint8_t flickerDivisor;
};

extern LIGHT gLights[LIGHT_COUNT];
