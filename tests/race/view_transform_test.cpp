/*
 * Checks the view globals that SetProjectionViewport and SetViewTransform leave behind, reading
 * them directly instead of drawing anything. A test sets the window shape or the mirror flag if it
 * needs one, then calls SetProjectionViewport for the scale, centre and pixel edges, then
 * SetViewTransform for the matrices, the translation and the four side planes that build on them.
 * All of this state is global, so the fixture starts each test from neutral inputs and puts the
 * previous ones back afterwards.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "physics/projection.h"
#include "platform/random.h"
#include "race/session_state.h"
#include "race/view_transform.h"
#include "render/draw_list.h"
#include "scene/view_state.h"

namespace {

// Saves what the view transform writes besides the view globals.
class ViewTransformTest : public ::testing::Test {
protected:
    // An aspect of 1 and no mirroring keep the expected numbers plain: a focal length of 512 on
    // the whole canvas stays 512 on both axes unless a test changes an input.
    void SetUp() override
    {
        aspect_ = gAspectScale;
        mirror_ = gSession.mirror;
        gameplay_ = ks::gGameplayRandom;
        presentation_ = ks::gPresentationRandom;
        gAspectScale = 1.0f;
        gSession.mirror = 0;
    }
    void TearDown() override
    {
        gAspectScale = aspect_;
        gSession.mirror = mirror_;
        ks::gGameplayRandom = gameplay_;
        ks::gPresentationRandom = presentation_;
        // Runs after the aspect and the mirror flag are back, because the view globals are rebuilt
        // from them. The shake of 0 draws no random numbers, so the streams restored just above
        // keep their state.
        SetProjectionViewport(0.0f, 0.0f, 640.0f, 480.0f, 512.0f);
        SetViewTransform(&gIdentityMatrix, &kOrigin, 0.0f);
    }

    // A turned, tilted camera.
    static MATRIX3 Orientation()
    {
        MATRIX3 m;
        RotationMatrixXYZ(&m, 0.03f, 0.21f, -0.02f);
        return m;
    }
    // Negative on the visible side of a view plane, positive outside it.
    static float Distance(const PLANE& p, const VECTOR3& v) { return p.nx * v.x + p.ny * v.y + p.nz * v.z + p.d; }

    static constexpr VECTOR3 kOrigin = {0.0f, 0.0f, 0.0f};
    float aspect_ = 1.0f;
    int32_t mirror_ = 0;
    ks::RandomStream gameplay_, presentation_;
};

TEST_F(ViewTransformTest, NoShakeScalesTheOrientationExactlyAndDrawsNothing)
{
    const MATRIX3 m = Orientation();
    const VECTOR3 eye = {120.0f, -340.0f, 5000.0f};
    SetProjectionViewport(0.0f, 0.0f, 640.0f, 480.0f, 600.0f);
    // Taken right before the call, so any draw made by SetViewTransform shows as a changed state.
    const uint32_t gameplay = ks::gGameplayRandom.state, presentation = ks::gPresentationRandom.state;
    SetViewTransform(&m, &eye, 0.0f);

    EXPECT_EQ(ks::gGameplayRandom.state, gameplay);
    EXPECT_EQ(ks::gPresentationRandom.state, presentation);
    for (int i = 0; i < 3; ++i) {
        // The view matrix is the orientation transposed, with the focal length on its x and y
        // columns only: m[1][0] is 600 times the orientation's m[0][1], while the z column stays
        // unscaled.
        EXPECT_EQ(gViewMatrix.m[i][0], 600.0f * m.m[0][i]) << i;
        EXPECT_EQ(gViewMatrix.m[i][1], 600.0f * m.m[1][i]) << i;
        EXPECT_EQ(gViewMatrix.m[i][2], m.m[2][i]) << i;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(gCameraAxes.m[i][k], m.m[k][i]);
    }
    EXPECT_EQ(gViewEye.x, eye.x);
    EXPECT_EQ(gViewCameraMatrix.m[2][2], m.m[2][2]);
    // The eye lands at the view's origin; camera axes see it there too.
    const VECTOR3 view = MatrixRow(gViewMatrix, 0) * eye.x + MatrixRow(gViewMatrix, 1) * eye.y +
                         MatrixRow(gViewMatrix, 2) * eye.z + gViewTranslation;
    // The x sum carries the factor 600 and its rounding error grows with it, hence a wider
    // tolerance than for z.
    EXPECT_NEAR(view.x, 0.0f, 0.05f);
    EXPECT_NEAR(view.z, 0.0f, 1e-3f);
    EXPECT_NEAR(DotProduct(eye, MatrixRow(m, 2)) + gCameraAxesOffset.z, 0.0f, 1e-3f);
}

TEST_F(ViewTransformTest, ShakeTurnsTheViewWithThreePresentationDraws)
{
    const MATRIX3 m = Orientation();
    const VECTOR3 eye = {0.0f, 0.0f, 0.0f};
    SetProjectionViewport(0.0f, 0.0f, 640.0f, 480.0f, 512.0f);
    // A copy of the stream, advanced three steps by hand; ending in the same state shows how many
    // draws the shake took.
    ks::RandomStream expected = ks::gPresentationRandom;
    for (int i = 0; i < 3; ++i) expected.Next();
    const uint32_t gameplay = ks::gGameplayRandom.state;
    SetViewTransform(&m, &eye, 2.0f);

    EXPECT_EQ(ks::gPresentationRandom.state, expected.state);
    EXPECT_EQ(ks::gGameplayRandom.state, gameplay);
    // Turned by at most 0.01 revolution per axis; the unshaken state keeps M.
    float largest = 0.0f;
    // The z column has no focal factor, so it compares directly with the orientation's third row.
    for (int i = 0; i < 3; ++i) largest = std::fmax(largest, std::fabs(gViewMatrix.m[i][2] - m.m[2][i]));
    EXPECT_GT(largest, 0.0f);
    // 0.01 revolution is about 0.063 radian; three such turns add up to at most 0.19, so no
    // component can move by 0.2.
    EXPECT_LT(largest, 0.2f);
    EXPECT_EQ(gViewCameraMatrix.m[2][0], m.m[2][0]);
    EXPECT_EQ(gCameraAxes.m[0][2], m.m[2][0]);
}

TEST_F(ViewTransformTest, WholeCanvasPlanesPassThroughTheEyeAndTheCorners)
{
    const VECTOR3 eye = {100.0f, -50.0f, 30.0f};
    SetProjectionViewport(0.0f, 0.0f, 640.0f, 480.0f, 0.0f + 512.0f);
    SetViewTransform(&gIdentityMatrix, &eye, 0.0f);

    EXPECT_EQ(gFocalScale.x, 512.0f);
    EXPECT_EQ(gFocalScale.y, 512.0f);
    EXPECT_EQ(gScreenCentre.x, 320.0f);
    EXPECT_EQ(gScreenCentre.y, 240.0f);
    // The order is left, bottom, left, right, top, right, top, bottom, with the last pixel
    // included: 0 + 640 - 1 = 639.
    const float rect[8] = {0, 479, 0, 639, 0, 639, 0, 479};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(gViewRect[i], rect[i]) << i;

    // Left, top, right, bottom: each through the eye and its two corners.
    const VECTOR3 a = eye + VECTOR3{-320, -240, 512}, b = eye + VECTOR3{320, -240, 512};
    const VECTOR3 c = eye + VECTOR3{-320, 240, 512}, d = eye + VECTOR3{320, 240, 512};
    // At a depth equal to the focal length one unit covers one pixel, so the canvas corners lie
    // 320 and 240 units off the axis. The pairs follow the order of gViewPlanes.
    const VECTOR3 corners[4][2] = {{a, c}, {b, a}, {d, b}, {c, d}};
    for (int p = 0; p < 4; ++p) {
        EXPECT_NEAR(Distance(gViewPlanes[p], eye), 0.0f, 0.01f) << p;
        EXPECT_NEAR(Distance(gViewPlanes[p], corners[p][0]), 0.0f, 0.01f) << p;
        EXPECT_NEAR(Distance(gViewPlanes[p], corners[p][1]), 0.0f, 0.01f) << p;
        EXPECT_LT(Distance(gViewPlanes[p], eye + VECTOR3{0, 0, 100}), 0.0f) << p;
    }
    // A point just past each edge lies outside that plane only.
    const VECTOR3 outside[4] = {eye + VECTOR3{-330, 0, 512}, eye + VECTOR3{0, -250, 512},
                                eye + VECTOR3{330, 0, 512}, eye + VECTOR3{0, 250, 512}};
    for (int p = 0; p < 4; ++p)
        for (int q = 0; q < 4; ++q)
            EXPECT_EQ(Distance(gViewPlanes[q], outside[p]) > 0.0f, p == q) << p << " " << q;
}

TEST_F(ViewTransformTest, WindowShapeNarrowsOneAxisAndWidensItsPlanes)
{
    struct CASE {
        float aspect, sx, sy, halfWidth, halfHeight;
    };
    // At 0.75 the x focal scale is 512 * 0.75 = 384, so the 320 pixels beside the centre reach 320
    // / 384 * 512 = 426.7 units at depth 512. At 1.25 y is divided instead: 512 / 1.25 = 409.6,
    // reaching 300 units.
    const CASE cases[] = {
        {0.75f, 384.0f, 512.0f, 320.0f / 0.75f, 240.0f},   // wider than 4:3
        {1.25f, 512.0f, 409.6f, 320.0f, 240.0f * 1.25f},   // taller
        {1.0f, 512.0f, 512.0f, 320.0f, 240.0f},
    };
    for (const CASE& c : cases) {
        gAspectScale = c.aspect;
        SetProjectionViewport(0.0f, 0.0f, 640.0f, 480.0f, 512.0f);
        SetViewTransform(&gIdentityMatrix, &kOrigin, 0.0f);
        EXPECT_FLOAT_EQ(gFocalScale.x, c.sx) << c.aspect;
        EXPECT_FLOAT_EQ(gFocalScale.y, c.sy) << c.aspect;
        EXPECT_NEAR(Distance(gViewPlanes[0], VECTOR3{-c.halfWidth, 0, 512}), 0.0f, 0.01f) << c.aspect;
        EXPECT_NEAR(Distance(gViewPlanes[1], VECTOR3{0, -c.halfHeight, 512}), 0.0f, 0.01f) << c.aspect;
    }
}

TEST_F(ViewTransformTest, ViewportOfAQuarterOfTheCanvas)
{
    SetProjectionViewport(320.0f, 240.0f, 320.0f, 240.0f, 512.0f);
    EXPECT_EQ(gViewScale.x, 0.5f);
    EXPECT_EQ(gViewScale.y, 0.5f);
    // The centre is the viewport's corner plus half its size: 320 + 160 = 480 and 240 + 120 = 360.
    EXPECT_EQ(gScreenCentre.x, 480.0f);
    EXPECT_EQ(gScreenCentre.y, 360.0f);
    EXPECT_EQ(gFocalScale.x, 256.0f);
    const float rect[8] = {320, 479, 320, 639, 240, 639, 240, 479};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(gViewRect[i], rect[i]) << i;
    // Half the canvas at half the focal scale sees the same angle.
    SetViewTransform(&gIdentityMatrix, &kOrigin, 0.0f);
    // 320 units at depth 512 project to 320 * 256 / 512 = 160 pixels right of the centre, which is
    // the viewport's right edge.
    EXPECT_NEAR(Distance(gViewPlanes[2], VECTOR3{320, 0, 512}), 0.0f, 0.01f);
}

TEST_F(ViewTransformTest, MirroredTrackNegatesTheFirstColumnOnly)
{
    const MATRIX3 m = Orientation();
    const VECTOR3 eye = {10.0f, -20.0f, 30.0f};
    SetProjectionViewport(0.0f, 0.0f, 640.0f, 480.0f, 512.0f);
    SetViewTransform(&m, &eye, 0.0f);
    // Copied because the second SetViewTransform overwrites the same globals.
    const MATRIX3 plainView = gViewMatrix, plainAxes = gCameraAxes;
    PLANE plainPlanes[4];
    for (int p = 0; p < 4; ++p) plainPlanes[p] = gViewPlanes[p];

    gSession.mirror = 1;
    // The viewport is not set again: the flag takes effect in SetViewTransform alone.
    SetViewTransform(&m, &eye, 0.0f);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(gViewMatrix.m[i][0], -plainView.m[i][0]) << i;
        EXPECT_EQ(gViewMatrix.m[i][1], plainView.m[i][1]) << i;
        EXPECT_EQ(gViewMatrix.m[i][2], plainView.m[i][2]) << i;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(gCameraAxes.m[i][k], plainAxes.m[i][k]);
    }
    for (int p = 0; p < 4; ++p) {
        // Mirroring flips only the projected x; the planes are still those of the unmirrored
        // camera.
        EXPECT_EQ(gViewPlanes[p].nx, plainPlanes[p].nx) << p;
        EXPECT_EQ(gViewPlanes[p].d, plainPlanes[p].d) << p;
    }
}

} // namespace
