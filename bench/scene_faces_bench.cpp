// Scene face preparation: a world-sized polygon list to batches and vertices
// (serial below 2048 polygons, parallel from there), the transparency flush
// with deferred face jobs, the ordering of transparent keys with and without
// last frame's permutation, a retained mesh drawn from its cache and the light
// snapshot of a still object. Lists are built after BeginRenderFrame on a
// recording back-end (the hand-off to a device is not measured).
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "level/world_file.h"
#include "platform/random.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "scene/face_preparation.h"
#include "scene/light_snapshots.h"
#include "scene/mesh_cache.h"
#include "scene/scene_state.h"
#include "scene/view_state.h"

namespace {

struct SceneBench {
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    TextureHandle page{nullptr, 1, 256, 256, 0, 0, 1};
    ~SceneBench() { DestroyRenderer(facade); }
};

// A level-like list: textured quads and triangles facing the eye, a tenth of
// them translucent, spread over the view.
std::vector<RenderPoly> WorldPolys(int n, TextureHandle* page)
{
    ks::RandomStream random{5};
    std::vector<RenderPoly> polys(static_cast<size_t>(n));
    for (RenderPoly& p : polys) {
        const bool quad = random.Next() % 3 != 0;
        p.vertexCount = quad ? 4 : 3;
        p.flags = (quad ? POLY_QUAD : 0u) | (random.Next() % 10 == 0 ? POLY_TRANSLUCENT : 0u);
        p.texture = page;
        p.sourceIndex = -1;
        const float x = float(random.Next() % 4000) - 2000.0f, y = float(random.Next() % 2000) - 1000.0f;
        const float z = 200.0f + float(random.Next() % 8000);
        const float xy[4][2] = {{0, 0}, {64, 0}, {64, 64}, {0, 64}};
        const float u0 = float(random.Next() % 4) * 0.25f;
        for (int k = 0; k < 4; ++k) {
            const int c = quad ? k : (k == 2 ? 3 : k);
            RenderPolyVertex& v = p.v[k];
            v.x = x + xy[c][0];
            v.y = y + xy[c][1];
            v.z = z;
            v.u = u0 + xy[c][0] / 256.0f;
            v.v = xy[c][1] / 256.0f;
            for (float& ch : v.colour) ch = float(random.Next() % 256);
        }
    }
    return polys;
}

void BM_DrawRenderPolys(benchmark::State& state)
{
    SceneBench bench;
    const std::vector<RenderPoly> polys = WorldPolys(int(state.range(0)), &bench.page);
    gWorldDataPresent = 0;
    for (auto _ : state) {
        BeginRenderFrame(bench.facade);
        DrawRenderPolys(polys, false, false, true);
        benchmark::DoNotOptimize(gFrameVertices.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DrawRenderPolys)->Arg(2047)->Arg(2048)->Arg(20000)->Arg(100000)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Deferred jobs of cached meshes, resolved and drawn by the final flush.
void BM_PrepareFrameFacesJobs(benchmark::State& state)
{
    SceneBench bench;
    const int jobs = int(state.range(0)), perJob = int(state.range(1));
    ks::RandomStream random{9};
    std::vector<std::shared_ptr<const PreparedFaceList>> meshes;
    for (int j = 0; j < jobs; ++j) {
        auto faces = std::make_shared<PreparedFaceList>();
        for (int i = 0; i < perJob; ++i) {
            PreparedFace f{};
            InitBatchDescription(f.batch);
            f.batch.vertexCount = 6;
            f.batch.geometry = 1;
            f.batch.firstVertex = uint32_t(i * 6);
            const float z = 100.0f + float(random.Next() % 8000);
            f.centroid = {float(random.Next() % 1000), 0.0f, z};
            f.facing.origin = f.centroid;
            f.facing.normalA = f.facing.normalB = {0.0f, 0.0f, random.Next() % 4 ? 1.0f : -1.0f};
            f.flags = POLY_TRANSLUCENT;
            f.quad = 1;
            faces->push_back(f);
        }
        meshes.push_back(std::move(faces));
    }
    CameraUniforms camera{};
    for (auto _ : state) {
        BeginRenderFrame(bench.facade);
        for (const auto& faces : meshes) QueueFaceJob(faces, &camera, nullptr, nullptr, 128.0f / 255.0f);
        PrepareFrameFaces(false);
        benchmark::DoNotOptimize(gFrameBatches.data());
    }
    state.SetItemsProcessed(state.iterations() * jobs * perJob);
}
BENCHMARK(BM_PrepareFrameFacesJobs)->Args({3, 1000})->Args({8, 1000})->Args({16, 2000})->Unit(benchmark::kMicrosecond)->UseRealTime();

// The final flush of a view's effect faces: `faces` projected sprites of
// three states (4 to 120 units wide, over the whole canvas) in the frame list,
// ordered, grouped by state (face_grouping.h) and submitted. groups: the
// groups the flush made.
void BM_FlushEffectFaces(benchmark::State& state)
{
    SceneBench bench;
    const int count = int(state.range(0));
    struct SPRITE {
        float x, y, size, depth;
        uint32_t texture;
        int32_t blend;
    };
    ks::RandomStream random{17};
    std::vector<SPRITE> sprites;
    const int32_t blends[3] = {BLEND_MODE_DARKEN, BLEND_MODE_ALPHA, BLEND_MODE_ADDITIVE};
    for (int i = 0; i < count; ++i) {
        const uint32_t kind = random.Next() % 3;
        const float size = float(4 + random.Next() % 117);
        sprites.push_back({float(random.Next() % 640) - size / 2, float(random.Next() % 480) - size / 2, size,
                           float(10 + random.Next() % 8000), 3 + kind, blends[kind]});
    }
    size_t groups = 0;
    for (auto _ : state) {
        BeginRenderFrame(bench.facade);
        const FACE_GROUPING_STATS before = gFaceGroupingStats;
        for (const SPRITE& s : sprites) {
            uint32_t first = 0;
            DrawVertex* v = ReserveDrawVertices(6, &first);
            const float corners[6][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 0}, {1, 1}, {0, 1}};
            for (int k = 0; k < 6; ++k) {
                v[k].x = s.x + corners[k][0] * s.size;
                v[k].y = s.y + corners[k][1] * s.size;
                v[k].w = 1.0f / s.depth;
            }
            DrawBatch b{};
            InitBatchDescription(b);
            b.firstVertex = first;
            b.vertexCount = 6;
            b.texture = s.texture;
            b.blendMode = s.blend;
            b.depthWrite = 0;
            AddTransparentFace(s.depth, b, 0);
        }
        gFaceQueueOpen = 1;
        PrepareFrameFaces(false);
        groups = gFaceGroupingStats.groups - before.groups;
        benchmark::DoNotOptimize(gFrameBatches.data());
    }
    state.counters["groups"] = double(groups);
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_FlushEffectFaces)->Arg(500)->Arg(2000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_OrderTransparentKeys(benchmark::State& state)
{
    const bool still = state.range(1) != 0;   // the same keys every frame: the permutation is reused
    ks::RandomStream random{3};
    std::vector<TRANSPARENT_KEY> keys(size_t(state.range(0)));
    for (size_t i = 0; i < keys.size(); ++i) keys[i] = {float(random.Next()) * 0.25f, int32_t(i)};
    TransparentOrderCache cache;
    uint32_t frame = 0;
    for (auto _ : state) {
        gTransparentKeys = keys;
        if (!still) gTransparentKeys[size_t(frame++ % keys.size())].depth = -1.0f;   // breaks the remembered order
        OrderTransparentKeys(cache);
        benchmark::DoNotOptimize(gTransparentKeys.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OrderTransparentKeys)->Args({5000, 1})->Args({5000, 0})->Args({200, 0})->Unit(benchmark::kMicrosecond);

} // namespace

// ---- Retained meshes and light snapshots ------------------------------------------------

namespace {

// A cached mesh drawn every frame from the same eye: opaque batches and a
// translucent part below and above the 512-face job threshold, then flushed.
void BM_DrawCachedMesh(benchmark::State& state)
{
    SceneBench bench;
    std::vector<RenderPoly> polys = WorldPolys(int(state.range(0)), &bench.page);
    for (size_t i = 0; i < polys.size(); ++i)
        polys[i].flags = (polys[i].flags & ~POLY_TRANSLUCENT) | (i < size_t(state.range(1)) ? POLY_TRANSLUCENT : 0u);
    BeginRenderFrame(bench.facade);
    WORLD_MESH mesh{};
    MeshGpuCache cache;
    BuildMeshCache(cache, mesh, polys);
    gWorldDataPresent = 1;
    for (auto _ : state) {
        BeginRenderFrame(bench.facade);
        DrawCachedMesh(cache, nullptr, nullptr);
        PrepareFrameFaces(false);
        benchmark::DoNotOptimize(gFrameBatches.data());
    }
    gWorldDataPresent = 0;
    ReleaseMeshGpuCache(cache);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DrawCachedMesh)->Args({4000, 400})->Args({4000, 2000})->Unit(benchmark::kMicrosecond);

// A still object under still lights: the snapshot is found and kept.
void BM_PrepareLightSnapshotStill(benchmark::State& state)
{
    static LIGHT lights[16];
    gGatheredLightCount = 0;
    for (int i = 0; i < int(state.range(0)); ++i) {
        LIGHT& l = lights[i];
        l = LIGHT{};
        l.position = {float(i) * 10.0f, 0.0f, 0.0f};
        l.reach = 100.0f;
        l.axes = gIdentityMatrix;
        l.coneWidth = 45.0f;
        l.red = l.green = l.blue = 100;
        l.flags = LIGHT_MODELS;
        ComputeLightDerivedFields(&l);
        gGatheredLights[gGatheredLightCount++] = &l;
    }
    const VECTOR3 position{1.0f, 2.0f, 3.0f};
    int objects[64];
    for (auto _ : state)
        for (int& key : objects) benchmark::DoNotOptimize(PrepareLightSnapshot(&key, gIdentityMatrix, position, 0));
    ClearLightSnapshots();
    gGatheredLightCount = 0;
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_PrepareLightSnapshotStill)->Arg(1)->Arg(8)->Arg(16);

} // namespace
