// Grouping the ordered translucent faces by state: the screen rectangle of a
// face, which faces may pass which, and the batches a flush of many
// interleaved faces of a few states draws.
#include "scene/face_grouping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "scene_fixture.h"

namespace {

// The extent of a face that may cover anything. Its four zeros carry no meaning: the extent test
// compares the corners only when whole is false.
constexpr FACE_EXTENT kWhole{0, 0, 0, 0, true};

// A square given by its top left corner, so Box(100, 0) reaches from x 100 to 110. The gaps in the
// tables below follow from that default size of 10.
FACE_EXTENT Box(float x, float y, float size = 10.0f)
{
    return {x, y, x + size, y + size, false};
}

// A translucent batch that differs from the others by texture and blend mode. The defaults go in
// first because the fields set after them must win. Depth writing is off here, and Grouped
// overrides it where a case needs it on.
DrawBatch StateBatch(uint32_t texture, int32_t blend = BLEND_MODE_ALPHA)
{
    DrawBatch b{};
    InitBatchDescription(b);
    b.texture = texture;
    b.blendMode = blend;
    b.depthWrite = 0;
    b.vertexCount = 3;
    return b;
}

// ---- GetFaceExtent ---------------------------------------------------------------

TEST(FaceExtent, ProjectedWorldCanvasAndUnknownVertices)
{
    CameraUniforms camera{};   // eye = world, centre (320, 240)
    // With a scale of 512 a point at depth 512 moves one pixel per unit: (100, 0, 512) lands on x
    // 320 + 100 = 420. At depth 256 it moves two, so y -50 gives 240 - 100 = 140.
    camera.rowX[0] = 512.0f;
    camera.rowY[1] = 512.0f;
    camera.rowZ[2] = 1.0f;
    camera.projection[0] = 320.0f;
    camera.projection[1] = 240.0f;
    CameraUniforms withDepth = camera;   // the near plane at 4 / 1
    withDepth.projection[2] = 1.0f;
    withDepth.projection[3] = 4.0f;
    auto modelParams = std::make_shared<ks::VulkanModelParams>();
    // The matrix is stored in rows of four, so 0, 5 and 10 are its diagonal and 3 is the shift
    // along x. With the scale of 2 the vertex (50, 0, 256) becomes (110, 0, 512) and lands on x
    // 430.
    modelParams->data[0] = modelParams->data[5] = modelParams->data[10] = 1.0f;
    modelParams->data[3] = 10.0f;
    modelParams->data[34] = 2.0f;   // the position scale
    // A copy, so that the dent changes nothing for the plain model case. Both cases use the same
    // three vertices, which leaves the dent as the sole reason for the unknown extent.
    auto dentedParams = std::make_shared<ks::VulkanModelParams>(*modelParams);
    dentedParams->data[44] = 1.0f;   // deformation: a dent
    auto canvasParams = std::make_shared<ks::VulkanModelParams>();
    // Scales x about the centre 320 and leaves y alone: x 0 gives 320 - 319.5 * 0.5 = 160.25 and x
    // 640 gives 480.25, before the 1/64 is taken off.
    canvasParams->data[2] = 0.5f;   // the aspect scale of a narrow view
    canvasParams->data[3] = 1.0f;
    canvasParams->data[MODEL_PARAMS_MODE_WORD] = MODEL_PARAMS_MODE_CANVAS;

    struct Case {
        const char* name;
        // The w of a vertex tells its space: positive for a projected vertex, 0 for a world
        // position, -1 for a model position. In canvas mode w is 0 as well, and there the
        // parameters decide instead of the camera.
        float xyzw[3][4];
        const CameraUniforms* camera;
        const ks::VulkanModelParams* params;
        // Any value but 0 names retained geometry. That case passes the same vertices as the
        // projected one, which would give 10 to 30 by 20 to 40, and still expects an unknown
        // extent.
        uint32_t geometry;
        FACE_EXTENT want;
    };
    // Comparisons with NaN are false, so a plain minimum or maximum could drop the bad corner and
    // return a rectangle that looks valid. The case demands an unknown extent instead.
    const float nan = std::nanf("");
    // For the corner behind the eye, the cut at depth 2 lies at x 100 * 3 / 513 = 0.585, which
    // projects to 320 + 0.585 * 512 / 2 = 469.7. That is further right than the visible corner at
    // 420, so leaving the corner out would make the rectangle too small.
    const Case cases[] = {
        {"projected", {{10, 20, 0.5f, 0.1f}, {30, 25, 0.5f, 0.1f}, {15, 40, 0.5f, 0.1f}}, nullptr, nullptr, 0,
         {10, 20, 30, 40, false}},
        {"world through the camera", {{0, 0, 512, 0}, {100, 0, 512, 0}, {0, -50, 256, 0}}, &withDepth, nullptr, 0,
         {320, 140, 420, 240, false}},
        {"a camera without depth constants", {{0, 0, 512, 0}, {100, 0, 512, 0}, {0, 0, 5, 0}}, &camera, nullptr, 0,
         kWhole},
        // Cut at half the near distance, 2: the edges to the corner behind end at x 0 and 100 * 3 / 513.
        {"a corner behind the eye", {{0, 0, 512, 0}, {100, 0, 512, 0}, {0, 0, -1, 0}}, &withDepth, nullptr, 0,
         {320, 240, 320 + 51200.0f * 3 / 513 / 2, 240, false}},
        {"all behind the eye", {{0, 0, -5, 0}, {100, 0, -5, 0}, {0, 0, -1, 0}}, &withDepth, nullptr, 0, kWhole},
        {"world without a camera", {{0, 0, 512, 0}, {100, 0, 512, 0}, {0, 0, 5, 0}}, nullptr, nullptr, 0, kWhole},
        {"model space without parameters", {{0, 0, 512, -1}, {100, 0, 512, -1}, {0, 0, 5, -1}}, &withDepth, nullptr, 0,
         kWhole},
        // Scaled by 2 and moved 10 along x: the world triangle above, 10 to the right.
        {"model space", {{0, 0, 256, -1}, {50, 0, 256, -1}, {0, -25, 128, -1}}, &withDepth, modelParams.get(), 0,
         {330, 140, 430, 240, false}},
        {"a deformed model", {{0, 0, 256, -1}, {50, 0, 256, -1}, {0, -25, 128, -1}}, &withDepth, dentedParams.get(), 0,
         kWhole},
        {"not a number", {{nan, 20, 0.5f, 0.1f}, {30, 25, 0.5f, 0.1f}, {15, 40, 0.5f, 0.1f}}, nullptr, nullptr, 0,
         kWhole},
        {"retained geometry", {{10, 20, 0.5f, 0.1f}, {30, 25, 0.5f, 0.1f}, {15, 40, 0.5f, 0.1f}}, nullptr, nullptr, 4,
         kWhole},
        // 320 + (x + 0.5 - 320) * 0.5 - 1/64, y + 0.5 - 1/64.
        {"canvas", {{0, 0, 0, 0}, {640, 100, 0, 0}, {320, 200, 0, 0}}, nullptr, canvasParams.get(), 0,
         {160.25f - 1 / 64.0f, 0.5f - 1 / 64.0f, 480.25f - 1 / 64.0f, 200.5f - 1 / 64.0f, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DrawVertex v[3] = {};
        for (int k = 0; k < 3; ++k) {
            v[k].x = c.xyzw[k][0];
            v[k].y = c.xyzw[k][1];
            v[k].z = c.xyzw[k][2];
            v[k].w = c.xyzw[k][3];
        }
        DrawBatch b = StateBatch(1);
        b.camera = c.camera;
        // The batch holds a non-const pointer while the table keeps its parameters const, hence
        // the cast.
        b.parameters = const_cast<ks::VulkanModelParams*>(c.params);
        b.geometry = c.geometry;
        const FACE_EXTENT e = GetFaceExtent(b, v);
        // A wrong flag ends the test here, since comparing the corners of an unknown extent with
        // those of a known one would tell nothing.
        ASSERT_EQ(e.whole, c.want.whole);
        if (e.whole) continue;
        // The tolerance is smaller than 1/64 = 0.0156, so the canvas case still fails if that
        // offset is lost.
        EXPECT_NEAR(e.x0, c.want.x0, 0.01f);
        EXPECT_NEAR(e.y0, c.want.y0, 0.01f);
        EXPECT_NEAR(e.x1, c.want.x1, 0.01f);
        EXPECT_NEAR(e.y1, c.want.y1, 0.01f);
    }
}

// ---- GroupFacesByState -----------------------------------------------------------

struct FACE_SPEC {
    uint32_t state;   // the texture
    FACE_EXTENT extent;
    // When false, the face does not join an earlier group over a face between them, and no later
    // face joins it that way. An additive face can still be passed by another additive one, as a
    // case below shows.
    bool movable;
    int32_t blend = BLEND_MODE_ALPHA;
    uint8_t depthWrite = 0;
};

// Runs the grouping over the specs with a margin of 4 pixels. Batches, extents and movable flags
// are parallel lists, indexed by the position of the face in specs. The result lists those
// positions in drawing order, and groups receives the number of runs that share a state.
std::vector<uint32_t> Grouped(const std::vector<FACE_SPEC>& specs, size_t* groups)
{
    std::vector<DrawBatch> faces;
    std::vector<FACE_EXTENT> extents;
    std::vector<uint8_t> movable;
    for (const FACE_SPEC& s : specs) {
        faces.push_back(StateBatch(s.state, s.blend));
        faces.back().depthWrite = s.depthWrite;
        extents.push_back(s.extent);
        movable.push_back(s.movable ? 1 : 0);
    }
    // The pointers are taken in a second loop, once faces has its final size: a push_back that
    // reallocates would leave earlier pointers dangling.
    std::vector<const DrawBatch*> pointers;
    for (const DrawBatch& b : faces) pointers.push_back(&b);
    std::vector<uint32_t> order;
    *groups = GroupFacesByState(pointers, extents, movable, 4.0f, order);
    return order;
}

// Here the faces are alpha blended, so a later face may join an earlier group of its state only if
// it lies apart from the faces it would pass. When in doubt the input order stays, which costs a
// batch but not a wrong picture.
TEST(FaceGrouping, FacesPassOnlyFacesApartFromThem)
{
    struct Case {
        const char* name;
        std::vector<FACE_SPEC> faces;
        // Input positions in drawing order: {0, 2, 1, 3} draws face 2 straight after face 0, ahead
        // of face 1.
        std::vector<uint32_t> order;
        size_t groups;
    };
    // Box(100, 0) ends at 110. A face at 113 leaves a gap of 3, inside the margin of 4. One at 115
    // leaves 5 and is kept back all the same, because both reach the same grid cell once widened:
    // the grid may call faces near that are slightly further apart than the margin, which only
    // keeps more of the order.
    const Case cases[] = {
        {"interleaved and apart", {{1, Box(0, 0), true}, {2, Box(100, 0), true}, {1, Box(200, 0), true},
                                   {2, Box(300, 0), true}}, {0, 2, 1, 3}, 2},
        {"the face between covers the later one", {{1, Box(0, 0), true}, {2, Box(200, 0), true},
                                                   {1, Box(205, 5), true}}, {0, 1, 2}, 3},
        {"near within the margin", {{1, Box(0, 0), true}, {2, Box(100, 0), true}, {1, Box(113, 0), true}},
         {0, 1, 2}, 3},
        {"the face between may cover anything", {{1, Box(0, 0), true}, {2, kWhole, true}, {1, Box(200, 0), true}},
         {0, 1, 2}, 3},
        {"a face of unknown extent joins only its neighbour", {{1, Box(0, 0), true}, {1, kWhole, true},
                                                               {2, Box(300, 0), true}, {1, kWhole, true}},
         {0, 1, 2, 3}, 3},
        {"a face that cannot move", {{1, Box(0, 0), true}, {2, Box(100, 0), true}, {1, Box(200, 0), false}},
         {0, 1, 2}, 3},
        {"nothing joins a face that cannot move", {{1, Box(0, 0), false}, {2, Box(100, 0), true},
                                                   {1, Box(200, 0), true}}, {0, 1, 2}, 3},
        // Group {1, 2} spans face 3, but each of its faces lies apart from it.
        {"a face passes between the faces of a group", {{2, Box(100, 0), true}, {1, Box(0, 0), true},
                                                        {1, Box(200, 0), true}, {2, Box(25, 0), true}},
         {0, 3, 1, 2}, 2},
        // 10 + 4 reaches cell 1, as 15 - 4 does.
        {"near by the grid", {{1, Box(0, 0), true}, {2, Box(100, 0), true}, {1, Box(115, 0), true}}, {0, 1, 2}, 3},
        {"a face passes several groups", {{1, Box(0, 0), true}, {2, Box(100, 0), true}, {1, Box(200, 0), true},
                                           {3, Box(0, 100), true}, {1, Box(100, 100), true}}, {0, 2, 4, 1, 3}, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t groups = 0;
        EXPECT_EQ(Grouped(c.faces, &groups), c.order);
        EXPECT_EQ(groups, c.groups);
    }
}

// Additive faces that write no depth give the same bytes in any order, so
// they pass one another where they overlap; never a face of another blend
// near them, nor one that writes depth.
TEST(FaceGrouping, AdditiveFacesPassOverlappingAdditiveFaces)
{
    constexpr int32_t ADD = BLEND_MODE_ADDITIVE, ALPHA = BLEND_MODE_ALPHA, DARKEN = BLEND_MODE_DARKEN;
    struct Case {
        const char* name;
        std::vector<FACE_SPEC> faces;
        std::vector<uint32_t> order;
        size_t groups;
    };
    // A trailing 1 in a spec turns depth writing on. Where the later face writes depth, face 0
    // writes it too, so the two share a state and only the rule against passing holds them apart.
    // In the last case face 2 passes face 1 to join face 0, while face 4 may not pass the alpha
    // face 3 under it and so starts a fourth group instead of joining face 1.
    const Case cases[] = {
        {"additive over additive", {{1, Box(0, 0), true, ADD}, {2, Box(5, 5), true, ADD}, {1, Box(2, 2), true, ADD}},
         {0, 2, 1}, 2},
        {"additive over additive of unknown extent", {{1, Box(0, 0), true, ADD}, {2, kWhole, false, ADD},
                                                      {1, kWhole, true, ADD}}, {0, 2, 1}, 2},
        {"alpha between", {{1, Box(0, 0), true, ADD}, {2, Box(5, 5), true, ALPHA}, {1, Box(2, 2), true, ADD}},
         {0, 1, 2}, 3},
        {"darkening between", {{1, Box(0, 0), true, ADD}, {2, Box(5, 5), true, DARKEN}, {1, Box(2, 2), true, ADD}},
         {0, 1, 2}, 3},
        {"alpha of unknown extent between", {{1, Box(0, 0), true, ADD}, {2, kWhole, true, ALPHA},
                                             {1, Box(200, 200), true, ADD}}, {0, 1, 2}, 3},
        {"the face between writes depth", {{1, Box(0, 0), true, ADD}, {2, Box(5, 5), true, ADD, 1},
                                           {1, Box(2, 2), true, ADD}}, {0, 1, 2}, 3},
        {"the later face writes depth", {{1, Box(0, 0), true, ADD, 1}, {2, Box(5, 5), true, ADD},
                                         {1, Box(2, 2), true, ADD, 1}}, {0, 1, 2}, 3},
        {"alpha faces still keep their order", {{1, Box(0, 0), true, ALPHA}, {2, Box(5, 5), true, ADD},
                                                {1, Box(2, 2), true, ALPHA}}, {0, 1, 2}, 3},
        // The additive face passes the additive one over it and the alpha one apart from it.
        {"additive near, alpha apart", {{1, Box(0, 0), true, ADD}, {2, Box(4, 4), true, ADD},
                                        {3, Box(300, 300), true, ALPHA}, {1, Box(6, 6), true, ADD}},
         {0, 3, 1, 2}, 3},
        // An alpha face over the moved additive face comes after its group.
        {"alpha after a moved additive face", {{1, Box(0, 0), true, ADD}, {2, Box(100, 0), true, ADD},
                                               {1, Box(100, 0), true, ADD}, {3, Box(0, 0), true, ALPHA},
                                               {2, Box(0, 0), true, ADD}}, {0, 2, 1, 3, 4}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t groups = 0;
        EXPECT_EQ(Grouped(c.faces, &groups), c.order);
        EXPECT_EQ(groups, c.groups);
    }
}

TEST(FaceGrouping, LooksBackOverAtMostTheLimitOfGroups)
{
    // Tries both sides of the limit. With one group fewer than the limit between them, the first
    // group is the last one still looked at; with one more it is out of reach.
    for (const size_t between : {FACE_GROUP_LOOK_BACK - 1, FACE_GROUP_LOOK_BACK}) {
        SCOPED_TRACE(between);
        std::vector<FACE_SPEC> faces = {{1, Box(0, 0), true}};
        // Textures from 2 upwards give each face in between a group of its own. They stand in a
        // row at y 100, 20 apart, far from the faces at y 0 and 300, so nothing but the limit can
        // stop the last face from joining the first.
        for (size_t i = 0; i < between; ++i) faces.push_back({uint32_t(2 + i), Box(20.0f * float(i), 100), true});
        faces.push_back({1, Box(0, 300), true});
        size_t groups = 0;
        const std::vector<uint32_t> order = Grouped(faces, &groups);
        const bool joined = between < FACE_GROUP_LOOK_BACK;
        // When joined, the first and last face share a group, which gives one more than the groups
        // between; otherwise each has its own, which gives two more.
        EXPECT_EQ(groups, between + (joined ? 1 : 2));
        // The place after face 0 shows the result: the last face if it joined, else face 1 as in
        // the input.
        EXPECT_EQ(order[1], joined ? faces.size() - 1 : 1u);
    }
}

// ---- A flush of many interleaved faces ---------------------------------------------

class FaceGroupingFlush : public kstest::SceneFrameTest {
protected:
    // A projected square of one colour at (x, y) with `size` pixels, as one face.
    static void AddSquare(float x, float y, float size, float depth, uint32_t texture, int32_t blend,
                          uint32_t colour)
    {
        uint32_t first = 0;
        DrawVertex* v = ReserveDrawVertices(6, &first);
        // Two triangles that share the diagonal from (0, 0) to (1, 1).
        const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 6; ++k) {
            v[k].x = x + corners[k][0] * size;
            v[k].y = y + corners[k][1] * size;
            v[k].z = 0.5f;
            // A positive w marks the vertices as already projected, so x and y are screen pixels
            // and the extent needs no camera.
            v[k].w = 1.0f / depth;
            // The colour serves as the number of the face, by which the tests recognise it after
            // the flush has moved its vertices.
            v[k].colour = colour;
        }
        DrawBatch b = StateBatch(texture, blend);
        b.firstVertex = first;
        // StateBatch describes a single triangle; the square needs both of its triangles in one
        // face so that they stay together.
        b.vertexCount = 6;
        AddTransparentFace(depth, b, 0);
    }
};

// Skid marks (darkening), smoke (alpha) and arrows (untextured) in a grid,
// their depths interleaved: one batch per state, each face's triangles in
// back-to-front order within it.
TEST_F(FaceGroupingFlush, ManyFacesOfThreeStatesApartBecomeThreeBatches)
{
    // The last two states share the alpha blend and differ in texture alone, so a grouping that
    // looked only at the blend mode would join them wrongly.
    const uint32_t textures[3] = {3, 4, 0};
    const int32_t blends[3] = {BLEND_MODE_DARKEN, BLEND_MODE_ALPHA, BLEND_MODE_ALPHA};
    constexpr int kFaces = 300;
    for (int i = 0; i < kFaces; ++i) {
        const float x = float(i % 30) * 20.0f, y = float(i / 30) * 20.0f;   // 12-pixel squares 20 apart
        // The depth falls by one with each face, so the order of adding is already back to front
        // and the state changes at every step. Without grouping no two neighbours could share a
        // batch.
        AddSquare(x, y, 12.0f, 1000.0f - float(i), textures[i % 3], blends[i % 3], uint32_t(i));
    }
    // The counters run on between flushes, so the test compares differences.
    const FACE_GROUPING_STATS before = gFaceGroupingStats;
    gFaceQueueOpen = 1;
    PrepareFrameFacesPlain();
    EXPECT_EQ(gFaceGroupingStats.faces - before.faces, uint32_t(kFaces));
    EXPECT_EQ(gFaceGroupingStats.groups - before.groups, 3u);
    // Must hold before the loop below, which indexes three batches.
    ASSERT_EQ(gFrameBatches.size(), 3u);
    for (uint32_t s = 0; s < 3; ++s) {
        const DrawBatch& b = gFrameBatches[s];
        EXPECT_EQ(b.texture, textures[s]);
        EXPECT_EQ(b.blendMode, blends[s]);
        ASSERT_EQ(b.vertexCount, 6u * kFaces / 3);
        // Batch s holds faces s, s + 3, s + 6 and so on, six vertices each. Vertex 13 of batch 1
        // belongs to its third face, numbered 1 + 3 * 2 = 7. A face out of order or a split square
        // breaks the sequence.
        for (uint32_t k = 0; k < b.vertexCount; ++k)
            ASSERT_EQ(gFrameVertices[b.firstVertex + k].colour, s + 3 * (k / 6)) << "state " << s << " vertex " << k;
    }
}

// Where faces of two states cover each other, the two stay in their order;
// the faces elsewhere still join their groups.
TEST_F(FaceGroupingFlush, OverlappingFacesKeepTheirOrder)
{
    // Face 2 shares the state of face 0 but overlaps face 1, so it may not pass it. Face 3 lies
    // apart from face 2, passes it and joins face 1, which gives the order 0, 1, 3, 2 in three
    // batches.
    AddSquare(0, 0, 12, 900, 3, BLEND_MODE_DARKEN, 0);
    AddSquare(100, 0, 12, 800, 4, BLEND_MODE_ALPHA, 1);
    AddSquare(104, 4, 12, 700, 3, BLEND_MODE_DARKEN, 2);   // over face 1
    AddSquare(300, 0, 12, 600, 4, BLEND_MODE_ALPHA, 3);
    gFaceQueueOpen = 1;
    PrepareFrameFacesPlain();
    std::vector<uint32_t> drawn;
    // Steps through the batches a square at a time and reads the number of the face from its first
    // vertex.
    for (const DrawBatch& b : gFrameBatches)
        for (uint32_t k = 0; k < b.vertexCount; k += 6) drawn.push_back(gFrameVertices[b.firstVertex + k].colour);
    EXPECT_EQ(drawn, (std::vector<uint32_t>{0, 1, 3, 2}));
    EXPECT_EQ(gFrameBatches.size(), 3u);
}

} // namespace
