#include "platform/maths.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/projection.h"
#include "platform/random.h"

namespace {

void ExpectMatrixNear(const MATRIX3& a, const MATRIX3& b, float tolerance, const char* what = "")
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(a.m[i][j], b.m[i][j], tolerance) << what << " [" << i << "][" << j << "]";
}

void ExpectRow(const MATRIX3& m, int row, VECTOR3 v, float tolerance = 1e-6f)
{
    EXPECT_NEAR(m.m[row][0], v.x, tolerance) << "row " << row;
    EXPECT_NEAR(m.m[row][1], v.y, tolerance) << "row " << row;
    EXPECT_NEAR(m.m[row][2], v.z, tolerance) << "row " << row;
}

void ExpectQuat(const QUAT& q, QUAT e, float tolerance = 1e-6f)
{
    EXPECT_NEAR(q.x, e.x, tolerance);
    EXPECT_NEAR(q.y, e.y, tolerance);
    EXPECT_NEAR(q.z, e.z, tolerance);
    EXPECT_NEAR(q.w, e.w, tolerance);
}

// Rx(t) as the Part writes it: [[1, 0, 0], [0, c, -s], [0, s, c]].
MATRIX3 Rx(float revolutions)
{
    const double t = double(revolutions * kRevolution);
    const float c = float(std::cos(t)), s = float(std::sin(t));
    return {{{1, 0, 0}, {0, c, -s}, {0, s, c}}};
}

TEST(Maths, RotationBuildersFollowTheElementaryRotations)
{
    MATRIX3 m;
    // A quarter turn about y carries the forward axis to -x.
    RotationMatrixY(&m, 0.25f);
    ExpectRow(m, 2, {-1, 0, 0});
    ExpectRow(m, 0, {0, 0, 1});
    RotationMatrixZ(&m, 0.25f);
    ExpectRow(m, 0, {0, -1, 0});
    ExpectRow(m, 1, {1, 0, 0});

    // The axis-angle form about a main axis is that axis's elementary rotation.
    MATRIX3 a, b;
    AxisAngleMatrix(&a, 0, 1, 0, 0.3f * kRevolution);
    RotationMatrixY(&b, 0.3f);
    ExpectMatrixNear(a, b, 1e-6f, "y");
    AxisAngleMatrix(&a, 0, 0, 1, -0.7f * kRevolution);
    RotationMatrixZ(&b, -0.7f);
    ExpectMatrixNear(a, b, 1e-6f, "z");
    AxisAngleMatrix(&a, 1, 0, 0, 0.1f * kRevolution);
    ExpectMatrixNear(a, Rx(0.1f), 1e-6f, "x");
}

TEST(Maths, RotationMatrixXYZIsTheProductOfTheThree)
{
    const float angles[][3] = {{0, 0, 0},          {0.25f, 0, 0},       {0, 0.25f, 0},     {0, 0, 0.25f},
                               {0.1f, 0.2f, 0.3f}, {-0.4f, 0.05f, 0.9f}, {0.5f, -0.5f, 0.125f}};
    for (const auto& a : angles) {
        MATRIX3 y, z, xy, expected, m;
        RotationMatrixY(&y, a[1]);
        RotationMatrixZ(&z, a[2]);
        const MATRIX3 x = Rx(a[0]);
        MultiplyMatrix(&x, &y, &xy);
        MultiplyMatrix(&xy, &z, &expected);
        RotationMatrixXYZ(&m, a[0], a[1], a[2]);
        ExpectMatrixNear(m, expected, 1e-6f, "Rx Ry Rz");
        // Every constructor keeps row 2 = row 0 x row 1.
        const VECTOR3 c = CrossProduct(MatrixRow(m, 0), MatrixRow(m, 1));
        ExpectRow(m, 2, c, 1e-6f);
    }
}

TEST(Maths, RotateMatrixExpressesTheSecondThroughTheFirst)
{
    MATRIX3 first, second, out, product;
    RotationMatrixY(&first, 0.1f);
    RotationMatrixZ(&second, 0.2f);
    RotateMatrix(&first, &second, &out);
    MultiplyMatrix(&second, &first, &product);
    ExpectMatrixNear(out, product, 0.0f);
    EXPECT_NE(out.m[0][1], 0.0f);
    MATRIX3 copy;
    CopyMatrix(&out, &copy);
    SetIdentityMatrix(&out);
    ExpectMatrixNear(out, gIdentityMatrix, 0.0f);
    ExpectMatrixNear(copy, product, 0.0f);
}

