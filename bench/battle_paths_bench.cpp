// The Battle Tag planner's searches on the largest generated arena (Boiler
// Room, track_19, its graph built as a split-screen Battle Tag start builds
// it): an ordinary search from a node in the middle of the arena, and a
// whole flee plan of a carrier there with three chasers about (the search
// with the carrier's terms, the scoring and the escape-circuit tests). At
// most one search runs in a race frame, so a flee plan must stay under 2 ms to
// leave a 60 Hz frame its time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "ai/ai_services.h"
#include "ai/battle_paths.h"
#include "battle_arena.h"
#include "objects/objects_services.h"
#include "physics/player_slots.h"
#include "race/race_frame.h"

namespace {

void FreeGraph()
{
    gSession.gameMode = GAME_MODE_NONE;
    ResetBattleBots();
    gSplitRaceActive = 0;
}

// The linked node nearest the middle of the graph's bounds.
int32_t MiddleNode()
{
    VECTOR3 lo = gNavNodes[0].position, hi = lo;
    for (const NAV_NODE& n : gNavNodes) {
        lo = {std::min(lo.x, n.position.x), std::min(lo.y, n.position.y), std::min(lo.z, n.position.z)};
        hi = {std::max(hi.x, n.position.x), std::max(hi.y, n.position.y), std::max(hi.z, n.position.z)};
    }
    return FindNearestNavNode({(lo.x + hi.x) * 0.5f, (lo.y + hi.y) * 0.5f - NAV_BODY_HEIGHT, (lo.z + hi.z) * 0.5f}, -1);
}

void BM_BattleSearchLargestArena(benchmark::State& state)
{
    kbench::LargestArena arena;
    if (!arena.error().empty()) {
        state.SkipWithError(arena.error().c_str());
        return;
    }
    kbench::BuildBattleGraphQuietly();
    const int32_t start = MiddleNode();
    std::vector<float> costs;
    std::vector<int32_t> parents;
    for (auto _ : state) {
        SearchNavCosts(start, costs, parents, -1, nullptr, nullptr);
        benchmark::DoNotOptimize(costs.data());
    }
    size_t reached = 0;
    for (float c : costs) reached += c < NAV_UNREACHED_COST;
    state.counters["nodes"] = double(gNavNodes.size());
    state.counters["reached"] = double(reached);
    FreeGraph();
}

void BM_BattleFleePlanLargestArena(benchmark::State& state)
{
    kbench::LargestArena arena;
    if (!arena.error().empty()) {
        state.SkipWithError(arena.error().c_str());
        return;
    }
    kbench::BuildBattleGraphQuietly();
    const int32_t start = MiddleNode();
    // The carrier in slot 0 on the middle node, three chasers on nodes around it.
    auto bodies = std::make_unique<WORLD_OBJECT[]>(4);
    WORLD_OBJECT star{};
    PLAYER_SLOT* const savedList = gPlayerList;
    gPlayerList = nullptr;
    PLAYER_SLOT* last = nullptr;
    for (int32_t i = 0; i < 4; ++i) {
        PLAYER_SLOT* p = &gPlayerSlots[i];
        *p = PLAYER_SLOT{};
        p->index = i;
        p->type = PLAYER_CPU;
        const size_t node = (size_t(start) + size_t(i) * 997) % gNavNodes.size();
        const VECTOR3 ground = gNavNodes[i == 0 ? size_t(start) : node].position;
        const VECTOR3 at{ground.x, ground.y - NAV_BODY_HEIGHT, ground.z};
        const VECTOR3 ahead{at.x + 1, at.y, at.z};
        bodies[size_t(i)].body.pos = at;
        bodies[size_t(i)].body.bodyCollide = 1;
        bodies[size_t(i)].owner = p;
        BuildLookMatrix(&at, &ahead, &bodies[size_t(i)].body.matrix);
        p->body = &bodies[size_t(i)];
        p->car.body = p->body;
        if (last) {
            last->next = p;
            p->prev = last;
        } else {
            gPlayerList = p;
        }
        last = p;
    }
    star.owner = &gPlayerSlots[0];
    WORLD_OBJECT* const savedStar = gBattleStarObject;
    gBattleStarObject = &star;
    BOT_STATE& carrier = gBotStates[0];
    for (auto _ : state) {
        ++gFrameCounter;
        carrier.path.clear();   // no path to keep: the plan searches
        PlanBotPath(gPlayerSlots[0], carrier);
        benchmark::DoNotOptimize(carrier.path.data());
    }
    state.counters["nodes"] = double(gNavNodes.size());
    state.counters["escape_loops"] = double(gBotStats.escapeLoops) / double(std::max<uint32_t>(gBotStats.fleePlans, 1));
    state.counters["path_nodes"] = double(carrier.path.size());
    state.counters["peak_plan_ms"] = double(gBotStats.peakPlanMs);
    gBattleStarObject = savedStar;
    for (int32_t i = 0; i < 4; ++i) gPlayerSlots[i] = PLAYER_SLOT{};
    gPlayerList = savedList;
    FreeGraph();
}

BENCHMARK(BM_BattleSearchLargestArena)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BattleFleePlanLargestArena)->Unit(benchmark::kMillisecond);

} // namespace
