// Flat shadows and skid marks.
//
// A caster describes a horizontal quad; ProjectShadowQuad drops it straight
// down onto the up-facing collision polygons under it (those of the grid cell
// holding its centre, then those of the moving platforms), clips it to each
// polygon, lifts the pieces a little so that they win the depth test against
// their own ground, fades them with distance and with their drop, and draws
// them at once or queues them as effect triangles. DrawCarShadows (scene/
// scene_services.h) casts one such shadow under every car drawn in the view;
// weapon and explosion objects cast their own glows and shadows through
// ProjectShadowQuad. DrawSkidMarks draws the ring of marks that sliding
// wheels leave (physics/skid_marks.h).
//
// Both darken the frame with "zero, one minus source colour": black in the
// shadow picture or a black vertex colour darkens nothing. Texture page 84
// holds the shadow pictures (gfx/shadow.bmp): one picture per car row, the
// spare row's and the skid-mark cell. Main thread only: the clipping storage
// is shared.
#pragma once
#include <cstdint>

#include "platform/maths.h"
#include "vehicle/car_shadow.h"   // SHADOW_RECT

struct CAR;

// The shadow of each stock car, by its catalogue index 0..34, then the spare
// row taken by cars of index 35 and above (its footprint is replaced by the
// box of the car's body model). Bounds in car space, the picture in texels of
// page 84. Not the stock rectangles that a car's SHADOWINDEX names
// (gStockCarShadowRects); GetCarShadowTexture may replace a row by one of
// those.
constexpr int32_t CAR_SHADOW_ROW_COUNT = 35;
constexpr int32_t CAR_SHADOW_SPARE_ROW = CAR_SHADOW_ROW_COUNT;
extern const SHADOW_RECT gCarShadowRows[CAR_SHADOW_ROW_COUNT + 1];

// The skid-mark picture of page 84 in texels: x 224..256, y 194..254.
constexpr float SKID_CELL_U0 = 224.0f, SKID_CELL_U1 = 256.0f;
constexpr float SKID_CELL_V0 = 194.0f, SKID_CELL_V1 = 254.0f;

constexpr int32_t SHADOW_PAGE = 84;
constexpr float SHADOW_DEPTH_BIAS = -256.0f;   // queued pieces sort as if this much nearer

// Shadow pieces cast on polygons of the moving platforms since the start
// (the platform-ride check reads it).
extern int32_t gPlatformShadowCount;

// Drops the quad a, b, c, d (world corners in order; their texture
// co-ordinates (u, v), (u + du, v), (u + du, v + dv), (u, v + dv), in 0..1 of
// the page) onto the ground. colour has alpha in the top byte. lift is added
// to the height of every piece (-2 lifts it 2 units). depthLimit 0 takes
// every polygon below; otherwise polygons whose top lies lower than the
// quad's top plus the limit are left out. mode -1 draws each piece at once
// with the current draw state; any other value queues its triangles as
// effect polygons of that mode on `texturePage` (mode 2 fades the colour,
// every other mode the alpha). outBox, when not null, receives the bounds of
// what was cast (before the lift; inverted, +-1e6, when nothing was).
void ProjectShadowQuad(const VECTOR3* a, const VECTOR3* b, const VECTOR3* c, const VECTOR3* d, float u, float v,
                       float du, float dv, uint32_t colour, float lift, float depthLimit, int32_t mode,
                       int32_t texturePage, BOUND_BOX* outBox);

// The fade toward the far plane at view depth z: 1 up to 90 % of the far
// distance, 0 from the far plane on (and when the far plane is not above 0),
// a smooth step in between.
float ShadowFarFade(float z);

// The grey (0..128) of a car's shadow: 128 without a respawn; while the
// respawn timer counts down from 2 to 0 it fades out until the car is put
// back (at 1) and in again after.
int32_t CarShadowGrey(const CAR& car);

// The shadow row of a car: its stock row by catalogue index, else the spare
// row with the footprint of its body model's box. A copy: the caller may let
// the car's own shadow settings change it.
SHADOW_RECT CarShadowRow(const CAR& car);
