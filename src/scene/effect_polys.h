// Effect polygons: the see-through things every view draws last (sprites,
// particles, lightning, flat object shadows, glow and highlight quads). They
// are not drawn where they are made: producers queue them during the update
// and the draw, and two passes late in the view empty the queues.
//
//  - gTranslucentPolys (128): world polygons of up to four corners with their
//    own vertex colours. DrawTranslucentPolys projects them and draws them at
//    once or forwards them into the effect list.
//  - gEffectPolys (1400): polygons already projected to the screen.
//    DrawSortedEffectPolys puts them into 1000 depth buckets and draws them
//    from far to near; inside a bucket the polygon queued last comes first.
//
// Both queues are fixed arrays counted from zero by the owner of the frame
// (ClearEffectQueues); a full queue drops what does not fit, silently. The
// sprite writers below fill the effect list (or, with mode -1, draw at once
// through gQuadBuffer). Every writer projects with the current view:
// v = p * gViewMatrix + gViewTranslation, screen = v.xy / v.z + gScreenCentre,
// w = 1 / v.z, depth value = A - B / ((v.z + bias) * C) (0 at the near plane,
// 1 at the far plane) and the fog byte clamp((far - v.z) * gFogScale, 0, 255)
// in the top byte of the fog word. Main thread only.
#pragma once
#include <cstdint>

#include "platform/maths.h"
#include "render/draw_list.h"

constexpr int EFFECT_POLY_LIMIT = 1400;
constexpr int TRANSLUCENT_POLY_LIMIT = 128;
constexpr int EFFECT_DEPTH_BUCKETS = 1000;

// Effect modes (blending of a queued polygon).
enum : int32_t {
    EFFECT_DRAW_NOW = -1,     // writers: draw at once with the current draw state
    EFFECT_ALPHA = 0,         // source alpha, one minus source alpha
    EFFECT_ADDITIVE = 1,      // one, one
    EFFECT_DARKEN = 2,        // any other value: zero, one minus source colour
};

// One queued screen polygon, drawn as a fan.
struct EFFECT_POLY {
    int32_t vertexCount;      // 3 or 4
    int32_t texturePage;      // sign-extended from 16 bits; -1 untextured
    int32_t fogFlag;          // non-zero: the draw state's fog is on for it
    int32_t effectMode;       // EFFECT_ALPHA, EFFECT_ADDITIVE, else darkening
    float depthBias;          // added to the mean view depth when sorting
    EFFECT_POLY* next;        // link inside a depth bucket (written by the sort)
    DrawVertex vertices[4];   // screen x, y, depth value, w = 1 / view depth, colour, u, v, fog word
};

// One queued world polygon. Producers check the limit of 128 themselves.
struct TRANSLUCENT_POLY {
    int32_t vertexCount;      // 1 to 4
    int32_t texturePage;      // read as 16 bits
    int32_t fogFlag;
    int32_t effectMode;       // the mode it is forwarded with; -1 draws it at once with the current state
    VECTOR3 corners[4];       // world positions
    DrawVertex templates[4];  // colour, u, v and fog word of each corner; the projection fills the rest
    int32_t drawNow;          // non-zero: drawn at once with a fixed translucent state, whatever the mode
};

// What every sprite writer is given (the first 32 bytes of a spark type have
// this layout; pickups, clouds and objects pass their own).
struct EFFECT_SPRITE {
    float sizeX;              // half width (full extent along x for ProjectBillboardQuad)
    float sizeY;              // half height (full extent along z for ProjectBillboardQuad)
    float u, v;               // top-left texture coordinate
    float du, dv;             // texture extent
    int16_t texturePage;      // -1 none
    uint32_t colour;          // alpha in the top byte
};
static_assert(sizeof(EFFECT_SPRITE) == 32, "a spark type starts with an effect sprite");

