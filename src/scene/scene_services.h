// Scene rendering services the shell calls in the frame's scene pass.
#pragma once
#include <cstdint>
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

struct MODEL;
struct MATRIX3;
struct VECTOR3;
// Draws one model at a pose unless it is culled.
void DrawModelCulled(const MATRIX3* matrix, const VECTOR3* position, MODEL* model, uint32_t envColour,
                     float envOffsetU, float envOffsetV, float envScale, uint32_t renderFlags, bool scaled);
// Registers (flag set) or unregisters a model whose vertices move every frame.
void SetDynamicModel(MODEL* model, bool dynamic);

// The default draw handler of a level object: its model slot at its pose; sets
// renderFlags bit 7 when drawn. Nothing for model -1.
struct WORLD_OBJECT;
void DrawObjectModel(WORLD_OBJECT* object);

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

// Mirror regions of the level's .rim file: a horizontal mirror plane at
// `height` over the x/z rectangle. Empty when the level has none.
struct MIRROR_REGION {
    float xmin, xmax, zmin, zmax;
    float height;
};
extern std::vector<MIRROR_REGION> gMirrorRegions;

// The 256 texture page slots. Slots used by the content catalogue: 6 a car box
// handed to its caller, 82 and 83 the environment pictures, 84 a car's own
// shadow, 85..87 the stock car-box atlases, 64 + player slot the car skins.
struct TextureHandle;
struct TEXTURE_PAGE {
    int32_t used;
    int32_t width;
    int32_t height;
    TextureHandle* texture;
};
extern TEXTURE_PAGE gTexturePages[256];
// Releases the texture of a page slot and loads the image into it.
void LoadTexturePage(const char* imagePath, int32_t slot);
