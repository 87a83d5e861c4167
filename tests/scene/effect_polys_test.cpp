// Effect polygons: the sprite writers with their near and far clipping, the
// depth-bucket draw with its blend table, the translucent list, the fog range
// and the effect-projection check.
#include "scene/effect_polys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "effect_fixture.h"
#include "render/primitives.h"

namespace {

using kstest::MakeSprite;
using kstest::QueueScreenTriangle;

// The four suites differ in name only. Their shared fixture resets the queues, the view and the
// render options both before and after each test, so a test may change these globals and leave
// them changed.
class SceneEffectSprites : public kstest::EffectFrameTest {};
class SceneEffectDraw : public kstest::EffectFrameTest {};
class SceneEffectTranslucent : public kstest::EffectFrameTest {};
class SceneEffectProjection : public kstest::EffectFrameTest {};

// Queues a 20 x 20 quad at the given corner depths with an identity placing.
int32_t QueueQuad(const float z[4], int32_t mode = EFFECT_ADDITIVE)
{
    // Each depth belongs to the corner of the same index. The corners run round the quad from
    // (-10, -10), which makes their texture coordinates (0, 0), (1, 0), (1, 1) and (0, 1).
    const VECTOR3 corners[4] = {{-10, -10, z[0]}, {10, -10, z[1]}, {10, 10, z[2]}, {-10, 10, z[3]}};
    const EFFECT_SPRITE sprite = MakeSprite(10, 85, 0xFFFFFF);
    const VECTOR3 centre{0, 0, 0};
    const int32_t before = gEffectPolyCount;
    AddClippedEffectQuad(corners, &gIdentityMatrix, &centre, &sprite, mode, 0.0f, 0);
    // The result is the growth of the list and not its length, so a test can start from a list
    // that is already partly full.
    return gEffectPolyCount - before;
}

// The colours of the drawn fans, one per polygon, in draw order.
std::vector<uint32_t> DrawnColours()
{
    std::vector<uint32_t> colours;
    // The step of 3 holds for triangles only. A fan of four corners is stored as six vertices, and
    // its colour would then appear twice.
    for (size_t i = 0; i < gFrameVertices.size(); i += 3) colours.push_back(gFrameVertices[i].colour);
    return colours;
}

// ---- The check of the water-contact scenario -----------------------------------

TEST_F(SceneEffectProjection, CheckPrintsItsPassLineAndKeepsTheCount)
{
    // The count starts at a value other than 0, because a check that merely cleared the list at
    // its end would otherwise pass as well.
    gEffectPolyCount = 7;
    testing::internal::CaptureStdout();
    TestEffectProjection();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "PASS effect near/far clipping, shared fan projection, UVs and invisible rejection\n");
    EXPECT_EQ(gEffectPolyCount, 7);

    // Another view: a short far plane and a moved screen centre.
    gFarPlane = 900.0f;
    // The depth range is derived from both planes, so it is set again whenever the far plane
    // moves. The check has to take its limits from these globals, not from fixed numbers.
    gDepthRange = MakeDepthRange(4.0f, 900.0f);
    gScreenCentre = {100.0f, 50.0f};
    testing::internal::CaptureStdout();
    TestEffectProjection();
    EXPECT_NE(testing::internal::GetCapturedStdout().find("PASS effect"), std::string::npos);
}

// ---- Billboards -------------------------------------------------------------------

TEST_F(SceneEffectSprites, BillboardIsDrawnFromTheNearPlaneUpToTheFarPlane)
{
    // The near limit is inclusive and the far limit exclusive: depth 4 is queued and 3.999 is not,
    // while 9999 is queued and 10000 is not. Only the centre's depth is tested, since a billboard
    // is kept or dropped whole.
    const struct {
        float z;
        int32_t queued;
    } cases[] = {{4.0f, 1}, {3.999f, 0}, {-50.0f, 0}, {9999.0f, 1}, {10000.0f, 0}, {20000.0f, 0}};
    const EFFECT_SPRITE sprite = MakeSprite(5);
    for (const auto& c : cases) {
        ClearEffectQueues();
        const VECTOR3 at{0, 0, c.z};
        AddBillboardSprite(&at, &sprite, EFFECT_ADDITIVE, 0.0f);
        EXPECT_EQ(gEffectPolyCount, c.queued) << "z " << c.z;
    }
}

