// The Battle Tag start's navigation build (ResetBattleBots in a split-screen
// Battle Tag race): on the largest generated battle arena (Boiler Room,
// track_19), whose level data loads as a race loads it, and on a flat floor
// large enough for the 100,000-node cap. A Battle Tag start must not stall on
// the loading screen: the figure to reach is the level load's 100 ms. Also
// the drivable-segment test the bots run every control step, which must not
// allocate. The link pass runs on oneTBB's workers: the builds report wall
// time.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "allocation_counter.h"
#include "battle_arena.h"
#include "level/content_discovery.h"
#include "level/level_load.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "level/render_world.h"
#include "level/track_instances.h"
#include "level/world_file.h"
#include "objects/object_types.h"
#include "physics/collision_file_format.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/collision_file_load.h"
#include "race/race_session_setup.h"
#include "race/session_state.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "scene/texture_pages.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

namespace fs = std::filesystem;

// The summary line of every build goes to /dev/null while the benchmark runs.
class QuietStderr {
public:
    QuietStderr()
    {
        std::fflush(stderr);
        saved_ = dup(2);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 2);
            close(null);
        }
    }
    ~QuietStderr()
    {
        std::fflush(stderr);
        if (saved_ >= 0) {
            dup2(saved_, 2);
            close(saved_);
        }
    }

private:
    int saved_ = -1;
};

// Builds the graph once per iteration in a split-screen Battle Tag race.
void RunBuilds(benchmark::State& state)
{
    const uint8_t split = gSplitRaceActive;
    gSplitRaceActive = 1;
    gSession.gameMode = GAME_MODE_BATTLE_TAG;
    uint64_t rays = 0;
    {
        QuietStderr quiet;
        for (auto _ : state) {
            const uint64_t before = gNavRayCasts;
            ResetBattleBots();
            rays = gNavRayCasts - before;
            benchmark::DoNotOptimize(gNavNodes.data());
        }
    }
    state.counters["nodes"] = double(gNavNodes.size());
    state.counters["links"] = double(gBotStats.edges);
    state.counters["rays"] = double(rays);
    gSession.gameMode = GAME_MODE_NONE;
    ResetBattleBots();
    gSplitRaceActive = split;
}

void BM_BattleNavLargestArena(benchmark::State& state)
{
    kbench::LargestArena arena;
    if (!arena.error().empty()) {
        state.SkipWithError(arena.error().c_str());
        return;
    }
    RunBuilds(state);
}

// One floor quad over 317 x 317 grid points (100,489), in 512-unit grid cells.
void LoadFlatFloor()
{
    const float lo = -100.0f, hi = 316.0f * 128.0f + 100.0f;
    const float points[4][3] = {{lo, 0, lo}, {lo, 0, hi}, {hi, 0, hi}, {hi, 0, lo}};
    COLL_POLY_RECORD floor = MakeCollPoly(points, 4, 0, 0);
    if (floor.plane.n[1] > 0) {
        const float back[4][3] = {{hi, 0, lo}, {hi, 0, hi}, {lo, 0, hi}, {lo, 0, lo}};
        floor = MakeCollPoly(back, 4, 0, 0);
    }
    const std::vector<COLL_POLY_RECORD> polys{floor};
    const COLL_GRID_DATA grid = BuildCollisionGrid(polys, 512.0f, 10.0f);
    ks::ByteWriter w;
    WriteCollisionFile(w, polys, &grid);
    kstest::ReadCollisionWorld(w.bytes);
}

void BM_BattleNavFlatFloorAtTheNodeCap(benchmark::State& state)
{
    gInstanceCollPolys.clear();
    LoadFlatFloor();
    RunBuilds(state);
    FreeCollisionGrid();
    FreeWorldPolys();
}

// A 128-unit link across the middle of the flat floor; allocations per call reported.
void BM_DrivableSegment(benchmark::State& state)
{
    gInstanceCollPolys.clear();
    LoadFlatFloor();
    const VECTOR3 from{20000, 0, 20000}, to{20128, 0, 20128};
    int64_t allocations = 0;
    int64_t calls = 0;
    for (auto _ : state) {
        kbench::BeginCountingAllocations();
        benchmark::DoNotOptimize(IsDrivableSegment(from, to));
        allocations += kbench::EndCountingAllocations();
        ++calls;
    }
    state.counters["allocations_per_call"] = calls ? double(allocations) / double(calls) : 0.0;
    FreeCollisionGrid();
    FreeWorldPolys();
}

BENCHMARK(BM_BattleNavLargestArena)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BattleNavFlatFloorAtTheNodeCap)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DrivableSegment)->Unit(benchmark::kMicrosecond);

} // namespace