TEST(Maths, LookAndUpConstructors)
{
    const VECTOR3 origin{0, 0, 0}, ahead{0, 0, 1};
    MATRIX3 m;
    BuildLookMatrix(&origin, &ahead, &m);
    ExpectMatrixNear(m, gIdentityMatrix, 0.0f, "looking down +z is the identity");

    const VECTOR3 eye{10, -5, 3}, target{-20, 7, 40};
    BuildLookMatrix(&eye, &target, &m);
    const VECTOR3 look = NormalizeVector(target - eye);
    ExpectRow(m, 2, look);
    EXPECT_EQ(m.m[0][1], 0.0f) << "the right axis is horizontal";
    ExpectRow(m, 2, CrossProduct(MatrixRow(m, 0), MatrixRow(m, 1)), 1e-6f);

    BuildLookMatrixMirrored(&eye, &target, &m);
    ExpectRow(m, 1, look);
    ExpectRow(m, 0, {-look.z / std::sqrt(look.x * look.x + look.z * look.z), 0,
                     look.x / std::sqrt(look.x * look.x + look.z * look.z)});
    ExpectRow(m, 2, CrossProduct(MatrixRow(m, 0), MatrixRow(m, 1)), 1e-6f);

    // Upright: a half turn about y, not the identity.
    MATRIX3 up{};
    SetMatrixRow(up, 1, {0, 1, 0});
    CompleteMatrixFromUp(&up);
    ExpectRow(up, 0, {-1, 0, 0}, 0.0f);
    ExpectRow(up, 2, {0, 0, -1}, 0.0f);

    // Each choice of the perpendicular gives an orthonormal frame around row 1.
    const VECTOR3 ups[] = {{0.6f, 0.8f, 0}, {0.36f, 0.48f, 0.8f}, {0.8f, 0.36f, 0.48f}, {0.8f, 0.48f, 0.36f},
                           {0, 0, 1}, {1, 0, 0}};
    for (VECTOR3 u : ups) {
        MATRIX3 f{};
        SetMatrixRow(f, 1, u);
        CompleteMatrixFromUp(&f);
        EXPECT_NEAR(DotProduct(MatrixRow(f, 0), u), 0.0f, 1e-6f);
        EXPECT_NEAR(DotProduct(MatrixRow(f, 0), MatrixRow(f, 0)), 1.0f, 1e-6f);
        ExpectRow(f, 2, CrossProduct(MatrixRow(f, 0), MatrixRow(f, 1)), 1e-6f);
    }
}

TEST(Maths, InvertMatrix)
{
    struct Case { MATRIX3 m; MATRIX3 inverse; };
    const Case cases[] = {
        // A zero column makes the whole matrix zero.
        {{{{1, 0, 2}, {3, 0, 4}, {5, 0, 6}}}, {}},
        // A tiny pivot is used as it is.
        {{{{1e-30f, 0, 0}, {0, 1, 0}, {0, 0, 2}}}, {{{1e30f, 0, 0}, {0, 1, 0}, {0, 0, 0.5f}}}},
        // Rows swapped by the pivot search.
        {{{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}}, {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}}},
    };
    for (const Case& c : cases) {
        MATRIX3 m = c.m;
        InvertMatrix(&m);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(m.m[i][j], c.inverse.m[i][j]);
    }
    // A general inertia-like matrix: M x M^-1 = I.
    MATRIX3 m = {{{4, 1, 0.5f}, {1, 3, -0.25f}, {0.5f, -0.25f, 2}}}, inverse = m, product;
    InvertMatrix(&inverse);
    MultiplyMatrix(&m, &inverse, &product);
    ExpectMatrixNear(product, gIdentityMatrix, 1e-6f);
}

