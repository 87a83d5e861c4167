// The whole race frame at 640 x 480: a Single Race of sixteen cars, every one
// driven as a CPU car, on the generated circuit track_00, seen through the
// race's own camera (the chase view of the viewed car after the start-grid
// sweep), drawn as the frame loop draws a race (UpdateRaceFrame,
// UpdateFogColour, RenderWorldPass, DrawRaceFrame) and rendered on OpenGL
// (llvmpipe) or on Vulkan (lavapipe, headless). Every iteration waits for the
// frame to be finished: glFinish on OpenGL; on Vulkan the next frame's
// RenderFrame submits and waits for the frame before it, and a last wait
// closes the timed loop.
//
// "racing" runs the race on, one 16 ms frame per iteration, the same frames on
// both back-ends (a fixed seed and a fixed number of iterations); "held" draws
// the frame of one moment of the race again and again (the update skipped),
// which gives the two back-ends exactly the same picture.
//
// Run under a display: `. scripts/headless` in the same shell, then
// build/release/bench/kestrune_bench --benchmark_filter=RaceFrame. Needs the
// generated content (scripts/content).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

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
#include "race/race_frame.h"
#include "race/race_services.h"
#include "render/draw_list.h"
#include "render/opengl/opengl_backend.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "render/vulkan/vulkan_backend.h"
#include "scene/model_caches.h"
#include "scene/scene_services.h"
#include "scene/texture_pages.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/car_shadow.h"
#include "vehicle/car_skins.h"

namespace {

namespace fs = std::filesystem;

enum Backend { OPENGL, VULKAN };
enum Mode { HELD, RACING };

constexpr uint32_t kSeed = 0x5EED;
constexpr uint32_t kFrameMs = 16;
constexpr int kStartFrames = 8 * 1000 / int(kFrameMs);   // the countdown and the first seconds, not drawn
constexpr int kWarmFrames = 30;                          // drawn before timing: model caches, pipelines

// Runs `work` with stdout sent to /dev/null (the catalogue and the race load
// print their progress).
template <typename Work>
void Quietly(Work work)
{
    std::fflush(stdout);
    const int savedOut = dup(1);
    const int devNull = open("/dev/null", O_WRONLY);
    if (devNull >= 0) dup2(devNull, 1);
    work();
    std::fflush(stdout);
    if (savedOut >= 0) dup2(savedOut, 1), close(savedOut);
    if (devNull >= 0) close(devNull);
}

VECTOR3 OnBody(const WORLD_OBJECT& body, VECTOR3 local)
{
    const MATRIX3& m = body.body.matrix;
    return body.body.pos + MatrixRow(m, 0) * local.x + MatrixRow(m, 1) * local.y + MatrixRow(m, 2) * local.z;
}

// The car's drawn parts where its body puts them. The race update's pose pass
// (UpdateCarPose) does nothing yet, and the cars drive now: without this the
// drawn cars would stay on the grid while their bodies race away.
void PoseCarOnBody(CAR& car)
{
    const WORLD_OBJECT& body = *car.body;
    car.bodyModelPos = OnBody(body, car.bodyOffset);
    for (int j = 0; j < CAR_WHEEL_COUNT; ++j) {
        WHEEL_PARTS& parts = car.wheelParts[j];
        parts.springPos = OnBody(body, car.springOffset[j]);
        parts.pinPos = OnBody(body, car.pinOffset[j]);
        parts.axlePos = car.wheels[j].centre;
        parts.springMatrix = parts.pinMatrix = parts.axleMatrix = body.body.matrix;
    }
    car.spinnerWorldPos = OnBody(body, car.spinnerOffset);
    car.spinnerWorldMatrix = body.body.matrix;
    for (int k = 0; k < 3; ++k)
        car.aerial.aerialNodes[k].pos = OnBody(body, car.aerialOffset + VECTOR3{0, -30.0f * float(k), 0});
}

void PoseCars()
{
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next)
        if (p->car.body) PoseCarOnBody(p->car);
}

// The race, loaded on the facade's active back-end, and its frames.
class RaceFrames {
public:
    ~RaceFrames()
    {
        if (holder_) {
            FreeRace(*holder_);
            UnloadLevel();
            for (int32_t slot = 64; slot < TEXTURE_PAGE_COUNT; ++slot) ReleaseTexturePage(slot);
            DestroyRenderWorldHolder(holder_);
        }
        ClearRaceTestViews();
        ClearModelCaches();
        gCarShadows.clear();
        gCarCatalogue.clear();
        gCarInstalled.clear();
        gCarSkins.clear();
        AllocateCarInfo(0);
        ResetLevelTable();
        if (!previous_.empty()) fs::current_path(previous_);
    }

