// Scene rendering services the shell calls in the frame's scene pass.
#pragma once
#include <cstdint>

// Tables every scene drawer reads.
#include "scene/mirror_regions.h"
#include "scene/texture_pages.h"

struct RenderWorldHolder;

void RenderWorldPass(RenderWorldHolder& holder);
void PrepareFrameFacesWithEffects();
void PrepareFrameFacesPlain();
void DrawCarShadows();
void DrawTranslucentPolys();
void DrawSortedEffectPolys();
void ClearWorldCallbacks();
void ClearEffectQueues();          // empties the translucent and effect polygon queues
void ClearLightFlickerFlags();     // no light of gLights flickers any more (steady frames)
void SetProjectionDepth(float nearZ, float farZ);
// Prints the level's mirror counts; fails "Level mirror rendering missing" when
// a mirrored level draws none (the "CHECK_MIRRORS" script step).
void CheckLevelMirrors();

struct MODEL;
struct MATRIX3;
struct VECTOR3;
// Draws one model at a pose unless it is culled.
void DrawModelCulled(const MATRIX3* matrix, const VECTOR3* position, MODEL* model, uint32_t envColour,
                     float envOffsetU, float envOffsetV, float envScale, uint32_t renderFlags, bool scaled);
// Registers (flag set) or unregisters a model whose vertices move every frame.
void SetDynamicModel(MODEL* model, bool dynamic);
