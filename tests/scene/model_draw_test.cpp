// The model drawer and its caches on the recording back-end: which path a draw
// takes, what each path hands to the renderer, and the edge cases of the
// culling front end, the mirror copy, dissolve and the asset helpers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "level/render_world.h"
#include "level/world_file.h"
#include "model_fixture.h"
#include "objects/world_object.h"
#include "render/renderer.h"
#include "scene/model_assets.h"
#include "scene/sphere_tree.h"
#include "scene_fixture.h"
#include "test_support.h"
#include "world_fixture.h"

namespace {

using kstest::CubeModelBytes;
using kstest::FACE_SPEC;
using kstest::TestModel;

const MATRIX3 kIdentity = gIdentityMatrix;
constexpr uint32_t kRed = 0xFFC03020u;
constexpr uint32_t kGreen = 0xFF20C030u;

// One drawn vertex with the batch it came from.
struct DrawnVertex {
    DrawVertex vertex;
    const DrawBatch* batch;
};

class SceneModelDraw : public kstest::SceneFrameTest {
protected:
    void SetUp() override
    {
        SceneFrameTest::SetUp();
        kstest::SetDefaultView();
    }
    void TearDown() override
    {
        guard.Reset();
        kstest::SetDefaultView();
        SceneFrameTest::TearDown();
    }

    // Ends the frame: the recorder keeps its lists, and their camera and
    // parameter pointers, until the next frame is opened.
    void EndFrame()
    {
        Open();
        EndRenderFrame();
        frames++;
        open = false;
    }
    void Open()
    {
        if (open) return;
        BeginRenderFrame(facade);
        open = true;
        gCacheBuildBudget = 32;
        gReflectedFaceCount = gTransparentFaceCount = 0;
    }

