// Trails: refused kinds and the full array, the ring of points, and the
// ribbon drawn on the recording back-end (taper, growth toward the tail, the
// integer colour fade, the end strip, additive blending).
#include "objects/trails.h"

#include <gtest/gtest.h>

#include <cmath>

#include "spark_fixture.h"

namespace {

using Trails = kstest::SparkTest;

// The row of the trail type table that the tests overwrite with their own settings.
constexpr int kTestKind = 5;

// Must be called before CreateTrail, which checks the point count and segment time of the row. The
// returned reference lets a test set colours as well.
TRAIL_TYPE& TestKind(int32_t points, float segmentTime, uint32_t flags = 0, float width = 8.0f)
{
    TRAIL_TYPE& t = gTrailTypes[kTestKind];
    // Starts from a real row, so the texture coordinates and other settings not passed in are
    // usable.
    t = gTrailTypes[0];
    t.length = points;
    t.lifetime = segmentTime;
    t.flags = flags;
    t.width = width;
    return t;
}

TEST_F(Trails, RefusedKindsAndAFullArray)
{
    struct Case {
        int32_t points;
        float segmentTime;
        bool made;
    } cases[] = {{17, 0.3f, false}, {1, 0.3f, false}, {0, 0.3f, false}, {16, 0.0f, false},
                 {16, -1.0f, false}, {2, 0.01f, true}, {16, 0.3f, true}};
    for (const Case& c : cases) {
        TestKind(c.points, c.segmentTime);
        TRAIL* t = CreateTrail(kTestKind);
        EXPECT_EQ(t != nullptr, c.made) << c.points << " points, " << c.segmentTime << " s";
        if (t) {
            EXPECT_EQ(t->capacity, c.points);
            EXPECT_EQ(t->used, 0);
            EXPECT_EQ(t->head, 0);
            // Released at once, so the count must be back at zero after the loop.
            ReleaseTrail(t);
        }
    }
    EXPECT_EQ(CreateTrail(-1), nullptr);
    EXPECT_EQ(CreateTrail(TRAIL_TYPE_COUNT), nullptr);
    EXPECT_EQ(CreateTrail(7), nullptr);   // no level properties: empty row
    EXPECT_EQ(gTrailCount, 0);

    for (int i = 0; i < TRAIL_LIMIT; ++i) ASSERT_NE(CreateTrail(0), nullptr) << i;
    EXPECT_EQ(CreateTrail(0), nullptr);
    ReleaseTrail(&gTrails[9]);
    ReleaseTrail(&gTrails[9]);   // a free trail stays counted once
    EXPECT_EQ(gTrailCount, TRAIL_LIMIT - 1);
    // Slot 9 is the only free one in a full array, so the new trail must land there.
    EXPECT_EQ(CreateTrail(1), &gTrails[9]);
}

TEST_F(Trails, TheRingKeepsTheNewestPoints)
{
    TestKind(4, 0.2f);
    TRAIL* t = CreateTrail(kTestKind);
    ASSERT_NE(t, nullptr);
    // Seven points go into a ring of four, so 1, 2 and 3 are overwritten and 7, 6, 5, 4 remain,
    // newest first.
    for (int i = 1; i <= 7; ++i) {
        const VECTOR3 p{float(i), 0, 0};
        PushTrailPoint(t, &p);
    }
    EXPECT_EQ(t->used, 4);
    // Steps back from the head; adding 4 keeps the index from going negative when the ring has
    // wrapped.
    for (int k = 0; k < 4; ++k) EXPECT_EQ(t->points[(t->head - k + 4) % 4].x, float(7 - k)) << k;
    const VECTOR3 moved{70, 0, 0};
    // Moves the newest point in place, without taking another slot.
    SetTrailHead(t, &moved);
    EXPECT_EQ(t->points[t->head].x, 70.0f);
    EXPECT_EQ(t->used, 4);
}

// The trail of a spark gets a point whenever its timer passes the segment
// time over the point count, and otherwise follows the spark.
TEST_F(Trails, ASparkLaysItsTrail)
{
    // The spark type is given its trail before CreateSpark, which makes the trail and lays its
    // first point.
    gSparkTypes[13].flags |= SPARK_HAS_TRAIL;
    gSparkTypes[13].trailType = kTestKind;
    // Long enough that the spark cannot expire during the test.
    gSparkTypes[13].lifetime = 100.0f;
    TestKind(4, 0.2f);   // a point every 0.05 s
    const VECTOR3 at{0, 0, 0}, v{100, 0, 0};
    SPARK* s = CreateSpark(13, &at, 0.0f, &v, 0);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->trail, nullptr);
    EXPECT_EQ(s->trail->used, 1);
    gFrameDt = 0.03f;
    UpdateSparks();   // 0.03: follows
    EXPECT_EQ(s->trail->used, 1);
    // 100 units a second for 0.03 s moves the spark, and with it the head point, to x = 3.
    EXPECT_FLOAT_EQ(s->trail->points[s->trail->head].x, 3.0f);
    UpdateSparks();   // 0.06: a new point
    EXPECT_EQ(s->trail->used, 2);
    // The timer restarts from zero; the 0.01 s beyond the interval is not carried over.
    EXPECT_EQ(s->trailTimer, 0.0f);
    // Kept because the spark is gone after FreeSpark, which must also release its trail.
    TRAIL* trail = s->trail;
    FreeSpark(s);
    EXPECT_EQ(trail->free, 1);
    EXPECT_EQ(gTrailCount, 0);
}

