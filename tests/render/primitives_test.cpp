/*
 * Checks how DrawPrimitives turns points, lines, fans, strips and quads into one triangle list,
 * and how it sorts the result into batches. A test sets the draw globals, draws, then reads
 * gFrameVertices and gFrameBatches, the lists that a back-end would be given at the end of the
 * frame. Table-driven tests call BeginRenderFrame before each case to empty those lists. The draw
 * globals outlive a case, so a loop must set every global its cases vary.
 */
#include "render/primitives.h"

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "render/render_fixture.h"

namespace {

using kstest::CanvasVertex;

// The base fixture resets the globals and opens a frame before each test, so a test body can draw
// at once.
class PrimitivesTest : public kstest::RenderFrameTest {};

// Vertices tagged 0..n-1 along a zig-zag, so that no segment has zero length.
std::vector<DrawVertex> Tagged(uint32_t n) {
    std::vector<DrawVertex> v;
    // x grows by 7 a step while y switches between 20 and 23. The index is stored as the colour,
    // which survives the expansion and shows which input an output vertex came from.
    for (uint32_t i = 0; i < n; ++i) v.push_back(CanvasVertex(10.0f + 7.0f * i, 20.0f + 3.0f * (i % 2), i));
    return v;
}

std::vector<uint32_t> OutputTags() {
    std::vector<uint32_t> tags;
    for (const DrawVertex& v : gFrameVertices) tags.push_back(v.colour);
    return tags;
}

struct KindCase {
    const char* name;
    uint32_t type;
    uint32_t count;
    std::vector<uint32_t> tags;  // input vertex of every output vertex, in order
};

TEST_F(PrimitivesTest, EachKindExpandsIntoATriangleList) {
    // A fan keeps vertex 0 and pairs it with each following edge. A quad splits along its 0-2
    // diagonal. A line a-b comes out as a b b, a b a, the two halves of a thin rectangle. The loop
    // of 3 adds a last segment from 2 back to 0, so it gives 18 vertices.
    const KindCase cases[] = {
        {"triangles", PRIM_TRIANGLES, 6, {0, 1, 2, 3, 4, 5}},
        {"fan", PRIM_FAN, 5, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {"strip without alternation", PRIM_STRIP, 5, {0, 1, 2, 1, 2, 3, 2, 3, 4}},
        {"quads", PRIM_QUADS, 8, {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}},
        {"points", PRIM_POINTS, 2, {0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
        {"lines", PRIM_LINES, 4, {0, 1, 1, 0, 1, 0, 2, 3, 3, 2, 3, 2}},
        {"line loop closes", PRIM_LINE_LOOP, 3,
         {0, 1, 1, 0, 1, 0, 1, 2, 2, 1, 2, 1, 2, 0, 0, 2, 0, 2}},
        {"fan of 2", PRIM_FAN, 2, {}},
        {"strip of 2", PRIM_STRIP, 2, {}},
        {"count 0", PRIM_TRIANGLES, 0, {}},
        {"unknown type", 7, 6, {}},
    };
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.name);
        BeginRenderFrame(facade);
        // Eight vertices cover the largest count in the table; the count passed to the call limits
        // how many are read.
        const std::vector<DrawVertex> in = Tagged(8);
        DrawPrimitives(in.data(), c.type, c.count, nullptr);
        EXPECT_EQ(OutputTags(), c.tags);
        // A draw that yields no triangles must not leave an empty batch behind.
        if (c.tags.empty()) {
            EXPECT_TRUE(gFrameBatches.empty());
        } else {
            ASSERT_EQ(gFrameBatches.size(), 1u);
            EXPECT_EQ(gFrameBatches[0].firstVertex, 0u);
            EXPECT_EQ(gFrameBatches[0].vertexCount, c.tags.size());
        }
    }
}

TEST_F(PrimitivesTest, PointIsAOnePixelSquare) {
    const DrawVertex p = CanvasVertex(10.0f, 20.0f, 7);
    DrawPrimitives(&p, PRIM_POINTS, 1, nullptr);
    // The square reaches half a pixel from the point on each side, so 10 becomes 9.5 to 10.5. Both
    // triangles share the corner at the top left and the one at the bottom right.
    const float expected[6][2] = {{9.5f, 19.5f}, {10.5f, 19.5f}, {10.5f, 20.5f},
                                  {9.5f, 19.5f}, {10.5f, 20.5f}, {9.5f, 20.5f}};
    ASSERT_EQ(gFrameVertices.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(gFrameVertices[i].x, expected[i][0]) << i;
        EXPECT_EQ(gFrameVertices[i].y, expected[i][1]) << i;
        EXPECT_EQ(gFrameVertices[i].colour, 7u);
    }
}

TEST_F(PrimitivesTest, HorizontalLineIsAOnePixelBand) {
    const DrawVertex line[2] = {CanvasVertex(0, 0), CanvasVertex(10, 0)};
    DrawPrimitives(line, PRIM_LINES, 2, nullptr);
    // The band is widened by half a pixel across the line's direction. For a line along x that
    // moves only y, to 0.5 and -0.5, and the ends stay at 0 and 10.
    const float expected[6][2] = {{0, 0.5f}, {10, 0.5f}, {10, -0.5f}, {0, 0.5f}, {10, -0.5f}, {0, -0.5f}};
    ASSERT_EQ(gFrameVertices.size(), 6u);
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(gFrameVertices[i].x, expected[i][0]) << i;
        EXPECT_EQ(gFrameVertices[i].y, expected[i][1]) << i;
    }
}

// Zero-length segments emit nothing and must leave no grown, unwritten slots.
TEST_F(PrimitivesTest, ZeroLengthSegmentsLeaveNoVertices) {
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<DrawVertex> in;
        size_t vertices;
    };
    // In the loop with a repeated corner, the first of three segments has no length. The segment
    // from 0 to 4 and the closing one from 4 to 0 give 6 vertices each, hence 12. A loop of one
    // vertex closes on itself and gives none.
    const Case cases[] = {
        {"single zero line", PRIM_LINES, {CanvasVertex(5, 5), CanvasVertex(5, 5)}, 0},
        {"zero line then a real one", PRIM_LINES,
         {CanvasVertex(5, 5), CanvasVertex(5, 5), CanvasVertex(0, 0), CanvasVertex(0, 8)}, 6},
        {"loop with a repeated corner", PRIM_LINE_LOOP,
         {CanvasVertex(0, 0), CanvasVertex(0, 0), CanvasVertex(4, 0)}, 12},
        {"loop of one vertex", PRIM_LINE_LOOP, {CanvasVertex(3, 3)}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeginRenderFrame(facade);
        // This point takes the first six slots, so a wrong rollback would damage or miscount
        // vertices that were there before.
        const DrawVertex before = CanvasVertex(1, 2, 99);
        DrawPrimitives(&before, PRIM_POINTS, 1, nullptr);  // something already in the lists
        DrawPrimitives(c.in.data(), c.type, uint32_t(c.in.size()), nullptr);
        ASSERT_EQ(gFrameVertices.size(), 6 + c.vertices);
        // The batch counts must add up to the list size; a slot that was added but not filled
        // would break the sum or fail the w check below.
        size_t counted = 0;
        for (const DrawBatch& b : gFrameBatches) counted += b.vertexCount;
        EXPECT_EQ(counted, gFrameVertices.size());
        for (size_t i = 6; i < gFrameVertices.size(); ++i)
            EXPECT_EQ(gFrameVertices[i].w, 1.0f) << "unwritten vertex at " << i;
    }
}

TEST_F(PrimitivesTest, IncompleteCountsThrowAndLeaveTheListsUnchanged) {
    struct Case {
        uint32_t type;
        uint32_t count;
        const char* message;
    };
    // Each count is no multiple of what its kind needs: three for triangles, four for quads, two
    // for lines.
    const Case cases[] = {
        {PRIM_TRIANGLES, 5, "Incomplete triangles"},
        {PRIM_QUADS, 6, "Incomplete quads"},
        {PRIM_LINES, 3, "Incomplete lines"},
    };
    const std::vector<DrawVertex> in = Tagged(8);
    // A valid draw first, so that there is a last batch whose count could be changed by mistake.
    DrawPrimitives(in.data(), PRIM_TRIANGLES, 3, nullptr);
    // This must be a copy: a reference would compare the list with itself.
    const std::vector<DrawVertex> vertices = gFrameVertices;
    const size_t batches = gFrameBatches.size();
    const uint32_t count = gFrameBatches.back().vertexCount;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            DrawPrimitives(in.data(), c.type, c.count, nullptr);
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        // Sizes are checked first, and with ASSERT, because memcmp reads as many bytes as the
        // saved copy holds.
        ASSERT_EQ(gFrameVertices.size(), vertices.size());
        EXPECT_EQ(std::memcmp(gFrameVertices.data(), vertices.data(), vertices.size() * sizeof(DrawVertex)), 0);
        EXPECT_EQ(gFrameBatches.size(), batches);
        // Vertices could also be added to an open batch without a new one appearing, so its count
        // is checked as well.
        EXPECT_EQ(gFrameBatches.back().vertexCount, count);
    }
}

