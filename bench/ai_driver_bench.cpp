// The CPU driver's think for a frozen field: the 30 cars of a Tindrel Ferrago
// race on the generated circuit track_20 (content from game/, written by
// scripts/content), all driven by the CPU, every fifth car moved off the road
// so that it is lost (no zone, no node) and searches. Nothing moves: every
// iteration is one DecideAi of 1/30 s for each car. "think" is the mean wall
// time of one think; the figure to reach is 1 us.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "ai/ai_services.h"
#include "frontend/player_settings_values.h"
#include "level/content_discovery.h"
#include "level/level_load.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "level/render_world.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/race_clock.h"
#include "race/race_frame.h"
#include "race/race_services.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "scene/texture_pages.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

namespace fs = std::filesystem;

void BM_DecideAiFrozenField30(benchmark::State& state)
{
    const fs::path game = fs::path(KESTRUNE_SOURCE_DIR) / "game";
    if (!fs::exists(game / "levels/track_20/track_20.w")) {
        state.SkipWithError("no generated content (run scripts/content)");
        return;
    }
    const fs::path previous = fs::current_path();
    fs::current_path(game);
    DiscoverContent();

    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    RenderWorldHolder* holder = CreateRenderWorldHolder();

    gMenuRaceOptions.track = FindLevelIndex("track_20");
    gMenuRaceOptions.laps = 3;
    gMenuRaceOptions.pickups = 1;
    gSelectedCar = gMenuRaceOptions.playerCar;
    gPlayerSettings.mode = PHYSICS_MODE_ARCADE;
    gSession.gameMode = GAME_MODE_TINDREL_FERRAGO;
    ks::gGameplayRandom.Seed(0x5EED);
    ks::gPresentationRandom.Seed(0x5EED);
    SetupRaceForMode();
    LoadRace(*holder);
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

    FreeRace(*holder);
    UnloadLevel();
    for (int32_t slot = 64; slot < TEXTURE_PAGE_COUNT; ++slot) ReleaseTexturePage(slot);
    DestroyRenderWorldHolder(holder);
    DestroyRenderer(facade);
    gCarCatalogue.clear();
    AllocateCarInfo(0);
    ResetLevelTable();
    fs::current_path(previous);
}

BENCHMARK(BM_DecideAiFrozenField30)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
