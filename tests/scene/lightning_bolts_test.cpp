// Lightning bolts and arcs: segment counts, the full list, the ends of the
// ribbons, the shared jitter ticks and ribbons that project to one point.
#include "scene/lightning_bolts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "effect_fixture.h"
#include "platform/random.h"

namespace {

// Seeding the stream makes runs repeatable. The clock starts at 1000 ms, which begins both a 20 ms
// jitter interval and a 500 ms wave interval, so the tests can step to the last millisecond of
// either.
class SceneLightning : public kstest::EffectFrameTest {
protected:
    void SetUp() override
    {
        kstest::EffectFrameTest::SetUp();
        ks::gPresentationRandom.Seed(12345);
        gWallTimeMs = 1000;
    }
};

const VECTOR3 kNoBend{0, 0, 0};

// A ribbon across the view at depth 200.
int32_t Bolt(float span, int32_t style = 0)
{
    // The ends lie on either side of x = 0 at one depth, so the length of the ribbon equals span.
    const VECTOR3 from{-span / 2, 0, 200}, to{span / 2, 0, 200};
    // Returns how far the list grew, not its size, so it also works on a list that already holds
    // quads.
    const int32_t before = gEffectPolyCount;
    AddLightningBolt(&from, &to, &kNoBend, &kNoBend, style);
    return gEffectPolyCount - before;
}

int32_t Arc(float span)
{
    const VECTOR3 from{-span / 2, 0, 200}, to{span / 2, 0, 200};
    const int32_t before = gEffectPolyCount;
    AddLightningArc(&from, &to);
    return gEffectPolyCount - before;
}

// Exact comparison of the screen position; depth, colour and texture coordinates are ignored.
bool SamePoint(const DrawVertex& a, const DrawVertex& b) { return a.x == b.x && a.y == b.y; }

TEST_F(SceneLightning, OneSegmentPerEightUnitsHalvesToEven)
{
    // The count is span / 8 rounded to the nearest whole number, with ties going to the even one:
    // 12 / 8 = 1.5 gives 2, 20 / 8 = 2.5 also gives 2, and 28 / 8 = 3.5 gives 4. 4 / 8 = 0.5 gives
    // 0, so nothing is drawn. 3000 / 8 = 375 is cut to the limit of 64.
    const struct {
        float span;
        int32_t quads;
    } cases[] = {{0.0f, 0}, {4.0f, 0}, {4.5f, 1}, {12.0f, 2}, {20.0f, 2}, {28.0f, 4}, {512.0f, 64}, {3000.0f, 64}};
    for (const auto& c : cases) {
        ClearEffectQueues();
        EXPECT_EQ(Bolt(c.span), c.quads) << "bolt span " << c.span;
        ClearEffectQueues();
        EXPECT_EQ(Arc(c.span), c.quads) << "arc span " << c.span;
    }
}

TEST_F(SceneLightning, TooShortSpanDrawsNoRandomNumbers)
{
    // A span of 4 rounds to no segments. An unchanged state shows that such a call leaves the
    // sequence of later effects alone.
    const uint32_t state = ks::gPresentationRandom.state;
    Bolt(4.0f);
    Arc(4.0f);
    EXPECT_EQ(ks::gPresentationRandom.state, state);
}

TEST_F(SceneLightning, FullListEndsTheRibbonAtTheLastQuadThatFits)
{
    // Leaves room for two quads. The bolt wants five, keeps the first two and stops; the arc after
    // it finds the list full and adds none.
    gEffectPolyCount = EFFECT_POLY_LIMIT - 2;
    EXPECT_EQ(Bolt(40.0f), 2);   // 5 segments
    EXPECT_EQ(gEffectPolyCount, EFFECT_POLY_LIMIT);
    EXPECT_EQ(Arc(40.0f), 0);
}

TEST_F(SceneLightning, BoltRunsFromBlackToBlackAcrossItsTextureStrip)
{
    ASSERT_EQ(Bolt(40.0f, 0), 5);
    // The far side of the first quad is the first lit edge, and its colour is the reference for
    // the other lit edges.
    const uint32_t c = gEffectPolys[0].vertices[1].colour;
    const uint32_t grey = c & 0xFFu;
    // The low five bits of the grey are set, so it can be 0x1F, 0x3F and so on up to 0xFF.
    EXPECT_EQ(grey & 0x1Fu, 0x1Fu);
    EXPECT_EQ(c, grey | grey << 8 | grey << 16);   // grey, alpha 0
    for (int q = 0; q < 5; ++q) {
        const EFFECT_POLY& p = gEffectPolys[q];
        EXPECT_EQ(p.vertexCount, 4);
        EXPECT_EQ(p.texturePage, 85);
        EXPECT_EQ(p.effectMode, EFFECT_ADDITIVE);
        EXPECT_EQ(p.fogFlag, 0);
        EXPECT_EQ(p.depthBias, -128.0f);
        // Corners 0 and 3 form the starting edge of a quad, 1 and 2 the finishing edge. Of the ten
        // edges just the first start and the last finish are black.
        const uint32_t start = q == 0 ? 0u : c, end = q == 4 ? 0u : c;
        EXPECT_EQ(p.vertices[0].colour, start) << q;
        EXPECT_EQ(p.vertices[3].colour, start) << q;
        EXPECT_EQ(p.vertices[1].colour, end) << q;
        EXPECT_EQ(p.vertices[2].colour, end) << q;
        EXPECT_FLOAT_EQ(p.vertices[0].u, 216.0f / 256.0f);
        EXPECT_FLOAT_EQ(p.vertices[2].u, 222.0f / 256.0f);
        EXPECT_FLOAT_EQ(p.vertices[1].v, 33.0f / 256.0f);
        EXPECT_FLOAT_EQ(p.vertices[3].v, 47.0f / 256.0f);
        if (q > 0) {   // quads join: each starts where the previous one ended
            EXPECT_TRUE(SamePoint(p.vertices[0], gEffectPolys[q - 1].vertices[1]));
            EXPECT_TRUE(SamePoint(p.vertices[3], gEffectPolys[q - 1].vertices[2]));
        }
    }
    // Blunt ends: the ribbon has width at both ends.
    EXPECT_FALSE(SamePoint(gEffectPolys[0].vertices[0], gEffectPolys[0].vertices[3]));
    EXPECT_FALSE(SamePoint(gEffectPolys[4].vertices[1], gEffectPolys[4].vertices[2]));

    // One segment: black at `from`, lit at `to`; the star's strip.
    ClearEffectQueues();
    ASSERT_EQ(Bolt(8.0f, 1), 1);
    EXPECT_EQ(gEffectPolys[0].vertices[0].colour, 0u);
    EXPECT_NE(gEffectPolys[0].vertices[1].colour, 0u);
    EXPECT_FLOAT_EQ(gEffectPolys[0].vertices[0].u, 209.0f / 256.0f);
    // Style 1 uses columns 209 to 215, right beside the 216 to 222 of style 0.
    EXPECT_FLOAT_EQ(gEffectPolys[0].vertices[1].u, 215.0f / 256.0f);
}

TEST_F(SceneLightning, ArcIsWhiteAndPointedAtBothEnds)
{
    ASSERT_EQ(Arc(40.0f), 5);
    for (int q = 0; q < 5; ++q)
        for (const DrawVertex& v : gEffectPolys[q].vertices) EXPECT_EQ(v.colour, 0xFFFFFFu);
    // At a tip the two sides of the ribbon meet in one point. The middle quad is checked as well,
    // since a ribbon without width everywhere would pass the tip checks.
    EXPECT_TRUE(SamePoint(gEffectPolys[0].vertices[0], gEffectPolys[0].vertices[3]));
    EXPECT_TRUE(SamePoint(gEffectPolys[4].vertices[1], gEffectPolys[4].vertices[2]));
    EXPECT_FALSE(SamePoint(gEffectPolys[2].vertices[1], gEffectPolys[2].vertices[2]));
    EXPECT_FLOAT_EQ(gEffectPolys[0].vertices[1].u, 223.0f / 256.0f);
}

TEST_F(SceneLightning, JitterEntryIsDrawnAtMostOncePerTwentyMilliseconds)
{
    // The first bolt at 1000 ms fixes the jitter start for the interval up to 1019 ms.
    Bolt(40.0f);
    const int32_t start = gBoltJitterStart;

    // The same interval: the bolt draws only its gain choice, gain, brightness and thickness.
    ks::gPresentationRandom.Seed(777);
    // A copy of the stream runs ahead on its own. If the bolt draws exactly four numbers, both end
    // in the same state.
    ks::RandomStream probe = ks::gPresentationRandom;
    for (int i = 0; i < 4; ++i) probe.Next();
    gWallTimeMs = 1019;
    Bolt(40.0f);
    EXPECT_EQ(gBoltJitterStart, start);
    EXPECT_EQ(ks::gPresentationRandom.state, probe.state);

    // The next interval draws the start first.
    gWallTimeMs = 1020;
    // Copied again because the second bolt has moved the real stream on.
    probe = ks::gPresentationRandom;
    // The start is an index from 0 to 31, taken from the first number drawn.
    const int32_t expected = probe.Next() % 32;
    Bolt(40.0f);
    EXPECT_EQ(gBoltJitterStart, expected);
}

TEST_F(SceneLightning, CallsOfOneIntervalShareTheirJitterEntries)
{
    ks::gPresentationRandom.Seed(3);
    FillBoltJitter();
    gWallTimeMs = 5000;
    // 100 / 8 = 12.5 is a tie and goes to the even 12.
    ASSERT_EQ(Arc(100.0f), 12);
    // The second arc overwrites the list from the beginning, so the first result has to be copied
    // out.
    EFFECT_POLY first[12];
    std::memcpy(first, gEffectPolys, sizeof first);
    ks::gPresentationRandom.Seed(99);   // another stream state: it is not consulted again
    ClearEffectQueues();
    ASSERT_EQ(Arc(100.0f), 12);
    for (int q = 0; q < 12; ++q)
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(gEffectPolys[q].vertices[k].x, first[q].vertices[k].x);
            EXPECT_EQ(gEffectPolys[q].vertices[k].y, first[q].vertices[k].y);
        }
}

