// 200 models in one 640 x 480 view, each a lit, environment-mapped box of 96
// quads (a level object or car body's size), drawn by DrawModelInstance in the
// steady state of each path: from the model GPU cache (static meshes, and
// models keyed by their content), replayed from the capture cache, and on the
// immediate path (KESTRUNE_STREAM_MODELS). The list building is measured on a
// recording back-end; the Vulkan variants render the whole frame on the
// device (lavapipe here) and wait for it.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "level/models.h"
#include "level/world_file_format.h"
#include "platform/binary_io.h"
#include "race/race_services.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "render/vulkan/vulkan_backend.h"
#include "scene/env_mapping.h"
#include "scene/face_preparation.h"
#include "scene/model_caches.h"
#include "scene/model_draw.h"
#include "scene/scene_state.h"
#include "scene/view_state.h"
#include "scene/world_pass.h"
#include "scene/world_fixture.h"
#include "scene/world_pass_state.h"

namespace {

// Compares four ways of drawing the same 200 boxes, with the path chosen by global switches and
// draw flags. BoxModelBytes makes one model file in memory, and Scene loads it into 200 separate
// models with their own places and rotations. Prepare resets the shared caches and options and
// returns the flags that Scene::Draw passes on. Both benchmarks then draw 30 untimed frames so
// that the caches have settled before the loop. Finish empties the caches again and has to run
// before the renderer is destroyed.
constexpr int kModels = 200;
constexpr int kGrid = 4;   // quads per face edge

// The benchmark argument is cast straight to this type, so the order must match the DenseRange
// values 0 to 3 and the names in ArgName.
enum Variant { GPU_STATIC, GPU_CONTENT, CAPTURE, IMMEDIATE };

// A box of half size 30 whose faces are split into kGrid x kGrid quads.
std::vector<uint8_t> BoxModelBytes()
{
    MODEL_LOD_DATA lod;
    const float n[6][3] = {{0, 0, -1}, {0, 0, 1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    // Each face gets its own 25 vertices, because they carry the face's normal and cannot be
    // shared at the edges. Six faces give 150 vertices and 6 x 16 = 96 quads.
    for (const auto& f : n) {
        const VECTOR3 normal{f[0], f[1], f[2]};
        // u must not be parallel to the normal, or the cross product would be zero. Faces along x
        // therefore use the z axis and the others the x axis.
        const VECTOR3 u = f[0] != 0.0f ? VECTOR3{0, 0, 1} : VECTOR3{1, 0, 0};
        const VECTOR3 v = CrossProduct(u, normal);
        const uint16_t base = uint16_t(lod.vertices.size());
        for (int j = 0; j <= kGrid; ++j)
            for (int i = 0; i <= kGrid; ++i) {
                // Maps grid steps 0 to 4 onto -1 to 1: i = 0 gives -1, i = 2 gives 0 and i = 4
                // gives 1, which the factor 30 turns into the half size.
                const float a = -1.0f + 2.0f * float(i) / kGrid, b = -1.0f + 2.0f * float(j) / kGrid;
                const VECTOR3 p = (normal + u * a + v * b) * 30.0f;
                lod.vertices.push_back({{p.x, p.y, p.z}, {f[0], f[1], f[2]}});
            }
        for (int j = 0; j < kGrid; ++j)
            for (int i = 0; i < kGrid; ++i) {
                WORLD_POLY_RECORD q{};
                q.flags = WORLD_POLY_QUAD;
                q.texture = -1;
                // A row holds kGrid + 1 = 5 vertices. With base 0, j = 1 and i = 2, c is 7 and the
                // corners are 7, 8, 13 and 12, in order round the quad.
                const uint16_t c = uint16_t(base + j * (kGrid + 1) + i);
                const uint16_t corners[4] = {c, uint16_t(c + 1), uint16_t(c + kGrid + 2), uint16_t(c + kGrid + 1)};
                for (int k = 0; k < 4; ++k) {
                    q.vertex[k] = corners[k];
                    // The step is at most 7, giving 0x273E55 at the top, so no channel carries
                    // into its neighbour.
                    q.colour[k] = 0xFF000000u | uint32_t(0x203040 + 0x10203 * ((i + j + k) % 8));
                    q.uv[k][0] = float(k & 1);
                    q.uv[k][1] = float(k >> 1);
                }
                lod.polys.push_back(q);
            }
    }
    ks::ByteWriter w;
    WriteModelFile(w, {lod});
    return w.bytes;
}

void SetView()
{
    kstest::SetTestView({0, -400, -600}, {0, 0, 900}, 10000.0f);
}

struct Scene {
    std::vector<MODEL> models = std::vector<MODEL>(kModels);
    std::vector<MATRIX3> matrices = std::vector<MATRIX3>(kModels);
    std::vector<VECTOR3> positions = std::vector<VECTOR3>(kModels);
    Scene()
    {
        const std::vector<uint8_t> bytes = BoxModelBytes();
        for (int i = 0; i < kModels; ++i) {
            LoadModelFromBytes(bytes.data(), bytes.size(), "models/box.m", &models[size_t(i)], 0, 1, 0, 100);
            MODEL& m = models[size_t(i)];
            // Gives the vertices red light values from 10 to 29, repeating every 20 vertices.
            for (int k = 0; k < m.vertexCount; ++k) m.vertices[k].lightRed = 10 + k % 20;
            RotationMatrixXYZ(&matrices[size_t(i)], 0.01f * float(i % 7), 0.013f * float(i), 0.0f);
            // Lays the models out in 10 rows of 20, with x from -855 to 855 and z from 300 to
            // 1380. Model 25 is column 5 of row 1, at x = -405 and z = 420.
            positions[size_t(i)] = {float(i % 20) * 90.0f - 855.0f, 0.0f, 300.0f + float(i / 20) * 120.0f};
        }
    }
    ~Scene() { FreeModels(models.data(), kModels); }
    void Draw(uint16_t flags)
    {
        // Refilled for every frame. At one unit per model, 200 models would need seven frames,
        // well within the 30 warm-up frames.
        gCacheBuildBudget = 32;
        for (int i = 0; i < kModels; ++i) {
            // Depends on the model's own position and rotation, so it is set again right before
            // each draw.
            SetEnvMatrixFromCamera(&positions[size_t(i)], &matrices[size_t(i)], 0.0f, 0x406080, 0.0f, 1.0f);
            DrawModelInstance(&models[size_t(i)], &matrices[size_t(i)], &positions[size_t(i)], flags);
        }
    }
};

// Starts from cleared caches and default switches, so no variant inherits state from the one
// before. GPU_CONTENT and IMMEDIATE return the same flags and differ only in streamModels.
uint16_t Prepare(Variant variant)
{
    ClearModelCaches();
    ModelDrawSwitches() = MODEL_DRAW_SWITCHES{};
    ModelDrawSwitches().streamModels = variant == IMMEDIATE;
    gRenderOptions = RENDER_OPTIONS{};
    gRenderOptions.envMapping = 1;
    gWorldDataPresent = 1;
    SetView();
    uint16_t flags = MODEL_DRAW_LIT | MODEL_DRAW_ENV_CAMERA;
    if (variant == GPU_STATIC) flags |= MODEL_DRAW_STATIC_MESH;
    if (variant == CAPTURE) flags |= MODEL_DRAW_CAPTURE;
    return flags;
}

// Called while the renderer still exists. The Scene is a local of the caller, so its models are
// freed later, after the caches have been emptied.
void Finish()
{
    ClearModelCaches();
    ClearFrameFaceLists();
    ModelDrawSwitches() = MODEL_DRAW_SWITCHES{};
    gWorldDataPresent = 0;
}

// The lists of one view on a recording back-end.
void BM_ModelDrawLists(benchmark::State& state)
{
    const Variant variant = Variant(state.range(0));
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    Scene scene;
    const uint16_t flags = Prepare(variant);
    for (int warm = 0; warm < 30; ++warm) {
        BeginRenderFrame(facade);
        scene.Draw(flags);
        PrepareFrameFaces(false);
    }
    // Zeroed after the warm-up so that cacheDraws counts timed frames only.
    gModelGpuCacheCounters = MODEL_GPU_CACHE_COUNTERS{};
    gModelCacheHits = 0;
    for (auto _ : state) {
        BeginRenderFrame(facade);
        scene.Draw(flags);
        PrepareFrameFaces(false);
    }
    state.counters["batches"] = double(gFrameBatches.size());
    // Adds the hits of both caches, so one figure serves the GPU and capture variants; 200 means
    // that every model came from a cache.
    state.counters["cacheDraws"] = double(gModelGpuCacheCounters.draws + gModelCacheHits) / double(state.iterations());
    state.SetItemsProcessed(state.iterations() * kModels);
    Finish();
    DestroyRenderer(facade);
}
BENCHMARK(BM_ModelDrawLists)->ArgName("gpuStatic|gpuContent|capture|immediate")->DenseRange(0, 3)
    ->Unit(benchmark::kMicrosecond);

// Whole frames on the Vulkan device.
void BM_ModelDrawVulkanFrame(benchmark::State& state)
{
    const Variant variant = Variant(state.range(0));
    auto backend = std::make_unique<VulkanBackend>();
    try {
        // Runs before any global state is changed, so a failure can return without Finish.
        backend->Init(nullptr);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    RendererFacade facade = CreateRendererFacade(std::move(backend));
    Scene scene;
    const uint16_t flags = Prepare(variant);
    std::vector<uint8_t> pixels;
    auto frame = [&] {
        BeginRenderFrame(facade);
        scene.Draw(flags);
        PrepareFrameFaces(false);
        EndRenderFrame();
        // Reading the pixels back keeps the device's work inside the measured frame instead of
        // ending it at the hand-off.
        ReadFramePixels(facade, pixels);
    };
    for (int warm = 0; warm < 30; ++warm) frame();
    for (auto _ : state) frame();
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    Finish();
    DestroyRenderer(facade);
}
// Wall-clock time is used because waiting for the device costs the main thread little CPU time;
// the fps rate follows the same clock.
BENCHMARK(BM_ModelDrawVulkanFrame)->ArgName("gpuStatic|gpuContent|capture|immediate")->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
