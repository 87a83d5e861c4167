// Stand-ins until scene rendering is built: nothing is drawn.
#include "scene/scene_services.h"
#include "scene/dynamic_lights.h"

void DrawCarShadows() {}
void ClearWorldCallbacks() {}
void SetProjectionDepth(float, float) {}

void DrawModelCulled(const MATRIX3*, const VECTOR3*, MODEL*, uint32_t, float, float, float, uint32_t, bool) {}
void DrawObjectModel(WORLD_OBJECT*) {}
void DrawCar(PLAYER_SLOT*) {}
void DrawRespawningCar(PLAYER_SLOT*) {}
MOTION_BLUR_QUAD gMotionBlurQuads[MOTION_BLUR_QUAD_LIMIT] = {};
int32_t gMotionBlurQuadCount = 0;
void SubmitQuadBatch(const float (*)[3], const uint32_t*) {}
