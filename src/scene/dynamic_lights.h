// Dynamic lights: one table of 1024 lights shared by the level's own lights
// (read by the level load) and the lights that objects take while they live.
// Each frame UpdateLights makes flickering lights blink and rebuilds the lists
// of lights that are on; a drawer then gathers the lights that can reach one
// model and lights the model's vertices with them.
//
// Lighting is integer colour arithmetic: a light adds (or, with a negative
// colour, removes) (colour * W) >> 8 per channel, with the weight W = 0..256 the
// product of the factors of the light's kind times 256, rounded to even:
//   distance  1 - d^2 / reach^2, needs d^2 < reach^2
//   facing    (n . d) / |d|, d from the vertex to the light, needs n . d > 0
//   cone      1 + (cos angle - 1) * coneFactor, angle off the beam axis, needs > 0
// The drawers clamp the sums to 0..255. Main thread only.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct MODEL;

constexpr int LIGHT_COUNT = 1024;

// LIGHT flags; 0 marks a free record.
constexpr uint8_t LIGHT_WORLD = 0x01;     // lights world meshes and instances
constexpr uint8_t LIGHT_MODELS = 0x02;    // lights models and cars
constexpr uint8_t LIGHT_OFF = 0x08;       // currently off
constexpr uint8_t LIGHT_FLICKER = 0x10;   // toggles at random

enum LIGHT_KIND : uint8_t {
    LIGHT_OMNI = 0,           // distance
    LIGHT_OMNI_FACING = 1,    // facing x distance
    LIGHT_SPOT = 2,           // distance x cone along axes row 2
    LIGHT_SPOT_FACING = 3,    // distance x facing x cone
    LIGHT_SHADOW_BOX = 4,     // adds gLevelShadowBox to model vertices inside the box
};

struct LIGHT {
    VECTOR3 position;
    float reach;              // nothing beyond it is lit
    float reachSq;            // derived: reach^2
    float bounds[6];          // derived: x min, x max, y min, y max, z min, z max = position -/+ reach
    MATRIX3 axes;             // row 2 the beam axis; the box axes of a shadow box
    float coneWidth;
    float coneFactor;         // derived: 180 / coneWidth
    int32_t red, green, blue; // a shadow box's half extents along rows 0, 1 and 2
    uint8_t flags;
    uint8_t kind;             // LIGHT_KIND; other values light nothing
    uint8_t flickerDivisor;   // toggles with chance 1 / divisor per flicker step; 0 acts as 1
    uint8_t pad;
};

extern LIGHT gLights[LIGHT_COUNT];
// Rebuilt by every UpdateLights, in table order: the lights that are on with
// LIGHT_WORLD, those with LIGHT_MODELS, and the count of records in use.
extern LIGHT* gWorldLightList[LIGHT_COUNT];
extern int16_t gWorldLightCount;
extern LIGHT* gModelLightList[LIGHT_COUNT];
extern int16_t gModelLightCount;
extern int16_t gActiveLightCount;
// Rebuilt by every CollectLightsForBox, in model-list order; the inside byte
// is 1 for a shadow box that wholly holds the model's sphere.
extern LIGHT* gGatheredLights[LIGHT_COUNT];
extern uint8_t gGatheredLightInside[LIGHT_COUNT];
extern int16_t gGatheredLightCount;
// Carried fraction of flicker steps (60 a second of frame time); the level
// load sets it to 0.
extern double gLightFlickerClock;

// The first free record in table order, or null. The caller fills it and
// sets flags last; it gives the record back by writing 0 into flags.
LIGHT* AllocLightSlot();
// reachSq, bounds and coneFactor from reach, position and coneWidth.
void ComputeLightDerivedFields(LIGHT* light);

// The weight of a point or spot light (kinds 0..3) at a point, 0..256, or -1
// when a requirement of its kind fails. `toLight` points from the lit point to
// the light; `normal` is null where the facing factor is not used; `axis` is
// the beam axis in the same frame.
int32_t LightWeight(const LIGHT& light, VECTOR3 toLight, const float* normal, VECTOR3 axis);

// Once a frame (nothing while dynamic lights are off): runs the flicker steps
// due for gFrameDt, one presentation-stream draw per flickering light and
// step (a toggle plays sound 17 at the light), then rebuilds the lists and
// refreshes the derived fields of every light that is on. Returns
// gActiveLightCount.
int16_t UpdateLights();
// Gathers the model lights that can reach a sphere of `radius` around
// `centre` lying in `box` (six floats in bounds order). 0 while dynamic
// lights are off.
int16_t CollectLightsForBox(const VECTOR3* centre, const float* box, float radius);
// Lights every vertex of the model (orientation `matrix`, rows the model's
// axes in world space) by the gathered lights: the first light sets the
// vertex sums, later ones add; within one call a vertex is darkened by at
// most one shadow box. Nothing without gathered lights.
void LightModelVertices(MODEL* model, const VECTOR3* position, const MATRIX3* matrix);
// One colour from the gathered lights at `point`, written into every vertex
// (wheels and other small parts). Nothing without gathered lights.
void LightModelAtPoint(MODEL* model, const VECTOR3* point);
