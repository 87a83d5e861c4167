// A race simulated with nothing drawn: 16 CPU cars on the generated circuit
// track_00 (content from game/, written by scripts/content), loaded on a
// back-end without a device; the countdown passes, then every iteration is
// one UpdateRaceFrame of 1/60 s on this thread. "realtime_x" is simulated
// seconds per wall-clock second; the figure to reach is 230.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "frontend/player_settings_values.h"
#include "level/content_discovery.h"
#include "level/level_load.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "level/render_world.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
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

constexpr float kFrameSeconds = 1.0f / 60.0f;

// The frame loop's clocks for one scripted frame of 1/60 s.
void AdvanceClocks(double& carryMs)
{
    const double ms = double(kFrameSeconds) * 1000.0 + carryMs;
    gFrameMs = static_cast<uint32_t>(ms);
    carryMs = ms - gFrameMs;
    gFrameDt = kFrameSeconds;
    gWallTimeMs += gFrameMs;
}

void BM_RaceSimulation16Cpu(benchmark::State& state)
{
    const fs::path game = fs::path(KESTRUNE_SOURCE_DIR) / "game";
    if (!fs::exists(game / "levels/track_00/track_00.w")) {
        state.SkipWithError("no generated content (run scripts/content)");
        return;
    }
    const fs::path previous = fs::current_path();
    fs::current_path(game);
    DiscoverContent();

    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    RenderWorldHolder* holder = CreateRenderWorldHolder();

    gMenuRaceOptions.track = FindLevelIndex("track_00");
    gMenuRaceOptions.cars = 16;
    gMenuRaceOptions.laps = 20;
    gMenuRaceOptions.pickups = 1;
    gSelectedCar = gMenuRaceOptions.playerCar;
    gPlayerSettings.single_same_car = 0;
    gPlayerSettings.single_bot_rating = -1;
    gPlayerSettings.mode = PHYSICS_MODE_ARCADE;
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    ks::gGameplayRandom.Seed(0x5EED);
    ks::gPresentationRandom.Seed(0x5EED);
    gWallTimeMs = 100000;
    SetupRaceForMode();
    LoadRace(*holder);
    int32_t cars = 0;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next, ++cars) SetPlayerType(p, PLAYER_CPU);

    double carryMs = 0.0;
    while (gCountdownMs != 0 || !gRaceStarted) {
        AdvanceClocks(carryMs);
        UpdateRaceFrame();
    }
    for (auto _ : state) {
        AdvanceClocks(carryMs);
        UpdateRaceFrame();
    }
    state.counters["cars"] = cars;
    state.counters["realtime_x"] =
        benchmark::Counter(double(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate);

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

BENCHMARK(BM_RaceSimulation16Cpu)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