TEST_F(PrimitivesTest, IndicesSelectTheInputVertices) {
    const std::vector<DrawVertex> in = Tagged(6);
    // The count of 4 counts indices, not input vertices. The quad's corners are inputs 5, 2, 4 and
    // 0, which the usual split turns into 5 2 4 and 5 4 0.
    const uint16_t indices[4] = {5, 2, 4, 0};
    DrawPrimitives(in.data(), PRIM_QUADS, 4, indices);
    EXPECT_EQ(OutputTags(), (std::vector<uint32_t>{5, 2, 4, 5, 4, 0}));
}

TEST_F(PrimitivesTest, UiTransformMovesEveryVertex) {
    // Word 0 scales both axes, word 1 shifts x and word 2 shifts y. The first vertex (1, 2)
    // becomes 1 * 2 + 10 = 12 and 2 * 2 - 4 = 0; z and w pass through.
    gUiTransform[0] = 2.0f;
    gUiTransform[1] = 10.0f;
    gUiTransform[2] = -4.0f;
    DrawVertex tri[3] = {CanvasVertex(1, 2), CanvasVertex(3, 4), CanvasVertex(5, 6)};
    tri[0].z = 0.25f;
    DrawPrimitives(tri, PRIM_TRIANGLES, 3, nullptr);
    ASSERT_EQ(gFrameVertices.size(), 3u);
    EXPECT_EQ(gFrameVertices[0].x, 12.0f);
    EXPECT_EQ(gFrameVertices[0].y, 0.0f);
    EXPECT_EQ(gFrameVertices[0].z, 0.25f);
    EXPECT_EQ(gFrameVertices[0].w, 1.0f);
    EXPECT_EQ(gFrameVertices[2].x, 20.0f);
    EXPECT_EQ(gFrameVertices[2].y, 8.0f);
}

