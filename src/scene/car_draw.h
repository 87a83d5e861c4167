// Car drawing: a car is a body with up to twenty attached parts (four wheels,
// per wheel a spring, an axle and a pin, a spinner and an aerial), each with
// five levels of detail. DrawCar (scene/scene_services.h) tests the car
// against the view, picks the level of detail from the view depth, gathers
// the dynamic lights once for the body's sphere, sets the environment map and
// hands every part to DrawModelInstance. DrawRespawningCar draws the cars that
// do not collide as dissolving, see-through models. The aerial is drawn as a
// chain of stretched section models through a curve and leaves motion-blur
// quads that the scene-object pass draws after the objects.
//
// The poses come from the car pose code (UpdateCarPose) before drawing; the
// drawers write the car's inView and seenOnce and its aerial's draw points.
// Levels of detail: 0 up to view depth 960, then one more every 384 units,
// rounded to even at the boundaries (1344 gives 2, 2112 gives 4).
//
// Switch, read once at first use (tests may change the record):
// KESTRUNE_VALIDATE_CAR_MESH: car models are not drawn as static meshes, so
// the model caches never keep them. Main thread only.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct MODEL;
struct CAR_AERIAL;

struct CAR_DRAW_SWITCHES {
    bool validateCarMesh;     // KESTRUNE_VALIDATE_CAR_MESH
};
CAR_DRAW_SWITCHES& CarDrawSwitches();

// The radius of a car's view test, and of a parked car's.
constexpr float CAR_VIEW_RADIUS = 70.0f;
constexpr float PARKED_CAR_VIEW_RADIUS = 210.0f;
// The catalogue entry whose body is never drawn as a static mesh (its soft
// body moves the vertices).
constexpr int32_t SOFT_BODY_CAR = 34;

// The level of detail 0..4 of a view depth.
int32_t CarLevelOfDetail(float depth);
// The level of detail `lod` of a car part's models, lowered past levels
// without polygons; level 0 even when that is empty too (a part whose model
// file is empty draws nothing, and never reads below its first level).
MODEL* CarPartLevel(MODEL* lods, int32_t lod);

// Draws the aerial through the curve of its three section positions: up to
// four pieces (the section model three times, the tip model last), each
// stretched from the last drawn point. Then, from the second draw after a
// reset on, records four motion-blur quads between this draw's points and
// the previous draw's. Outside a pause the previous points are refreshed.
void DrawCarAerial(CAR_AERIAL* aerial, MODEL* sectionModel, MODEL* tipModel, uint16_t flags);

// Appends one quad with colour words {0, colour}; nothing once the view's 256
// quads are taken.
void RecordMotionBlurQuad(const VECTOR3* c0, const VECTOR3* c1, const VECTOR3* c2, const VECTOR3* c3,
                          uint32_t colour);
