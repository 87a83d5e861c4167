// The layout of the three effect pages (texture pages 85..87, the pictures
// gfx/fxpage1.bmp to fxpage3.bmp) as one atlas.
//
// Many drawers read fixed rectangles of these pages: the shockwave ring, fire
// and glows, the lock marker, oil, the ball shadow, rain splashes, the laser
// and bolt strips, the shells' swirls, the bomb's flames and ground glow, the
// water splash sheets and, on page 86, the race HUD (signs, compass, speed
// bars, weapon frame and icons). Their places are fixed by those drawers. The
// sprites of the built-in spark kinds and the strips of the built-in trail
// kinds are ours to place; they sit in the free space of page 87.
//
// Rectangles are given in texels of a page `unit` texels wide (most drawers
// count in 256ths; the HUD atlas of page 86 in 1024ths), minimum inclusive
// and maximum exclusive. The content generator paints each rectangle's
// picture; the effect tables take their texture co-ordinates from here.
#pragma once
#include <cstdint>

// What the generator paints in a rectangle.
enum EFFECT_PICTURE : int32_t {
    FX_PIC_NONE = 0,        // read only where the page is not the stock size: not painted
    // Page 85.
    FX_PIC_SHOCK_RING,      // the shockwave's turning ring
    FX_PIC_FIRE,            // the dragon's fire puff
    FX_PIC_GLOW,            // round soft glow (lamps, pickups, flame lights)
    FX_PIC_GLINT,           // four-pointed glint (model glints, turning glows, laser ends)
    FX_PIC_OIL,             // oil blot (drawn darkening)
    FX_PIC_BALL_SHADOW,     // soft round shadow (drawn darkening)
    FX_PIC_WHITE,           // flat white (untextured world polygons)
    FX_PIC_LOCK_MARKER,     // target-lock reticle
    FX_PIC_RAIN_SPLASH,     // five 16 x 16 frames of a rain drop splashing
    FX_PIC_HUD_STAR_EMPTY,  // stunt-arena star not yet collected
    FX_PIC_HUD_STAR_FULL,   // stunt-arena star collected
    FX_PIC_BOLT_STRIP,      // lightning ribbon strips (bright centre row)
    FX_PIC_LASER_STRIP,     // laser beam strip
    FX_PIC_ELECTRIC_SWIRL,  // shell swirl of the electro pulse and the stun
    FX_PIC_TURBO_SWIRL,     // shell swirl of the turbo
    FX_PIC_STAR_SWIRL,      // shell swirl of the carried battle star
    // Page 87.
    FX_PIC_SPLASH_SHEETS,   // sixteen 16 x 32 frames of a water sheet breaking up
    FX_PIC_FLAMES,          // sixteen 32 x 32 frames of a bursting flame
    FX_PIC_GROUND_GLOW,     // the blast's glow on the ground
    // Page 86, the HUD.
    FX_PIC_SIGN_TURN,       // direction signs (mirrored for the other side)
    FX_PIC_SIGN_SHARP,
    FX_PIC_SIGN_WARNING,
    FX_PIC_SIGN_HAIRPIN,
    FX_PIC_SIGN_AHEAD,      // also the compass needle and the battle star pointer
    FX_PIC_SIGN_FORK,
    FX_PIC_SIGN_JUMP,
    FX_PIC_WRONG_WAY,
    FX_PIC_LAG,             // network-lag icon
    FX_PIC_SPEED_BAR_UNLIT,
    FX_PIC_SPEED_BAR_LIT,
    FX_PIC_WEAPON_FRAME,
    FX_PIC_WEAPON_ICON,     // `index` is the weapon 0..10
    // Spark and trail sprites (page 87).
    FX_PIC_SPARK_HOT,
    FX_PIC_SPARK_FLASH,
    FX_PIC_SPARK_DEBRIS,
    FX_PIC_SPARK_CHIP,
    FX_PIC_SPARK_DROPLET,
    FX_PIC_SPARK_LEAF,
    FX_PIC_SPARK_CLOD,
    FX_PIC_SPARK_GRAVEL,
    FX_PIC_SPARK_SMOKE,
    FX_PIC_SPARK_EMBER,
    FX_PIC_SPARK_STAR,
    FX_PIC_SPARK_RING,
    FX_PIC_SPARK_WAVE,
    FX_PIC_SPARK_GRASS,
    FX_PIC_SPARK_DUST,
    FX_PIC_TRAIL_STRIP,     // soft ribbon, uniform along u
    FX_PIC_TRAIL_END,       // soft ribbon fading out toward u + du
};