TEST_F(SceneEffectSprites, BillboardCornersFollowTheFocalScaleOfEachAxis)
{
    // The two axes get different scales to separate size from position. The half width is 10 * 400
    // / 100 = 40 pixels and the half height 10 * 300 / 100 = 30, while the centre still follows
    // the focal length of 512.
    gFocalScale = {400.0f, 300.0f};
    EFFECT_SPRITE sprite = MakeSprite(10, 81, 0x80112233u);
    sprite.u = 0.25f;
    sprite.v = 0.5f;
    sprite.du = 0.125f;
    sprite.dv = 0.25f;
    const VECTOR3 at{20, -10, 100};   // screen centre (320 + 20 * 512 / 100, 240 - 10 * 512 / 100)
    AddBillboardSprite(&at, &sprite, EFFECT_ALPHA, 0.0f);
    ASSERT_EQ(gEffectPolyCount, 1);
    const EFFECT_POLY& p = gEffectPolys[0];
    EXPECT_EQ(p.vertexCount, 4);
    EXPECT_EQ(p.texturePage, 81);
    EXPECT_EQ(p.fogFlag, 1);
    EXPECT_EQ(p.effectMode, EFFECT_ALPHA);
    const float cx = 320.0f + 20.0f * 512.0f / 100.0f, cy = 240.0f - 10.0f * 512.0f / 100.0f;
    // With the centre at (422.4, 188.8), the corners span x 382.4 to 462.4 and y 158.8 to 218.8.
    // The texture window runs from (0.25, 0.5) to that point plus (du, dv), which is (0.375,
    // 0.75).
    const float expect[4][4] = {{cx - 40, cy - 30, 0.25f, 0.5f},
                                {cx + 40, cy - 30, 0.375f, 0.5f},
                                {cx + 40, cy + 30, 0.375f, 0.75f},
                                {cx - 40, cy + 30, 0.25f, 0.75f}};
    for (int i = 0; i < 4; ++i) {
        const DrawVertex& v = p.vertices[i];
        EXPECT_NEAR(v.x, expect[i][0], 1e-3f);
        EXPECT_NEAR(v.y, expect[i][1], 1e-3f);
        EXPECT_FLOAT_EQ(v.u, expect[i][2]);
        EXPECT_FLOAT_EQ(v.v, expect[i][3]);
        // The vertex carries the reciprocal of the view depth, here 1 / 100.
        EXPECT_FLOAT_EQ(v.w, 0.01f);
        EXPECT_EQ(v.colour, 0x80112233u);
        EXPECT_EQ(v.fog, 0xFF000000u);   // near: no fog
    }
}

TEST_F(SceneEffectSprites, DrawNowBillboardAndFlatQuadDrawThroughTheQuadBuffer)
{
    TextureHandle texture{nullptr, 9, 32, 32, 0, 0, 1};
    // The page table now points at a local object, so the entry is set back to null before the
    // test returns.
    gTexturePages[81].texture = &texture;
    const EFFECT_SPRITE sprite = MakeSprite(10, 81);
    const VECTOR3 at{0, 0, 100};
    AddBillboardSprite(&at, &sprite, EFFECT_DRAW_NOW, 0.0f);
    EXPECT_EQ(gEffectPolyCount, 0);
    // The four corners are drawn as two triangles, hence six vertices, and the effect list stays
    // empty because this mode bypasses it.
    ASSERT_EQ(gFrameVertices.size(), 6u);
    EXPECT_EQ(gCurrentTexturePage, 81);
    EXPECT_EQ(gFrameBatches.back().texture, 9u);
    // Corner 2 is the lower right one: 320 + 51.2 = 371.2.
    EXPECT_FLOAT_EQ(gQuadBuffer[2].x, 320.0f + 10.0f * 512.0f / 100.0f);

    // Sparks: a flat quad under the eye, the depth clamped instead of culled.
    const VECTOR3 under{0, 50, 0};
    // This draw adds its six vertices to those of the billboard and overwrites the same quad
    // buffer, so the loop below sees the flat quad only.
    ProjectBillboardQuad(&under, &sprite);
    ASSERT_EQ(gFrameVertices.size(), 12u);
    for (const DrawVertex& v : gQuadBuffer) {
        EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y));
        // The centre lies at depth 0, where the projection would divide by zero. Holding the depth
        // at 1 or more keeps w at 1 or less and the screen position finite.
        EXPECT_GE(1.0f / v.w, 1.0f);
        EXPECT_EQ(v.fog, 0u);
        EXPECT_EQ(v.atlas[0] + v.atlas[1] + v.atlas[2] + v.atlas[3], 0.0f);
    }
    gTexturePages[81].texture = nullptr;
}

// ---- Clipped quads ------------------------------------------------------------------