    // Every vertex of the last frame, immediate or retained.
    std::vector<DrawnVertex> Drawn() const
    {
        std::vector<DrawnVertex> out;
        for (const DrawBatch& b : recorder->batches) {
            const std::vector<DrawVertex>& list =
                b.geometry ? recorder->geometry.at(b.geometry).vertices : recorder->vertices;
            for (uint32_t k = 0; k < b.vertexCount; ++k) out.push_back({list.at(b.firstVertex + k), &b});
        }
        return out;
    }
    size_t RetainedBatches() const
    {
        return size_t(std::count_if(recorder->batches.begin(), recorder->batches.end(),
                                    [](const DrawBatch& b) { return b.geometry != 0; }));
    }
    // The colours (0xRRGGBB) of the last frame's opaque vertices.
    std::set<uint32_t> OpaqueColours() const
    {
        std::set<uint32_t> out;
        for (const DrawnVertex& d : Drawn())
            if (d.batch->blendMode == BLEND_MODE_OPAQUE) {
                const uint32_t c = d.vertex.colour;   // bytes red, green, blue
                out.insert(((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu));
            }
        return out;
    }

    void Draw(MODEL* model, VECTOR3 at, uint16_t flags, const MATRIX3& m = gIdentityMatrix)
    {
        Open();
        DrawModelInstance(model, &m, &at, flags);
    }

    kstest::ModelDrawGuard guard;
    int frames = 0;
    bool open = true;   // SceneFrameTest opened the first frame
};

// ---- The model GPU cache ----------------------------------------------------------------

TEST_F(SceneModelDraw, StaticModelStreamsOnceThenDrawsFromItsGpuCacheAndMovesWithoutARebuild)
{
    TestModel cube(CubeModelBytes(20, kRed));
    Draw(cube.get(), {0, 0, 400}, MODEL_DRAW_STATIC_MESH);
    EndFrame();
    EXPECT_EQ(RetainedBatches(), 0u);
    EXPECT_EQ(gModelGpuCacheCounters.builds, 0u);
    EXPECT_EQ(gModelGpuCacheCounters.declined, 1u);
    EXPECT_EQ(OpaqueColours(), (std::set<uint32_t>{0xC03020}));
    const size_t streamedVertices = Drawn().size();

    Draw(cube.get(), {0, 0, 400}, MODEL_DRAW_STATIC_MESH);
    EXPECT_EQ(gCacheBuildBudget, 32 - MODEL_GPU_CACHE_BUILD_COST);
    EndFrame();
    EXPECT_EQ(gModelGpuCacheCounters.builds, 1u);
    EXPECT_EQ(gModelGpuCacheCounters.draws, 1u);
    ASSERT_GT(RetainedBatches(), 0u);
    const ModelGpuCache& entry = gModelGpuCaches.at(cube.get());
    EXPECT_EQ(recorder->geometry.at(entry.mainGeometry).vertices.size(), 36u);   // six quads
    EXPECT_EQ(OpaqueColours(), (std::set<uint32_t>{0xC03020}));
    for (const DrawnVertex& d : Drawn()) {
        ASSERT_NE(d.batch->parameters, nullptr);
        EXPECT_LT(d.vertex.w, 0.0f);   // model space, transformed by the parameters
    }
    EXPECT_LE(streamedVertices, 36u);   // the immediate path drew the faces facing the eye

    // Moved: the transform lives in the parameters, the cache stays.
    Draw(cube.get(), {50, 0, 400}, MODEL_DRAW_STATIC_MESH);
    EndFrame();
    EXPECT_EQ(gModelGpuCacheCounters.builds, 1u);
    EXPECT_EQ(gModelGpuCacheCounters.draws, 2u);
    ASSERT_GT(RetainedBatches(), 0u);
    EXPECT_EQ(recorder->batches[0].parameters->data[3], 50.0f);
}

TEST_F(SceneModelDraw, BuildNeedsTwoUnitsOfTheBuildBudget)
{
    TestModel cube(CubeModelBytes(20, kRed));
    Draw(cube.get(), {0, 0, 400}, MODEL_DRAW_STATIC_MESH);
    EndFrame();
    Open();
    gCacheBuildBudget = 1;
    Draw(cube.get(), {0, 0, 400}, MODEL_DRAW_STATIC_MESH);
    EXPECT_EQ(gCacheBuildBudget, 1);
    EndFrame();
    EXPECT_EQ(RetainedBatches(), 0u);
    Open();
    gCacheBuildBudget = 2;
    Draw(cube.get(), {0, 0, 400}, MODEL_DRAW_STATIC_MESH);
    EXPECT_EQ(gCacheBuildBudget, 0);
    EndFrame();
    EXPECT_GT(RetainedBatches(), 0u);
    // A built entry draws with no budget left.
    Open();
    gCacheBuildBudget = 0;
    Draw(cube.get(), {0, 0, 400}, MODEL_DRAW_STATIC_MESH);
    EndFrame();
    EXPECT_GT(RetainedBatches(), 0u);
}

TEST_F(SceneModelDraw, OneTranslucentPolygonKeepsTheModelOnTheImmediatePath)
{
    TestModel cube(CubeModelBytes(20, kRed, FACE_SPEC{{0, 0, -1}, 0x80FFFFFFu, POLY_TRANSLUCENT}));
    gWorldDataPresent = 1;
    for (int f = 0; f < 3; ++f) {
        Draw(cube.get(), {0, 0, 400}, MODEL_DRAW_STATIC_MESH);
        EXPECT_EQ(gTransparentBatches.size(), 1u) << f;   // joined the frame transparency list
        EndFrame();
        EXPECT_EQ(RetainedBatches(), 0u);
        ClearFrameFaceLists();
    }
    EXPECT_EQ(gModelGpuCacheCounters.draws + gModelGpuCacheCounters.builds, 0u);
    EXPECT_TRUE(gModelGpuCaches.empty());
}

TEST_F(SceneModelDraw, The513thModelStreamsForTheRestOfTheLevel)
{
    std::vector<std::unique_ptr<TestModel>> models;
    const std::vector<uint8_t> bytes = kstest::ModelBytes({FACE_SPEC{{0, 0, -1}, kRed}}, 2.0f);
    for (int i = 0; i < 513; ++i) models.push_back(std::make_unique<TestModel>(bytes));
    for (int frame = 0; frame < 3; ++frame) {
        for (int i = 0; i < 513; ++i) {
            gCacheBuildBudget = 32;
            Draw(models[size_t(i)]->get(), {float(i % 40) * 5 - 100, float(i / 40) * 5 - 30, 400},
                 MODEL_DRAW_STATIC_MESH);
        }
        EndFrame();
    }
    EXPECT_EQ(gModelGpuCaches.size(), MODEL_GPU_CACHE_LIMIT);
    EXPECT_EQ(gModelGpuCaches.count(models[512]->get()), 0u);
    EXPECT_EQ(gModelGpuCacheCounters.builds, 512u);
    EXPECT_EQ(gModelGpuCacheCounters.draws, 2u * 512u);   // frames 2 (building) and 3
    EXPECT_EQ(gModelGpuCacheCounters.declined, 513u + 2u);
    // The last frame: 512 models from their caches, one streamed.
    size_t immediate = 0;
    for (const DrawnVertex& d : Drawn()) immediate += d.batch->geometry == 0;
    EXPECT_EQ(immediate, 6u);
}

// ---- The capture cache -------------------------------------------------------------------

TEST_F(SceneModelDraw, CapturedModelReplaysAndMovingItMissesItsCaptureEntry)
{
    TestModel cube(CubeModelBytes(20, kRed));
    const uint16_t flags = MODEL_DRAW_CAPTURE | MODEL_DRAW_STATIC_MESH;
    struct Step { VECTOR3 at; uint32_t hits, misses; bool retained; } steps[] = {
        {{0, 0, 400}, 0, 1, false},    // a new signature: streamed
        {{0, 0, 400}, 0, 1, false},    // the same again: captured while drawn
        {{0, 0, 400}, 1, 1, true},     // replayed
        {{30, 0, 400}, 1, 2, false},   // moved: the capture signature holds the pose
    };
    for (const Step& s : steps) {
        Draw(cube.get(), s.at, flags);
        EndFrame();
        EXPECT_EQ(gModelCacheHits, s.hits) << frames;
        EXPECT_EQ(gModelCacheMisses, s.misses) << frames;
        EXPECT_EQ(RetainedBatches() > 0, s.retained) << frames;
        EXPECT_EQ(OpaqueColours(), (std::set<uint32_t>{0xC03020})) << frames;
    }
    EXPECT_EQ(gModelDrawCount, 4u);
    EXPECT_TRUE(gModelGpuCaches.empty());   // a capture draw never takes the model GPU cache
}

TEST_F(SceneModelDraw, StreamModelsSwitchTakesTheImmediatePathEveryTime)
{
    ModelDrawSwitches().streamModels = true;
    TestModel a(CubeModelBytes(20, kRed)), b(CubeModelBytes(20, kGreen));
    for (int f = 0; f < 4; ++f) {
        Draw(a.get(), {-40, 0, 400}, MODEL_DRAW_STATIC_MESH);
        Draw(b.get(), {40, 0, 400}, MODEL_DRAW_CAPTURE);
        EndFrame();
        EXPECT_EQ(RetainedBatches(), 0u);
    }
    EXPECT_EQ(gModelCacheHits, 0u);
    EXPECT_EQ(gModelGpuCacheCounters.draws, 0u);
    EXPECT_TRUE(gModelGpuCaches.empty() && gModelCaptureCaches.empty());
}

// A model freed and another loaded into the same record must never draw from
// the first one's caches: every free advances gWorldRevision, which the
// static-mesh and content signatures carry.
TEST_F(SceneModelDraw, FreedAndReloadedModelDrawsItsOwnGeometry)
{
    struct Case { const char* name; uint16_t flags; bool instanceTable; int frames; } cases[] = {
        {"model GPU cache", MODEL_DRAW_STATIC_MESH, false, 2},
        {"capture cache", MODEL_DRAW_CAPTURE, false, 3},
        {"instance capture", 0, true, 3},
    };
    TextureHandle* table[RENDER_WORLD_PAGES] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        guard.Reset();
        gInstancePageTable = c.instanceTable ? table : nullptr;
        TestModel model(CubeModelBytes(20, kRed));
        for (int f = 0; f < c.frames; ++f) {
            Draw(model.get(), {0, 0, 400}, c.flags);
            EndFrame();
        }
        EXPECT_GT(RetainedBatches(), 0u);
        EXPECT_EQ(OpaqueColours(), (std::set<uint32_t>{0xC03020}));

        // Freed and loaded again: the same MODEL record, the same shape, and
        // (with the allocator's help) often the same block.
        FreeModels(model.get(), 1);
        model.Load(CubeModelBytes(20, kGreen));
        for (int f = 0; f < c.frames; ++f) {
            Draw(model.get(), {0, 0, 400}, c.flags);
            EndFrame();
            EXPECT_EQ(OpaqueColours(), (std::set<uint32_t>{0x20C030})) << f;
        }

        // The same block rewritten in place counts as freed and loaded.
        for (int32_t i = 0; i < model->polyCount; ++i)
            for (uint32_t& w : model->colours[i]) w = kRed;
        ++gWorldRevision;
        for (int f = 0; f < c.frames; ++f) {
            Draw(model.get(), {0, 0, 400}, c.flags);
            EndFrame();
            EXPECT_EQ(OpaqueColours(), (std::set<uint32_t>{0xC03020})) << f;
        }
    }
    gInstancePageTable = nullptr;
}

// ---- Mirrors --------------------------------------------------------------------------------

TEST_F(SceneModelDraw, MirrorCopyOnlyWhenTheOriginIsLessThanTwoUnitsBelowTheMirror)
{
    gRenderOptions.mirrors = 1;
    ModelDrawSwitches().cpuModelMirrors = true;
    TestModel cube(CubeModelBytes(10, kRed));
    gMirrorHeight = 100.0f;   // +y points down: the mirror lies below an origin with y < 100
    struct Case { float y; bool copy; } cases[] = {{50.0f, true}, {101.9f, true}, {102.0f, false}, {150.0f, false}};
    for (const Case& c : cases) {
        gReflectedFaceCount = 0;
        Draw(cube.get(), {0, c.y, 400}, MODEL_DRAW_MIRRORED);
        EXPECT_EQ(gReflectedFaceCount > 0, c.copy) << c.y;
        EndFrame();
    }
    // Without the flag or with mirrors off there is none.
    gReflectedFaceCount = 0;
    Draw(cube.get(), {0, 50, 400}, 0);
    gRenderOptions.mirrors = 0;
    Draw(cube.get(), {0, 50, 400}, MODEL_DRAW_MIRRORED);
    EXPECT_EQ(gReflectedFaceCount, 0u);
}

TEST_F(SceneModelDraw, CpuModelMirrorsReflectTheCopyAboutTheMirrorHeight)
{
    gRenderOptions.mirrors = 1;
    ModelDrawSwitches().cpuModelMirrors = true;
    gWorldMirror.fadeFactor = 2.0f;
    gWorldMirror.fadeStart256 = 10.0f;
    gMirrorHeight = 100.0f;
    TestModel cube(CubeModelBytes(10, kRed));
    // Seen from above the mirror, looking down at the model.
    kstest::SetTestView({0, -300, 0}, {0, 100, 400}, 10000.0f);
    Draw(cube.get(), {0, 60, 400}, MODEL_DRAW_MIRRORED | MODEL_DRAW_STATIC_MESH);
    EndFrame();
    EXPECT_EQ(RetainedBatches(), 0u);   // the CPU copy keeps the model off its GPU cache
    size_t below = 0;
    for (const DrawnVertex& d : Drawn()) {
        if (d.vertex.y <= 100.0f) continue;
        ++below;
        // The reflected corner of a cube corner at y' = 200 - y in 50..70.
        const float y = 200.0f - d.vertex.y;
        EXPECT_GE(y, 50.0f - 0.001f);
        EXPECT_LE(y, 70.0f + 0.001f);
        const float fog = (100.0f - y) * 2.0f + 10.0f;
        EXPECT_NEAR(float(d.vertex.fog >> 24), std::nearbyint(fog), 1.0f);
        EXPECT_EQ(d.batch->cullMode, 2);
    }
    EXPECT_GT(below, 0u);
}

TEST_F(SceneModelDraw, GpuMirrorBatchesSwapTheCullWordsAndCarryTheMirrorParameters)
{
    gRenderOptions.mirrors = 1;
    gWorldMirror.fadeFactor = 2.0f;
    gWorldMirror.fadeStart256 = 10.0f;
    gMirrorHeight = 100.0f;
    gWorldDataPresent = 1;
    TestModel cube(CubeModelBytes(10, kRed, FACE_SPEC{{0, 0, -1}, kRed, POLY_DOUBLE_SIDED}));
    kstest::SetTestView({0, -300, 0}, {0, 100, 400}, 10000.0f);
    for (int f = 0; f < 2; ++f) {
        Draw(cube.get(), {0, 60, 400}, MODEL_DRAW_MIRRORED | MODEL_DRAW_STATIC_MESH);
        EndFrame();
    }
    EXPECT_EQ(gModelGpuCacheCounters.draws, 1u);
    std::vector<const DrawBatch*> main, mirror;
    for (const DrawBatch& b : recorder->batches) {
        ASSERT_NE(b.parameters, nullptr);
        (b.parameters->data[39] < 0.0f ? mirror : main).push_back(&b);
    }
    ASSERT_EQ(main.size(), mirror.size());
    ASSERT_FALSE(main.empty());
    for (size_t i = 0; i < main.size(); ++i) {
        EXPECT_EQ(mirror[i]->geometry, main[i]->geometry);
        EXPECT_EQ(mirror[i]->cullMode, main[i]->cullMode == 1 ? 2 : 1);
        const float* w = mirror[i]->parameters->data;
        EXPECT_EQ(w[36], 100.0f);
        EXPECT_EQ(w[37], 2.0f);
        EXPECT_EQ(w[38], 10.0f);
        EXPECT_EQ(w[39], -1.0f);   // a world is present
    }
    std::set<int32_t> culls;
    for (const DrawBatch* b : main) culls.insert(b->cullMode);
    EXPECT_EQ(culls, (std::set<int32_t>{1}));   // the double-sided face draws both windings culled
}

TEST_F(SceneModelDraw, ShaderMirrorPathAnnouncesItselfOnceWithProfileDetail)
{
    gRenderOptions.mirrors = 1;
    gMirrorHeight = 100.0f;
    ModelDrawSwitches().profileDetail = true;
    TestModel cube(CubeModelBytes(10, kRed));
    testing::internal::CaptureStdout();
    for (int f = 0; f < 4; ++f) {
        Draw(cube.get(), {0, 60, 400}, MODEL_DRAW_MIRRORED | MODEL_DRAW_STATIC_MESH);
        EndFrame();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string line = "MODEL_MIRRORS retained shader path active\n";
    const size_t first = out.find(line);
    ASSERT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(line, first + 1), std::string::npos);
}

TEST_F(SceneModelDraw, ReflectionOnlyDrawsTheMirrorCopyAndTheEnvironmentLayer)
{
    gRenderOptions.mirrors = gRenderOptions.envMapping = 1;
    ModelDrawSwitches().cpuModelMirrors = true;
    gMirrorHeight = 100.0f;
    SetEnvStatic(0x404040, 0, 0, 1.0f);
    TestModel cube(CubeModelBytes(10, kRed, FACE_SPEC{{0, 0, -1}, kRed, MODEL_POLY_GLINTS}));
    kstest::SetTestView({0, -300, 0}, {0, 100, 400}, 10000.0f);
    Draw(cube.get(), {0, 60, 400},
         MODEL_DRAW_REFLECTION_ONLY | MODEL_DRAW_MIRRORED | MODEL_DRAW_ENV_STATIC | MODEL_DRAW_GLINTS);
    EndFrame();
    size_t mirrorVertices = 0, envVertices = 0, other = 0;
    for (const DrawnVertex& d : Drawn()) {
        if (d.batch->blendMode == BLEND_MODE_ADDITIVE && d.vertex.y < 100.0f) ++envVertices;
        else if (d.vertex.y > 100.0f) ++mirrorVertices;
        else ++other;
    }
    EXPECT_GT(mirrorVertices, 0u);
    EXPECT_GT(envVertices, 0u);   // the environment layer of the model itself
    EXPECT_EQ(other, 0u);         // no main faces, no glints
}

// ---- The immediate path ---------------------------------------------------------------------

TEST_F(SceneModelDraw, DissolveFadesAlongLocalZToZeroFrom255)
{
    // Faces of a cube of half size 10: corners at local z -10 and +10.
    TestModel cube(CubeModelBytes(10, kRed));
    struct Case { float a, s, b; float alphaNear, alphaFar; } cases[] = {
        // alpha = 255 - round(|(z + a - b) s|), held at 0.
        {0.0f, 25.5f, 0.0f, 0.0f, 0.0f},       // |10 s| = 255
        {0.0f, 30.0f, 0.0f, 0.0f, 0.0f},       // beyond 255
        {10.0f, 12.0f, 0.0f, 255.0f, 15.0f},   // z + 10: 0 and 20 -> 255, 15
        {0.0f, 25.46f, 0.0f, 0.0f, 0.0f},      // 254.6 rounds to 255
        {0.0f, 25.44f, 0.0f, 1.0f, 1.0f},      // 254.4 rounds to 254
    };
    for (const Case& c : cases) {
        gModelDissolve[0] = c.a;
        gModelDissolve[1] = c.s;
        gModelDissolve[2] = c.b;
        // A capture draw carries no parameters: the CPU computes the alpha. Off
        // to the side, the eye sees a face across z too.
        Draw(cube.get(), {100, 0, 400}, MODEL_DRAW_DISSOLVE | MODEL_DRAW_CAPTURE);
        EndFrame();
        bool sawNear = false, sawFar = false;
        for (const DrawnVertex& d : Drawn()) {
            ASSERT_EQ(d.batch->parameters, nullptr);
            EXPECT_EQ(d.batch->blendMode, BLEND_MODE_ALPHA);
            const float alpha = float(d.vertex.colour >> 24);
            const float z = d.vertex.z - 400.0f;
            if (z < -9.0f) {
                sawNear = true;
                EXPECT_EQ(alpha, c.alphaNear) << c.s;
            } else if (z > 9.0f) {
                sawFar = true;
                EXPECT_EQ(alpha, c.alphaFar) << c.s;
            }
        }
        EXPECT_TRUE(sawNear);
        EXPECT_TRUE(sawFar);
    }
}

TEST_F(SceneModelDraw, GlintsAreTwoTurningQuadsPerLitEdge)
{
    gEnvColour = 0x102030;
    TestModel quad(kstest::ModelBytes({FACE_SPEC{{0, 0, -1}, kRed, MODEL_POLY_GLINTS}}, 10.0f));
    gWorldDataPresent = 1;
    Draw(quad.get(), {0, 0, 400}, MODEL_DRAW_GLINTS);
    // Four edges across the line of sight with the normal facing the eye: two
    // quads each, into the transparency list.
    EXPECT_EQ(gTransparentBatches.size(), 8u);
    for (const DrawBatch& b : gTransparentBatches) EXPECT_EQ(b.blendMode, BLEND_MODE_ADDITIVE);
    ClearFrameFaceLists();
    // Seen edge on, nothing glints.
    const MATRIX3 turned = {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}};
    Draw(quad.get(), {0, 0, 400}, MODEL_DRAW_GLINTS, turned);
    EXPECT_EQ(gTransparentBatches.size(), 0u);
}

