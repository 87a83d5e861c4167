/*
 * Tabulates the rectangles that drawers read at fixed places on the effect pages, and tests two
 * rectangles for overlap. Small constexpr builders turn corner pairs, u/v/width/height values and
 * the HUD's own icon and speed bar tables into one record type, so a HUD entry follows the table
 * its drawer uses. Each record carries its own unit because page 86 is counted both in 256ths and
 * in 1024ths; the overlap test has to bring the two to a common scale.
 */
#include "objects/effect_atlas.h"

#include <cstdint>
#include <iterator>

#include "frontend/weapon_icons.h"
#include "race/hud_tables.h"

namespace {

constexpr EFFECT_ATLAS_RECT R(int page, int unit, int x0, int y0, int x1, int y1, EFFECT_PICTURE picture,
                              const char* use, int index = 0)
{
    // The casts are required: braces refuse to narrow an int parameter to int16_t. Arguments must
    // therefore fit 16 bits themselves, as a larger one would be cut without a message.
    return {int16_t(page), int16_t(unit), int16_t(x0), int16_t(y0), int16_t(x1), int16_t(y1), picture, index, use};
}

// A 256-texel {u, v, w, h} rectangle (negative widths mirror the same texels).
constexpr EFFECT_ATLAS_RECT Uvwh(int page, int u, int v, int w, int h, EFFECT_PICTURE picture, const char* use)
{
    // A mirrored rectangle starts at its right edge, so u = 100 with w = -20 becomes x0 = 80, x1 =
    // 100. Keeping x0 below x1 matters to EffectRectsOverlap; the mirroring itself is not
    // recorded.
    return w < 0 ? R(page, 256, u + w, v, u, v + h, picture, use) : R(page, 256, u, v, u + w, v + h, picture, use);
}

// The HUD's weapon icons (frontend/weapon_icons.h) and speed bars
// (race/hud_tables.h), where their drawers read them.
constexpr EFFECT_ATLAS_RECT Icon(int weapon)
{
    // Two lookups: the weapon gives an icon number, and that number gives the corners.
    const int16_t* r = kWeaponIconRects[kWeaponAtlasIcon[weapon]];
    return R(86, 1024, r[0], r[1], r[2], r[3], FX_PIC_WEAPON_ICON, "HUD weapon icon", weapon);
}
constexpr EFFECT_ATLAS_RECT IconFallback(int weapon)
{
    // The table holds only the top left corner; the 32 x 32 size is fixed here.
    const int16_t* c = kWeaponFallbackCell[weapon];
    return R(86, 256, c[0], c[1], c[0] + 32, c[1] + 32, FX_PIC_NONE, "HUD weapon icon on a 256 page", weapon);
}

// Per bar: the unlit and lit atlas rectangles and the unlit and lit images of a 256 page.
constexpr EFFECT_ATLAS_RECT Bar(int i, int part)
{
    const HUD_SPEED_BAR& b = kHudSpeedBars[i];
    switch (part) {
    case 0:
        return R(86, 1024, b.unlit[0], b.unlit[1], b.unlit[2], b.unlit[3], FX_PIC_SPEED_BAR_UNLIT, "HUD speed bar", i);
    case 1: return R(86, 1024, b.lit[0], b.lit[1], b.lit[2], b.lit[3], FX_PIC_SPEED_BAR_LIT, "HUD speed bar", i);
    case 2: return Uvwh(86, b.u, b.v, b.w, b.h, FX_PIC_NONE, "HUD speed bar on a 256 page");
    // The lit image lies 25 texels below the unlit one, so only v changes. Uvwh takes no index, so
    // both 256-page parts keep index 0 whatever the bar.
    default: return Uvwh(86, b.u, b.v + 25, b.w, b.h, FX_PIC_NONE, "HUD speed bar on a 256 page");
    }
}

} // namespace

