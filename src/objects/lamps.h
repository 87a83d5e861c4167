// Flashing lamps (object type 14): a lamp model with a dynamic light and a
// glow that pulse once per period in step with the wall clock, so that a row
// of lamps with rising phases chases. Init record: p0 kind 0..2, p1 phase and
// p2 period, both in ticks of 20 ms of gWallTimeMs. A lamp is brightest when
// (gWallTimeMs / 20) mod period equals its phase; it rises over the kind's
// fade-in and falls over its fade-out, and takes its light only while lit.
#pragma once
#include <cstdint>

#include "objects/world_object.h"

constexpr int32_t OBJECT_TYPE_LAMP = 14;
constexpr int32_t LAMP_KIND_COUNT = 3;
constexpr uint32_t LAMP_TICK_MS = 20;

struct LAMP_KIND {
    int32_t fadeIn;            // ticks
    int32_t fadeOut;
    float reach;
    uint32_t colour;           // 0x00RRGGBB at full brightness
    VECTOR3 glowOffset;        // object axes
};
extern const LAMP_KIND gLampKinds[LAMP_KIND_COUNT];

struct LAMP {
    int32_t period;            // ticks; 0 or less never lights
    int32_t phase;
    int32_t fadeIn;
    int32_t fadeOut;
    int32_t red, green, blue;
    float reach;
    float intensity;           // 0..1, the current brightness
    VECTOR3 glowPos;
};
static_assert(sizeof(LAMP) == 48, "a lamp's private data is 48 bytes");

// 0 for a kind outside 0..2 or without its model (stock row 30 + kind).
int InitLamp(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// Per frame: the brightness from the wall clock; the light is taken while lit
// and given back while dark.
void LampFrame(WORLD_OBJECT* object);
// Per view: the model, then while lit, with its light, and drawn, a glow that
// faces the camera and two that turn.
void DrawLamp(WORLD_OBJECT* object);
