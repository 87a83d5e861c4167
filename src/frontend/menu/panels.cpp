// The rounded box, the heading band, the framed panel, the value bar and the
// picture quad.
#include "frontend/menu/panels.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "frontend/frontend_services.h"
#include "render/primitives.h"
#include "render/renderer.h"
#include "scene/effect_polys.h"

// Turns rectangles into textured or coloured quads and passes them to DrawPrimitives.
// BuildBoxVertices and BuildHeadingBandVertices only compute vertices; the drawers choose textures
// and state around them. DrawBox, DrawHeadingBand and DrawTextureQuad put gDrawState back
// afterwards, while DrawFramedPanel and DrawValueBar leave it changed for their callers to deal
// with. The three textures are shared and may be null: the box is then drawn without a texture,
// the band is skipped, or only its sockets are left out.
TextureHandle* gMenuBoxTexture = nullptr;
TextureHandle* gMenuHeadingCornerTexture = nullptr;
TextureHandle* gMenuHeadingSocketTexture = nullptr;

namespace {

constexpr uint32_t kWhite = 0xFFFFFFFFu;
// White with alpha 0, not black, so that blending between this and kWhite changes only the alpha.
constexpr uint32_t kClearWhite = 0x00FFFFFFu;
constexpr int32_t kSpriteSheetPage = 81;

DrawVertex UvVertex(float x, float y, float u, float v, uint32_t colour) {
    DrawVertex vertex = CanvasVertex(x, y, colour);
    vertex.u = u;
    vertex.v = v;
    return vertex;
}

// Four vertices of an axis-aligned quad, clockwise from its top-left corner.
DrawVertex* PutQuad(DrawVertex* out, float x0, float y0, float x1, float y1, float u0, float v0, float u1, float v1,
                    uint32_t colour) {
    *out++ = UvVertex(x0, y0, u0, v0, colour);
    *out++ = UvVertex(x1, y0, u1, v0, colour);
    *out++ = UvVertex(x1, y1, u1, v1, colour);
    *out++ = UvVertex(x0, y1, u0, v1, colour);
    // Returns the position after the four vertices, so calls can be chained to fill one array.
    return out;
}

} // namespace

DrawState Default2dState() {
    // Starts from a copy of gDrawState, so fields not set below keep their current values. Nothing
    // takes effect until the caller assigns the result to gDrawState.
    DrawState state = gDrawState;
    state.texture = nullptr;
    state.blendEnable = 0;
    state.depthTest = 0;
    state.depthWrite = 0;
    state.fogEnable = 0;
    state.alphaTest = 1;
    state.alphaReference = 128;
    state.useVertexAlpha = 0;
    state.repeatUv = 0;
    state.blendFunction = 2;
    state.fogColour = 0;
    return state;
}

DrawState Blended2dState(TextureHandle* texture) {
    DrawState state = Default2dState();
    state.texture = texture;
    state.blendEnable = 1;
    state.alphaTest = 0;
    state.useVertexAlpha = 1;
    return state;
}

// --- The rounded box -----------------------------------------------------------------