TEST_F(SceneModelDraw, WorldRenderCallbackSeesEveryDrawAndMayDeformIt)
{
    static int calls;
    calls = 0;
    gWorldPassHooks.runWorldRenderCallbacks = [](MODEL*, MATRIX3*, VECTOR3* position, uint16_t* flags) {
        ++calls;
        if (position->x > 0.0f) {
            *flags |= MODEL_DRAW_DEFORMED;
            gModelWarp[3] = 55.0f;
            gModelWarp[4] = 1.0f;
        }
    };
    TestModel cube(CubeModelBytes(10, kRed));
    for (int f = 0; f < 3; ++f) {
        Draw(cube.get(), {-30, 0, 400}, MODEL_DRAW_STATIC_MESH);
        Draw(cube.get(), {30, 0, 400}, MODEL_DRAW_STATIC_MESH);
        EndFrame();
    }
    EXPECT_EQ(calls, 6);
    // The deformed draws stream with the warp in their parameters.
    bool warped = false;
    for (const DrawBatch& b : recorder->batches)
        if (b.geometry == 0 && b.parameters && b.parameters->data[43] == 55.0f && b.parameters->data[44] == 1.0f)
            warped = true;
    EXPECT_TRUE(warped);
    EXPECT_EQ(gModelGpuCacheCounters.draws, 2u);   // only the undeformed one, from its second frame
}

