// The logo banner: still until the first swirl, the swirl's reach, the growth
// it starts, the fading, the springs and which cells are drawn.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/intro/logo_cloth.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"

namespace {

// Tests the banner's cloth simulation directly, without the intro scene around it. SetUp allocates
// and lays out the cloth under a fixed frame time, and TearDown frees it and puts the old frame
// time back. The cloth rests until ApplyClothVortex is first called, so tests that need motion
// call that before StepLogoCloth. Some tests work on single points or springs, others step the
// whole grid and look at its globals.
class LogoCloth : public ::testing::Test {
protected:
    void SetUp() override {
        savedDt = gFrameDt;
        // StepLogoCloth advances by the global frame time, so with this value 60 steps are one
        // second.
        gFrameDt = 1.0f / 60.0f;
        AllocLogoCloth(LOGO_CLOTH_COLUMNS, LOGO_CLOTH_ROWS, 0.1f);
        BuildLogoCloth();
    }
    void TearDown() override {
        FreeLogoCloth();
        gFrameDt = savedDt;
    }
    // The points are stored row by row: row 8, column 24 is index 8 · 49 + 24 = 416, the middle of
    // the 833.
    CLOTH_PARTICLE& At(int r, int c) { return gIntroCloth[r * LOGO_CLOTH_COLUMNS + c]; }
    float savedDt = 0.0f;
};

TEST_F(LogoCloth, IsBuiltFlatAroundTheBannerCentre)
{
    EXPECT_EQ(gIntroClothCount, 833);
    EXPECT_FLOAT_EQ(gIntroClothSpacing, 9.375f);
    EXPECT_FLOAT_EQ(gIntroClothDiagonal, std::sqrt(2.0f) * 9.375f);
    EXPECT_EQ(At(8, 24).position.x, kLogoClothCentre.x);
    EXPECT_EQ(At(8, 24).position.y, kLogoClothCentre.y);
    // The centre is column 24, so the left edge lies 24 · 9.375 = 225 units from it; the last row
    // lies 8 · 9.375 = 75 below.
    EXPECT_FLOAT_EQ(At(0, 0).position.x, -225.0f);
    EXPECT_FLOAT_EQ(At(16, 48).position.y, -170.0f + 75.0f);
    EXPECT_EQ(At(3, 7).alpha, 1.0f);
    EXPECT_EQ(At(3, 7).forceScale, 1.0f);
}

TEST_F(LogoCloth, NothingMovesOrFadesBeforeTheFirstVortex)
{
    At(5, 5).force = {100, 0, 0};   // even with a force waiting
    const uint32_t random = ks::gPresentationRandom.state;
    for (int k = 0; k < 30; ++k) StepLogoCloth();
    EXPECT_EQ(At(5, 5).position.x, -225.0f + 5 * 9.375f);
    EXPECT_EQ(At(5, 5).alpha, 1.0f);
    EXPECT_EQ(ks::gPresentationRandom.state, random);
}

TEST_F(LogoCloth, TheVortexReachesHalfItsRadiusFullyAndItsRadiusNotAtAll)
{
    const VECTOR3 axis{0, 0, -1200};
    const CLOTH_PARTICLE& centre = At(8, 24);
    struct Case {
        int column;   // on row 8: 9.375 units per column from the centre
        float radius;
        // The falloff is 1 up to half the radius and then drops evenly to 0 at the radius. Column
        // 27 is 28.125 units out, 0.75 of the radius 37.5, so half is left: 0.01 · 28.125 · 1200 ·
        // 0.5 = 168.75.
        float forceY; // (d · 0.01 · falloff) × axis, y = d.z a.x - d.x a.z = 12 · d.x · falloff
    } cases[] = {
        {28, 75.0f, 0.01f * 37.5f * 1200.0f},          // exactly half the radius: full
        {28, 37.5f, 0.0f},                               // exactly on the radius: nothing
        {26, 37.5f, 0.01f * 18.75f * 1200.0f},          // half the radius
        {27, 37.5f, 0.01f * 28.125f * 1200.0f * 0.5f},  // three quarters: half of it
        {20, 75.0f, -0.01f * 37.5f * 1200.0f},
    };
    for (const Case& c : cases) {
        // Laid out afresh, so that no force from the case before is measured.
        BuildLogoCloth();
        ApplyClothVortex(centre.position, c.radius, axis);
        EXPECT_NEAR(At(8, c.column).force.y, c.forceY, 1e-3f) << "column " << c.column << " radius " << c.radius;
        EXPECT_EQ(At(8, c.column).force.x, 0.0f);
        EXPECT_EQ(At(8, c.column).force.z, 0.0f);
    }
}

TEST_F(LogoCloth, TheFirstVortexStartsTheGrowthFromTheSpacingReached)
{
    // With radius 1 at the origin this vortex reaches no point, as the nearest row is at y -95. It
    // just sets the growth going, at a tenth of the spacing per second.
    ApplyClothVortex({0, 0, 0}, 1, {0, 0, 1});
    EXPECT_FLOAT_EQ(gIntroClothGrowth, 0.9375f);
    for (int k = 0; k < 60; ++k) StepLogoCloth();   // one second
    EXPECT_NEAR(gIntroClothSpacing, 9.375f + 0.9375f, 1e-3f);
    EXPECT_FLOAT_EQ(gIntroClothDiagonal, std::sqrt(2.0f * gIntroClothSpacing * gIntroClothSpacing));
    ApplyClothVortex({0, 0, 0}, 1, {0, 0, 1});
    EXPECT_NEAR(gIntroClothGrowth, 1.03125f, 1e-4f) << "creeps up with the spacing";
}

TEST_F(LogoCloth, PointsFadeAsTheyMoveAndAtRandomOnThePresentationStream)
{
    ApplyClothVortex({0, 0, 0}, 1, {0, 0, 1});
    const uint32_t gameplay = ks::gGameplayRandom.state;
    const uint32_t presentation = ks::gPresentationRandom.state;
    At(2, 2).velocity = {600, 0, 0};
    StepLogoCloth();
    EXPECT_EQ(ks::gGameplayRandom.state, gameplay);
    EXPECT_NE(ks::gPresentationRandom.state, presentation);
    // 600 units a second cost 600 · 0.015 / 60 = 0.15 of opacity in this step, so at most about
    // 0.85 is left; the random fading can take more.
    EXPECT_LT(At(2, 2).alpha, 1.0f - 600 * 0.015f / 60.0f + 1e-5f) << "the speed fades it";
    EXPECT_LE(At(9, 9).alpha, 1.0f);
    for (int k = 0; k < 2000; ++k) StepLogoCloth();
    // The comparison is exact because the opacity is clamped at 0; 2000 steps are some 33 seconds,
    // enough for the whole banner to vanish.
    for (int i = 0; i < gIntroClothCount; ++i) ASSERT_EQ(gIntroCloth[i].alpha, 0.0f) << "never below 0";
}

TEST_F(LogoCloth, ASpringPullsBothEndsTowardsItsRestLength)
{
    CLOTH_PARTICLE a{}, b{};
    a.alpha = 1.0f;
    b.position = {20, 0, 0};   // length 20, rest 9.375
    ClothSpring(a, b, false);
    // The stretch is 20 - 9.375 = 10.625, which gives a force of 1.0625 on a towards b, and the
    // same on b the other way.
    EXPECT_NEAR(a.force.x, (20 - 9.375f) * 0.1f, 1e-5f);
    EXPECT_NEAR(b.force.x, -(20 - 9.375f) * 0.1f, 1e-5f);
    // Only a's opacity scales it.
    CLOTH_PARTICLE faded{}, c{};
    c.position = {0, 30, 0};
    c.alpha = 1.0f;
    // The order of the arguments matters: c is opaque and the spring is stretched, yet the
    // transparent first point cancels the force on both.
    ClothSpring(faded, c, true);
    EXPECT_EQ(c.force.y, 0.0f);
    // Coincident points give no force and no NaN.
    CLOTH_PARTICLE d{}, e{};
    d.alpha = e.alpha = 1.0f;
    // The length is 0 here, and dividing by it to get a direction would give NaN.
    ClothSpring(d, e, false);
    EXPECT_EQ(d.force.x, 0.0f);
    EXPECT_FALSE(std::isnan(d.force.y) || std::isnan(e.force.z));
}

TEST_F(LogoCloth, CoincidentPointsLeaveTheBannerFreeOfNaN)
{
    At(4, 4).position = At(4, 5).position;
    // Three points now share one place, so neighbours along a row, along a column and across a
    // diagonal all have length 0.
    At(5, 4).position = At(4, 5).position;
    ApplyClothVortex(At(8, 24).position, 60, {0, 0, -1200});
    for (int k = 0; k < 120; ++k) StepLogoCloth();
    // All points are searched, because the springs would carry a NaN from one point on to its
    // neighbours.
    for (int i = 0; i < gIntroClothCount; ++i) {
        ASSERT_FALSE(std::isnan(gIntroCloth[i].position.x) || std::isnan(gIntroCloth[i].position.y) ||
                     std::isnan(gIntroCloth[i].position.z) || std::isnan(gIntroCloth[i].alpha))
            << i;
    }
}

} // namespace
