// Stand-ins until scene rendering is built: nothing is drawn.
#include "scene/scene_services.h"

void RenderWorldPass(RenderWorldHolder&) {}
void DrawCarShadows() {}
void DrawTranslucentPolys() {}
void DrawSortedEffectPolys() {}
void ClearWorldCallbacks() {}
void ClearEffectQueues() {}
void SetProjectionDepth(float, float) {}

void DrawModelCulled(const MATRIX3*, const VECTOR3*, MODEL*, uint32_t, float, float, float, uint32_t, bool) {}