struct EFFECT_ATLAS_RECT {
    int16_t page;            // 85..87
    int16_t unit;            // the page width the texel numbers count in
    int16_t x0, y0, x1, y1;  // texels; x1 and y1 exclusive
    EFFECT_PICTURE picture;
    int32_t index;           // picture variant (the weapon of an icon)
    const char* use;         // who reads it
};

// The stock sizes of the effect pages (square).
constexpr int EffectPageSize(int page) { return page == 86 ? 1024 : 256; }

// Every rectangle a drawer reads at a fixed place.
extern const EFFECT_ATLAS_RECT gFixedEffectRects[];
extern const int gFixedEffectRectCount;

// The sprites of the built-in spark kinds (one per sprite picture; several
// kinds share one) and the strips of the built-in trail kinds: 32 x 32 cells
// and 16 x 32 strips in the free space of page 87.
enum : int32_t {
    SPARK_SPRITE_HOT, SPARK_SPRITE_FLASH, SPARK_SPRITE_DEBRIS, SPARK_SPRITE_CHIP, SPARK_SPRITE_DROPLET,
    SPARK_SPRITE_LEAF, SPARK_SPRITE_CLOD, SPARK_SPRITE_GRAVEL, SPARK_SPRITE_SMOKE, SPARK_SPRITE_EMBER,
    SPARK_SPRITE_STAR, SPARK_SPRITE_RING, SPARK_SPRITE_WAVE, SPARK_SPRITE_GRASS, SPARK_SPRITE_DUST,
    SPARK_SPRITE_COUNT
};

constexpr EFFECT_ATLAS_RECT SparkCell(int cell, EFFECT_PICTURE picture)
{
    const int x = 128 + (cell % 4) * 32, y = 96 + (cell / 4) * 32;
    return {87, 256, int16_t(x), int16_t(y), int16_t(x + 32), int16_t(y + 32), picture, cell, "built-in sparks"};
}

inline constexpr EFFECT_ATLAS_RECT gSparkSpriteRects[SPARK_SPRITE_COUNT] = {
    SparkCell(0, FX_PIC_SPARK_HOT),     SparkCell(1, FX_PIC_SPARK_FLASH),   SparkCell(2, FX_PIC_SPARK_DEBRIS),
    SparkCell(3, FX_PIC_SPARK_CHIP),    SparkCell(4, FX_PIC_SPARK_DROPLET), SparkCell(5, FX_PIC_SPARK_LEAF),
    SparkCell(6, FX_PIC_SPARK_CLOD),    SparkCell(7, FX_PIC_SPARK_GRAVEL),  SparkCell(8, FX_PIC_SPARK_SMOKE),
    SparkCell(9, FX_PIC_SPARK_EMBER),   SparkCell(10, FX_PIC_SPARK_STAR),   SparkCell(11, FX_PIC_SPARK_RING),
    SparkCell(12, FX_PIC_SPARK_WAVE),   SparkCell(13, FX_PIC_SPARK_GRASS),  SparkCell(14, FX_PIC_SPARK_DUST),
};

constexpr int BUILTIN_TRAIL_COUNT = 3;

constexpr EFFECT_ATLAS_RECT TrailStrip(int trail, bool end)
{
    const int x = trail * 32 + (end ? 16 : 0);
    return {87, 256, int16_t(x), 96, int16_t(x + 16), 128, end ? FX_PIC_TRAIL_END : FX_PIC_TRAIL_STRIP, trail,
            "built-in trails"};
}

// Per built-in trail kind: the strip along the ribbon and the one of its
// oldest segment (same size).
inline constexpr EFFECT_ATLAS_RECT gTrailStripRects[BUILTIN_TRAIL_COUNT][2] = {
    {TrailStrip(0, false), TrailStrip(0, true)},
    {TrailStrip(1, false), TrailStrip(1, true)},
    {TrailStrip(2, false), TrailStrip(2, true)},
};

// A rectangle in texture co-ordinates of its page (0..1).
struct EFFECT_UV_RECT {
    float u, v, du, dv;
};
constexpr EFFECT_UV_RECT EffectRectUv(const EFFECT_ATLAS_RECT& r)
{
    const float s = float(r.unit);
    return {float(r.x0) / s, float(r.y0) / s, float(r.x1 - r.x0) / s, float(r.y1 - r.y0) / s};
}
// True when two rectangles of the same page share area (compared in
// normalised page co-ordinates).
bool EffectRectsOverlap(const EFFECT_ATLAS_RECT& a, const EFFECT_ATLAS_RECT& b);