// ---- The culling front end and the object handler ------------------------------------------

TEST_F(SceneModelDraw, CubeExactlyOnAHidingBoxIsHidden)
{
    TestModel cube(CubeModelBytes(10, kRed));
    const float r = cube->radius;
    const VECTOR3 at{0, 0, 400};
    VISIBOX_ENTRY box{};
    gVisibleCubeBoxes[0] = &box;
    struct Case { float grow; int32_t drawn; } cases[] = {{0.0f, 0}, {1.0f, 0}, {-0.01f, 1}};
    for (const Case& c : cases) {
        box = {1, 0, at.x - r - c.grow, at.x + r + c.grow, at.y - r - c.grow, at.y + r + c.grow,
               at.z - r - c.grow, at.z + r + c.grow};
        gVisibleCubeBoxCount = 1;
        EXPECT_EQ(DrawModelCulled(&kIdentity, &at, cube.get(), 0, 0, 0, 1, 0, false), c.drawn) << c.grow;
    }
    gVisibleCubeBoxCount = 0;
    // Scaled rows widen the cube.
    box = {1, 0, at.x - r, at.x + r, at.y - r, at.y + r, at.z - r, at.z + r};
    gVisibleCubeBoxCount = 1;
    const MATRIX3 doubled = {{{2, 0, 0}, {0, 2, 0}, {0, 0, 2}}};
    EXPECT_EQ(DrawModelCulled(&doubled, &at, cube.get(), 0, 0, 0, 1, 0, false), 0);
    EXPECT_EQ(DrawModelCulled(&doubled, &at, cube.get(), 0, 0, 0, 1, 0, true), 1);
    gVisibleCubeBoxCount = 0;
}

