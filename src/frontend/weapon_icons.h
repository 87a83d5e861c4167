// The eleven weapon icons of the 1024 x 1024 weapon icon atlas
// (gfx/fxpage2.bmp), drawn by the weapons help pages and the race HUD.
#pragma once
#include <cstdint>

struct TextureHandle;

constexpr int32_t WEAPON_ICON_COUNT = 11;   // icons 0..10
constexpr int32_t WEAPON_ICON_ATLAS_SIZE = 1024;

// {x0, y0, x1, y1} of each icon in atlas pixels.
inline constexpr int16_t kWeaponIconRects[WEAPON_ICON_COUNT][4] = {
    {4, 900, 124, 1020},   {260, 900, 380, 1020}, {388, 900, 508, 1020}, {900, 900, 1020, 1020},
    {132, 900, 252, 1020}, {772, 900, 892, 1020}, {516, 900, 636, 1020}, {4, 772, 124, 892},
    {644, 900, 764, 1020}, {132, 772, 252, 892},  {388, 772, 508, 892},
};

// Draws icon 0..10 of the atlas centred at canvas point (x, y), scaled so that
// its larger side is `size`, as one fan in `colour` (its alpha counts): from
// the default 2-D state with the atlas, blending on and the alpha test off;
// the draw state is put back afterwards. False, drawing nothing, when the
// texture is missing or not 1024 x 1024, or the icon is outside 0..10.
bool DrawWeaponIcon(TextureHandle* texture, int32_t icon, float x, float y, float size, uint32_t colour);