TEST(Maths, QuaternionConversions)
{
    QUAT q;
    // Trace -1: the largest-diagonal branch.
    const MATRIX3 half = {{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}};
    MatrixToQuaternion(&half, &q);
    ExpectQuat(q, {1, 0, 0, 0}, 0.0f);
    // Trace exactly 0 also takes it: its sign differs from the trace branch's.
    const MATRIX3 third = {{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}};
    MatrixToQuaternion(&third, &q);
    ExpectQuat(q, {0.5f, 0.5f, 0.5f, -0.5f}, 0.0f);

    // 1000 random rotations come back through the quaternion.
    ks::RandomStream rng;
    for (int i = 0; i < 1000; ++i) {
        MATRIX3 m, back;
        RotationMatrixXYZ(&m, rng.Unit() * 2 - 1, rng.Unit() * 2 - 1, rng.Unit() * 2 - 1);
        MatrixToQuaternion(&m, &q);
        QuaternionToMatrix(&q, &back);
        ExpectMatrixNear(back, m, 1e-5f, "round trip");
        if (HasFailure()) break;
    }
}

TEST(Maths, QuaternionSignAndSlerp)
{
    const QUAT a{0, 0, 0, 1};
    QUAT b{0, -0.6f, 0, -0.8f};
    AlignQuaternionSign(&a, &b);
    ExpectQuat(b, {0, 0.6f, 0, 0.8f}, 0.0f);
    AlignQuaternionSign(&a, &b);
    ExpectQuat(b, {0, 0.6f, 0, 0.8f}, 0.0f);

    QUAT out;
    SlerpQuaternion(&a, &a, 0.3f, &out);
    ExpectQuat(out, a);
    // a.b a little above 1 from rounding: acos gives 0 and the blend stays linear.
    const QUAT big{0, 0, 0, 1.0000001f};
    SlerpQuaternion(&big, &big, 0.5f, &out);
    ExpectQuat(out, big, 0.0f);
    // A quarter turn halfway: the eighth turn.
    const QUAT quarter{0, std::sqrt(0.5f), 0, std::sqrt(0.5f)};
    SlerpQuaternion(&a, &quarter, 0.5f, &out);
    ExpectQuat(out, {0, std::sin(3.14159265f / 8), 0, std::cos(3.14159265f / 8)}, 1e-6f);
}

