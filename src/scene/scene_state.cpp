/*
 * Holds the drawing state and counters the scene drawers share. PushFadePlane saves the fade state
 * in the caller's storage and PopFadePlane restores it, so nested pushes must be popped in reverse
 * order.
 */
#include "scene/scene_state.h"

#include <algorithm>

FADE_PLANE gFadePlane = {};
float gModelOpacity = 1.0f;
uint8_t gSilhouetteMode = 0;
uint8_t gOverlayNoDepth = 0;
uint8_t gWorldDataPresent = 0;
uint8_t gFaceQueueOpen = 0;
int32_t gRenderTestMode = 0;
int32_t gEditorSceneOpen = 0;
uint32_t gLightListRevision = 1;

size_t gHiddenFaceCount = 0;
size_t gEnvFaceCount = 0;
size_t gReflectedFaceCount = 0;
size_t gTransparentFaceCount = 0;
size_t gRippleUpdateCount = 0;

void PushFadePlane(FADE_PLANE_STATE* saved, float distance, const VECTOR3* point, const VECTOR3* normal)
{
    saved->plane = gFadePlane;
    saved->opacity = gModelOpacity;
    saved->silhouette = gSilhouetteMode;
    // Saving comes first, so the matching pop is valid even when a zero, negative or NaN distance
    // changes nothing.
    if (!(distance > 0.0f)) return;
    gFadePlane.point = *point;
    gFadePlane.normal = *normal;
    gFadePlane.distance = distance;
    gModelOpacity = std::min(0.999999f, gModelOpacity);
}

void PopFadePlane(const FADE_PLANE_STATE* saved)
{
    gFadePlane = saved->plane;
    gModelOpacity = saved->opacity;
    gSilhouetteMode = saved->silhouette;
}
