// Scene rendering services the shell calls in the frame's scene pass.
#pragma once
#include <cstdint>

// Tables every scene drawer reads.
#include "scene/mirror_regions.h"
#include "scene/texture_pages.h"
#include "scene/world_callbacks.h"

struct RenderWorldHolder;

void RenderWorldPass(RenderWorldHolder& holder);
void PrepareFrameFacesWithEffects();
void PrepareFrameFacesPlain();
void DrawCarShadows();
void DrawTranslucentPolys();
void DrawSkidMarks();
void DrawSortedEffectPolys();
// The level's sky (scene/sky.h): IsSkyLoaded is the sky object's result
// (gSkyEnabled). FreeSky releases the faces and the cloud picture and clears
// it (level unload, frontend-world load, race load and free). DrawSky draws
// the six faces behind everything of the view, tilted with the rocking
// gravity; the view set-up calls it unless the camera is inside a fog box.
bool IsSkyLoaded();
void FreeSky();
void DrawSky();
void ClearEffectQueues();          // empties the translucent and effect polygon queues
// The effect-projection check of the water-contact scenario: clipped effect
// quads against the near and far planes of the current view. Prints its PASS
// line; throws with the failing case's message.
void TestEffectProjection();
void ClearLightFlickerFlags();     // no light of gLights flickers any more (steady frames)
void SetProjectionDepth(float nearZ, float farZ);
// Prints the level's mirror counts; fails "Level mirror rendering missing" when
// a mirrored level draws none (the "CHECK_MIRRORS" script step).
void CheckLevelMirrors();

struct MODEL;
struct MATRIX3;
struct VECTOR3;
// Draws one model at a pose unless it is culled (a hiding box of the view
// holds its bounding cube, or its sphere is outside the view): 1 when drawn.
// renderFlags is a level object's word: 0x1 camera-based environment layer,
// 0x2 static one, 0x8 dynamic lights, 0x20 mirror reflection, 0x100 glints;
// `scaled` when the matrix rows may carry a scale.
int32_t DrawModelCulled(const MATRIX3* matrix, const VECTOR3* position, MODEL* model, uint32_t envColour,
                     float envOffsetU, float envOffsetV, float envScale, uint32_t renderFlags, bool scaled);
// Registers (flag set) or unregisters a model whose vertices move every frame.
void SetDynamicModel(MODEL* model, bool dynamic);

// The default draw handler of a level object: its model slot at its pose;
// renderFlags bit 7 becomes whether it was drawn. Nothing for model -1.
// DrawObjectModelResult returns -1 for no model, else the drawn bit << 7.
struct WORLD_OBJECT;
void DrawObjectModel(WORLD_OBJECT* object);
int32_t DrawObjectModelResult(WORLD_OBJECT* object);

// The car drawers of the scene-object pass: a car in play, and one that does
// not collide (respawning, finished, ghost) drawn see-through.
struct PLAYER_SLOT;
void DrawCar(PLAYER_SLOT* player);
void DrawRespawningCar(PLAYER_SLOT* player);

// Motion-blur quads recorded while the cars of a view are drawn; the
// scene-object pass empties the list before the cars and draws it after the
// object handlers. colour[0] is always 0.
constexpr int MOTION_BLUR_QUAD_LIMIT = 256;
struct MOTION_BLUR_QUAD {
    float corners[4][3];
    uint32_t colour[2];
};
extern MOTION_BLUR_QUAD gMotionBlurQuads[MOTION_BLUR_QUAD_LIMIT];
extern int32_t gMotionBlurQuadCount;
// One untextured, translucent, double-sided four-cornered polygon with
// per-corner colours (alpha in the top byte).
void SubmitQuadBatch(const float corners[4][3], const uint32_t colours[4]);