TEST_F(SceneEffectSprites, ClippedQuadKeepsTheFanOfWhatLiesBetweenThePlanes)
{
    const float mid = 5000.0f;
    // A fan of n corners gives n - 2 triangles. Cutting off one corner replaces it with two
    // crossings, so 4 corners become 5 and give 3 triangles. Cutting off two neighbours removes
    // two and adds two, which leaves 2 triangles. One corner lost at each plane gives 6 corners
    // and 4 triangles. Unlike a billboard, a quad lying exactly on the far plane is kept.
    const struct {
        const char* name;
        float z[4];
        int32_t triangles;
    } cases[] = {
        {"between the planes", {mid, mid, mid, mid}, 2},
        {"one corner before the near plane", {2, 8, 8, 8}, 3},
        {"two corners before the near plane", {2, 2, 8, 8}, 2},
        {"one corner beyond the far plane", {20000, mid, mid, mid}, 3},
        {"crossing both planes (a hexagon)", {2, mid, 20000, mid}, 4},
        {"behind the eye", {-10, -10, -10, -10}, 0},
        {"beyond the far plane", {20000, 20000, 20000, 20000}, 0},
        {"exactly on the near plane", {4, 4, 4, 4}, 2},
        {"exactly on the far plane", {10000, 10000, 10000, 10000}, 2},
    };
    for (const auto& c : cases) {
        ClearEffectQueues();
        EXPECT_EQ(QueueQuad(c.z), c.triangles) << c.name;
        for (int32_t p = 0; p < gEffectPolyCount; ++p) {
            EXPECT_EQ(gEffectPolys[p].vertexCount, 3);
            for (int k = 0; k < 3; ++k) {
                const DrawVertex& v = gEffectPolys[p].vertices[k];
                const float z = 1.0f / v.w;
                // The depth is recovered from its stored reciprocal, so it may miss a plane by
                // rounding. The tolerance at the far plane is relative because the error grows
                // with the depth.
                EXPECT_TRUE(z >= 4.0f - 1e-3f && z <= 10000.0f * 1.001f) << c.name;
                // A crossing lies between two corners, so its texture coordinates cannot leave the
                // range of the corners.
                EXPECT_TRUE(v.u >= 0.0f && v.u <= 1.0f && v.v >= 0.0f && v.v <= 1.0f) << c.name;
            }
        }
    }
}

TEST_F(SceneEffectSprites, ClippedCornerIsInterpolatedAlongItsEdge)
{
    // Corner 0 at depth 2, the others at 8: the edge from corner 3 (-10, 10, 8)
    // to corner 0 (-10, -10, 2) crosses the near plane 2/3 of the way along.
    const float z[4] = {2, 8, 8, 8};
    ASSERT_EQ(QueueQuad(z), 3);
    // Corner 0 is cut away and its two crossings take its place at the head of the fan, first the
    // one on the edge coming from corner 3, then the one on the edge going to corner 1.
    const DrawVertex& crossing = gEffectPolys[0].vertices[0];
    // The identity placing holds no focal length, so the projection is a plain division by depth:
    // -10 / 4 puts x at 317.5.
    EXPECT_FLOAT_EQ(crossing.x, 320.0f - 10.0f / 4.0f);
    // Two thirds of the way from y = 10 to y = -10 is -3.333, and a quarter of that puts the point
    // at 239.167.
    EXPECT_NEAR(crossing.y, 240.0f + (10.0f - 20.0f * 2.0f / 3.0f) / 4.0f, 1e-4f);
    EXPECT_FLOAT_EQ(crossing.w, 0.25f);
    EXPECT_FLOAT_EQ(crossing.u, 0.0f);
    // v falls from 1 at corner 3 to 0 at corner 0, which leaves 1 - 2/3 at the crossing.
    EXPECT_NEAR(crossing.v, 1.0f / 3.0f, 1e-6f);
    // The edge from corner 0 to corner 1 (10, -10, 8): 1/3 of the way along.
    const DrawVertex& second = gEffectPolys[0].vertices[1];
    // One third of the way from x = -10 to x = 10 is again -3.333, giving 319.167 on screen, and u
    // has risen from 0 to 1/3.
    EXPECT_NEAR(second.x, 320.0f + (-10.0f + 20.0f / 3.0f) / 4.0f, 1e-4f);
    EXPECT_NEAR(second.u, 1.0f / 3.0f, 1e-6f);
    EXPECT_FLOAT_EQ(second.v, 0.0f);
}

