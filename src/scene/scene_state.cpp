#include "scene/scene_state.h"

#include <cstdlib>

FADE_PLANE gFadePlane = {};
float gModelOpacity = 1.0f;
uint8_t gSilhouetteMode = 0;
uint8_t gOverlayNoDepth = 0;
uint8_t gWorldDataPresent = 0;
uint8_t gFaceQueueOpen = 0;
int32_t gRenderTestMode = 0;
uint32_t gLightListRevision = 1;

size_t gHiddenFaceCount = 0;
size_t gEnvFaceCount = 0;
size_t gReflectedFaceCount = 0;
size_t gTransparentFaceCount = 0;
size_t gRippleUpdateCount = 0;

bool SceneSwitch(const char* name)
{
    return std::getenv(name) != nullptr;
}
