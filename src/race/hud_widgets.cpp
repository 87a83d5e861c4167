/*
 * Draws the HUD's textured quads, the speed meter and the weapon icon, converting HUD units to
 * pixels with the current view's scale and origin. DrawScreenQuad fills the shared gQuadBuffer and
 * submits it at once, using whatever texture gDrawState holds. The speed meter therefore sets its
 * own texture and restores the caller's, while the fallback weapon icon relies on the caller's
 * page being current.
 */
#include "race/hud_widgets.h"

#include "frontend/weapon_icons.h"
#include "physics/player_slots.h"
#include "physics/projection.h"
#include "race/race_load.h"
#include "render/draw_list.h"
#include "render/primitives.h"
#include "render/renderer.h"
#include "scene/effect_polys.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"

int32_t gHudBarLevels[HUD_SPEED_BAR_COUNT] = {};

namespace {

constexpr int kViewLeft = 0, kViewTop = 4;   // in gViewRect
constexpr int kHudPage = 86;
constexpr uint32_t kBarColour = 0xc0ffffffu;

bool IsAtlas(const TextureHandle* texture)
{
    return texture && texture->width == uint32_t(HUD_ATLAS_SIZE) && texture->height == uint32_t(HUD_ATLAS_SIZE);
}

struct UV_RECT {
    float u, v, du, dv;
};

// An atlas rectangle grown by 5 % about its top-left, in 1024ths.
UV_RECT GrownAtlasRect(const int16_t (&r)[4])
{
    // The start moves back by 2.5 % and the size grows by 5 %, so the rectangle passes each edge
    // by 2.5 %. Texels 570 to 630 become 568.5 to 631.5.
    const float w = float(r[2] - r[0]), h = float(r[3] - r[1]);
    const float atlas = float(HUD_ATLAS_SIZE);
    return {(float(r[0]) - 0.025f * w) / atlas, (float(r[1]) - 0.025f * h) / atlas, 1.05f * w / atlas,
            1.05f * h / atlas};
}

}  // namespace

void DrawScreenQuad(uint32_t colour, float x, float y, float w, float h, float u, float v, float du, float dv)
{
    const float x0 = x * gViewScale.x + gViewRect[kViewLeft] - 0.5f;
    const float y0 = y * gViewScale.y + gViewRect[kViewTop] - 0.5f;
    // Building on x0 carries the half-pixel shift to the far edge without changing the size.
    const float x1 = x0 + w * gViewScale.x;
    const float y1 = y0 + h * gViewScale.y;
    const float corners[4][4] = {{x0, y0, u, v}, {x1, y0, u + du, v}, {x1, y1, u + du, v + dv}, {x0, y1, u, v + dv}};
    for (int k = 0; k < 4; ++k) {
        DrawVertex& vertex = gQuadBuffer[k];
        vertex = DrawVertex{};
        vertex.x = corners[k][0];
        vertex.y = corners[k][1];
        vertex.w = 1.0f;
        vertex.colour = colour;
        vertex.u = corners[k][2];
        vertex.v = corners[k][3];
    }
    DrawPrimitives(gQuadBuffer, PRIM_FAN, 4, nullptr);
}

void DrawSpeedBars(TextureHandle* texture, bool preview, float a, float b, float c)
{
    TextureHandle* const callers = gDrawState.texture;
    gDrawState.texture = texture;
    const bool atlas = IsAtlas(texture);
    for (int32_t i = 0; i < HUD_SPEED_BAR_COUNT; ++i) {
        const HUD_SPEED_BAR& bar = kHudSpeedBars[i];
        // The bar becomes a square with the mean of its sides, 14.5 for 15 x 14, centred where the
        // original box was. Width is corrected by the two view scales so that it stays square in
        // pixels.
        const float size = float(bar.w + bar.h) * 0.5f;
        const float width = size * gViewScale.y / gViewScale.x;   // square on screen
        const float x = float(bar.cx) + float(bar.w) * 0.5f - width * 0.5f - 16.0f + a + b;
        const float y = float(bar.cy) + float(bar.h) * 0.5f - size * 0.5f + c;

        UV_RECT unlit, lit;
        if (atlas) {
            unlit = GrownAtlasRect(bar.unlit);
            lit = GrownAtlasRect(bar.lit);
        } else {
            unlit = {float(bar.u) / 256.0f, float(bar.v) / 256.0f, float(bar.w) / 256.0f, float(bar.h) / 256.0f};
            lit = unlit;
            lit.v += 25.0f / 256.0f;
        }
        auto draw = [&](const UV_RECT& r, uint32_t colour) { DrawScreenQuad(colour, x, y, width, size, r.u, r.v, r.du, r.dv); };

        const int32_t level = gHudBarLevels[i];
        if (preview || level == 0) {
            draw(unlit, kBarColour);
        } else if (level == 1024) {
            draw(lit, kBarColour);
        } else {
            // The two alphas add up to 0xc0, the strength of a single bar. Level 512 gives 96 to
            // each image. Levels have to stay within 0..1024, or the subtraction wraps.
            const uint32_t fade = uint32_t(level * 192 / 1024);
            draw(unlit, ((0xc0u - fade) << 24) | 0xffffffu);
            draw(lit, (fade << 24) | 0xffffffu);
        }
    }
    gDrawState.texture = callers;
}

void DrawWeaponHudIcon(int32_t item, uint32_t colour, float x, float y)
{
    // The unsigned cast makes a negative item large, so one comparison rejects both ends.
    if (uint32_t(item) >= uint32_t(HUD_WEAPON_COUNT)) return;

    const bool rouletteTurns = gViewPlayer && gViewPlayer->rouletteTime != 0.0f;
    // The low byte of the colour carries the fade, with 128 as full: 64 gives alpha 127. A value
    // above 128 would overflow the alpha byte.
    const uint32_t iconColour = rouletteTurns ? (((colour & 0xffu) * 255u / 128u) << 24) | 0x808080u : 0xffffffffu;
    // DrawWeaponIcon takes the centre in pixels, hence the 16 units added to the slot's corner.
    const float cx = (x + 16.0f) * gViewScale.x + gViewRect[kViewLeft] - 0.5f;
    const float cy = (y + 16.0f) * gViewScale.y + gViewRect[kViewTop] - 0.5f;
    if (DrawWeaponIcon(gTexturePages[kHudPage].texture, kWeaponAtlasIcon[item], cx, cy, 32.0f * gViewScale.y,
                       iconColour))
        return;
    const int16_t* cell = kWeaponFallbackCell[item];
    DrawScreenQuad(colour, x, y, 32.0f, 32.0f, float(cell[0]) / 256.0f, float(cell[1]) / 256.0f, 0.125f, 0.125f);
}