TEST_F(SceneModelDraw, SphereViewTestTable)
{
    // Default view: eye at the origin looking along +z, near 4, far 10000,
    // side planes at x, y = +-320/512 z (+-240/512 z).
    struct Case { VECTOR3 c; float r; int32_t result; } cases[] = {
        {{0, 0, 400}, 10, 2},      // wholly inside
        {{0, 0, 2}, 10, 1},        // crosses the near plane
        {{0, 0, -20}, 10, 0},      // behind the near plane
        {{0, 0, 9995}, 10, 1},     // crosses the far plane
        {{0, 0, 10010}, 10, 0},    // beyond it
        {{250, 0, 400}, 10, 1},    // crosses the right side
        {{400, 0, 400}, 10, 0},    // outside it
    };
    for (const Case& c : cases) {
        float depth = -1;
        EXPECT_EQ(TestSphereInView(&c.c, &depth, c.r), c.result) << c.c.x << " " << c.c.z;
        EXPECT_EQ(depth, c.c.z);
    }
}

TEST_F(SceneModelDraw, ObjectModelHandlerReportsAndMarksWhatItDrew)
{
    InitObjectPool();
    WORLD_OBJECT* object = AllocObject();
    ASSERT_NE(object, nullptr);
    object->model = -1;
    object->renderFlags = OBJECT_RENDER_DRAWN;
    EXPECT_EQ(DrawObjectModelResult(object), -1);
    EXPECT_EQ(object->renderFlags, OBJECT_RENDER_DRAWN);   // left alone

    // A slot of the object-model cache holding a cube.
    OBJECT_MODEL& slot = gObjectModels[5];
    const std::vector<uint8_t> bytes = CubeModelBytes(10, kRed);
    ASSERT_EQ(LoadModelFromBytes(bytes.data(), bytes.size(), "models/cube.m", &slot.model, 0, 1, 0, 100), 1);
    object->model = 5;
    object->body.matrix = gIdentityMatrix;
    object->body.pos = {0, 0, 400};
    object->renderFlags = 0;
    EXPECT_EQ(DrawObjectModelResult(object), 128);
    EXPECT_EQ(object->renderFlags, OBJECT_RENDER_DRAWN);
    object->body.pos = {0, 0, -400};   // behind the eye
    EXPECT_EQ(DrawObjectModelResult(object), 0);
    EXPECT_EQ(object->renderFlags, 0u);
    object->body.pos = {0, 0, 400};
    DrawObjectModel(object);
    EXPECT_EQ(object->renderFlags, OBJECT_RENDER_DRAWN);
    FreeModels(&slot.model, 1);
    InitObjectPool();
}

