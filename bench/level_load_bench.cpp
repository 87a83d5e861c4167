// A stock circuit's level data as a race loads it, from its information file
// to its objects (LoadRaceLevelData: overrides, level information, render
// world, world, visibility boxes, mirrors, texture pages, lights, instances,
// collision, route files, objects, force fields), on the generated content in
// game/ with its car catalogue (the parked car is a whole car) and a back-end
// without a device. The figure to reach is 100 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "level/content_discovery.h"
#include "level/level_load.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "level/render_world.h"
#include "level/world_file.h"
#include "objects/object_types.h"
#include "race/race_session_setup.h"
#include "race/session_state.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "scene/texture_pages.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

namespace fs = std::filesystem;

void LoadCircuit(benchmark::State& state, int32_t level)
{
    fs::path previous;
    const std::string missing =
        kstest::EnterDataFolder(fs::path(KESTRUNE_SOURCE_DIR) / "game", "levels/track_00/track_00.w", &previous);
    if (!missing.empty()) {
        state.SkipWithError(missing.c_str());
        return;
    }
    ResetLevelTable();
    std::fflush(stdout);
    DiscoverContent();
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    RenderWorldHolder* holder = CreateRenderWorldHolder();
    const RACE_LEVEL_STEPS steps = {InstallObjectTypeTable, nullptr, nullptr};
    gSession = SESSION_STATE{};
    gSession.levelCount = LEVEL_STOCK_COUNT;
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    gSession.levelIndex = level;
    for (auto _ : state) {
        LoadRaceLevelData(*holder, steps);
        benchmark::DoNotOptimize(gWorldMeshCount);
    }
    state.counters["meshes"] = double(gWorldMeshCount);
    UnloadLevel();
    FreeWorld();
    for (int slot = 64; slot < TEXTURE_PAGE_COUNT; ++slot) ReleaseTexturePage(slot);
    DestroyRenderWorldHolder(holder);
    DestroyRenderer(facade);
    gCarCatalogue.clear();
    AllocateCarInfo(0);
    ResetLevelTable();
    fs::current_path(previous);
}

// Harbour Loop, the first stock circuit, and Glimvale, the largest.
void BM_LevelDataTrack00(benchmark::State& state) { LoadCircuit(state, 0); }
void BM_LevelDataTrack20(benchmark::State& state) { LoadCircuit(state, 20); }

BENCHMARK(BM_LevelDataTrack00)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelDataTrack20)->Unit(benchmark::kMillisecond);

} // namespace