int32_t BuildBoxVertices(int32_t style, float x, float y, float w, float h, float u, float v, uint32_t texW,
                         uint32_t texH, DrawVertex* out) {
    // Written as a negated test so that a NaN size is rejected too.
    if (!(w > 0.0f) || !(h > 0.0f)) return 0;
    const float W = std::floor(w), H = std::floor(h);
    // Corners are 16 px wide, but a box narrower than 32 px splits its width between them: W = 20
    // gives two corners of 10 and an empty middle column.
    const float cw = W < 32.0f ? W / 2.0f : 16.0f;
    const float ch = H < 32.0f ? H / 2.0f : (style == 2 ? 13.0f : 16.0f);
    // Tile coordinates are given for a 128-texel picture and scaled to the real one, so a
    // 256-texel texture doubles them. A size of 0 leaves them unscaled.
    const float fx = texW ? float(texW) / 128.0f : 1.0f;
    const float fy = texH ? float(texH) / 128.0f : 1.0f;
    // Six grid lines make five columns: W = 200 gives -4, 0, 16, 184, 200, 204. The first and last
    // cells lie outside the box and form the fading edge.
    const float X[6] = {-4.0f, 0.0f, cw, W - cw, W, W + 4.0f};
    const float Y[6] = {-4.0f, 0.0f, ch, H - ch, H, H + 4.0f};
    const float vTop = style == 2 ? 13.0f : 16.0f, vBottom = style == 2 ? 19.0f : 16.0f;
    // The first two and last two entries are equal, so the outer ring repeats the edge texels
    // while fading. The middle column samples one coordinate, u + 16, and can stretch to any width
    // without distorting the corners.
    const float U[6] = {(u + 0.5f) * fx, (u + 0.5f) * fx, (u + 16.0f) * fx,
                        (u + 16.0f) * fx, (u + 31.5f) * fx, (u + 31.5f) * fx};
    const float V[6] = {(v + 0.5f) * fy, (v + 0.5f) * fy, (v + vTop) * fy,
                        (v + vBottom) * fy, (v + 31.5f) * fy, (v + 31.5f) * fy};
    const float left = std::floor(x) - 0.5f, top = std::floor(y) - 0.5f;
    auto corner = [&](int32_t j, int32_t i) {
        const bool outer = i == 0 || i == 5 || j == 0 || j == 5;
        return UvVertex(left + X[j], top + Y[i], U[j], V[i], outer ? kClearWhite : kWhite);
    };
    DrawVertex* next = out;
    for (int32_t i = 0; i < 5; ++i) {
        // Style 2 drops the middle row, which leaves 20 quads or 80 vertices. Style 1 drops one
        // cell and has 96, and style 0 fills all 100, so `out` must have room for
        // BOX_MAX_VERTICES.
        if (style == 2 && i == 2) continue;
        for (int32_t j = 0; j < 5; ++j) {
            if (style == 1 && i == 2 && j == 2) continue;
            *next++ = corner(j, i);
            *next++ = corner(j + 1, i);
            *next++ = corner(j + 1, i + 1);
            *next++ = corner(j, i + 1);
        }
    }
    return int32_t(next - out);
}

void DrawBox(int32_t style, float x, float y, float w, float h, float u, float v) {
    TextureHandle* texture = gMenuBoxTexture;
    DrawVertex vertices[BOX_MAX_VERTICES];
    const int32_t count = BuildBoxVertices(style, x, y, w, h, u, v, texture ? texture->width : 0,
                                           texture ? texture->height : 0, vertices);
    // Leaves before gDrawState is touched, so an empty box has no effect at all.
    if (count == 0) return;
    const DrawState saved = gDrawState;
    gDrawState = Blended2dState(texture);
    DrawPrimitives(vertices, PRIM_QUADS, uint32_t(count), nullptr);
    gDrawState = saved;
}

void DrawBoxDefault(float x, float y, float w, float h) {
    DrawBox(0, x, y, w, h, BOX_TILE_DEFAULT_U, BOX_TILE_DEFAULT_V);
}

// --- The heading band ------------------------------------------------------------------

float GetTitleBandScale() {
    // The canvas is 640 / gAspectScale wide, and sideBars is what it gains on each side. With
    // gAspectScale 1 the scale is 624 / 796, about 0.78; with 0.75 the bars are about 107 px each,
    // the quotient passes 1 and is capped there.
    const float sideBars = std::max(0.0f, (640.0f / gAspectScale - 640.0f) / 2.0f);
    return std::min(1.0f, (2.0f * sideBars + 624.0f) / 796.0f);
}

