// Rain: one UpdateRain frame of a four-view split race (2000 drops, each
// birth casting one world ray) over the generated circuit track_00, and one
// DrawRain view of 500 falling drops on the recording back-end. Items are
// frames (views). Needs the content in game/ (scripts/content).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "objects/object_types.h"
#include "objects/weather.h"
#include "objects/world_object.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/force_fields.h"
#include "physics/projection.h"
#include "physics/collision_file_load.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/cameras.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "scene/view_state.h"

namespace {

namespace fs = std::filesystem;

bool LoadCircuit()
{
    return kstest::ReadCollisionWorld(fs::path(KESTRUNE_SOURCE_DIR) / "game/levels/track_00/track_00.ncp") == 1;
}

// Installs the type table and then the object pool before creating the rain at the origin. Returns
// null when the pool does not initialise, so both benchmarks test the result before using it. The
// object stays in the pool until the caller runs DestroyAllObjects.
WORLD_OBJECT* MakeRain()
{
    InstallObjectTypeTable();
    if (InitObjectPool() != 1) return nullptr;
    const VECTOR3 at{0, 0, 0};
    const OBJECT_INIT_RECORD record = LevelObjectRecord(0, 0, 0, 0);
    return CreateObject(&at, &gIdentityMatrix, OBJECT_TYPE_RAIN, &record);
}

void BM_UpdateRainFourViews(benchmark::State& state)
{
    if (!LoadCircuit()) {
        state.SkipWithError("no generated circuit in game/ (run scripts/content)");
        return;
    }
    CAMERA views[4] = {};
    // Spaces the four views 1500 units apart along x, at -2000, -500, 1000 and 2500, all with the
    // same height, depth and orientation.
    for (int k = 0; k < 4; ++k) {
        views[k].matrix = gIdentityMatrix;
        views[k].pos = {float(k) * 1500.0f - 2000.0f, -100.0f, -3000.0f};
        // The global array points into this function's stack, so the entries must be cleared
        // before it returns.
        gSplitListenerCameras[k] = &views[k];
    }
    gSplitRaceActive = 1;
    gSplitPlayerCount = 4;
    gWobbledGravityDir = {0, 1, 0};
    gFrameDt = 1.0f / 60.0f;
    // A fixed seed starts the presentation random stream at the same point on every run.
    ks::gPresentationRandom.Seed(3);
    WORLD_OBJECT* rain = MakeRain();
    if (!rain) {
        state.SkipWithError("no rain object");
        return;
    }
    // At 1/60 s a frame, 120 updates let two simulated seconds pass before timing starts.
    for (int i = 0; i < 120; ++i) UpdateRain(rain);   // every drop born and falling
    for (auto _ : state) UpdateRain(rain);
    state.SetItemsProcessed(state.iterations());
    DestroyAllObjects();
    // These globals outlive the benchmark, so the split state is reset for whatever runs next in
    // the same process.
    gSplitRaceActive = 0;
    gSplitPlayerCount = 0;
    for (CAMERA*& c : gSplitListenerCameras) c = nullptr;
    FreeCollisionGrid();
    FreeWorldPolys();
}
BENCHMARK(BM_UpdateRainFourViews)->Unit(benchmark::kMicrosecond);

void BM_DrawRain(benchmark::State& state)
{
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    gViewMatrix = {{{512.0f, 0.0f, 0.0f}, {0.0f, 512.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    gViewTranslation = {0, 0, 0};
    gScreenCentre = {320, 240};
    gNearPlane = 4;
    gFarPlane = 10000;
    gDepthRange = MakeDepthRange(4, 10000);
    gFocalScale = {512, 512};
    WORLD_OBJECT* rain = MakeRain();
    if (!rain) {
        state.SkipWithError("no rain object");
        return;
    }
    RAIN_DATA* data = static_cast<RAIN_DATA*>(rain->data);
    ks::RandomStream r;
    r.Seed(8);
    // UpdateRain is not called here, so the drops are placed by hand, already falling. They lie in
    // front of the view: a Unit value of 0.5 on each axis gives (0, 0, 1300), between the near
    // plane at 4 and the far plane at 10000.
    for (int n = 0; n < RAIN_DROPS_PER_VIEW; ++n)
        data->drops[n] = RAIN_DROP{RAIN_FALLING, 0, 1e6f, {r.Unit() * 800 - 400, r.Unit() * 400 - 200, 300 + r.Unit() * 2000},
                                   {0, RAIN_SPEED, 0}, 0, {}};
    for (auto _ : state) {
        // Opening a new frame empties the draw lists, so vertices do not pile up from one
        // iteration to the next.
        BeginRenderFrame(facade);
        DrawRain(rain);
        benchmark::DoNotOptimize(gFrameVertices.data());
    }
    state.SetItemsProcessed(state.iterations());
    DestroyAllObjects();
    DestroyRenderer(facade);
}
BENCHMARK(BM_DrawRain)->Unit(benchmark::kMicrosecond);

} // namespace