TEST_F(SceneEffectSprites, FullListKeepsTheTrianglesQueuedBeforeItFilled)
{
    // One slot is left while the quad needs two, so the list fills in the middle of a quad.
    gEffectPolyCount = EFFECT_POLY_LIMIT - 1;
    const float z[4] = {100, 100, 100, 100};
    // The quad is not queued as a unit: its first triangle takes the last slot and the second is
    // dropped.
    EXPECT_EQ(QueueQuad(z), 1);
    EXPECT_EQ(gEffectPolyCount, EFFECT_POLY_LIMIT);
    const EFFECT_POLY& last = gEffectPolys[EFFECT_POLY_LIMIT - 1];
    EXPECT_FLOAT_EQ(last.vertices[1].x, 320.0f + 10.0f / 100.0f);   // the first triangle: corners 0, 1, 2
    EXPECT_FLOAT_EQ(last.vertices[2].y, 240.0f + 10.0f / 100.0f);
    EXPECT_EQ(QueueQuad(z), 0);
    EXPECT_EQ(gEffectPolyCount, EFFECT_POLY_LIMIT);

    // A full list queues no billboard either.
    const EFFECT_SPRITE sprite = MakeSprite(5);
    const VECTOR3 at{0, 0, 100};
    AddBillboardSprite(&at, &sprite, EFFECT_ADDITIVE, 0.0f);
    EXPECT_EQ(gEffectPolyCount, EFFECT_POLY_LIMIT);
}

TEST_F(SceneEffectSprites, DrawNowClippedQuadIsOneFan)
{
    const float z[4] = {2, 5000, 20000, 5000};   // a hexagon
    // Drawing at once leaves the list alone. Queued, the same hexagon would take four entries.
    EXPECT_EQ(QueueQuad(z, EFFECT_DRAW_NOW), 0);
    EXPECT_EQ(gFrameVertices.size(), 12u);   // four triangles of one fan
    // The sprite's page becomes the current one even though no texture is attached to it here.
    EXPECT_EQ(gCurrentTexturePage, 85);
}

TEST_F(SceneEffectSprites, OrientedSpriteFacesTheEye)
{
    const EFFECT_SPRITE sprite = MakeSprite(10);
    const VECTOR3 at{0, 0, 200};
    AddOrientedSprite(&at, &gIdentityMatrix, &sprite, EFFECT_ADDITIVE, 0.0f);
    // An oriented sprite is queued as two triangles, where a billboard is one polygon of four
    // corners.
    ASSERT_EQ(gEffectPolyCount, 2);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(gEffectPolys[p].fogFlag, 1);
        for (int k = 0; k < 3; ++k) {
            const DrawVertex& v = gEffectPolys[p].vertices[k];
            EXPECT_NEAR(1.0f / v.w, 200.0f, 1e-3f);   // square to the view: every corner at the centre's depth
            minX = std::min(minX, v.x), maxX = std::max(maxX, v.x);
            minY = std::min(minY, v.y), maxY = std::max(maxY, v.y);
        }
    }
    // The sprite's size is a half extent, so it is 20 units across and measures 20 * 512 / 200 =
    // 51.2 pixels. The focal length does count here, in contrast to the quads placed by the
    // identity matrix.
    EXPECT_NEAR(maxX - minX, 20.0f * 512.0f / 200.0f, 1e-3f);
    EXPECT_NEAR(maxY - minY, 20.0f * 512.0f / 200.0f, 1e-3f);
}

