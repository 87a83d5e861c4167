// The busy frame (tests/render/busy_frame.h) on the OpenGL back-end. Each
// iteration renders the frame and waits for the driver (glFinish), so the figure
// includes the rasterisation on llvmpipe. Run under a display (source
// scripts/headless); vulkan_frame_bench.cpp renders the same frame on Vulkan.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "render/busy_frame.h"
#include "render/opengl/opengl_backend.h"

namespace {

void BM_OpenGlBusyFrame(benchmark::State& state) {
    auto backend = std::make_unique<OpenGlBackend>();
    try {
        backend->Init(nullptr);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    kstest::BUSY_FRAME frame;
    kstest::BuildBusyFrame(frame, *backend);
    backend->SetVirtualCanvasSize(640.0f, 480.0f);
    for (auto _ : state) {
        backend->RenderFrame(frame.vertices, frame.batches);
        glFinish();
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draws"] = double(backend->stats.draws);
    state.counters["vertices"] = double(frame.vertices.size());
    backend->Destroy();
}
BENCHMARK(BM_OpenGlBusyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
