#include "scene/view_state.h"

#include <algorithm>

#include "race/race_services.h"

VECTOR3 gViewEye = {0.0f, 0.0f, 0.0f};
MATRIX3 gViewCameraMatrix = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
float gNearPlane = 4.0f;
float gFarPlane = 10000.0f;
float gFogScale = 256.0f;
float gFogStart = 0.0f;
int32_t gSplitViewIndex = 0;

int32_t SceneViewSlot()
{
    return gSplitRaceActive ? std::clamp<int32_t>(gSplitViewIndex, 0, 3) : 0;
}