TEST_F(SceneEffectSprites, ReflectedCopyOnlyWithTheEyeAboveTheMirrorAndTheSpriteNotFarBelowIt)
{
    // World y grows downwards, so an eye at 0 is above this mirror at height 50 and an eye at 60
    // is below it.
    gMirrorRegions = {{-500, 500, -500, 500, 50.0f}};
    gWorldMirror.fadeStart256 = 64.0f;
    gWorldMirror.fadeFactor = 2.0f;
    const EFFECT_SPRITE sprite = MakeSprite(5);
    // Both limits are strict. An eye level with the mirror gets no copy, and a sprite loses its
    // copy as soon as it is a full 2 units below the surface: 51.9 still has one, 52 has none.
    const struct {
        const char* name;
        int32_t mirrors;
        float eyeY, spriteY;
        int32_t queued;   // two triangles of the sprite, plus one quad for the copy
    } cases[] = {
        {"above the mirror", 1, 0.0f, 30.0f, 3},
        {"mirrors off", 0, 0.0f, 30.0f, 2},
        {"eye below the mirror", 1, 60.0f, 30.0f, 2},
        {"eye on the mirror", 1, 50.0f, 30.0f, 2},
        {"sprite 1.9 below the mirror", 1, 0.0f, 51.9f, 3},
        {"sprite 2 below the mirror", 1, 0.0f, 52.0f, 2},
    };
    for (const auto& c : cases) {
        ClearEffectQueues();
        gRenderOptions.mirrors = c.mirrors;
        gViewEye = {0, c.eyeY, 0};
        // The translation already contains the focal length, hence the factor 512. It has to move
        // together with the eye, or the sprite would be projected from the old position.
        gViewTranslation = {0, -c.eyeY * 512.0f, 0};
        const VECTOR3 at{0, c.spriteY, 300};
        AddSpriteWithReflection(&at, &gIdentityMatrix, &sprite, 0.0f);
        EXPECT_EQ(gEffectPolyCount, c.queued) << c.name;
    }

    // The copy: below the mirror on screen, additive, fading with the height above it.
    ClearEffectQueues();
    gRenderOptions.mirrors = 1;
    gViewEye = {0, 0, 0};
    gViewTranslation = {0, 0, 0};
    const VECTOR3 at{0, 30, 300};
    AddSpriteWithReflection(&at, &gIdentityMatrix, &sprite, 0.0f);
    ASSERT_EQ(gEffectPolyCount, 3);
    // The sprite's own two triangles are queued first, so the copy is the third entry.
    const EFFECT_POLY& copy = gEffectPolys[2];
    EXPECT_EQ(copy.vertexCount, 4);
    EXPECT_EQ(copy.effectMode, EFFECT_ADDITIVE);
    // This is the screen height of the mirror surface at the sprite's depth, about 325.3. The
    // sprite at y = 30 is reflected to y = 70, so the copy is centred near 359.5.
    const float mirrorY = 240.0f + 50.0f * 512.0f / 300.0f;
    // Upside down: the top of the picture (v = 0) is at the bottom of the copy.
    EXPECT_LT(gEffectPolys[0].vertices[0].y, gEffectPolys[0].vertices[2].y);
    EXPECT_GT(copy.vertices[0].y, copy.vertices[3].y);
    for (const DrawVertex& v : copy.vertices) {
        EXPECT_GT(v.y, mirrorY);
        // The fade works out as 64 + 2 * 20 = 104, leaving 151 in the top byte of the fog word.
        EXPECT_EQ(v.fog >> 24, 255u - (64u + 2u * 20u));   // d = 20 above the mirror
    }
}

// ---- The sorted draw -----------------------------------------------------------------

TEST_F(SceneEffectDraw, BucketsDrawFarToNearAndTheLastQueuedFirstInsideOne)
{
    // The colours serve as labels, so the draw order can be read back from the vertices.
    QueueScreenTriangle(5000.0f, 0xA);
    QueueScreenTriangle(100.0f, 0xB);
    // The bias of -500 takes depth 100 below zero. The polygon is then held in the nearest bucket,
    // 999, and drawn after the unbiased one at the same depth.
    EFFECT_POLY* negative = QueueScreenTriangle(100.0f, 0xC, EFFECT_ADDITIVE, -1, -500.0f);
    QueueScreenTriangle(2000.0f, 0xD);
    QueueScreenTriangle(2000.0f, 0xE);
    QueueScreenTriangle(10000.0f, 0xF);   // at the far plane: not drawn
    DrawSortedEffectPolys();
    // Inside a bucket each new polygon goes to the head of the chain, so E comes before D although
    // both lie at depth 2000. F is missing because the far limit is exclusive.
    EXPECT_EQ(DrawnColours(), (std::vector<uint32_t>{0xA, 0xE, 0xD, 0xB, 0xC}));
    EXPECT_EQ(gEffectDepthBuckets[999], negative);
    // 2000 * 1000 / 10000 = 200 (1 / w may round to either side): E heads the bucket, D follows it.
    const EFFECT_POLY* shared = gEffectDepthBuckets[799] ? gEffectDepthBuckets[799] : gEffectDepthBuckets[800];
    // Buckets are numbered from the far end: 999 - 200 = 799, or 800 if the depth step rounds down
    // to 199. The test accepts either.
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->vertices[0].colour, 0xEu);
    ASSERT_NE(shared->next, nullptr);
    EXPECT_EQ(shared->next->vertices[0].colour, 0xDu);
    EXPECT_EQ(shared->next->next, nullptr);
    EXPECT_EQ(gEffectPolyCount, 6);   // drawing empties nothing
}