// Returns the index of the first vertex the trail added. DrawTrail changes the draw state, so it
// is put back here for the caller.
size_t DrawOne(const TRAIL* t)
{
    const size_t first = gFrameVertices.size();
    const DrawState saved = gDrawState;
    DrawTrail(t);
    gDrawState = saved;
    return first;
}

// Needs TestKind to have set a capacity of at least four. The newest point is at x = 30, and a
// depth of 100 makes the screen scale 512 / 100.
TRAIL* FourPointTrail()
{
    TRAIL* t = CreateTrail(kTestKind);
    for (float x : {-30.0f, -10.0f, 10.0f, 30.0f}) {
        const VECTOR3 p{x, 0, 100};
        PushTrailPoint(t, &p);
    }
    return t;
}

TEST_F(Trails, OnePointDrawsNothing)
{
    TestKind(4, 0.2f);
    TRAIL* t = CreateTrail(kTestKind);
    ASSERT_NE(t, nullptr);
    const VECTOR3 p{0, 0, 100};
    PushTrailPoint(t, &p);
    size_t first = DrawOne(t);
    EXPECT_EQ(gFrameVertices.size(), first);
    // Two points make one segment, even at the same position: a quad of two triangles, six
    // vertices.
    PushTrailPoint(t, &p);
    first = DrawOne(t);
    EXPECT_EQ(gFrameVertices.size() - first, 6u);
    EXPECT_EQ(gFrameBatches.back().blendMode, BLEND_MODE_ADDITIVE);
    EXPECT_EQ(gFrameBatches.back().depthWrite, 0);
}

