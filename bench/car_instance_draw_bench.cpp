// One 640 x 480 race view of sixteen cars on a generated circuit (Brickyard
// Oval: its mirror floor under the grid) seen from behind the grid, with the
// circuit's track instances: the sixteen DrawCar calls of the scene-object
// pass, the instance hook of the world pass (DrawWorldInstances) and both, in
// the steady state of a race (model caches built). Lists are built on a
// recording back-end; the Vulkan variant renders the whole view (world pass,
// instances, cars, transparency) on the device (lavapipe here) and waits for
// it. The car poses that the pose code will keep are filled from the placed
// bodies. Needs the generated content (scripts/content).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "frontend/player_settings_values.h"
#include "level/content_discovery.h"
#include "level/level_info.h"
#include "level/level_load.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "level/render_world.h"
#include "level/track_instances.h"
#include "level/visiboxes.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "render/vulkan/vulkan_backend.h"
#include "scene/car_draw.h"
#include "scene/face_preparation.h"
#include "scene/instance_draw.h"
#include "scene/model_caches.h"
#include "scene/scene_services.h"
#include "scene/scene_state.h"
#include "scene/texture_pages.h"
#include "scene/view_state.h"
#include "scene/world_fixture.h"
#include "scene/world_pass_state.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

namespace fs = std::filesystem;

enum Variant { CARS, INSTANCES, BOTH };

VECTOR3 OnBody(const WORLD_OBJECT& body, VECTOR3 local)
{
    const MATRIX3& m = body.body.matrix;
    return body.body.pos + MatrixRow(m, 0) * local.x + MatrixRow(m, 1) * local.y + MatrixRow(m, 2) * local.z;
}

void PoseCar(PLAYER_SLOT& p)
{
    CAR& car = p.car;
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

// The test view (scene/world_fixture.h) with the visibility boxes and the fog
// the level sets.
void SetView(VECTOR3 eye, VECTOR3 target, float farPlane)
{
    kstest::SetTestView(eye, target, farPlane);
    UpdateCameraVisiboxMask(eye);
    gFogScale = 256.0f / std::max(1.0f, gLevelInfo.FARCLIP - gLevelInfo.FOGSTART);
}

// A Single Race of sixteen cars on Brickyard Oval, loaded on the facade's
// back-end; the view behind the middle of the grid.
class RaceView {
public:
    bool Load(RendererFacade& facade, std::string* error)
    {
        *error = kstest::EnterDataFolder(fs::path(KESTRUNE_SOURCE_DIR) / "game", "levels/track_01/track_01.w",
                                         &previous_);
        if (!error->empty()) return false;
        kstest::WithoutStandardOutput([&] {
            DiscoverContent();
            BeginRenderFrame(facade);
            holder_ = CreateRenderWorldHolder();
            kstest::RACE_CHOICE choice;
            choice.track = "track_01";
            choice.cars = 16;
            choice.playerName = "Bench";
            kstest::ChooseRace(choice);
            *error = kstest::SetUpAndLoadRace(*holder_);
        });
        if (!error->empty()) return false;
        VECTOR3 middle{0, 0, 0};
        for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
            PoseCar(*p);
            players_.push_back(p);
            middle = middle + p->car.body->body.pos;
        }
        middle = middle * (1.0f / float(players_.size()));
        const VECTOR3 look = MatrixRow(players_[0]->car.body->body.matrix, 2);
        SetView(middle - look * 1700.0f + VECTOR3{0, -700, 0}, middle + look * 300.0f, gLevelInfo.FARCLIP);
        return true;
    }
    ~RaceView()
    {
        kstest::FreeRaceContent(holder_);
        ClearModelCaches();
        ClearFrameFaceLists();
        if (!previous_.empty()) fs::current_path(previous_);
    }

    void DrawCars()
    {
        gMotionBlurQuadCount = 0;
        for (PLAYER_SLOT* p : players_) DrawCar(p);
    }
    // The instance hook as the world pass runs it.
    void DrawInstances()
    {
        gCacheBuildBudget = 32;
        gInstancePageTable = holder_->World()->pages;
        DrawWorldInstances();
        gInstancePageTable = nullptr;
    }
    void DrawView(Variant v)
    {
        gCacheBuildBudget = 32;   // as the world pass leaves it for the view
        if (v != CARS) DrawInstances();
        if (v != INSTANCES) DrawCars();
        PrepareFrameFaces(false);
    }
    int CarsInView() const
    {
        int n = 0;
        for (const PLAYER_SLOT* p : players_) n += p->car.inView;
        return n;
    }
    RenderWorldHolder* holder_ = nullptr;

private:
    std::vector<PLAYER_SLOT*> players_;
    fs::path previous_;
};

void BM_CarsAndInstancesPerView(benchmark::State& state)
{
    const Variant variant = Variant(state.range(0));
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    {
        RaceView view;
        std::string error;
        if (!view.Load(facade, &error)) {
            state.SkipWithError(error.c_str());
            DestroyRenderer(facade);
            return;
        }
        gWorldDataPresent = 1;
        for (int warm = 0; warm < 30; ++warm) {
            BeginRenderFrame(facade);
            view.DrawView(variant);
        }
        for (auto _ : state) {
            BeginRenderFrame(facade);
            view.DrawView(variant);
        }
        state.counters["carsInView"] = double(view.CarsInView());
        state.counters["instances"] = double(gTrackInstanceCount);
        state.counters["instancesSeen"] = double(gVisibleInstances.size());
        state.counters["batches"] = double(gFrameBatches.size());
    }
    DestroyRenderer(facade);
}
BENCHMARK(BM_CarsAndInstancesPerView)->ArgName("cars|instances|both")->DenseRange(0, 2)
    ->Unit(benchmark::kMicrosecond);

// The whole view on the Vulkan device: the world pass with its instances,
// with or without the sixteen cars, the transparency flush, rendered and read
// back.
void BM_RaceViewVulkanFrame(benchmark::State& state)
{
    const bool cars = state.range(0) != 0;
    auto backend = std::make_unique<VulkanBackend>();
    try {
        backend->Init(nullptr);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    RendererFacade facade = CreateRendererFacade(std::move(backend));
    {
        RaceView view;
        std::string error;
        if (!view.Load(facade, &error)) {
            state.SkipWithError(error.c_str());
            DestroyRenderer(facade);
            return;
        }
        std::vector<uint8_t> pixels;
        auto frame = [&] {
            BeginRenderFrame(facade);
            RenderWorldPass(*view.holder_);
            if (cars) view.DrawCars();
            PrepareFrameFaces(false);
            EndRenderFrame();
            ReadFramePixels(facade, pixels);
        };
        for (int warm = 0; warm < 30; ++warm) frame();
        for (auto _ : state) frame();
        state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["carsInView"] = double(view.CarsInView());
    }
    DestroyRenderer(facade);
}
BENCHMARK(BM_RaceViewVulkanFrame)->ArgName("cars")->DenseRange(0, 1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
