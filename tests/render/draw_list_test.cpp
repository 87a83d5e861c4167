/*
 * Checks the draw list of a frame through its global state: which submitted batches merge, what
 * clears and viewports record, how long shared records live, and what reaches the back-end. The
 * fixture tests follow one path: NewBatch reserves vertices, SubmitDrawBatch stamps and lists the
 * batch, and the test then reads gFrameBatches or gFrameVertices, or the recorder once
 * EndRenderFrame has run. Table tests call BeginRenderFrame for each case, because lists, viewport
 * and canvas transform are globals that would otherwise carry over. The plain tests at the edges
 * cover aspect scaling, blend factors, batch defaults and ending a frame with no renderer.
 */
#include "render/draw_list.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>

#include "render/primitives.h"
#include "render/render_fixture.h"

namespace {

using kstest::CanvasVertex;

// The base fixture supplies `facade` and `recorder`. Tests that submit without calling
// BeginRenderFrame themselves rely on it to leave the lists empty.
class DrawListTest : public kstest::RenderFrameTest {};

// A plain batch over `count` new zeroed vertices.
DrawBatch NewBatch(uint32_t count, uint32_t texture = 0) {
    DrawBatch b{};
    ReserveDrawVertices(count, &b.firstVertex);
    b.vertexCount = count;
    b.texture = texture;
    // Can run last because it keeps the vertex range and the texture and sets only the other
    // fields; the BatchDescription test checks this.
    InitBatchDescription(b);
    return b;
}

TEST_F(DrawListTest, MergeRule) {
    struct Case {
        const char* name;
        std::function<void()> between;  // runs between two equal submissions
        size_t batches;                 // batches in the list afterwards
        uint32_t firstCount;            // vertex count of the first batch
    };
    // Two batches of three vertices merge when the second starts where the first ends: 0 + 3 = 3
    // gives one batch of 6. Reserving one vertex in between moves the second start to 4, so the
    // ranges no longer touch. The clear adds a batch of its own, hence three.
    const Case cases[] = {
        {"adjacent and equal", [] {}, 1, 6},
        {"a gap in the vertices", [] { ReserveDrawVertices(1, nullptr); }, 2, 3},
        {"a viewport change", [] { SetViewport(0, 0, 320, 240, 0, 0); }, 2, 3},
        {"a bevel change", [] { SetViewport(0, 0, 0, 0, 4, 4); }, 2, 3},
        {"a canvas change", [] { gCanvasTransform[2] = 0.5f; }, 2, 3},
        {"a clear between them", [] { ClearViewport(0x102030, true); }, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeginRenderFrame(facade);
        SubmitDrawBatch(NewBatch(3));
        c.between();
        SubmitDrawBatch(NewBatch(3));
        ASSERT_EQ(gFrameBatches.size(), c.batches);
        EXPECT_EQ(gFrameBatches[0].vertexCount, c.firstCount);
    }
}

TEST_F(DrawListTest, MergeNeedsEqualState) {
    struct Case {
        const char* name;
        std::function<void(DrawBatch&)> change;
    };
    // Static, so the lambdas can name them without a capture and the pointer kept in the frame's
    // list stays valid between cases.
    static CameraUniforms camera{};
    static ks::VulkanModelParams params{};
    const Case cases[] = {
        {"texture", [](DrawBatch& b) { b.texture = 4; }},
        {"blend mode", [](DrawBatch& b) { b.blendMode = 2; }},
        {"depth test", [](DrawBatch& b) { b.depthTest = 0; }},
        {"depth write", [](DrawBatch& b) { b.depthWrite = 0; }},
        {"alpha reference", [](DrawBatch& b) { b.alphaReference = 0.5f; }},
        {"vertex alpha", [](DrawBatch& b) { b.useVertexAlpha = 0; }},
        {"cull mode", [](DrawBatch& b) { b.cullMode = 1; }},
        {"repeat", [](DrawBatch& b) { b.repeatUv = 1; }},
        {"camera", [](DrawBatch& b) { b.camera = InternCameraUniforms(camera); }},
        {"parameters", [](DrawBatch& b) { b.parameters = &params; }},
        {"draw packet", [](DrawBatch& b) { b.drawPacket = 1; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BeginRenderFrame(facade);
        SubmitDrawBatch(NewBatch(3));
        // The ranges 0..2 and 3..5 touch, so the one changed field is all that can prevent the
        // merge.
        DrawBatch second = NewBatch(3);
        c.change(second);
        SubmitDrawBatch(second);
        EXPECT_EQ(gFrameBatches.size(), 2u);
    }
}

TEST_F(DrawListTest, MergedBatchLosesItsRetainedDrawAndIsStamped) {
    DrawBatch a = NewBatch(3);
    a.retainedDraw = 9;
    a.viewport[0] = 55.0f;  // replaced by the stamp
    // Set after the batch was built but before it is submitted, which shows that the stamp is
    // taken at submission.
    SetViewport(1, 2, 3, 4, 0, 0);
    SubmitDrawBatch(a);
    ASSERT_EQ(gFrameBatches.size(), 1u);
    EXPECT_EQ(gFrameBatches[0].retainedDraw, 9u);
    EXPECT_EQ(gFrameBatches[0].viewport[0], 1.0f);
    EXPECT_EQ(gFrameBatches[0].viewport[3], 4.0f);
    // Same state and same viewport stamp, so it joins the first batch. The result covers 3 + 3
    // vertices, and the retained draw 9 is dropped although the new batch carried none.
    SubmitDrawBatch(NewBatch(3));
    ASSERT_EQ(gFrameBatches.size(), 1u);
    EXPECT_EQ(gFrameBatches[0].retainedDraw, 0u);
    EXPECT_EQ(gFrameBatches[0].vertexCount, 6u);
}

TEST_F(DrawListTest, EmptyBatchIsDropped) {
    DrawBatch b = NewBatch(0);
    SubmitDrawBatch(b);
    EXPECT_TRUE(gFrameBatches.empty());
    // 77 makes the write visible: a reservation of nothing returns null but still sets the start
    // index.
    uint32_t first = 77;
    EXPECT_EQ(ReserveDrawVertices(0, &first), nullptr);
    EXPECT_EQ(first, 0u);
}

TEST_F(DrawListTest, ClearViewportBatch) {
    SetViewport(10, 20, 30, 40, 2, 3);
    ClearViewport(0xAB102030, false);
    ASSERT_EQ(gFrameBatches.size(), 1u);
    const DrawBatch& b = gFrameBatches[0];
    // The top bit marks a clear, so a black colour clear still differs from 0, the value of an
    // ordinary batch. The next bit is set when only depth is cleared. The low 24 bits hold the
    // colour, so the 0xAB alpha byte is gone.
    EXPECT_EQ(b.clear, 0x80000000u | 0x40000000u | 0x102030u);
    EXPECT_EQ(b.vertexCount, 3u);
    EXPECT_EQ(b.blendMode, 1);
    EXPECT_EQ(b.depthTest, 0);
    EXPECT_EQ(b.depthWrite, 0);
    EXPECT_EQ(b.viewport[2], 30.0f);
    EXPECT_EQ(b.viewportBevel[1], 3.0f);
    ASSERT_EQ(gFrameVertices.size(), 3u);
    EXPECT_EQ(gFrameVertices[2].w, 1.0f);
    ClearViewport(0x000000, true);
    ASSERT_EQ(gFrameBatches.size(), 2u);
    EXPECT_EQ(gFrameBatches[1].clear, 0x80000000u);
}

TEST_F(DrawListTest, ViewportFollowsTheCanvas) {
    gViewportFollowsCanvas = 1;
    const float transform[4] = {0.5f, 0.0f, 0.5f, 1.0f};
    std::memcpy(gCanvasTransform, transform, sizeof transform);
    SetViewport(0, 0, 640, 480, 8, 6);
    // x is halved and moved right by half of the 640 canvas: 0 becomes 320 and 640 stays 640,
    // while y is unchanged. The bevel is scaled but not moved: 8 becomes 4 and 6 stays 6.
    EXPECT_EQ(gViewportRect[0], 320.0f);
    EXPECT_EQ(gViewportRect[1], 0.0f);
    EXPECT_EQ(gViewportRect[2], 640.0f);
    EXPECT_EQ(gViewportRect[3], 480.0f);
    EXPECT_EQ(gViewportEdge[0], 4.0f);
    EXPECT_EQ(gViewportEdge[1], 6.0f);
    // Gives zeros even though the canvas transform is still in force.
    ResetViewport();
    EXPECT_EQ(gViewportRect[2], 0.0f);
    EXPECT_EQ(gViewportEdge[0], 0.0f);
}

TEST(AspectScale, EdgeValues) {
    struct Case {
        const char* name;
        float aspect;
        float scale, pillarbox, letterbox;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // The scale is 4:3 divided by the aspect. At 16:9 it is 0.75: the 640 canvas spans 640 / 0.75
    // = 853.33 units, leaving 106.67 on each side. At 3:4 the height spans 480 * 1.7778 = 853.33,
    // leaving 186.67 above and below. Zero, negative, NaN and infinite aspects fall back to scale
    // 1 without bars.
    const Case cases[] = {
        {"zero", 0.0f, 1.0f, 0.0f, 0.0f},
        {"negative", -1.0f, 1.0f, 0.0f, 0.0f},
        {"NaN", std::nanf(""), 1.0f, 0.0f, 0.0f},
        {"infinite (zero-height window)", inf, 1.0f, 0.0f, 0.0f},
        {"4:3", 4.0f / 3.0f, 1.0f, 0.0f, 0.0f},
        {"16:9", 16.0f / 9.0f, 0.75f, 106.666664f, 0.0f},
        {"3:4", 0.75f, 1.7777779f, 0.0f, 186.66669f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetAspectScale(c.aspect);
        EXPECT_FLOAT_EQ(gAspectScale, c.scale);
        EXPECT_NEAR(GetPillarboxWidth(), c.pillarbox, 1e-3);
        EXPECT_NEAR(GetLetterboxHeight(), c.letterbox, 1e-3);
    }
    SetAspectScale(4.0f / 3.0f);
    EXPECT_EQ(gAspectScale, 1.0f);
    SetAspectScale(1.0f);
    SetUiPass(true);
    EXPECT_EQ(gUiPass, 1);
    SetUiPass(false);
    EXPECT_EQ(gUiPass, 0);
    // This test has no fixture to restore the global scale, so it puts 4:3 back for the tests that
    // follow.
    SetAspectScale(4.0f / 3.0f);
}

CameraUniforms Camera(float seed) {
    CameraUniforms c{};
    c.rowX[0] = seed;
    c.fogParams[3] = 1.0f;
    return c;
}

TEST_F(DrawListTest, InterningCameras) {
    const CameraUniforms* a = InternCameraUniforms(Camera(1.0f));
    EXPECT_EQ(InternCameraUniforms(Camera(1.0f)), a);
    EXPECT_NE(InternCameraUniforms(Camera(2.0f)), a);

    // Records differing only in the sign of a zero are distinct.
    const CameraUniforms* plus = InternCameraUniforms(Camera(0.0f));
    // 0.0f == -0.0f holds, so a lookup that compared floats would return `plus` here.
    const CameraUniforms* minus = InternCameraUniforms(Camera(-0.0f));
    EXPECT_NE(plus, minus);
    EXPECT_TRUE(std::signbit(minus->rowX[0]));

    // Stored records never move while more are interned.
    for (int i = 0; i < 2000; ++i) InternCameraUniforms(Camera(100.0f + i));
    // Batches keep these addresses as their camera, so growth of the store must neither move nor
    // replace the first record. The 2,000 seeds run from 100 to 2,099 and never repeat 1.
    EXPECT_EQ(a->rowX[0], 1.0f);
    EXPECT_EQ(InternCameraUniforms(Camera(1.0f)), a);
}

TEST_F(DrawListTest, ModelParamsAreNeverHandedOutTwiceInAFrame) {
    std::shared_ptr<ks::VulkanModelParams> held = AcquireModelParams();
    held->data[0] = 42.0f;
    ks::VulkanModelParams* raw = held.get();
    // The frame now shares ownership, so dropping `held` below does not free the record for the
    // next call.
    RetainFrameResource(held);
    held.reset();
    std::shared_ptr<ks::VulkanModelParams> second = AcquireModelParams();
    EXPECT_NE(second.get(), raw);
    EXPECT_EQ(raw->data[0], 42.0f);  // kept alive for the frame
    // Leaves no owner outside the pool, so both records can be reused in the next frame.
    second.reset();

    // Next frame: the keep-alive list is released and the records come back zeroed.
    BeginRenderFrame(facade);
    std::shared_ptr<ks::VulkanModelParams> again = AcquireModelParams();
    EXPECT_EQ(again.get(), raw);
    EXPECT_EQ(again->data[0], 0.0f);
    // A record still held by someone is skipped.
    BeginRenderFrame(facade);
    // `again` still owns the first record, so a new frame alone does not make it available.
    std::shared_ptr<ks::VulkanModelParams> other = AcquireModelParams();
    EXPECT_NE(other.get(), raw);
}

TEST_F(DrawListTest, BatchWithHookRule) {
    static int hooked = 0;
    // Static because the hook lambda captures nothing; reset here because it keeps its value if
    // the test is repeated in one process.
    hooked = 0;
    gTriangleBatchHook = [](DrawVertex*, const DrawBatch*) { ++hooked; };
    DrawBatch b = NewBatch(6);
    b.depthWrite = 0;
    SubmitBatchWithHook(b);
    EXPECT_EQ(hooked, 1);
    EXPECT_TRUE(gFrameBatches.empty());

    // Depth writing is off in all three batches, so only the geometry and the vertex count vary.
    // The hook takes the six loose vertices in place of the list; a retained geometry, or four
    // vertices, which do not make whole triangles, goes to the list instead.
    DrawBatch retained = b;
    retained.geometry = 1;
    SubmitBatchWithHook(retained);
    DrawBatch odd = NewBatch(4);
    odd.depthWrite = 0;
    SubmitBatchWithHook(odd);
    EXPECT_EQ(hooked, 1);
    EXPECT_EQ(gFrameBatches.size(), 2u);
}

TEST_F(DrawListTest, FramesReachTheBackEnd) {
    const DrawVertex p = CanvasVertex(1, 1);
    // One point is expanded to two triangles, hence the six recorded vertices.
    DrawPrimitives(&p, PRIM_POINTS, 1, nullptr);
    SetFrameClearColour(facade, 0x203040);
    EndRenderFrame();
    EXPECT_EQ(recorder->framesRendered, 1u);
    EXPECT_EQ(recorder->vertices.size(), 6u);
    ASSERT_EQ(recorder->batches.size(), 1u);

    // The next frame starts empty, black, with the viewport and canvas reset.
    SetViewport(1, 2, 3, 4, 5, 6);
    gCanvasTransform[2] = 0.5f;
    BeginRenderFrame(facade);
    EXPECT_TRUE(gFrameVertices.empty());
    EXPECT_TRUE(gFrameBatches.empty());
    EXPECT_EQ(recorder->clearColour, 0u);
    EXPECT_EQ(gViewportRect[2], 0.0f);
    EXPECT_EQ(gViewportEdge[0], 0.0f);
    EXPECT_EQ(gCanvasTransform[2], 0.0f);
    // The global holds the facade's address, so the facade must stay in place while it is current.
    EXPECT_EQ(gRenderer, &facade);
}

TEST(DrawListNoRenderer, EndRenderFrameWithoutRendererFails) {
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    // Destroying the current renderer also clears the global, which lets EndRenderFrame throw
    // instead of following a stale pointer.
    DestroyRenderer(facade);
    EXPECT_EQ(gRenderer, nullptr);
    try {
        EndRenderFrame();
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()), "No renderer");
    }
}

TEST(BlendModes, BothBackEndsShareOneTable) {
    struct Case {
        int32_t mode;
        BLEND_FACTORS expected;
    };
    // Mode 7 stands for a value outside the table and gets the same alpha blending as mode 1.
    const Case cases[] = {
        {0, {false, BLEND_FACTOR_ONE, BLEND_FACTOR_ZERO}},
        {1, {true, BLEND_FACTOR_SRC_ALPHA, BLEND_FACTOR_ONE_MINUS_SRC_ALPHA}},
        {2, {true, BLEND_FACTOR_ONE, BLEND_FACTOR_ONE}},
        {3, {true, BLEND_FACTOR_ZERO, BLEND_FACTOR_ONE_MINUS_SRC_COLOUR}},
        {7, {true, BLEND_FACTOR_SRC_ALPHA, BLEND_FACTOR_ONE_MINUS_SRC_ALPHA}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const BLEND_FACTORS f = GetBlendFactors(c.mode);
        EXPECT_EQ(f.enabled, c.expected.enabled);
        EXPECT_EQ(f.source, c.expected.source);
        EXPECT_EQ(f.destination, c.expected.destination);
    }
}

TEST(BatchDescription, Defaults) {
    DrawBatch b;
    // The non-zero fill exposes a field that InitBatchDescription fails to write; a zeroed batch
    // would hide it, as many defaults are 0.
    std::memset(&b, 0x5A, sizeof b);
    b.firstVertex = 4;
    b.vertexCount = 9;
    b.texture = 2;
    InitBatchDescription(b);
    EXPECT_EQ(b.firstVertex, 4u);
    EXPECT_EQ(b.vertexCount, 9u);
    EXPECT_EQ(b.texture, 2u);
    EXPECT_EQ(b.blendMode, 1);
    EXPECT_EQ(b.depthTest, 1);
    EXPECT_EQ(b.depthWrite, 1);
    EXPECT_EQ(b.alphaReference, -1.0f);
    EXPECT_EQ(b.useVertexAlpha, 1);
    EXPECT_EQ(b.cullMode, 0);
    EXPECT_EQ(b.camera, nullptr);
    EXPECT_EQ(b.parameters, nullptr);
    EXPECT_EQ(b.geometry, 0u);
    EXPECT_EQ(b.clear, 0u);
    EXPECT_EQ(b.viewport[0], 0.0f);
}

}  // namespace