// Width 8 over 4 points tapers 8, 6, 4, 2 from the head; the colour loses
// c / 4 (integer) per step; the oldest segment uses the end strip.
TEST_F(Trails, TaperColourFadeAndTheEndStrip)
{
    TRAIL_TYPE& k = TestKind(4, 0.2f, TRAIL_FADES | TRAIL_SHRINKS);
    k.red = 255;
    k.green = 100;
    k.blue = 7;
    TRAIL* t = FourPointTrail();
    const size_t first = DrawOne(t);
    ASSERT_EQ(gFrameVertices.size() - first, 18u);
    const float widths[4] = {8, 6, 4, 2};
    // Red loses 255 / 4 = 63 a step and goes 255, 192, 129, 66. Green loses 25 and blue 7 / 4 = 1,
    // which gives the last colour 66, 25, 4.
    const uint32_t colours[4] = {0xFFFF6407u, 0xFFC04B06u, 0xFF813205u, 0xFF421904u};
    for (size_t q = 0; q < 3; ++q) {
        const DrawVertex& c0 = kstest::QuadCorner(first, q, 0);
        const DrawVertex& c1 = kstest::QuadCorner(first, q, 1);
        const DrawVertex& c2 = kstest::QuadCorner(first, q, 2);
        const DrawVertex& c3 = kstest::QuadCorner(first, q, 3);
        // The width extends to both sides of the line, so a width of 8 spans 2 * 8 * 512 / 100 =
        // 81.92 pixels.
        EXPECT_NEAR(std::fabs(c1.y - c0.y), 2 * widths[q] * 512 / 100, 0.001f) << q;
        EXPECT_NEAR(std::fabs(c2.y - c3.y), 2 * widths[q + 1] * 512 / 100, 0.001f) << q;
        EXPECT_EQ(c0.colour, colours[q]) << q;
        EXPECT_EQ(c1.colour, colours[q]) << q;
        // Corners 2 and 3 are the older end of a segment and take the next point's width and
        // colour, so neighbouring quads meet without a step.
        EXPECT_EQ(c2.colour, colours[q + 1]) << q;
        EXPECT_FLOAT_EQ(c0.u, q == 2 ? k.uvEnd[0] : k.uv[0]) << q;
        EXPECT_FLOAT_EQ(c2.u, (q == 2 ? k.uvEnd[0] : k.uv[0]) + k.uvSize[0]) << q;
    }
    // The head is the newest point: the first quad starts at x = 30.
    EXPECT_FLOAT_EQ(kstest::QuadCorner(first, 0, 0).x, 320.0f + 30.0f * 512.0f / 100.0f);
}

TEST_F(Trails, GrowthTowardTheTailAndPlainColour)
{
    TRAIL_TYPE& k = TestKind(4, 0.2f, TRAIL_EXPANDS);
    k.red = 0x88;
    k.green = 0x88;
    k.blue = 0xAA;
    TRAIL* t = FourPointTrail();
    const size_t first = DrawOne(t);
    ASSERT_EQ(gFrameVertices.size() - first, 18u);
    // width + 3 w i / (2 n): 8, 11, 14, 17.
    const float widths[4] = {8, 11, 14, 17};
    for (size_t q = 0; q < 3; ++q) {
        const DrawVertex& c0 = kstest::QuadCorner(first, q, 0);
        const DrawVertex& c1 = kstest::QuadCorner(first, q, 1);
        EXPECT_NEAR(std::fabs(c1.y - c0.y), 2 * widths[q] * 512 / 100, 0.001f) << q;
        // Without the fade flag each segment keeps the type's full colour.
        EXPECT_EQ(c0.colour, 0xFF8888AAu);
    }
}

TEST_F(Trails, DrawTrailsDrawsEveryTrailInUseAndRestoresTheState)
{
    TestKind(4, 0.2f);
    TRAIL* a = FourPointTrail();
    TRAIL* b = FourPointTrail();
    ASSERT_TRUE(a && b);
    ReleaseTrail(a);
    const DrawState before = gDrawState;
    const size_t first = gFrameVertices.size();
    DrawTrails();
    // Only the trail still in use is drawn: three segments of six vertices.
    EXPECT_EQ(gFrameVertices.size() - first, 18u);
    // DrawTrails is called directly here, without DrawOne's save and restore, so the restored
    // state is its own work.
    EXPECT_EQ(gDrawState.blendFunction, before.blendFunction);
    EXPECT_EQ(gDrawState.depthWrite, before.depthWrite);
    EXPECT_EQ(gCurrentTexturePage, -2);
}

} // namespace
