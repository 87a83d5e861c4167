// The flight-path ribbon: its rainbow, its hang below the path and its end
// that lies on the last key exactly (the intro's own check reads it).
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/intro/intro_keyframes.h"
#include "frontend/intro/intro_ribbon.h"

namespace {

// The generator's flight path: 21 keys every 30 frames to frame 600.
KEY_ANIMATION Path()
{
    KEY_ANIMATION a;
    a.endFrame = 600;
    for (int k = 0; k <= 20; ++k) {
        const float t = float(k) / 20.0f;
        a.positionKeys.push_back({30 * k, {2500 * std::cos(4.7f * t), -600 - 400 * std::sin(3.14f * t), 2500 * std::sin(4.7f * t)}});
    }
    a.rotationKeys.push_back({0, {0, 0, 0, 1}});
    a.rotationKeys.push_back({600, {0, 0, 0, 1}});
    return a;
}

TEST(IntroRibbon, RunsFromMagentaThroughTheRainbowToRed)
{
    EXPECT_EQ(IntroRibbonColour(0), 0x00FF00FFu) << "hue 360: magenta";
    for (int j = 88; j < INTRO_RIBBON_POINTS; ++j) EXPECT_EQ(IntroRibbonColour(j), 0x00FF0000u) << j;
    EXPECT_NE(IntroRibbonColour(87), 0x00FF0000u) << "hue 3.3 still has some green";
    // The full channels of each sector, in order along the ribbon: magenta,
    // red turning magenta, blue, cyan, green, yellow, red.
    struct Case {
        int32_t j;
        uint32_t full;    // channels at 255
        uint32_t empty;   // channels at 0
    } cases[] = {
        {1, 0x00FF0000u, 0x0000FF00u},    // hue 355.9: past the top sector, red again
        {10, 0x00FF0000u, 0x0000FF00u},   // hue 319: back towards magenta
        {29, 0x000000FFu, 0x0000FF00u},   // hue 241: blue
        {44, 0x0000FF00u, 0x00FF0000u},   // hue 179.6: cyan
        {60, 0x0000FF00u, 0x000000FFu},   // hue 114: green
        {73, 0x0000FF00u, 0x000000FFu},   // hue 60.7: yellow
        {80, 0x00FF0000u, 0x000000FFu},   // hue 32: orange
    };
    for (const Case& c : cases) {
        const uint32_t got = IntroRibbonColour(c.j);
        EXPECT_EQ(got & c.full, c.full) << c.j << " " << std::hex << got;
        EXPECT_EQ(got & c.empty, 0u) << c.j << " " << std::hex << got;
    }
}

TEST(IntroRibbon, PointsPastTheSecondToLastKeyLieOnTheLastKeyExactly)
{
    const KEY_ANIMATION a = Path();
    BuildIntroRibbon(a, a.endFrame);
    ASSERT_EQ(gIntroRibbonCount, INTRO_RIBBON_POINTS);
    const VECTOR3 last = a.positionKeys.back().position;
    const int32_t secondToLast = a.positionKeys[a.positionKeys.size() - 2].frame;
    int past = 0;
    for (int j = 0; j < INTRO_RIBBON_POINTS; ++j) {
        EXPECT_EQ(gIntroRibbonColours[j], IntroRibbonColour(j));
        if (IntroRibbonSampleFrame(j, a.endFrame) <= secondToLast) continue;
        ++past;
        EXPECT_EQ(gIntroRibbonPoints[j].x, last.x) << j;
        EXPECT_EQ(gIntroRibbonPoints[j].y, last.y) << j;
        EXPECT_EQ(gIntroRibbonPoints[j].z, last.z) << j;
    }
    EXPECT_EQ(past, 5) << "sample frames 575 .. 594";
    FreeIntroRibbon();
    EXPECT_EQ(gIntroRibbonCount, 0);
}

TEST(IntroRibbon, HangsBelowThePathAtItsStartAndMeetsItTowardsItsEnd)
{
    // A straight level path: every key at y 0, so each point's y is its hang.
    KEY_ANIMATION a = Path();
    for (ANIM_POSITION_KEY& k : a.positionKeys) k.position = {float(k.frame), 0, 0};
    BuildIntroRibbon(a, a.endFrame);
    // Point 0 samples frame 60 on keys 1, 2, 3 (cursor 2): 25 units below.
    EXPECT_NEAR(gIntroRibbonPoints[0].y, 25.0f, 1e-3f);
    EXPECT_NEAR(gIntroRibbonPoints[0].x, 60.0f, 0.1f);
    // Half way (frame 330): (600 - 330) · 25 / 540 = 12.5.
    EXPECT_NEAR(gIntroRibbonPoints[50].y, 12.5f, 1e-3f);
    for (int j = 0; j < INTRO_RIBBON_POINTS; ++j) {
        EXPECT_GE(gIntroRibbonPoints[j].y, 0.0f) << j;
        EXPECT_LE(gIntroRibbonPoints[j].y, 26.0f) << j;
    }
    EXPECT_EQ(gIntroRibbonPoints[99].y, 0.0f) << "on the last key";
    FreeIntroRibbon();
}

} // namespace
