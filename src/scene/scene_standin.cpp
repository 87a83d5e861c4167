// Stand-ins until scene rendering is built: nothing is drawn.
#include "scene/scene_services.h"
#include "scene/dynamic_lights.h"

void DrawCarShadows() {}
void DrawSkidMarks() {}
void ClearWorldCallbacks() {}
void SetProjectionDepth(float, float) {}

void DrawCar(PLAYER_SLOT*) {}
void DrawRespawningCar(PLAYER_SLOT*) {}
MOTION_BLUR_QUAD gMotionBlurQuads[MOTION_BLUR_QUAD_LIMIT] = {};
int32_t gMotionBlurQuadCount = 0;
