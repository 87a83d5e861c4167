#include "scene/view_state.h"

#include <algorithm>

#include "race/race_services.h"

VECTOR3 gViewEye = {0.0f, 0.0f, 0.0f};
MATRIX3 gViewCameraMatrix = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
MATRIX3 gViewMatrix = {{{512.0f, 0.0f, 0.0f}, {0.0f, 512.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
VECTOR3 gViewTranslation = {0.0f, 0.0f, 0.0f};
float gScreenCentre[2] = {320.0f, 240.0f};
float gNearPlane = 4.0f;
float gFarPlane = 10000.0f;
float gDepthRange[3] = {10000.0f - 4.0f, 10000.0f / (10000.0f - 4.0f), 10000.0f * 4.0f};
float gFogScale = 256.0f;
int32_t gSplitViewIndex = 0;

int32_t SceneViewSlot()
{
    return gSplitRaceActive ? std::clamp<int32_t>(gSplitViewIndex, 0, 3) : 0;
}
