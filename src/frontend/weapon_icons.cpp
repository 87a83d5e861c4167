/*
 * Draws one icon of the atlas as a textured four-corner fan, mapping its pixel rectangle to canvas
 * corners around a given centre and to texture coordinates.
 */
#include "frontend/weapon_icons.h"

#include <algorithm>

#include "frontend/menu/panels.h"
#include "render/draw_list.h"
#include "render/primitives.h"
#include "render/renderer.h"

bool DrawWeaponIcon(TextureHandle* texture, int32_t icon, float x, float y, float size, uint32_t colour)
{
    if (!texture || texture->width != uint32_t(WEAPON_ICON_ATLAS_SIZE) ||
        texture->height != uint32_t(WEAPON_ICON_ATLAS_SIZE) || icon < 0 || icon >= WEAPON_ICON_COUNT)
        return false;

    const int16_t* r = kWeaponIconRects[icon];
    const float cx = float(r[0] + r[2]) * 0.5f, cy = float(r[1] + r[3]) * 0.5f;
    // One scale serves both axes, so the icon keeps its proportions. Icon 0 has its centre at (64,
    // 960) and is 120 pixels wide; at size 60 the scale is 0.5, so its corners lie 30 to each side
    // of (x, y).
    const float s = size / float(std::max(r[2] - r[0], r[3] - r[1]));
    const float left = (float(r[0]) - cx) * s + x, top = (float(r[1]) - cy) * s + y;
    const float right = (float(r[2]) - cx) * s + x, bottom = (float(r[3]) - cy) * s + y;
    const float atlas = float(WEAPON_ICON_ATLAS_SIZE);
    const float u0 = float(r[0]) / atlas, v0 = float(r[1]) / atlas;
    const float u1 = float(r[2]) / atlas, v1 = float(r[3]) / atlas;
    const float corners[4][4] = {{left, top, u0, v0}, {right, top, u1, v0}, {right, bottom, u1, v1}, {left, bottom, u0, v1}};
    DrawVertex fan[4] = {};
    for (int k = 0; k < 4; ++k) {
        fan[k].x = corners[k][0];
        fan[k].y = corners[k][1];
        fan[k].w = 1.0f;
        fan[k].colour = colour;
        fan[k].u = corners[k][2];
        fan[k].v = corners[k][3];
    }

    // The default 2-D state with the atlas and the colour's alpha blended in.
    const DrawState saved = gDrawState;
    // The draw state is global, so the copy taken above is written back after drawing; otherwise
    // later draws would inherit the atlas and blending.
    gDrawState = Blended2dState(texture);
    DrawPrimitives(fan, PRIM_FAN, 4, nullptr);
    gDrawState = saved;
    return true;
}