HEADING_BAND_VERTICES BuildHeadingBandVertices(float x, float y, float width, float scale) {
    HEADING_BAND_VERTICES band{};
    const float x0 = std::floor(x) - 0.5f, y0 = std::floor(y) - 0.5f;
    // The fixed point of the scaling lies 23 px above the band's top edge. At scale 0.5 the bottom
    // edge, 48 px down, lands at -23 + 71 / 2 = 12.5 px below y0.
    const float cx = x0 + width / 2.0f, cy = y0 - 23.0f;
    // Positions relative to x0, y0 and texture coordinates of the 272 x 140 layout.
    auto quad = [&](DrawVertex* out, float xa, float ya, float xb, float yb, float ua, float va, float ub, float vb) {
        auto sx = [&](float px) { return cx + (x0 + px - cx) * scale; };
        auto sy = [&](float py) { return cy + (y0 + py - cy) * scale; };
        return PutQuad(out, sx(xa), sy(ya), sx(xb), sy(yb), (ua + 32.0f) / 272.0f, va / 140.0f, (ub + 32.0f) / 272.0f,
                       vb / 140.0f, kWhite);
    };
    // Left end, left join, stretched middle, right join, right end. The right-hand quads swap
    // their u values to mirror the left ones, and the middle repeats the single column u = 186.
    // The width must be at least 280, or the middle quad would run backwards.
    DrawVertex* corner = band.corner;
    corner = quad(corner, -78.0f, 0.0f, 64.0f, 48.0f, -32.0f, 0.0f, 110.0f, 48.0f);
    corner = quad(corner, 100.0f, 0.0f, 140.0f, 48.0f, 146.0f, 0.0f, 186.0f, 48.0f);
    corner = quad(corner, 140.0f, 0.0f, width - 140.0f, 48.0f, 186.0f, 0.0f, 186.0f, 48.0f);
    corner = quad(corner, width - 140.0f, 0.0f, width - 100.0f, 48.0f, 186.0f, 0.0f, 146.0f, 48.0f);
    quad(corner, width - 64.0f, 0.0f, width + 78.0f, 48.0f, 110.0f, 0.0f, -32.0f, 48.0f);
    // The sockets fill the gaps the corner quads leave, 64 to 100 px from either end, with the
    // matching u range 110 to 146.
    DrawVertex* socket = band.sockets;
    socket = quad(socket, 64.0f, 0.0f, 100.0f, 48.0f, 110.0f, 0.0f, 146.0f, 48.0f);
    quad(socket, width - 100.0f, 0.0f, width - 64.0f, 48.0f, 146.0f, 0.0f, 110.0f, 48.0f);
    DrawVertex* knob = band.knobs;
    // Each knob has three quads around its axis `a`: an upper part, and a lower half drawn twice,
    // the second time with u mirrored. The v values run downwards, so the picture is flipped
    // vertically.
    for (const float a : {128.0f, width - 128.0f}) {
        knob = quad(knob, a - 14.0f, -27.0f, a + 14.0f, 0.0f, 195.5f, 91.0f, 223.5f, 64.0f);
        knob = quad(knob, a - 25.5f, 0.0f, a, 16.0f, 184.0f, 64.0f, 209.5f, 48.0f);
        knob = quad(knob, a, 0.0f, a + 25.5f, 16.0f, 209.5f, 64.0f, 184.0f, 48.0f);
    }
    return band;
}

void DrawHeadingBand(float x, float y, float width) {
    if (!gMenuHeadingCornerTexture) return;
    const HEADING_BAND_VERTICES band = BuildHeadingBandVertices(x, y, width, GetTitleBandScale());
    const DrawState saved = gDrawState;
    gDrawState = Default2dState();
    gDrawState.blendEnable = 1;
    gDrawState.alphaTest = 0;
    gDrawState.texture = gMenuHeadingCornerTexture;
    DrawPrimitives(band.corner, PRIM_QUADS, std::size(band.corner), nullptr);
    if (gMenuHeadingSocketTexture) {
        gDrawState.texture = gMenuHeadingSocketTexture;
        DrawPrimitives(band.sockets, PRIM_QUADS, std::size(band.sockets), nullptr);
    }
    // The sockets' knobs lie over the band, cut from the corner picture.
    gDrawState.texture = gMenuHeadingCornerTexture;
    DrawPrimitives(band.knobs, PRIM_QUADS, std::size(band.knobs), nullptr);
    gDrawState = saved;
}

// --- Framed panel, value bar, picture quad --------------------------------------------------