extern EFFECT_POLY gEffectPolys[EFFECT_POLY_LIMIT];
extern int32_t gEffectPolyCount;
extern TRANSLUCENT_POLY gTranslucentPolys[TRANSLUCENT_POLY_LIMIT];
extern int32_t gTranslucentPolyCount;
// The depth buckets of the last sort; 0 is the farthest.
extern EFFECT_POLY* gEffectDepthBuckets[EFFECT_DEPTH_BUCKETS];
// Four vertices shared by the quads drawn at once (billboards with mode -1,
// ProjectBillboardQuad, skid marks, the HUD quads); the atlas rectangles stay
// zero.
extern DrawVertex gQuadBuffer[4];

// --- Draw state -------------------------------------------------------------
// Makes page p current: gCurrentTexturePage = p and the draw state's texture
// the page's texture (none for -1 or a number outside 0..255).
void SelectTexturePage(int32_t page);
// Moves gBlendPreset (and the parts of gDrawState it stands for) to 0, 1 or 2:
// 0 blending off; 1 blending on, translucency byte off, alpha reference 128;
// 2 blending on, translucency byte on, alpha reference 0.
void SwitchBlendPreset(int16_t preset);

// --- Writers ----------------------------------------------------------------
// A screen-aligned quad of half size (sizeX, sizeY) at a world point; nothing
// when its view depth is below the near plane or at or beyond the far plane.
// Mode -1 draws it at once through gQuadBuffer; any other mode queues it.
void AddBillboardSprite(const VECTOR3* position, const EFFECT_SPRITE* sprite, int32_t mode, float depthBias);
// A quad whose corners (sprite space) are placed in view space by
// corner * matrix + centre, clipped to the near and far planes. Queued as the
// triangles of its fan (an unclipped quad gives two), or with mode -1 drawn at
// once as one fan. A full list keeps the triangles queued before it filled.
void AddClippedEffectQuad(const VECTOR3 corners[4], const MATRIX3* matrix, const VECTOR3* centre,
                          const EFFECT_SPRITE* sprite, int32_t mode, float depthBias, int32_t fogFlag);
// A sprite turned toward the camera and then by its own orientation; queued
// through AddClippedEffectQuad with fog.
void AddOrientedSprite(const VECTOR3* position, const MATRIX3* orientation, const EFFECT_SPRITE* sprite,
                       int32_t mode, float depthBias);
// AddOrientedSprite additively, plus a copy reflected in the floor mirror
// under it (mirrors on, the eye above the mirror, the sprite less than 2 units
// below it), fading out with its height above the mirror.
void AddSpriteWithReflection(const VECTOR3* position, const MATRIX3* orientation, const EFFECT_SPRITE* sprite,
                             float depthBias);
// A flat horizontal quad (extent sizeX along x, sizeY along z) drawn at once
// through gQuadBuffer with the depth clamped to at least 1 (sparks).
void ProjectBillboardQuad(const VECTOR3* position, const EFFECT_SPRITE* sprite);

// --- Passes -----------------------------------------------------------------
// DrawTranslucentPolys, DrawSortedEffectPolys and ClearEffectQueues are the
// frame services of scene/scene_services.h.

// Fog of the current view: distance fog from `start` to the far plane (none
// when the start is at or beyond it: scale 256, start moved 65535 further),
// height fog from `low` to `high` (off when they are equal; on, it moves the
// distance fog start to 0).
void SetFogRange(float start, float low, float high);
// Queued translucent polygons of texture page 5 whose first corner has a
// non-zero alpha (the lit piano keys).
int32_t CountTranslucentPolysOfKind5();

// --- Projection helpers shared by the effect writers ---------------------------
// A view-space point to a screen vertex (x, y, z, w) with a depth bias.
void ProjectViewPoint(const VECTOR3& view, float depthBias, DrawVertex* out);
// The fog word of a view depth: clamp((far - z) * gFogScale, 0, 255), rounded,
// in the top byte.
uint32_t FogWordForDepth(float z);