TEST_F(SceneEffectDraw, BlendTableOfTheEffectModes)
{
    // Only alpha blending uses preset 2 and the vertex alpha. The row with mode 7 shows that a
    // mode outside the table falls back to darkening.
    const struct {
        int32_t mode;
        int32_t blend;
        int16_t preset;
        int32_t vertexAlpha;
    } cases[] = {
        {EFFECT_ALPHA, BLEND_MODE_ALPHA, 2, 1},
        {EFFECT_ADDITIVE, BLEND_MODE_ADDITIVE, 1, 0},
        {EFFECT_DARKEN, BLEND_MODE_DARKEN, 1, 0},
        {7, BLEND_MODE_DARKEN, 1, 0},
    };
    for (const auto& c : cases) {
        // The draw leaves the list filled, so without this the polygons of earlier rows would be
        // drawn again.
        ClearEffectQueues();
        QueueScreenTriangle(100.0f, 0x808080u, c.mode);
        DrawSortedEffectPolys();
        ASSERT_FALSE(gFrameBatches.empty());
        // The batches of all rows pile up in one frame, so the newest one belongs to this row.
        const DrawBatch& b = gFrameBatches.back();
        EXPECT_EQ(b.blendMode, c.blend) << "mode " << c.mode;
        EXPECT_EQ(b.depthWrite, 0) << "mode " << c.mode;
        EXPECT_EQ(b.useVertexAlpha, c.vertexAlpha) << "mode " << c.mode;
        EXPECT_EQ(gBlendPreset, c.preset) << "mode " << c.mode;
        EXPECT_EQ(gDrawState.fogEnable, 0);
    }
}

TEST_F(SceneEffectDraw, UntexturedPolygonDrawsWithoutTheAlphaTestAndLeavesItOn)
{
    TextureHandle texture{nullptr, 5, 16, 16, 0, 0, 1};
    gTexturePages[85].texture = &texture;
    gDrawState.alphaTest = 1;
    gDrawState.alphaReference = 128;   // as the 2-D drawers leave preset 0
    // The depths 200, 100 and 50 fix the draw order as textured, untextured, textured, which makes
    // the alpha test go off and come on again within one pass.
    QueueScreenTriangle(200.0f, 0x1u, EFFECT_ADDITIVE, 85);
    QueueScreenTriangle(100.0f, 0x2u, EFFECT_ADDITIVE, -1);
    QueueScreenTriangle(50.0f, 0x3u, EFFECT_ADDITIVE, 85);
    DrawSortedEffectPolys();
    ASSERT_EQ(gFrameBatches.size(), 3u);
    EXPECT_EQ(gFrameBatches[0].texture, 5u);
    EXPECT_FLOAT_EQ(gFrameBatches[0].alphaReference, 128.0f / 255.0f);   // preset 1: reference 128
    EXPECT_EQ(gFrameBatches[1].texture, 0u);
    // A reference of -1 is how a batch states that its alpha test is off.
    EXPECT_EQ(gFrameBatches[1].alphaReference, -1.0f);
    EXPECT_EQ(gFrameBatches[2].texture, 5u);
    EXPECT_FLOAT_EQ(gFrameBatches[2].alphaReference, 128.0f / 255.0f);   // the test is on again
    EXPECT_EQ(gDrawState.alphaTest, 1);
    EXPECT_EQ(gCurrentTexturePage, 85);
    gTexturePages[85].texture = nullptr;
}

TEST_F(SceneEffectDraw, EachPolygonSetsItsOwnFogSwitch)
{
    // The returned pointer can be used directly, as the list was emptied in SetUp and has room.
    QueueScreenTriangle(5000.0f, 0x1u)->fogFlag = 1;   // far: drawn first, fogged
    QueueScreenTriangle(100.0f, 0x2u);                 // a bolt-like polygon: fog word 0, fog off
    // The helper gives every vertex an unfogged word, so the zeros are written by hand. Drawn with
    // fog on, a top byte of 0 would mean full fog.
    gEffectPolys[1].vertices[0].fog = gEffectPolys[1].vertices[1].fog = gEffectPolys[1].vertices[2].fog = 0;
    DrawSortedEffectPolys();
    ASSERT_EQ(gFrameBatches.size(), 2u);
    // Canvas parameter word 7: 2 for the depth test, 1 for fog.
    EXPECT_EQ(int(gFrameBatches[0].parameters->data[7]) & 1, 1);
    EXPECT_EQ(int(gFrameBatches[1].parameters->data[7]) & 1, 0);
}