void DrawFramedPanel(int32_t style, float x, float y, float w, float h) {
    // gDrawState is changed without being saved, so these settings remain after the call.
    gDrawState.depthTest = 0;
    gDrawState.fogEnable = 0;
    SelectTexturePage(-1);
    SwitchBlendPreset(2);
    gDrawState.blendFunction = 2;
    DrawVertex fill[4];
    // The fill is drawn before the frame, which then covers its edges.
    PutQuad(fill, x, y, x + w, y + h, 0.0f, 0.0f, 0.0f, 0.0f, 0xB0181818u);
    DrawPrimitives(fill, PRIM_QUADS, 4, nullptr);

    SwitchBlendPreset(0);
    SelectTexturePage(kSpriteSheetPage);
    // The 16 px frame straddles the panel's edge, with 4 px outside and 12 px inside.
    const float X[4] = {x - 4.0f, x + 12.0f, x + w - 12.0f, x + w + 4.0f};
    const float Y[4] = {y - 4.0f, y + 12.0f, y + h - 12.0f, y + h + 4.0f};
    // The two equal middle steps stretch one texel line along each side, while the corners use the
    // 32 texels either side of it. Style 1 starts at row 66 and so uses v = 67, 99 and 131 of 256.
    const float steps[4] = {1.0f, 33.0f, 33.0f, 65.0f};
    const float row = float(style) * 66.0f;
    DrawVertex frame[32];
    DrawVertex* next = frame;
    for (int32_t i = 0; i < 3; ++i)
        for (int32_t j = 0; j < 3; ++j) {
            // The centre is left out so the dark fill shows through, which leaves eight quads, the
            // 32 vertices drawn below.
            if (i == 1 && j == 1) continue;
            next = PutQuad(next, X[j], Y[i], X[j + 1], Y[i + 1], steps[j] / 256.0f, (row + steps[i]) / 256.0f,
                           steps[j + 1] / 256.0f, (row + steps[i + 1]) / 256.0f, kWhite);
        }
    DrawPrimitives(frame, PRIM_QUADS, 32, nullptr);
}

void DrawValueBar(float percent, float x, float y, float width, float height) {
    SelectTexturePage(-1);
    gDrawState.fogEnable = 0;
    SwitchBlendPreset(1);
    gDrawState.blendFunction = 1;
    // Clamping comes before the conversion because turning a negative float into an unsigned
    // integer is undefined.
    const auto channel = [](float value) { return uint32_t(std::clamp(value, 0.0f, 255.0f)); };
    // At 50 percent both channels come to 127, giving 0xBB7F7F00. The bar's length is not clamped
    // like its colour, so percent belongs in 0 to 100.
    const uint32_t right = 0xBB000000u | channel(255.0f - 2.55f * percent) << 16 | channel(2.55f * percent) << 8;
    const float end = x + width * percent / 100.0f;
    DrawVertex bar[4];
    PutQuad(bar, x, y, end, y + height, 0.0f, 0.0f, 0.0f, 0.0f, right);
    // Vertices 0 and 3 are the two left corners, so the colour runs from red on the left to
    // `right`.
    bar[0].colour = bar[3].colour = 0xBBFF0000u;
    DrawPrimitives(bar, PRIM_QUADS, 4, nullptr);
}

void DrawTextureQuad(TextureHandle* texture, float x, float y, float width, float height) {
    if (!texture || !(width > 0.0f) || !(height > 0.0f)) return;
    // Textures that use texel coordinates need their size here where others need 1.
    const float uMax = texture->texelCoordinates ? float(texture->width) : 1.0f;
    const float vMax = texture->texelCoordinates ? float(texture->height) : 1.0f;
    const float left = std::floor(x) - 0.5f, top = std::floor(y) - 0.5f;
    DrawVertex quad[4];
    PutQuad(quad, left, top, left + width, top + height, 0.0f, 0.0f, uMax, vMax, kWhite);
    const DrawState saved = gDrawState;
    gDrawState = Default2dState();
    gDrawState.texture = texture;
    // With the alpha test off, texels of low alpha are drawn as well.
    gDrawState.alphaTest = 0;
    DrawPrimitives(quad, PRIM_QUADS, 4, nullptr);
    gDrawState = saved;
}
