// Scene rendering services the shell calls in the frame's scene pass.
#pragma once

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
