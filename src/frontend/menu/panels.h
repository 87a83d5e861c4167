// The 2-D pieces that give the menus and the HUD their look, on the 640 x 480
// canvas: the rounded box behind pages and dialogs, the heading band behind
// the menu title, the dark framed panel, the value bar and the plain picture
// quad. DrawBox itself is declared with the frontend services
// (frontend/frontend_services.h).
//
// Draw-state conventions shared by every 2-D drawer: blend function 2 is
// alpha blending, 1 additive; the overlay blend mode (gBlendPreset,
// render/draw_list.h, switched by SwitchBlendPreset) is 0 none, 1 blending on,
// 2 blending on with vertex alpha and alpha reference 0; ResetTextDrawState
// clears it. Unless said otherwise a drawer saves gDrawState and restores it.
#pragma once
#include <cstdint>

#include "render/draw_list.h"

struct TextureHandle;

// Loaded by start-up before the first frame; null until then (and when a
// picture is missing).
extern TextureHandle* gMenuBoxTexture;           // gfx/Box.bmp with its mask, texel coordinates
extern TextureHandle* gMenuHeadingCornerTexture; // gfx/HeadingCornerJoinedHD.png
extern TextureHandle* gMenuHeadingSocketTexture; // gfx/HeadingSocketHD.png

// Box tiles of the 128 x 128 layout of the box picture: the default box of
// pages and dialogs, the bare frame and the message box's outer bars.
constexpr float BOX_TILE_DEFAULT_U = 34.0f, BOX_TILE_DEFAULT_V = 0.0f;
constexpr float BOX_TILE_FRAME_U = 0.0f, BOX_TILE_FRAME_V = 0.0f;
constexpr float BOX_TILE_BARS_U = 0.0f, BOX_TILE_BARS_V = 34.0f;
constexpr int32_t BOX_MAX_VERTICES = 100;       // 25 quads

// The default 2-D state the box, the picture quad and the heading band start
// from: no texture, blending off, depth test, depth writes and fog off, alpha
// test on with reference 128, vertex alpha off, blend function 2, fog colour 0.
DrawState Default2dState();
// The default 2-D state with a texture, alpha-blended with the texture's
// alpha times the vertex colour's alpha, no alpha test.
DrawState Blended2dState(TextureHandle* texture);

// The box's quads for a texture of texW x texH texels (0 x 0: no texture),
// four vertices a quad; returns the vertex count (0 for a non-positive size).
// Cells of a 6 x 6 grid: style 0 all 25, style 1 all but the centre, style 2
// only the top and bottom strips. The outer ring fades to alpha 0.
int32_t BuildBoxVertices(int32_t style, float x, float y, float w, float h, float u, float v, uint32_t texW,
                         uint32_t texH, DrawVertex* out);
// DrawBox with style 0 and the default tile (34, 0).
void DrawBoxDefault(float x, float y, float w, float h);

// The title band, `width` wide from x with its top at y, scaled by
// GetTitleBandScale about the middle of its top edge less 23 px; nothing
// without the heading-corner picture. Its pictures are cut in a 272 x 140
// layout: the band's strip is rows 0..48 (the left end, the join after the
// socket and a column stretched over the middle, mirrored on the right), the
// sockets' knobs lie below it.
void DrawHeadingBand(float x, float y, float width);
// The band's quads in the order drawn: five from the corner picture, two
// sockets, then the knobs over both sockets (from the corner picture).
struct HEADING_BAND_VERTICES {
    DrawVertex corner[20];
    DrawVertex sockets[8];
    DrawVertex knobs[24];
};
HEADING_BAND_VERTICES BuildHeadingBandVertices(float x, float y, float width, float scale);
// The title band's scale: 1 on a window at least as wide as 796 / 624 of the
// 4:3 canvas, less on narrower ones.
float GetTitleBandScale();

// A translucent dark panel with a 16 px frame from texture page 81 (frame
// tile of row `style` of the sprite sheet). Leaves the overlay mode cleared
// and texture page 81 selected: callers reset the text state afterwards.
void DrawFramedPanel(int32_t style, float x, float y, float w, float h);
// An additive bar from red at its left end towards green at `percent`;
// leaves overlay mode 1 and no texture page.
void DrawValueBar(float percent, float x, float y, float width, float height);
// The whole picture as one opaque white quad; nothing for a null texture or a
// non-positive size.
void DrawTextureQuad(TextureHandle* texture, float x, float y, float width, float height);