// Some entries overlap on purpose: the compass lies inside the ahead sign (2..62 within 1..63),
// and the bomb shell swirl reads part of the flames. Such entries carry FX_PIC_NONE, so the shared
// texels are painted once. Bars 0..6 and weapons 0..10 are listed by hand; a new one needs its own
// entries.
const EFFECT_ATLAS_RECT gFixedEffectRects[] = {
    // Page 85 (gfx/fxpage1.bmp), in 256ths.
    R(85, 256, 0, 64, 64, 128, FX_PIC_SHOCK_RING, "shockwave ring"),
    R(85, 256, 64, 0, 128, 64, FX_PIC_FIRE, "dragon fire"),
    R(85, 256, 128, 0, 192, 64, FX_PIC_GLOW, "lamp glow, pickup appearance glow, flame light"),
    R(85, 256, 192, 64, 256, 128, FX_PIC_GLINT, "model glints, turning lamp glows, laser glows, pickup glow"),
    R(85, 256, 130, 66, 190, 126, FX_PIC_OIL, "oil slick"),
    R(85, 256, 193, 129, 255, 191, FX_PIC_BALL_SHADOW, "ball shadow"),
    R(85, 256, 220, 156, 228, 165, FX_PIC_WHITE, "untextured world polygons"),
    R(85, 256, 32, 224, 64, 256, FX_PIC_LOCK_MARKER, "target-lock marker"),
    R(85, 256, 144, 240, 224, 256, FX_PIC_RAIN_SPLASH, "rain drop splashes"),
    R(85, 256, 65, 241, 79, 255, FX_PIC_HUD_STAR_EMPTY, "stunt-arena star row"),
    R(85, 256, 81, 241, 95, 255, FX_PIC_HUD_STAR_FULL, "stunt-arena star row"),
    R(85, 256, 209, 33, 223, 47, FX_PIC_BOLT_STRIP, "lightning bolts and arcs"),
    R(85, 256, 225, 33, 239, 47, FX_PIC_LASER_STRIP, "laser beam"),
    R(85, 256, 72, 72, 120, 120, FX_PIC_ELECTRIC_SWIRL, "electro pulse and stun shells"),
    R(85, 256, 86, 150, 106, 170, FX_PIC_TURBO_SWIRL, "turbo shell"),
    R(85, 256, 136, 136, 184, 184, FX_PIC_STAR_SWIRL, "carried battle star shell"),
    // Page 87 (gfx/fxpage3.bmp), in 256ths.
    R(87, 256, 0, 0, 256, 32, FX_PIC_SPLASH_SHEETS, "water splash sheets"),
    R(87, 256, 0, 32, 256, 96, FX_PIC_FLAMES, "bomb blast flames"),
    R(87, 256, 2, 130, 126, 254, FX_PIC_GROUND_GLOW, "bomb blast ground glow"),
    R(87, 256, 24, 32, 48, 56, FX_PIC_NONE, "bomb glow shell swirl (over the flames)"),
    // Page 86 (gfx/fxpage2.bmp, a 1024 x 1024 atlas): the race HUD. The signs,
    // compass, wrong-way and lag icons count in 256ths of it.
    R(86, 256, 1, 1, 63, 63, FX_PIC_SIGN_TURN, "HUD signs 1 and 5"),
    R(86, 256, 65, 1, 127, 63, FX_PIC_SIGN_SHARP, "HUD signs 0 and 4"),
    R(86, 256, 129, 1, 191, 63, FX_PIC_SIGN_WARNING, "HUD sign 9"),
    R(86, 256, 193, 1, 255, 63, FX_PIC_SIGN_HAIRPIN, "HUD signs 3 and 7"),
    R(86, 256, 1, 65, 63, 127, FX_PIC_SIGN_AHEAD, "HUD sign 8"),
    R(86, 256, 2, 66, 62, 126, FX_PIC_NONE, "HUD compass and battle star pointer (the ahead sign)"),
    R(86, 256, 65, 65, 127, 127, FX_PIC_SIGN_FORK, "HUD signs 2 and 6"),
    R(86, 256, 129, 65, 191, 127, FX_PIC_WRONG_WAY, "HUD wrong-way sign"),
    R(86, 256, 193, 65, 255, 127, FX_PIC_SIGN_JUMP, "HUD sign 10"),
    R(86, 256, 64, 192, 96, 224, FX_PIC_LAG, "HUD network lag"),
    R(86, 1024, 750, 617, 1024, 894, FX_PIC_WEAPON_FRAME, "HUD weapon frame"),
    R(86, 256, 190, 157, 254, 221, FX_PIC_NONE, "HUD weapon frame on a 256 page"),
    Bar(0, 0), Bar(0, 1), Bar(0, 2), Bar(0, 3), Bar(1, 0), Bar(1, 1), Bar(1, 2), Bar(1, 3),
    Bar(2, 0), Bar(2, 1), Bar(2, 2), Bar(2, 3), Bar(3, 0), Bar(3, 1), Bar(3, 2), Bar(3, 3),
    Bar(4, 0), Bar(4, 1), Bar(4, 2), Bar(4, 3), Bar(5, 0), Bar(5, 1), Bar(5, 2), Bar(5, 3),
    Bar(6, 0), Bar(6, 1), Bar(6, 2), Bar(6, 3),
    Icon(0), Icon(1), Icon(2), Icon(3), Icon(4), Icon(5), Icon(6), Icon(7), Icon(8), Icon(9), Icon(10),
    IconFallback(0), IconFallback(1), IconFallback(2), IconFallback(3), IconFallback(4), IconFallback(5),
    IconFallback(6), IconFallback(7), IconFallback(8), IconFallback(9), IconFallback(10),
};
// The header declares the array without a size, so other source files depend on this count.
const int gFixedEffectRectCount = int(std::size(gFixedEffectRects));

// Compares as fractions of the page. For the two weapon frames, 750/1024 against 254/256 becomes
// 750 * 256 = 192000 < 254 * 1024 = 260096; the other three comparisons hold too, so they overlap.
bool EffectRectsOverlap(const EFFECT_ATLAS_RECT& a, const EFFECT_ATLAS_RECT& b)
{
    if (a.page != b.page) return false;
    // a.x0 / a.unit < b.x1 / b.unit, cross-multiplied to stay exact.
    auto less = [&](int av, int bv) { return int64_t(av) * b.unit < int64_t(bv) * a.unit; };
    auto greater = [&](int av, int bv) { return int64_t(av) * b.unit > int64_t(bv) * a.unit; };
    // Strict comparisons match the exclusive maximum: the fire (x 64..128) and the glow (x
    // 128..192) only touch at 128 and do not overlap.
    return less(a.x0, b.x1) && greater(a.x1, b.x0) && less(a.y0, b.y1) && greater(a.y1, b.y0);
}