TEST_F(SceneEffectDraw, EmptyListChangesNothing)
{
    // Both values differ from what a draw leaves behind, which is fog 0 and preset 1 or 2, so any
    // state set for an empty list would show.
    gDrawState.fogEnable = 1;
    gBlendPreset = 0;
    DrawSortedEffectPolys();
    DrawTranslucentPolys();
    EXPECT_TRUE(gFrameBatches.empty());
    EXPECT_EQ(gDrawState.fogEnable, 1);
    EXPECT_EQ(gBlendPreset, 0);
}

// ---- Translucent polygons ------------------------------------------------------------

TRANSLUCENT_POLY& QueueTranslucent(float z, int32_t mode, int32_t drawNow = 0)
{
    // The next slot is taken without a limit check, so the helper suits short lists only.
    TRANSLUCENT_POLY& t = gTranslucentPolys[gTranslucentPolyCount++];
    t = TRANSLUCENT_POLY{};
    t.vertexCount = 4;
    t.texturePage = -1;
    t.fogFlag = 1;
    t.effectMode = mode;
    t.drawNow = drawNow;
    const float xy[4][2] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (int k = 0; k < 4; ++k) {
        t.corners[k] = {xy[k][0], xy[k][1], z};
        // The corner index in the low byte of the colour shows later whether the corners kept
        // their order. The alpha of 0x40 makes the record count as visible.
        t.templates[k].colour = 0x40000000u | uint32_t(k);
        t.templates[k].u = 0.25f * float(k);
        t.templates[k].v = 0.5f;
        t.templates[k].fog = 0xC0000000u;
    }
    return t;
}

TEST_F(SceneEffectTranslucent, ForwardedRecordsAreProjectedIntoTheEffectList)
{
    QueueTranslucent(100.0f, EFFECT_DARKEN).texturePage = 0x10055;   // read as 16 bits: page 85
    QueueTranslucent(-20.0f, EFFECT_ADDITIVE);                       // behind the eye: depth clamped to 1
    DrawTranslucentPolys();
    ASSERT_EQ(gEffectPolyCount, 2);
    const EFFECT_POLY& p = gEffectPolys[0];
    EXPECT_EQ(p.vertexCount, 4);
    EXPECT_EQ(p.texturePage, 85);
    EXPECT_EQ(p.fogFlag, 1);
    EXPECT_EQ(p.effectMode, EFFECT_DARKEN);
    EXPECT_EQ(p.depthBias, 0.0f);
    for (int k = 0; k < 4; ++k) {
        // Corners are held in view space and the focal length is applied here: corner 1 at x = 10
        // lands on 320 + 51.2 = 371.2.
        EXPECT_FLOAT_EQ(p.vertices[k].x, 320.0f + gTranslucentPolys[0].corners[k].x * 512.0f / 100.0f);
        EXPECT_FLOAT_EQ(p.vertices[k].w, 0.01f);
        EXPECT_EQ(p.vertices[k].colour, 0x40000000u | uint32_t(k));
        EXPECT_EQ(p.vertices[k].u, 0.25f * float(k));
        EXPECT_EQ(p.vertices[k].fog, 0xC0000000u);
    }
    for (const DrawVertex& v : gEffectPolys[1].vertices) EXPECT_EQ(v.w, 1.0f);
    EXPECT_EQ(gDrawState.fogEnable, 0);
    // Forwarding only fills the effect list. These polygons reach the screen when
    // DrawSortedEffectPolys runs afterwards, so the translucent pass has to come first.
    EXPECT_TRUE(gFrameBatches.empty());

    // A full effect list skips the records that would be forwarded.
    gEffectPolyCount = EFFECT_POLY_LIMIT;
    DrawTranslucentPolys();
    EXPECT_EQ(gEffectPolyCount, EFFECT_POLY_LIMIT);
}

TEST_F(SceneEffectTranslucent, DrawNowUsesAFixedStateAndRestoresTheCallers)
{
    QueueTranslucent(100.0f, EFFECT_ADDITIVE, 1);
    // These values are chosen against the fixed state: blending off, depth writes on and an
    // additive function. A setting that was not applied or not put back therefore shows up below.
    gDrawState.blendEnable = 0;
    gDrawState.depthWrite = 1;
    gDrawState.alphaTest = 1;
    gDrawState.blendFunction = 1;
    const DrawState before = gDrawState;
    DrawTranslucentPolys();
    EXPECT_EQ(gEffectPolyCount, 0);
    ASSERT_EQ(gFrameBatches.size(), 1u);
    const DrawBatch& b = gFrameBatches[0];
    // The drawNow flag wins over the record's mode: the record asks for additive and is drawn with
    // alpha blending.
    EXPECT_EQ(b.blendMode, BLEND_MODE_ALPHA);
    EXPECT_EQ(b.depthTest, 1);
    EXPECT_EQ(b.depthWrite, 0);
    EXPECT_EQ(b.useVertexAlpha, 1);
    EXPECT_EQ(b.vertexCount, 6u);
    EXPECT_EQ(gDrawState.blendEnable, before.blendEnable);
    EXPECT_EQ(gDrawState.depthWrite, before.depthWrite);
    EXPECT_EQ(gDrawState.alphaTest, before.alphaTest);
    EXPECT_EQ(gDrawState.blendFunction, before.blendFunction);
    EXPECT_EQ(gTranslucentPolys[0].templates[0].x, 0.0f);   // its templates stay as queued
}