    // "" when the race loaded, else why not.
    std::string Load(RendererFacade& facade)
    {
        facade_ = &facade;
        const fs::path game = fs::path(KESTRUNE_SOURCE_DIR) / "game";
        if (!fs::exists(game / "levels/track_00/track_00.w")) return "no generated content (run scripts/content)";
        previous_ = fs::current_path();
        fs::current_path(game);
        SetVirtualCanvasSize(facade, 640.0f, 480.0f);
        SetAspectScale(640.0f / 480.0f);
        std::string error;
        Quietly([&] {
            DiscoverContent();
            BeginRenderFrame(facade);
            holder_ = CreateRenderWorldHolder();
            gMenuRaceOptions.track = FindLevelIndex("track_00");
            gMenuRaceOptions.cars = 16;
            gMenuRaceOptions.laps = 3;
            gMenuRaceOptions.pickups = 1;
            gMenuRaceOptions.reverse = 0;
            gMenuRaceOptions.mirror = 0;
            gSelectedCar = gMenuRaceOptions.playerCar;
            std::snprintf(gLocalPlayers[0].name, sizeof gLocalPlayers[0].name, "Bench");
            gPlayerSettings.single_same_car = 0;
            gPlayerSettings.single_bot_rating = -1;
            gPlayerSettings.mode = PHYSICS_MODE_ARCADE;
            gSession.gameMode = GAME_MODE_SINGLE_RACE;
            gSession.randomCars = 0;
            gSession.randomTracks = 0;
            gSession.paused = 0;
            ks::gGameplayRandom.Seed(kSeed);
            ks::gPresentationRandom.Seed(kSeed);
            gWallTimeMs = 100000;
            try {
                SetupRaceForMode();
                LoadRace(*holder_);
            } catch (const std::exception& e) {
                error = e.what();
            }
            EndRenderFrame();
        });
        if (!error.empty()) return error;
        PoseCars();
        for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
            SetPlayerType(p, PLAYER_CPU);
            ++cars_;
        }
        return "";
    }

    // One frame of the race as the frame loop runs it; the update only when
    // `update`, the drawing only when `draw`.
    void Frame(bool update, bool draw)
    {
        gFrameMs = kFrameMs;
        gFrameDt = float(kFrameMs) / 1000.0f;
        BeginRenderFrame(*facade_);
        if (update) {
            gWallTimeMs += kFrameMs;
            UpdateRaceFrame();
            PoseCars();
        }
        if (draw) {
            UpdateFogColour();
            RenderWorldPass(*holder_);
            DrawRaceFrame();
        }
        EndRenderFrame();
    }

    int Cars() const { return cars_; }

    int CarsInView() const
    {
        int n = 0;
        for (const PLAYER_SLOT* p = gPlayerList; p; p = p->next) n += p->car.inView;
        return n;
    }

private:
    RendererFacade* facade_ = nullptr;
    RenderWorldHolder* holder_ = nullptr;
    fs::path previous_;
    int cars_ = 0;
};

// The facade of one back-end (the OpenGL one installed over a recording
// back-end, as the game installs it over Vulkan); false with the reason when
// the back-end does not start.
bool StartBackend(Backend backend, RendererFacade& facade, std::string* error)
{
    try {
        if (backend == VULKAN) {
            auto vk = std::make_unique<VulkanBackend>();
            vk->Init(nullptr);
            facade = CreateRendererFacade(std::move(vk));
        } else {
            auto gl = std::make_unique<OpenGlBackend>();
            gl->Init(nullptr);
            facade = CreateRendererFacade(CreateRecordingBackend());
            InstallOpenGlBackend(facade, std::move(gl));
        }
    } catch (const std::exception& e) {
        *error = e.what();
        return false;
    }
    return true;
}

// Waits until the last frame handed to the back-end is finished.
void FinishFrame(Backend backend, RendererFacade& facade)
{
    if (backend == OPENGL) {
        glFinish();
    } else {
        // A frame that is never presented is submitted, and waited for, by
        // the next RenderFrame; an empty frame makes it the next.
        BeginRenderFrame(facade);
        EndRenderFrame();
    }
}

void BM_RaceFrame(benchmark::State& state)
{
    const Backend backend = Backend(state.range(0));
    const Mode mode = Mode(state.range(1));
    RendererFacade facade;
    std::string error;
    if (!StartBackend(backend, facade, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    {
        RaceFrames race;
        error = race.Load(facade);
        if (!error.empty()) {
            state.SkipWithError(error.c_str());
        } else {
            for (int i = 0; i < kStartFrames; ++i) race.Frame(true, false);
            for (int i = 0; i < kWarmFrames; ++i) race.Frame(mode == RACING, true);
            FinishFrame(backend, facade);
            size_t batches = 0;
            double carsSeen = 0.0;
            benchmark::IterationCount n = 0;
            for (auto _ : state) {
                race.Frame(mode == RACING, true);
                batches = gFrameBatches.size();
                carsSeen += race.CarsInView();
                if (backend == OPENGL || ++n == state.max_iterations) FinishFrame(backend, facade);
            }
            int32_t width = 0, height = 0;
            GetRenderFrameSize(facade, width, height);
            state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
            state.counters["cars"] = double(race.Cars());
            state.counters["carsInView"] = carsSeen / double(state.iterations());   // on average
            state.counters["batches"] = double(batches);
            state.counters["width"] = double(width);
            state.counters["height"] = double(height);
        }
    }
    DestroyRenderer(facade);
}
// The racing frames are the same 600 on both back-ends (about ten seconds of the race).
BENCHMARK(BM_RaceFrame)->ArgNames({"vulkan", "racing"})->Args({OPENGL, HELD})->Args({VULKAN, HELD})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RaceFrame)->ArgNames({"vulkan", "racing"})->Args({OPENGL, RACING})->Args({VULKAN, RACING})
    ->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
