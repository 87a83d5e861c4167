// Whole physics steps of a race on a generated circuit (Harbour Loop): the
// level's collision, instances and fields as a race loads them, 1, 8, 16 or 30
// generated cars on a grid behind the line, driven by a script of throttle and
// steering (full throttle with a weave, a short brake every few seconds), and
// put back on the grid every 10 s of racing. Each iteration is one 8 ms step
// through RunPhysicsSteps (controls, movement, collisions, contact solves), so
// "items_per_second" reads as steps per second; the figure to reach is 37,500
// with 16 cars (300 x real time). With "whole" 1 each step is a frame of its
// own as the race frame runs it, the per-frame update first, and every car is
// marked drawn, so that its aerial is simulated. The counters give the most contacts one step
// took from the body and wheel pools (700 and 500).
//
// Needs the generated content in game/ (scripts/content). The cars are local
// players without a control source: the script writes their control input
// before each step, and the step's controls section shapes it into steering
// and engine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/player_settings_values.h"
#include "level/content_discovery.h"
#include "level/level_load.h"
#include "level/level_info.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "level/render_world.h"
#include "level/world_file.h"
#include "objects/object_types.h"
#include "objects/world_object.h"
#include "physics/body_contacts.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/car_grid.h"
#include "physics/physics_services.h"
#include "platform/frame_clock.h"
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

constexpr int kResetSteps = 1250;   // 10 s of racing, then back to the grid

// Grid type 4 continued past its 16 slots: three columns 256 apart, rows 300
// behind each other, turned to the start heading.
void GridPlace(int slot, VECTOR3* pos, MATRIX3* m)
{
    const float theta = -gStartAngle * kRevolution;
    const float c = float(std::cos(double(theta))), s = float(std::sin(double(theta)));
    const int row = slot / 3, col = slot % 3;
    const float x = 256.0f * float(col) - 256.0f, z = -300.0f * float(row) - (col == 1 ? 40.0f : 0.0f);
    *pos = {gStartPos.x + x * c - z * s, gStartPos.y - 40.0f, gStartPos.z + x * s + z * c};
    RotationMatrixY(m, -gStartAngle);
}

// Full throttle with a gentle weave (the input whose cube is 0.35 of full
// lock at its peaks); every fourth second a short brake.
void Drive(CONTROL_INPUT& in, int index, int step)
{
    const float t = float(step) * 0.008f;
    in.throttle = std::fmod(t, 4.0f) > 3.5f ? 127 : -127;
    const double weave = 0.35 * std::sin(double(t * 1.7f + float(index) * 0.9f));
    in.steer = int8_t(std::cbrt(weave) * 127.0);
}

void BM_PhysicsStep(benchmark::State& state)
{
    const int cars = int(state.range(0));
    const int32_t mode = int32_t(state.range(1));
    const bool whole = state.range(2) != 0;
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
    const int32_t levels = gLevelCount;   // a field of gSession
    gSession = SESSION_STATE{};
    gSession.levelCount = levels;
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    gSession.levelIndex = FindLevelIndex("track_00");
    gSession.physicsMode = mode;
    LoadRaceLevelData(*holder, steps);
    gStartPos = gLevelInfo.STARTPOS;
    gStartAngle = gLevelInfo.STARTROT;
    gStartGridType = gLevelInfo.STARTGRID;

    std::vector<PLAYER_SLOT*> players;
    std::vector<VECTOR3> places;
    std::vector<MATRIX3> turns;
    for (int i = 0; i < cars; ++i) {
        VECTOR3 pos;
        MATRIX3 m;
        GridPlace(i, &pos, &m);
        PLAYER_SLOT* p = CreatePlayer(PLAYER_LOCAL, 2, i % std::max(1, gCarCount), &pos, &m);
        if (!p) {
            state.SkipWithError("a car could not be made");
            break;
        }
        if (whole) p->car.inView = p->car.seenOnce = 1;
        players.push_back(p);
        places.push_back(pos);
        turns.push_back(m);
    }
    gRaceClockMs = 0;
    gStepRemainderMs = 0;
    gFrameDt = 0.016f;

    int step = 0;
    int32_t peakBody = 0, peakWheel = 0;
    for (auto _ : state) {
        if (step == kResetSteps) {
            state.PauseTiming();
            for (size_t i = 0; i < players.size(); ++i) PlaceCar(&players[i]->car, &places[i], &turns[i]);
            step = 0;
            state.ResumeTiming();
        }
        for (size_t i = 0; i < players.size(); ++i) Drive(players[i]->controls, int(i), step);
        gFrameMs = 8;
        if (whole) UpdateRaceOrderAndObjects();
        RunPhysicsSteps();
        peakBody = std::max(peakBody, gCollisionStats.nextBodyContact);
        peakWheel = std::max(peakWheel, gCollisionStats.nextWheelContact);
        ++step;
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
    state.counters["bodyContactsPeak"] = double(peakBody);
    state.counters["wheelContactsPeak"] = double(peakWheel);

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

// Cars, physics mode (1 Arcade, the settings' default; 0 Simulation), whole step.
BENCHMARK(BM_PhysicsStep)
    ->ArgNames({"cars", "mode", "whole"})
    ->Args({1, 1, 0})
    ->Args({8, 1, 0})
    ->Args({16, 1, 0})
    ->Args({30, 1, 0})
    ->Args({16, 0, 0})
    ->Args({30, 0, 0})
    ->Args({1, 1, 1})
    ->Args({8, 1, 1})
    ->Args({16, 1, 1})
    ->Args({30, 1, 1});

} // namespace
