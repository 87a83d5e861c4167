// The route arrows on the longest generated circuit, track_20 (content from
// game/, written by scripts/content), loaded on a back-end without a device:
//
// - BM_RouteBuild: BuildRouteGeometry, the work of the first race frame that
//   draws arrows (every segment sampled and pressed onto the ground by ray
//   casts, the arrows placed and pressed down); the figure to reach is 50 ms.
// - BM_RouteArrowsDraw: DrawRouteArrows of one view, the player's car some
//   seconds into the race with the arrows ahead of it faded in: tracking, the
//   fades of every arrow and one batch; the figure to reach is 50 us and no
//   heap allocation ("allocs" per call).
#include <benchmark/benchmark.h>
#include "bench_race.h"

#include <filesystem>
#include <string>

#include "ai/ai_driver.h"
#include "allocation_counter.h"
#include "level/content_discovery.h"
#include "level/render_world.h"
#include "physics/player_slots.h"
#include "race/race_frame.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "race/route_arrows.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t kFrameMs = 16;

// A race of two cars on track_20, the player's car driven by the CPU driver,
// run to `seconds` after the start with the arrows drawn every frame.
std::string DriveRouteRace(kbench::BenchRace& race, float seconds)
{
    if (!race.error().empty()) return race.error();
    gViewPlayer->readControls = ControlAiCar;
    const int frames = (5000 + int(seconds * 1000.0f)) / int(kFrameMs);
    for (int i = 0; i < frames; ++i) {
        kstest::AdvanceFrameClocks(kFrameMs);
        BeginRenderFrame(race.facade());
        UpdateRaceFrame();
        DrawRouteArrows();
        EndRenderFrame();
    }
    return gRouteBuilt ? "" : "the route was not built";
}

kstest::RACE_CHOICE RouteRaceChoice()
{
    kstest::RACE_CHOICE choice;
    choice.track = "track_20";
    choice.cars = 2;
    return choice;
}

void BM_RouteBuild(benchmark::State& state)
{
    kbench::BenchRace race(RouteRaceChoice(), true);
    const std::string error = DriveRouteRace(race, 0.5f);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        BuildRouteGeometry();
        benchmark::DoNotOptimize(gRouteArrows.data());
    }
    size_t samples = 0;
    for (const ROUTE_SEGMENT& s : gRouteSegments) samples += s.samples.size();
    state.counters["segments"] = double(gRouteSegments.size());
    state.counters["samples"] = double(samples);
    state.counters["arrows"] = double(gRouteArrows.size());
}

void BM_RouteArrowsDraw(benchmark::State& state)
{
    kbench::BenchRace race(RouteRaceChoice(), true);
    const std::string error = DriveRouteRace(race, 6.0f);
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    BeginRenderFrame(race.facade());
    DrawRouteArrows();   // the frame's lists have their room
    int64_t allocations = 0;
    int32_t drawn = 0;
    for (auto _ : state) {
        gFrameVertices.clear();
        gFrameBatches.clear();
        kbench::BeginCountingAllocations();
        DrawRouteArrows();
        allocations += kbench::EndCountingAllocations();
        drawn = gRouteArrowsDrawn;
    }
    state.counters["arrows"] = double(gRouteArrows.size());
    state.counters["drawn"] = double(drawn);
    state.counters["allocs"] = double(allocations) / double(state.iterations());
}

BENCHMARK(BM_RouteBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RouteArrowsDraw)->Unit(benchmark::kMicrosecond);

} // namespace
