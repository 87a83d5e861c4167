/*
 * Checks how the back-end stores retained vertices and the lit copies of models made from them, by
 * reading its tables directly after calls. The prefix and bakeability tests call plain functions,
 * while the fixture tests first start a back-end. GlModelCopyTest builds a small model, draws it
 * through RenderFrame and keeps the parameters as a member, so a test can change one value between
 * frames and see whether a copy is kept, rebuilt or dropped. Geometry updates and releases may be
 * queued, so several checks depend on which frame or explicit apply came before.
 */
#include <memory>
#include <vector>

#include "render/opengl/gl_geometry.h"
#include "render/opengl/gl_test_support.h"

namespace {

using kstest::GlBackendTest;

// Each x is the vertex index, so the vertices differ. A negative w marks a lit vertex; the default
// 0 leaves them unlit.
std::vector<DrawVertex> Vertices(uint32_t count, float w = 0.0f) {
    std::vector<DrawVertex> v(count);
    for (uint32_t i = 0; i < count; i++) {
        v[i].x = float(i);
        v[i].w = w;
        v[i].colour = 0xFF204060u;
    }
    return v;
}

// Prefix counts have one entry more than the vertices, starting at 0, so the count in a range is a
// difference. Lit vertices in 1 to 3 are lit[4] - lit[1] = 2 - 0 = 2.
TEST(GlGeometryPrefix, CountsLitAndAtlasVertices) {
    std::vector<DrawVertex> v(4);
    v[1].w = -1.0f;
    v[2].atlas[2] = 1.0f, v[2].atlas[3] = 1.0f;
    v[3].w = -2.0f, v[3].atlas[2] = 1.0f;  // no valid rectangle: y1 == y0
    std::vector<uint32_t> lit, atlas;
    ComputeVertexPrefixCounts(v, lit, atlas);
    EXPECT_EQ(lit, (std::vector<uint32_t>{0, 0, 1, 1, 2}));
    EXPECT_EQ(atlas, (std::vector<uint32_t>{0, 0, 0, 1, 1}));
}

TEST(GlGeometryBake, OnlyStaticIdentityParametersBake) {
    ks::VulkanModelParams p{};
    // Words 0, 5 and 10 are the diagonal of the model matrix, so with zeros elsewhere it is the
    // identity.
    p.data[0] = p.data[5] = p.data[10] = 1.0f;
    p.data[34] = 1.0f;
    p.staticLighting = 1;
    EXPECT_TRUE(ParametersBakeable(p));
    struct Case {
        int word;
        float value;
    };
    // Each case spoils one word of a bakeable set: word 3 adds a translation and word 1 an
    // off-diagonal term. Word 33, the brightness, is absent because a change there still bakes, as
    // the copy test below shows.
    const Case cases[] = {{27, 1.0f}, {34, 2.0f}, {39, 1.0f}, {44, 1.0f}, {3, 0.5f}, {1, 0.1f}};
    for (const Case& c : cases) {
        // A fresh copy per case keeps an earlier change from causing the refusal.
        ks::VulkanModelParams q = p;
        q.data[c.word] = c.value;
        EXPECT_FALSE(ParametersBakeable(q)) << c.word;
    }
    p.staticLighting = 0;
    EXPECT_FALSE(ParametersBakeable(p));
}

TEST_F(GlBackendTest, RetainedRangesAreReusedGrownAndFreed) {
    KS_START_GL_OR_SKIP();
    const uint32_t a = backend->CreateRetainedGeometry(Vertices(100));
    EXPECT_EQ(a, 1u);
    const GL_RANGE first = backend->geometry[a].range;
    EXPECT_EQ(first.first, 0u);
    EXPECT_EQ(first.capacity, 100u);
    ASSERT_EQ(backend->retainedBlocks.size(), 1u);
    // A block holds at least 65536 vertices, so this one has room for the later ranges.
    EXPECT_EQ(backend->retainedBlocks[0].capacity, 65536u);

    backend->UpdateRetainedGeometry(a, Vertices(50));  // fits: the range stays
    EXPECT_EQ(backend->geometry[a].range.first, 0u);
    EXPECT_EQ(backend->geometry[a].range.capacity, 100u);
    EXPECT_EQ(backend->geometry[a].version, 2u);

    backend->UpdateRetainedGeometry(a, Vertices(200));  // moves; the old range is free
    // 200 vertices do not fit in a capacity of 100, so the range moves to the unused space at 100
    // to 299 and leaves 0 to 99 free.
    EXPECT_EQ(backend->geometry[a].range.first, 100u);
    ASSERT_EQ(backend->freeRanges.size(), 1u);
    EXPECT_EQ(backend->freeRanges[0].count, 100u);

    const uint32_t b = backend->CreateRetainedGeometry(Vertices(60));  // takes the front of the free range
    EXPECT_EQ(backend->geometry[b].range.first, 0u);
    EXPECT_EQ(backend->freeRanges[0].first, 60u);
    EXPECT_EQ(backend->freeRanges[0].count, 40u);
    const uint32_t c = backend->CreateRetainedGeometry(Vertices(40));  // uses it up
    EXPECT_EQ(backend->geometry[c].range.first, 60u);
    EXPECT_TRUE(backend->freeRanges.empty());
    // 100 + 200 vertices were taken from the block's end. The ranges for b and c came out of the
    // freed 100, so they do not raise the count.
    EXPECT_EQ(backend->retainedBlocks[0].used, 300u);

    // Ids: a released id is reused by the next creation.
    backend->ReleaseRetainedGeometry(b);
    EXPECT_NE(backend->geometry[b].range.buffer, 0u);  // queued until the frame starts
    backend->ApplyQueuedGeometryUpdates();
    EXPECT_EQ(backend->geometry[b].range.buffer, 0u);
    EXPECT_EQ(backend->CreateRetainedGeometry(Vertices(10)), b);
    // Ids 1 to 3 are in use again, so a new one is needed.
    EXPECT_EQ(backend->CreateRetainedGeometry(Vertices(10)), 4u);
    // Releasing id 0 or an unknown id is ignored, whereas updating id 0 throws, as the next test
    // shows.
    backend->ReleaseRetainedGeometry(0);
    backend->ReleaseRetainedGeometry(999);
    backend->ApplyQueuedGeometryUpdates();
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlBackendTest, NewBlocksAreSizedExactlyOrAtTheMinimum) {
    KS_START_GL_OR_SKIP();
    // A request above the minimum gets a block of exactly its size. That block is then full, so
    // even 10 more vertices need a second one.
    backend->CreateRetainedGeometry(Vertices(70000));
    ASSERT_EQ(backend->retainedBlocks.size(), 1u);
    EXPECT_EQ(backend->retainedBlocks[0].capacity, 70000u);
    backend->CreateRetainedGeometry(Vertices(10));
    ASSERT_EQ(backend->retainedBlocks.size(), 2u);
    EXPECT_EQ(backend->retainedBlocks[1].capacity, 65536u);
    EXPECT_EQ(kstest::ErrorText([&] { backend->UpdateRetainedGeometry(0, Vertices(3)); }), "Invalid geometry update");
}

// The batch holds pointers to params and camera, so both are members that outlive the RenderFrame
// call.
class GlModelCopyTest : public GlBackendTest {
protected:
    // A lit retained model: every vertex uses vertex-light entry 0.
    uint32_t MakeModel() {
        params.data[0] = params.data[5] = params.data[10] = 1.0f;
        params.data[34] = 1.0f;
        params.staticLighting = 1;
        // One entry is eight floats; the 10, 20 and 30 are what baking adds to red, green and
        // blue.
        params.vertexLights = std::make_shared<std::vector<float>>(
            std::vector<float>{0, 0, -1, 0, 10, 20, 30, 0});
        std::vector<DrawVertex> v = Vertices(3, -1.0f);
        // y runs 0, 1, 0 while x runs 0, 1, 2, so the three points form a real triangle.
        for (int k = 0; k < 3; k++) v[k].y = float(k % 2), v[k].z = 3.0f;
        return backend->CreateRetainedGeometry(v);
    }
    // Draws the model in a frame of its own. params is read through the pointer at that time, so
    // changes made since the last call take effect.
    void DrawModel(uint32_t id) {
        DrawBatch b{};
        InitBatchDescription(b);
        b.geometry = id, b.vertexCount = 3, b.camera = &camera, b.parameters = &params;
        camera.rowX[0] = camera.rowY[1] = 100.0f, camera.rowZ[2] = 1.0f;
        backend->RenderFrame({}, {b});
    }
    // Advances frameNumber by one without using any copy, which lets copies age.
    void EmptyFrame() { backend->RenderFrame({}, {}); }

