// The effect-page atlas: the built-in spark sprites and trail strips sit in
// free space, clear of every rectangle a drawer reads at a fixed place, inside
// their page; and the built-in kinds take their texture co-ordinates from it.
#include "objects/effect_atlas.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "objects/effect_types.h"

namespace {

// Sprites and both strips of each trail pair go into one list, so that a clash between a sprite
// and a strip is found as well as one within either group.
std::vector<EFFECT_ATLAS_RECT> BuiltIns()
{
    std::vector<EFFECT_ATLAS_RECT> v(std::begin(gSparkSpriteRects), std::end(gSparkSpriteRects));
    for (const auto& pair : gTrailStripRects) v.insert(v.end(), std::begin(pair), std::end(pair));
    return v;
}

TEST(EffectAtlas, BuiltInRectanglesOverlapNoFixedRectangleNorEachOther)
{
    const std::vector<EFFECT_ATLAS_RECT> ours = BuiltIns();
    for (const EFFECT_ATLAS_RECT& a : ours) {
        for (int i = 0; i < gFixedEffectRectCount; ++i)
            EXPECT_FALSE(EffectRectsOverlap(a, gFixedEffectRects[i]))
                << a.use << " " << a.index << " overlaps " << gFixedEffectRects[i].use;
        // Entries are told apart by address, not by value: two entries with the same rectangle
        // still count as an overlap.
        for (const EFFECT_ATLAS_RECT& b : ours)
            if (&a != &b) {
                EXPECT_FALSE(EffectRectsOverlap(a, b)) << a.use << " " << a.index << " / " << b.index;
            }
        EXPECT_GE(a.x0, 0);
        EXPECT_GE(a.y0, 0);
        // The far edge is exclusive, so it may equal the unit, the page's width in the rectangle's
        // own co-ordinates.
        EXPECT_LE(a.x1, a.unit);
        EXPECT_LE(a.y1, a.unit);
        EXPECT_TRUE(a.page >= 85 && a.page <= 87);
    }
}

// Overlap is compared in page co-ordinates, whatever unit each rectangle counts in.
TEST(EffectAtlas, OverlapAcrossUnits)
{
    // Its far edge is 64/256 = 0.25 of the page, the same place as 256/1024. That is why 255 in
    // the finer unit is inside and 256 only touches.
    const EFFECT_ATLAS_RECT quarter{86, 256, 0, 0, 64, 64, FX_PIC_NONE, 0, "a"};
    struct Case {
        EFFECT_ATLAS_RECT other;
        bool overlaps;
    } cases[] = {
        {{86, 1024, 255, 255, 300, 300, FX_PIC_NONE, 0, "b"}, true},    // 255/1024 < 64/256
        {{86, 1024, 256, 0, 300, 40, FX_PIC_NONE, 0, "c"}, false},      // touching edges
        {{85, 256, 0, 0, 64, 64, FX_PIC_NONE, 0, "d"}, false},          // another page
        {{86, 256, 10, 10, 20, 20, FX_PIC_NONE, 0, "e"}, true},         // inside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EffectRectsOverlap(quarter, c.other), c.overlaps) << c.other.use;
        // The order of the two rectangles must not matter, so each pair is tried both ways.
        EXPECT_EQ(EffectRectsOverlap(c.other, quarter), c.overlaps) << c.other.use;
    }
}

TEST(EffectAtlas, BuiltInKindsUseTheirAtlasRectangles)
{
    // A set, because several spark kinds may share one sprite. The floats are matched exactly, so
    // a kind's co-ordinates must equal what EffectRectUv yields, without rounding on the way.
    std::set<std::vector<float>> sprites;
    for (const EFFECT_ATLAS_RECT& r : gSparkSpriteRects) {
        const EFFECT_UV_RECT uv = EffectRectUv(r);
        sprites.insert({float(r.page), uv.u, uv.v, uv.du, uv.dv});
    }
    for (int i = 0; i < STOCK_SPARK_TYPE_COUNT; ++i) {
        const SPARK_TYPE& t = gStockSparkTypes[i];
        EXPECT_EQ(sprites.count({float(t.texturePage), t.uv[0], t.uv[1], t.uvSize[0], t.uvSize[1]}), 1u)
            << "spark kind " << i;
    }
    for (int i = 0; i < BUILTIN_TRAIL_COUNT; ++i) {
        const TRAIL_TYPE& t = gStockTrailTypes[i];
        // Trail kind i belongs to strip pair i, so both tables must keep the same order.
        const EFFECT_UV_RECT main = EffectRectUv(gTrailStripRects[i][0]);
        const EFFECT_UV_RECT end = EffectRectUv(gTrailStripRects[i][1]);
        EXPECT_EQ(t.texturePage, gTrailStripRects[i][0].page);
        EXPECT_EQ(t.uv[0], main.u);
        EXPECT_EQ(t.uv[1], main.v);
        EXPECT_EQ(t.uvSize[0], main.du);
        EXPECT_EQ(t.uvSize[1], main.dv);
        EXPECT_EQ(t.uvEnd[0], end.u);
        EXPECT_EQ(t.uvEnd[1], end.v);
        // A trail kind stores one size for both strips, so the end piece has to be as large as the
        // main one.
        EXPECT_EQ(end.du, main.du);
        EXPECT_EQ(end.dv, main.dv);
    }
}

} // namespace
