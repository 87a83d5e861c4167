// The CPU driver's think for a frozen field: the 30 cars of a Tindrel Ferrago
// race on the generated circuit track_20 (content from game/, written by
// scripts/content), all driven by the CPU, every fifth car moved off the road
// so that it is lost (no zone, no node) and searches. Nothing moves: every
// iteration is one DecideAi of 1/30 s for each car. "think" is the mean wall
// time of one think; the figure to reach is 1 us.
#include <benchmark/benchmark.h>
#include "bench_race.h"

#include <filesystem>
#include <string>

#include "ai/ai_services.h"
#include "level/content_discovery.h"
#include "level/render_world.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/race_clock.h"
#include "race/race_frame.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"

namespace {

namespace fs = std::filesystem;

void BM_DecideAiFrozenField30(benchmark::State& state)
{
    kstest::RACE_CHOICE choice;
    choice.track = "track_20";
    choice.mode = GAME_MODE_TINDREL_FERRAGO;
    choice.cars = 30;
    kbench::BenchRace race(choice);
    if (!race.error().empty()) {
        state.SkipWithError(race.error().c_str());
        return;
    }
    gCountdownMs = 0;

    int32_t cars = 0, lost = 0;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next, ++cars) {
        SetPlayerType(p, PLAYER_CPU);
        p->ai.aiState = AI_STATE_RACE;
        if (cars % 5 == 4) {
            // Far out beside the circuit, under the ground's edge of the world.
            p->body->body.pos.x += 40000.0f;
            ++lost;
        }
    }
    gFrameDt = 1.0f / 30.0f;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) DecideAi(p);   // the first finds the lost ones lost
    const uint32_t before = gAiThinkCount;
    for (auto _ : state)
        for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) DecideAi(p);
    const double thinks = double(gAiThinkCount - before);
    state.counters["cars"] = cars;
    state.counters["lost"] = lost;
    state.counters["think"] = benchmark::Counter(thinks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_DecideAiFrozenField30)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