TEST_F(SceneModelDraw, QuadBatchIsOneTranslucentDoubleSidedUntexturedQuad)
{
    const float corners[4][3] = {{0, 0, 100}, {10, 0, 100}, {10, 10, 100}, {0, 10, 100}};
    const uint32_t colours[4] = {0x20102030u, 0x20405060u, 0x00708090u, 0x00A0B0C0u};
    SubmitQuadBatch(corners, colours);
    EndFrame();
    ASSERT_EQ(recorder->batches.size(), 1u);
    const DrawBatch& b = recorder->batches[0];
    EXPECT_EQ(b.vertexCount, 6u);
    EXPECT_EQ(b.texture, 0u);
    EXPECT_EQ(b.blendMode, BLEND_MODE_ALPHA);
    EXPECT_EQ(b.cullMode, 0);
    EXPECT_EQ(b.depthWrite, 0);
    // Corner 0: bytes 0..3 of its word are the colour floats in order (blue,
    // green, red, alpha); the vertex stores red, green, blue, alpha.
    const DrawVertex& v = recorder->vertices[b.firstVertex];
    EXPECT_EQ(v.colour, 0x20302010u);
}

// ---- The render-world helpers ------------------------------------------------------------

TEST(SceneModelAssets, ShortReadThrowsTruncatedAssetAndItsName)
{
    kstest::ScratchDir dir;
    kstest::ScopedCurrentDir cd(dir.path());
    dir.write("levels/t/t.w", std::string("\x01\x02\x03\x04\x05\x06", 6));
    LevelAssetStream stream("levels/t/t.w");
    EXPECT_EQ(ReadAssetU32(stream), 0x04030201u);
    EXPECT_EQ(kstest::SceneErrorText([&] { ReadAssetU32(stream); }), "Truncated asset levels/t/t.w");
    EXPECT_STREQ(ErrorModelPath(), "models/error.mdl");
}

} // namespace