// Aspect scales x, y of the batch's canvas parameters.
TEST_F(PrimitivesTest, UiPassAspectCorrection) {
    struct Case {
        const char* name;
        float windowAspect;
        bool uiPass;
        bool force;
        float box[4];  // left, top, right, bottom of a quad
        float aspectX, aspectY;
    };
    // The canvas is 4:3. A 16:9 window is wider, so x shrinks by (4/3) / (16/9) = 0.75; a 3:4
    // window is taller, so y shrinks by 0.75 / (4/3) = 0.5625. Only a quad that covers exactly 0,
    // 0 to 640, 480 is left to stretch, unless correction is forced: moving its left edge to 1 is
    // enough to bring the scale back.
    const Case cases[] = {
        {"4:3 box", 4.0f / 3.0f, true, false, {100, 100, 200, 200}, 1.0f, 1.0f},
        {"16:9 box", 16.0f / 9.0f, true, false, {100, 100, 200, 200}, 0.75f, 1.0f},
        {"16:9 whole canvas stretches", 16.0f / 9.0f, true, false, {0, 0, 640, 480}, 1.0f, 1.0f},
        {"16:9 whole canvas forced", 16.0f / 9.0f, true, true, {0, 0, 640, 480}, 0.75f, 1.0f},
        {"16:9 outside the UI pass", 16.0f / 9.0f, false, false, {100, 100, 200, 200}, 1.0f, 1.0f},
        {"4:3 forced", 4.0f / 3.0f, true, true, {100, 100, 200, 200}, 1.0f, 1.0f},
        {"3:4 tall box", 0.75f, true, false, {100, 100, 200, 200}, 1.0f, 1.0f / (1.3333334f / 0.75f)},
        {"16:9 nearly whole canvas", 16.0f / 9.0f, true, false, {1, 0, 640, 480}, 0.75f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeginRenderFrame(facade);
        SetAspectScale(c.windowAspect);
        SetUiPass(c.uiPass);
        // Set in every case, since a forced case would otherwise carry over into the next one.
        gForceUiAspect = c.force ? 1 : 0;
        const DrawVertex quad[4] = {CanvasVertex(c.box[0], c.box[1]), CanvasVertex(c.box[2], c.box[1]),
                                    CanvasVertex(c.box[2], c.box[3]), CanvasVertex(c.box[0], c.box[3])};
        DrawPrimitives(quad, PRIM_QUADS, 4, nullptr);
        ASSERT_EQ(gFrameBatches.size(), 1u);
        const ks::VulkanModelParams* p = gFrameBatches[0].parameters;
        ASSERT_NE(p, nullptr);
        EXPECT_FLOAT_EQ(p->data[2], c.aspectX);
        EXPECT_FLOAT_EQ(p->data[3], c.aspectY);
        EXPECT_EQ(p->data[MODEL_PARAMS_MODE_WORD], 5.0f);
        // The vertices themselves are not moved: the shaders apply the scales.
        EXPECT_EQ(gFrameVertices[0].x, c.box[0]);
    }
}

TEST_F(PrimitivesTest, BatchStateFollowsTheDrawState) {
    // The draw state keeps a pointer to this handle, so it has to outlive the loop that draws with
    // it.
    TextureHandle texelTexture{nullptr, 3, 64, 32, 1, 1, 1};
    struct Case {
        const char* name;
        DrawState state;
        int32_t blendMode;
        float alphaReference;
        uint8_t repeatUv;
        uint32_t texture;
        float params[8];
    };
    auto state = [](uint8_t blend, int32_t function, uint8_t alphaTest, uint8_t reference) {
        DrawState s{};
        s.blendEnable = blend;
        s.blendFunction = function;
        s.alphaTest = alphaTest;
        s.alphaReference = reference;
        s.fogColour = 0x00FF8000;
        s.useVertexAlpha = 1;
        return s;
    };
    const float orange[3] = {1.0f, 128.0f / 255.0f, 0.0f};
    // Without blending the mode is 0. With it, function 0 gives mode 3, function 1 gives mode 2,
    // and the other values tried give mode 1. A reference of -1 stands for no alpha test;
    // otherwise it is the byte over 255, except that mode 1 uses 0 even when the state asks for
    // 200. Modes 2 and 3 replace the fog colour with black.
    std::vector<Case> cases = {
        {"opaque, alpha test", state(0, 2, 1, 128), 0, 128.0f / 255.0f, 0, 0,
         {1, 1, 1, 1, orange[0], orange[1], orange[2], 0}},
        {"opaque, no alpha test", state(0, 0, 0, 128), 0, -1.0f, 0, 0, {1, 1, 1, 1, orange[0], orange[1], orange[2], 0}},
        {"darkening: black fog", state(1, 0, 1, 10), 3, 10.0f / 255.0f, 0, 0, {1, 1, 1, 1, 0, 0, 0, 0}},
        {"additive: black fog", state(1, 1, 0, 0), 2, -1.0f, 0, 0, {1, 1, 1, 1, 0, 0, 0, 0}},
        {"alpha blending: reference 0", state(1, 2, 1, 200), 1, 0.0f, 0, 0,
         {1, 1, 1, 1, orange[0], orange[1], orange[2], 0}},
        {"other function is alpha", state(1, 7, 0, 0), 1, 0.0f, 0, 0, {1, 1, 1, 1, orange[0], orange[1], orange[2], 0}},
    };
    Case depthFog{"depth and fog flags", state(0, 2, 0, 0), 0, -1.0f, 0, 0, {1, 1, 1, 1, orange[0], orange[1], orange[2], 3}};
    depthFog.state.depthTest = 1;
    depthFog.state.fogEnable = 1;
    cases.push_back(depthFog);
    // The 64 x 32 size turns texel coordinates into 0..1 through scales of 1/64 and 1/32. Repeat
    // comes from the texture here, since the state leaves it off.
    Case texel{"texel texture with repeat flag", state(0, 2, 0, 0), 0, -1.0f, 1, 3,
               {1.0f / 64, 1.0f / 32, 1, 1, orange[0], orange[1], orange[2], 0}};
    texel.state.texture = &texelTexture;
    cases.push_back(texel);
    Case repeatState{"repeat from the state", state(0, 2, 0, 0), 0, -1.0f, 1, 0,
                     {1, 1, 1, 1, orange[0], orange[1], orange[2], 0}};
    repeatState.state.repeatUv = 1;
    cases.push_back(repeatState);

    const std::vector<DrawVertex> in = Tagged(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeginRenderFrame(facade);
        gDrawState = c.state;
        DrawPrimitives(in.data(), PRIM_TRIANGLES, 3, nullptr);
        ASSERT_EQ(gFrameBatches.size(), 1u);
        const DrawBatch& b = gFrameBatches[0];
        EXPECT_EQ(b.blendMode, c.blendMode);
        EXPECT_EQ(b.alphaReference, c.alphaReference);
        EXPECT_EQ(b.repeatUv, c.repeatUv);
        EXPECT_EQ(b.texture, c.texture);
        EXPECT_EQ(b.useVertexAlpha, 1);
        EXPECT_EQ(b.depthTest, c.state.depthTest);
        EXPECT_EQ(b.cullMode, 0);
        EXPECT_EQ(b.camera, nullptr);
        EXPECT_EQ(b.clear, 0u);
        // Words 0 and 1 are the uv scale, 2 and 3 the aspect scale, 4 to 6 the fog colour and 7
        // the flags.
        for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(b.parameters->data[i], c.params[i]) << "word " << i;
    }
}

TEST_F(PrimitivesTest, CallsWithTheSameStateShareOneBatch) {
    const std::vector<DrawVertex> in = Tagged(4);
    DrawPrimitives(in.data(), PRIM_QUADS, 4, nullptr);
    DrawPrimitives(in.data(), PRIM_QUADS, 4, nullptr);
    DrawPrimitives(in.data(), PRIM_LINES, 2, nullptr);
    ASSERT_EQ(gFrameBatches.size(), 1u);
    EXPECT_EQ(gFrameBatches[0].vertexCount, 18u);

    gDrawState.fogColour = 0x123456;  // different parameters: a new record and batch
    DrawPrimitives(in.data(), PRIM_QUADS, 4, nullptr);
    ASSERT_EQ(gFrameBatches.size(), 2u);
    EXPECT_NE(gFrameBatches[0].parameters, gFrameBatches[1].parameters);

    // The parameter record is found again, but the batch is new: joining the first one would draw
    // these vertices before the second batch.
    gDrawState.fogColour = 0;  // back to the first parameters: the first record again
    DrawPrimitives(in.data(), PRIM_QUADS, 4, nullptr);
    ASSERT_EQ(gFrameBatches.size(), 3u);
    EXPECT_EQ(gFrameBatches[2].parameters, gFrameBatches[0].parameters);
}

// Kept at file level because the hook takes only the vertices and the batch, with no room for a
// context pointer.
std::vector<uint32_t> gHookCounts;
void RecordHook(DrawVertex* first, const DrawBatch* batch) {
    gHookCounts.push_back(batch->vertexCount);
    // The vertices must already be in the frame list when the hook runs, with firstVertex pointing
    // at them.
    EXPECT_EQ(first, gFrameVertices.data() + batch->firstVertex);
}

TEST_F(PrimitivesTest, TriangleBatchHookTakesBlendedDepthTestedBatches) {
    struct Case {
        const char* name;
        uint8_t uiPass, blend, depthTest, depthWrite;
        bool hooked;
    };
    // The first row meets all four conditions; each later row breaks exactly one of them.
    const Case cases[] = {
        {"eligible", 0, 1, 1, 0, true},
        {"UI pass", 1, 1, 1, 0, false},
        {"not blended", 0, 0, 1, 0, false},
        {"no depth test", 0, 1, 0, 0, false},
        {"writes depth", 0, 1, 1, 1, false},
    };
    const std::vector<DrawVertex> in = Tagged(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeginRenderFrame(facade);
        // The log outlives a case, so old calls would be counted again without this.
        gHookCounts.clear();
        gTriangleBatchHook = RecordHook;
        gUiPass = c.uiPass;
        gDrawState.blendEnable = c.blend;
        gDrawState.blendFunction = 2;
        gDrawState.depthTest = c.depthTest;
        gDrawState.depthWrite = c.depthWrite;
        DrawPrimitives(in.data(), PRIM_QUADS, 4, nullptr);
        EXPECT_EQ(gHookCounts.size(), c.hooked ? 1u : 0u);
        // A batch passed to the hook is kept out of the frame's batches, while its six vertices
        // stay in the vertex list.
        EXPECT_EQ(gFrameBatches.size(), c.hooked ? 0u : 1u);
        EXPECT_EQ(gFrameVertices.size(), 6u);
    }
}

}  // namespace
