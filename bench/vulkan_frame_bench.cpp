// The busy frame (tests/render/busy_frame.h) on the Vulkan back-end, headless:
// each iteration renders the frame, submits it and waits for the GPU, so the
// figure includes the rasterisation on lavapipe, as the OpenGL figure of
// opengl_frame_bench.cpp includes llvmpipe's. The second variant changes every
// frame a little (one batch's clip rectangle), so the chunk holding it is
// recorded again while the others replay.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "render/busy_frame.h"
#include "render/vulkan/vk_probe.h"
#include "render/vulkan/vulkan_backend.h"

namespace {

void RenderBusyFrames(benchmark::State& state, bool changing) {
    auto backend = std::make_unique<VulkanBackend>();
    try {
        backend->Init(nullptr);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        backend->Destroy();
        return;
    }
    kstest::BUSY_FRAME frame;
    kstest::BuildBusyFrame(frame, *backend);
    backend->SetVirtualCanvasSize(640.0f, 480.0f);
    // The first frame builds the 96 pipelines and uploads the geometry, as the
    // start-up frame and the level load do in the game.
    backend->RenderFrame(frame.vertices, frame.batches);
    uint64_t n = 0;
    for (auto _ : state) {
        if (changing) frame.batches.back().viewport[2] = 600.0f + float(n++ % 2);
        backend->RenderFrame(frame.vertices, frame.batches);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    const VulkanBackendProbe probe(*backend);
    state.counters["batches"] = double(probe.DrawRecords().size());
    state.counters["chunks"] = double(probe.ChunkCount());
    state.counters["gpuDraws"] = probe.Techniques().gpuDraws ? 1.0 : 0.0;
    backend->Destroy();
}

void BM_VulkanBusyFrame(benchmark::State& state) { RenderBusyFrames(state, false); }
void BM_VulkanBusyFrameChanging(benchmark::State& state) { RenderBusyFrames(state, true); }
BENCHMARK(BM_VulkanBusyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_VulkanBusyFrameChanging)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