    ks::VulkanModelParams params{};
    CameraUniforms camera{};
};

TEST_F(GlModelCopyTest, BakedCopiesFollowBrightnessAndGeometry) {
    KS_START_GL_OR_SKIP();
    const uint32_t id = MakeModel();
    DrawModel(id);
    EXPECT_EQ(backend->stats.bakedDraws, 1u);
    ASSERT_EQ(backend->bakedCopies.size(), 1u);
    const GL_BAKED_COPY& copy = backend->bakedCopies.begin()->second;
    // 0x60 + 10, 0x40 + 20, 0x20 + 30 in stored byte order r, g, b.
    EXPECT_EQ(copy.vertices[0].colour, 0xFF3E546Au);
    // The light is already in the baked colour, so w goes from -1 to the unlit value 0.
    EXPECT_EQ(copy.vertices[0].w, 0.0f);
    const GL_RANGE range = copy.range;
    DrawModel(id);  // nothing changed: reused
    EXPECT_EQ(backend->bakedCopies.begin()->second.range.first, range.first);
    params.data[33] = 200.0f;  // brightness: rebuilt and clamped
    DrawModel(id);
    EXPECT_EQ(backend->bakedCopies.begin()->second.vertices[0].colour, 0xFFFFFFFFu);
    // Releasing the geometry takes its copies along.
    backend->ReleaseRetainedGeometry(id);
    backend->ApplyQueuedGeometryUpdates();
    EXPECT_TRUE(backend->bakedCopies.empty());
    // A missing vertex-light entry names the geometry.
    const uint32_t again = MakeModel();
    params.vertexLights = std::make_shared<std::vector<float>>();
    EXPECT_EQ(kstest::ErrorText([&] { DrawModel(again); }), "OpenGL baked attribute 0/0 geometry " + std::to_string(again));
}

TEST_F(GlModelCopyTest, CachedCopiesAgeOutAfter120FramesWithoutUse) {
    KS_START_GL_OR_SKIP();
    const uint32_t id = MakeModel();
    // Must follow MakeModel, which makes the parameters bakeable but leaves word 3 alone.
    params.data[3] = 0.5f;  // a translation: not bakeable, static lighting: cached copy
    DrawModel(id);
    EXPECT_EQ(backend->stats.cachedDraws, 1u);
    ASSERT_EQ(backend->cachedCopies.size(), 1u);
    const uint64_t n = backend->frameNumber;
    while (backend->frameNumber < n + 119) EmptyFrame();
    DrawModel(id);  // used in frame n + 120
    EXPECT_EQ(backend->frameNumber, n + 120);
    EXPECT_EQ(backend->cachedCopies.size(), 1u);
    const uint64_t m = backend->frameNumber;
    while (backend->frameNumber < m + 120) EmptyFrame();
    // An age of exactly 120 frames is still kept; the copy goes once the age passes 120.
    EXPECT_EQ(backend->cachedCopies.size(), 1u);  // last use m, now m + 120
    EmptyFrame();                                  // m + 121
    EXPECT_TRUE(backend->cachedCopies.empty());
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

TEST_F(GlModelCopyTest, CompatibilityPathBakesRetainedModelsAndTransformsTheRest) {
    // The model path is chosen at start-up, so the variable has to be set before the back-end
    // starts.
    kstest::ScopedEnv env({{"KESTRUNE_TEST_GL_CPU_MODELS", "1"}});
    KS_START_GL_OR_SKIP();
    const uint32_t id = MakeModel();
    DrawModel(id);
    EXPECT_EQ(backend->stats.bakedDraws, 1u);
    EXPECT_EQ(backend->stats.cpuTransformed, 0u);
    // Without static lighting the model can't be baked, so its three vertices are transformed on
    // the CPU in each draw.
    params.staticLighting = 0;
    DrawModel(id);
    // The statistics cover one frame, so the baked draw of the frame before no longer counts.
    EXPECT_EQ(backend->stats.bakedDraws, 0u);
    EXPECT_EQ(backend->stats.cpuTransformed, 3u);
}

}  // namespace