TEST_F(SceneLightning, WaveLengthIsDrawnAtMostOncePerHalfSecond)
{
    Arc(40.0f);
    const float divisor = gArcWaveDivisor;
    // The divisor is a unit random number times 6 plus 9, which bounds it by 9 and 15.
    EXPECT_TRUE(divisor >= 9.0f && divisor <= 15.0f);
    // Reseeding makes a needless new draw visible, as it would very likely give another divisor.
    ks::gPresentationRandom.Seed(4242);
    gWallTimeMs = 1499;   // a new jitter interval, the same wave interval
    Arc(40.0f);
    EXPECT_EQ(gArcWaveDivisor, divisor);
    gWallTimeMs = 1500;
    // 1500 ms also starts a new jitter interval (1499 / 20 = 74, 1500 / 20 = 75). The jitter start
    // therefore takes the first number and the wave the second.
    ks::RandomStream probe = ks::gPresentationRandom;
    probe.Next();   // the jitter start
    const float expected = probe.Unit() * 6.0f + 9.0f;
    Arc(40.0f);
    EXPECT_EQ(gArcWaveDivisor, expected);
}

TEST_F(SceneLightning, DrawsOnlyFromThePresentationStream)
{
    // The gameplay stream must stay untouched by effects, or drawing would change the game's
    // course. Its state after seeding is the seed itself, so finding 55 at the end proves that
    // nothing was drawn from it.
    ks::gGameplayRandom.Seed(55);
    ks::gPresentationRandom.Seed(56);
    FillBoltJitter();
    for (const VECTOR3& j : gBoltJitter) {
        EXPECT_TRUE(j.x >= -2.0f && j.x <= 2.0f && j.y >= -2.0f && j.y <= 2.0f && j.z >= -2.0f && j.z <= 2.0f);
    }
    ks::RandomStream probe;
    probe.Seed(56);
    // The first number after seeding becomes x of entry 0, scaled from the unit range to -2 to 2.
    EXPECT_EQ(gBoltJitter[0].x, probe.Unit() * 4.0f - 2.0f);
    Bolt(100.0f);
    Arc(100.0f);
    EXPECT_EQ(ks::gGameplayRandom.state, 55u);
}