TEST_F(SceneEffectTranslucent, ModeMinusOneDrawsAtOnceWithTheCurrentState)
{
    // Here drawNow is 0 and the mode itself asks for the immediate draw, so the caller's blend
    // state is used as it stands.
    QueueTranslucent(100.0f, EFFECT_DRAW_NOW);
    gDrawState.blendEnable = 1;
    gDrawState.blendFunction = 0;
    DrawTranslucentPolys();
    EXPECT_EQ(gEffectPolyCount, 0);
    ASSERT_EQ(gFrameBatches.size(), 1u);
    // Blend function 0 of the caller comes out as darkening.
    EXPECT_EQ(gFrameBatches[0].blendMode, BLEND_MODE_DARKEN);
    EXPECT_FLOAT_EQ(gTranslucentPolys[0].templates[1].x, 320.0f + 10.0f * 512.0f / 100.0f);   // projected in place
    EXPECT_EQ(gDrawState.fogEnable, 0);
}

TEST_F(SceneEffectTranslucent, CountOfLitPianoKeys)
{
    QueueTranslucent(100, 1).texturePage = 5;
    QueueTranslucent(100, 1).texturePage = 5;
    gTranslucentPolys[1].templates[0].colour = 0x00FFFFFFu;   // alpha 0: not lit
    QueueTranslucent(100, 1).texturePage = 6;
    QueueTranslucent(100, 1).texturePage = 0x20005;          // page 5 in its low 16 bits
    // Records 0 and 3 count. Record 1 has lost the alpha of its first corner only, so that corner
    // alone decides, and record 2 is on page 6.
    EXPECT_EQ(CountTranslucentPolysOfKind5(), 2);
    ClearEffectQueues();
    EXPECT_EQ(CountTranslucentPolysOfKind5(), 0);
}

// ---- Fog ------------------------------------------------------------------------------

TEST(SceneEffectFog, SetFogRange)
{
    // This suite has no fixture, so the test resets the globals itself at both ends.
    kstest::ResetEffectGlobals();
    // The distance scale is 256 / (far - start), so a start of 2000 gives 256 / 8000. A start at
    // or beyond the far plane would make that divisor zero or negative, so the scale becomes 256
    // and the start moves 65535 further out. Equal heights switch height fog off with scale 0. A
    // real height range gives 256 / 400 and sets the distance start to 0, while the distance scale
    // stays as computed.
    const struct {
        float start, low, high;
        float scale, fogStart, heightScale;
    } cases[] = {
        {2000.0f, 0.0f, 0.0f, 256.0f / 8000.0f, 2000.0f, 0.0f},
        {10000.0f, 0.0f, 0.0f, 256.0f, 10000.0f + 65535.0f, 0.0f},
        {12000.0f, 5.0f, 5.0f, 256.0f, 12000.0f + 65535.0f, 0.0f},
        {2000.0f, -100.0f, 300.0f, 256.0f / 8000.0f, 0.0f, 256.0f / 400.0f},
    };
    for (const auto& c : cases) {
        SetFogRange(c.start, c.low, c.high);
        EXPECT_FLOAT_EQ(gFogScale, c.scale) << c.start;
        EXPECT_FLOAT_EQ(gFogStart, c.fogStart) << c.start;
        EXPECT_FLOAT_EQ(gWorldMirror.vertFogScale, c.heightScale) << c.start;
        EXPECT_EQ(gWorldMirror.vertFogStart, c.low);
    }
    // No distance fog: a sprite just before the far plane is not fogged.
    SetFogRange(10000.0f, 0.0f, 0.0f);
    // The fog now starts at 75535, far behind this depth, so the top byte keeps its full value of
    // 255.
    EXPECT_EQ(FogWordForDepth(9999.0f), 0xFF000000u);
    kstest::ResetEffectGlobals();
}

} // namespace
