// Scene rendering services the shell calls in the frame's scene pass.
#pragma once
#include <vector>

struct RenderWorldHolder;

void RenderWorldPass(RenderWorldHolder& holder);
void PrepareFrameFacesWithEffects();
void PrepareFrameFacesPlain();
void DrawCarShadows();
void DrawTranslucentPolys();
void DrawSortedEffectPolys();
void ClearWorldCallbacks();
void ClearEffectQueues();          // empties the translucent and effect polygon queues
void ClearLightFlickerFlags();     // clears flag 0x10 of all 1024 lights
void SetProjectionDepth(float nearZ, float farZ);

// Mirror regions of the level's .rim file: a horizontal mirror plane at
// `height` over the x/z rectangle. Empty when the level has none.
struct MIRROR_REGION {
    float xmin, xmax, zmin, zmax;
    float height;
};
extern std::vector<MIRROR_REGION> gMirrorRegions;
