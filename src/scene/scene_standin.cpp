// Stand-ins until scene rendering is built: nothing is drawn.
#include "scene/scene_services.h"

#include "platform/not_in_build.h"

std::vector<MIRROR_REGION> gMirrorRegions;

void RenderWorldPass(RenderWorldHolder&) {}
void PrepareFrameFacesWithEffects() {}
void PrepareFrameFacesPlain() {}
void DrawCarShadows() {}
void DrawTranslucentPolys() {}
void DrawSortedEffectPolys() {}
void ClearWorldCallbacks() {}
void ClearEffectQueues() {}
void ClearLightFlickerFlags() {}
void SetProjectionDepth(float, float) {}
void CheckLevelMirrors() { throw ks::NotInBuild("the scene renderer"); }

TEXTURE_PAGE gTexturePages[256] = {};
void LoadTexturePage(const char*, int32_t) {}

void DrawModelCulled(const MATRIX3*, const VECTOR3*, MODEL*, uint32_t, float, float, float, uint32_t, bool) {}
void SetDynamicModel(MODEL*, bool) {}
