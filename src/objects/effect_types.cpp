/*
 * Builds the stock spark and trail tables as constants, then copies them into the writable tables
 * while the program starts. MakeSpark widens a compact row into a full SPARK_TYPE, taking texture
 * co-ordinates from the effect atlas and deriving spin, size spread and growth from flags and
 * width; MakeTrail does the like for ribbons. The constants stay as they are, so the stock values
 * can still be read after the working tables change. The copy is a static initialiser, so
 * initialisers in other source files must not count on the working tables being filled.
 */
#include "objects/effect_types.h"

#include "objects/effect_atlas.h"

#include <algorithm>
#include <iterator>

namespace {

// The rows of kRows are filled by position, so a field moved here shifts values in each row. drag,
// grip, bounce and spread become resistance, friction, restitution and lifetimeVar.
struct Row {   // the values that differ between the built-in rows
    float w, h;
    uint32_t flags;
    float mass, drag, grip, bounce, life, spread;
    int32_t trail;
    uint32_t colour;
    int32_t sprite;   // SPARK_SPRITE_* of the effect atlas
};

constexpr SPARK_TYPE MakeSpark(const Row& r)
{
    // The sprite number fixes both page and co-ordinates. SPARK_SPRITE_STAR is cell 10, at x = 128
    // + 2 * 32 = 192, y = 96 + 2 * 32 = 160, which gives uv 0.75, 0.625 and an extent of 0.125.
    const EFFECT_ATLAS_RECT& cell = gSparkSpriteRects[r.sprite];
    const EFFECT_UV_RECT uv = EffectRectUv(cell);
    SPARK_TYPE t{};
    t.size[0] = r.w;
    t.size[1] = r.h;
    t.uv[0] = uv.u;
    t.uv[1] = uv.v;
    t.uvSize[0] = uv.du;
    t.uvSize[1] = uv.dv;
    t.texturePage = cell.page;
    t.colour = r.colour;
    t.flags = r.flags;
    t.mass = r.mass;
    t.resistance = r.drag;
    t.friction = r.grip;
    t.restitution = r.bounce;
    t.lifetime = r.life;
    t.lifetimeVar = r.spread;
    // With r from 0 to 1, 1.5 + 4 * (0.5 - r) runs from 3.5 down to -0.5, so a few sparks turn the
    // other way. Without the flag both fields stay 0.
    if (r.flags & SPARK_SPINS) {
        t.spinRate = 1.5f;
        t.spinRateVar = 4.0f;
    }
    // Taken from the width alone: the 700 x 150 shockwave gets up to 175 extra.
    t.sizeVar = r.w * 0.25f;
    // Growth scales with the width: a 6 wide tyre smoke grows at 4.8 to 7.2.
    if (r.flags & SPARK_GROWS) {
        t.growRate = r.w * 0.8f;
        t.growRateVar = r.w * 0.4f;
    }
    t.trailType = r.trail;
    return t;
}

constexpr uint32_t kWhite = 0xFFFFFFFF, kSpark = 0xFFFFD080, kSmoke = 0xFFA0A0A0, kDust = 0xFFB09070,
                   kWater = 0xFFC0D8FF, kFire = 0xFFFF8030, kGreen = 0xFF70A040;

// The position is the spark kind, and callers pass it as a plain number (the firework uses 11, 15,
// 16 and 17), so rows must not be reordered. The hex column combines SPARK_ flags: 0x8D on row 16
// is additive 0x80, field 0x08, trail 0x04 and world collision 0x01. A missing row would compile
// and leave a zeroed one at the end.
constexpr Row kRows[STOCK_SPARK_TYPE_COUNT] = {
    {1, 1, 0xCB, 0.1f, 0.02f, 0.1f, 0.5f, 0.5f, 0.05f, 1, kSpark, SPARK_SPRITE_HOT},     //  0 impact spark
    {1, 1, 0x80, 0.1f, 0.02f, 0.1f, 0.5f, 0.3f, 0.02f, -1, kSpark, SPARK_SPRITE_HOT},    //  1 glint
    {5, 5, 0xCB, 0.03f, 0.1f, 0.6f, 0.2f, 10, 5, -1, kDust, SPARK_SPRITE_DEBRIS},           //  2 debris
    {3.8f, 3.8f, 0x5B, 0.3f, 0.01f, 0.7f, 0.8f, 10, 0, -1, kWhite, SPARK_SPRITE_CHIP},    //  3 chip
    {3.5f, 3.5f, 0x4B, 0.1f, 0.02f, 0.7f, 0.5f, 1.5f, 0.5f, -1, kWater, SPARK_SPRITE_DROPLET}, //  4 splash
    {2, 2, 0xCB, 0.1f, 0.02f, 0.7f, 0.5f, 0.5f, 0.1f, -1, kSpark, SPARK_SPRITE_HOT},     //  5 small spark
    {4, 4, 0x1B, 0.1f, 0.02f, 1, 0.5f, 1, 0.3f, -1, kGreen, SPARK_SPRITE_LEAF},           //  6 leaf
    {0.8f, 0.8f, 0x8A, 0.1f, 0.02f, 0.1f, 0.5f, 0.15f, 0, -1, kSpark, SPARK_SPRITE_HOT}, //  7 flicker
    {10, 10, 0xCB, 0.03f, 0.001f, 0.8f, 0.2f, 2, 1, -1, kDust, SPARK_SPRITE_CLOD},        //  8 clod
    {3.5f, 3.5f, 0x0B, 0.03f, 0.001f, 0.4f, 0.2f, 1.5f, 0.5f, -1, kDust, SPARK_SPRITE_GRAVEL}, //  9 gravel
    {6, 6, 0xB3, 0.03f, 0.002f, 0, 0, 0.5f, 0.1f, -1, kSmoke, SPARK_SPRITE_SMOKE},         // 10 tyre smoke
    {64, 64, 0xB3, 0.03f, 0.02f, 0.001f, 0, 2.6f, 0, -1, kSmoke, SPARK_SPRITE_SMOKE},      // 11 big smoke
    {4, 4, 0xB2, 0.03f, 0, 0, 0, 1.5f, 0.1f, -1, kSmoke, SPARK_SPRITE_SMOKE},              // 12 puff
    {4, 4, 0x80, 0, 0, 0, 0, 0.5f, 0, -1, kWhite, SPARK_SPRITE_FLASH},                     // 13 flash
    {4, 4, 0x88, 0.1f, 0.02f, 0.1f, 0.5f, 0.5f, 0.5f, -1, kFire, SPARK_SPRITE_EMBER},      // 14 ember
    {18, 18, 0x89, 0.03f, 0.016f, 0, 0.4f, 1.2f, 0.5f, 0, kFire, SPARK_SPRITE_STAR},      // 15 firework
    {20, 20, 0x8D, 0.03f, 0.012f, 0, 0.4f, 1.5f, 0.5f, 0, kFire, SPARK_SPRITE_STAR},      // 16 rocket
    {12, 12, 0xB0, 0.03f, 0.015f, 0.6f, 0, 0.5f, 0, -1, kFire, SPARK_SPRITE_EMBER},        // 17 fireball
    {8, 8, 0xB0, 0.03f, 0.015f, 0.6f, 0, 0.5f, 0.3f, -1, kFire, SPARK_SPRITE_EMBER},       // 18 explosion
    {8, 8, 0xA0, 0, 0, 0, 0, 0.5f, 0, -1, kWhite, SPARK_SPRITE_RING},                     // 19 ring
    {700, 150, 0x1A0, 0, 0, 0, 0, 0.5f, 0, -1, kWhite, SPARK_SPRITE_WAVE},                // 20 shockwave
    {3, 3, 0xA8, 0.03f, 0.01f, 0.2f, 0.2f, 0.9f, 0, -1, kGreen, SPARK_SPRITE_GRASS},       // 21 grass
    {3, 3, 0xB8, 0.03f, 0.01f, 0.2f, 0.2f, 1, 0, -1, kDust, SPARK_SPRITE_DUST},           // 22 dust
    {3, 3, 0xA8, 0.03f, 0.005f, 0.2f, 0.2f, 1.3f, 0, -1, kGreen, SPARK_SPRITE_GRASS},      // 23 grass haze
    {3, 3, 0xB8, 0.03f, 0.005f, 0.2f, 0.2f, 1.3f, 0, -1, kDust, SPARK_SPRITE_DUST},       // 24 dust haze
    {3, 3, 0xCB, 0.1f, 0.002f, 0, 0.8f, 4, 0.05f, 1, kSpark, SPARK_SPRITE_HOT},          // 25 tracer
    {6, 6, 0xB3, 0.03f, 0.002f, 0, 0, 0.5f, 0.1f, -1, kSmoke, SPARK_SPRITE_SMOKE},         // 26..30 smoke puffs
    {6, 6, 0xB3, 0.03f, 0.002f, 0, 0, 0.5f, 0.1f, -1, kSmoke, SPARK_SPRITE_SMOKE},
    {6, 6, 0xB3, 0.03f, 0.002f, 0, 0, 0.5f, 0.1f, -1, kSmoke, SPARK_SPRITE_SMOKE},
    {6, 6, 0xB3, 0.03f, 0.002f, 0, 0, 0.5f, 0.1f, -1, kSmoke, SPARK_SPRITE_SMOKE},
    {6, 6, 0xB3, 0.03f, 0.002f, 0, 0, 0.5f, 0.1f, -1, kSmoke, SPARK_SPRITE_SMOKE},
};

// The struct is there because a function cannot return a bare array.
constexpr auto kStockSparks = [] {
    struct Table { SPARK_TYPE rows[SPARK_TYPE_COUNT]; } t{};
    for (int i = 0; i < STOCK_SPARK_TYPE_COUNT; ++i) t.rows[i] = MakeSpark(kRows[i]);
    // Undefined kinds need an explicit -1, since a zeroed trailType would name trail 0.
    for (int i = STOCK_SPARK_TYPE_COUNT; i < SPARK_TYPE_COUNT; ++i) t.rows[i].trailType = -1;
    return t;
}();

// Texture u runs along the ribbon, v across it.
constexpr TRAIL_TYPE MakeTrail(int index, float width, int points, float time, uint32_t flags, int r, int g, int b)
{
    // Only the corner of the end strip is kept, so both strips must have the same size. Trail 1
    // has its strip at x = 32 and its end at x = 48, giving u 0.125 and 0.1875.
    const EFFECT_UV_RECT main = EffectRectUv(gTrailStripRects[index][0]);
    const EFFECT_UV_RECT end = EffectRectUv(gTrailStripRects[index][1]);
    TRAIL_TYPE t{};
    t.uv[0] = main.u;
    t.uv[1] = main.v;
    t.uvSize[0] = main.du;
    t.uvSize[1] = main.dv;
    t.uvEnd[0] = end.u;
    t.uvEnd[1] = end.v;
    t.red = r;
    t.green = g;
    t.blue = b;
    t.alpha = 255;
    t.flags = flags;
    // The lifetime covers the whole ribbon: 0.4 s over 16 points puts them 0.025 s apart.
    t.lifetime = time;
    t.width = width;
    t.length = points;
    t.texturePage = gTrailStripRects[index][0].page;
    return t;
}

// Flags 3 fade and shrink the ribbon; 5 fades and expands it. Rows from 3 on stay zero.
constexpr auto kStockTrails = [] {
    struct Table { TRAIL_TYPE rows[TRAIL_TYPE_COUNT]; } t{};
    t.rows[0] = MakeTrail(0, 5, 16, 0.3f, 3, 255, 255, 255);
    t.rows[1] = MakeTrail(1, 1, 2, 0.03f, 3, 255, 255, 255);
    t.rows[2] = MakeTrail(2, 10, 16, 0.4f, 5, 0x88, 0x88, 0xAA);
    return t;
}();

} // namespace

// References to the arrays inside the constants: nothing is copied, and the row count stays part
// of the type.
const SPARK_TYPE (&gStockSparkTypes)[SPARK_TYPE_COUNT] = kStockSparks.rows;
const TRAIL_TYPE (&gStockTrailTypes)[TRAIL_TYPE_COUNT] = kStockTrails.rows;

SPARK_TYPE gSparkTypes[SPARK_TYPE_COUNT];
TRAIL_TYPE gTrailTypes[TRAIL_TYPE_COUNT];

// The bool exists only so that its initialiser runs the copy; until then the working tables are
// zero.
static const bool kEffectTablesFilled = [] {
    std::copy(std::begin(kStockSparks.rows), std::end(kStockSparks.rows), gSparkTypes);
    std::copy(std::begin(kStockTrails.rows), std::end(kStockTrails.rows), gTrailTypes);
    return true;
}();