TEST_F(SceneLightning, RibbonsThatProjectToOnePointStayFinite)
{
    // The width of a ribbon needs a direction on the screen. When its points fall together that
    // direction has length 0, and dividing by it would give infinities or NaN.
    const struct {
        const char* name;
        VECTOR3 from, to;
        uint32_t ms;
    } cases[] = {
        // Behind the eye every point clamps to depth 1 on the view axis: all on
        // one screen point (no wave at t = 0).
        {"behind the eye, on the view axis", {0, 0, -50}, {0, 0, -450}, 0},
        {"along the view's up row", {0, 0, 100}, {0, 200, 100}, 1234},
        {"behind the eye, across", {-50, 0, -100}, {50, 0, -100}, 1234},
        {"through the eye", {0, 0, -300}, {0, 0, 300}, 0},
    };
    for (const auto& c : cases) {
        for (int arc = 0; arc < 2; ++arc) {
            ClearEffectQueues();
            // The clock jumps back and forth between cases, so the remembered intervals are
            // dropped to start each run alike.
            ResetLightningTicks();
            gWallTimeMs = c.ms;
            if (arc) AddLightningArc(&c.from, &c.to);
            else AddLightningBolt(&c.from, &c.to, &kNoBend, &kNoBend, 0);
            // Without quads the loop below would check nothing and pass.
            ASSERT_GT(gEffectPolyCount, 0) << c.name;
            for (int32_t q = 0; q < gEffectPolyCount; ++q)
                for (const DrawVertex& v : gEffectPolys[q].vertices) {
                    const bool finite =
                        std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
                    EXPECT_TRUE(finite) << c.name << (arc ? " (arc)" : " (bolt)") << " quad " << q;
                    // Depth is held at 1 or more, even behind the eye, which keeps w at 1 or less.
                    EXPECT_LE(v.w, 1.0f);
                }
        }
    }
}

} // namespace