// Below an angle of 0.01 between the two the blend is linear, (1 - t) a + t b
// to the last bit; from 0.01 on it follows the sines, whose blend at t 0.5 is
// 1 / cos(theta / 2) times the linear one: about 1.2e-5 longer there, far
// more than float rounding.
TEST(Maths, SlerpTurnsLinearBelowTheSmallAngleLimit)
{
    const QUAT a{0, 0, 0, 1};
    for (float theta : {0.0098f, 0.0102f}) {
        SCOPED_TRACE(theta);
        const QUAT b{0, std::sin(theta), 0, std::cos(theta)};
        const float angle = GuardedAcos(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
        ASSERT_EQ(angle < 0.01f, theta < 0.01f) << "the test's angle " << angle << " lies on the wrong side";
        const float t = 0.5f;
        const QUAT linear{(1 - t) * a.x + t * b.x, (1 - t) * a.y + t * b.y, (1 - t) * a.z + t * b.z,
                          (1 - t) * a.w + t * b.w};
        QUAT out;
        SlerpQuaternion(&a, &b, t, &out);
        if (theta < 0.01f) {
            ExpectQuat(out, linear, 0.0f);
        } else {
            const float scale = 1.0f / std::cos(angle / 2.0f);
            ExpectQuat(out, {linear.x * scale, linear.y * scale, linear.z * scale, linear.w * scale}, 5e-7f);
            EXPECT_GT(std::fabs(out.w - linear.w), 8e-6f);
        }
    }
}

TEST(Maths, GuardedAcosAndPlanes)
{
    EXPECT_EQ(GuardedAcos(-1.0000001f), 0.0f) << "not pi";
    EXPECT_EQ(GuardedAcos(1.0000001f), 0.0f);
    for (float x : {std::nanf(""), -std::nanf(""), INFINITY, -INFINITY}) EXPECT_EQ(GuardedAcos(x), 0.0f) << x;
    EXPECT_NEAR(GuardedAcos(-1.0f), 3.14159265f, 1e-6f);
    EXPECT_NEAR(GuardedAcos(0.0f), 1.5707964f, 1e-6f);

    const VECTOR3 p0{0, 5, 0}, p1{10, 5, 0}, p2{0, 5, 10};
    PLANE plane;
    PlaneFromPoints(&p0, &p1, &p2, &plane);
    EXPECT_FLOAT_EQ(plane.ny, -1.0f) << "(p1 - p0) x (p2 - p0) points up the world";
    EXPECT_FLOAT_EQ(plane.d, 5.0f);
}

TEST(Maths, MergePushVector)
{
    struct Case { float a, b, s, expected; };
    const Case cases[] = {
        {5, 3, 1, 5},      // same direction: the larger stays
        {5, 8, 1, 8},      // same direction: the larger replaces
        {5, -3, 1, 2},     // opposite directions add up
        {-5, 2, 2, -1},    // the scale applies first
        {0, 4, 1, 4},      // 0 has a sign of its own: adds
        {0, -4, 1, -4},
        {3, 0, 1, 3},      // a zero push adds nothing
        {0, 0, 1, 0},
        {-2, -6, 0.5f, -3},
    };
    for (const Case& c : cases) {
        VECTOR3 a{c.a, c.a, c.a};
        const VECTOR3 b{c.b, c.b, c.b};
        MergePushVector(&a, &b, c.s);
        EXPECT_EQ(a.x, c.expected) << c.a << " " << c.b << " " << c.s;
        EXPECT_EQ(a.z, c.expected);
    }
    // Components merge separately.
    VECTOR3 a{1, -1, 0};
    const VECTOR3 b{2, 2, -2};
    MergePushVector(&a, &b, 1);
    EXPECT_EQ(a.x, 2.0f);
    EXPECT_EQ(a.y, 1.0f);
    EXPECT_EQ(a.z, -2.0f);
}

TEST(Maths, DistanceFade)
{
    struct Case { float x, limit, expected; };
    const Case cases[] = {
        {0, 5000, 0},     {600, 5000, 0},     {850, 5000, 0.15625f}, {1100, 5000, 0.5f}, {1600, 5000, 1},
        {8000, 5000, 1},  {8500, 5000, 0.5f}, {9000, 5000, 0},       {20000, 5000, 0},
        // A short limit: the far fade cuts the near one.
        {1100, -2650, 0.15625f},
    };
    for (const Case& c : cases) EXPECT_NEAR(DistanceFade(c.x, c.limit), c.expected, 1e-6f) << c.x << " " << c.limit;
}

TEST(Maths, Projection)
{
    const MATRIX3 savedView = gViewMatrix;
    const VECTOR3 savedTranslation = gViewTranslation;
    const SCREEN_CENTRE savedCentre = gScreenCentre;
    const DEPTH_RANGE savedDepth = gDepthRange;

    gViewMatrix = {{{2, 0, 0}, {0, 3, 0}, {0, 0, 1}}};   // projection scales in columns 0 and 1
    gViewTranslation = {0, 0, 50};
    gScreenCentre = {320, 240};
    gDepthRange = MakeDepthRange(4, 1000);
    const VECTOR3 p{10, 20, 50};
    SCREEN_POINT s;
    ProjectToScreen(&p, &s);
    EXPECT_FLOAT_EQ(s.x, 320 + 20.0f / 100);
    EXPECT_FLOAT_EQ(s.y, 240 + 60.0f / 100);
    EXPECT_FLOAT_EQ(s.depth, 1000.0f / 996 - 4000.0f / (100 * 996));
    EXPECT_FLOAT_EQ(s.rhw, 0.01f);
    const VECTOR3 nearPlane{0, 0, -46};
    ProjectToScreen(&nearPlane, &s);
    EXPECT_NEAR(s.depth, 0.0f, 1e-6f);

    // With a given view: the depth is raised to 1 and the extra depth shifts
    // only the depth value.
    const VECTOR3 behind{10, 20, -60};
    ProjectToScreenWithView(&gViewMatrix, &gViewTranslation, &behind, &s, 99);
    EXPECT_FLOAT_EQ(s.x, 340);
    EXPECT_FLOAT_EQ(s.y, 300);
    EXPECT_FLOAT_EQ(s.rhw, 1);
    EXPECT_FLOAT_EQ(s.depth, 1000.0f / 996 - 4000.0f / (100 * 996));

    gViewMatrix = savedView;
    gViewTranslation = savedTranslation;
    gScreenCentre = savedCentre;
    gDepthRange = savedDepth;
}

} // namespace
