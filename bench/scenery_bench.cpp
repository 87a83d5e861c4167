// The animated scenery's per-frame handlers: one object frame pass over a
// generated circuit's worth of it (20 chasing lamps, a radar, two boats, two
// balloons, a rocking horse, a barrel, a spaceman, a rippling pond of 187
// vertices drawn every frame, a plane, a helicopter and a spark emitter
// whose sparks are held back), with the stock models from game/ (scripts/content),
// all drawn (argument 1) or none (0). Items are frames; a simulated race frame
// at 250 times real time has 67 us for everything.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "level/models.h"
#include "objects/object_types.h"
#include "objects/sparks.h"
#include "objects/world_object.h"
#include "physics/force_fields.h"
#include "platform/frame_clock.h"
#include "race/race_session_setup.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "scene/dynamic_lights.h"

namespace {

namespace fs = std::filesystem;

WORLD_OBJECT* Place(int32_t type, VECTOR3 at, int32_t p0 = 0, int32_t p1 = 0, int32_t p2 = 0, int32_t p3 = 0)
{
    const OBJECT_INIT_RECORD record = LevelObjectRecord(p0, p1, p2, p3);
    return CreateObject(&at, &gIdentityMatrix, type, &record);
}

void BM_SceneryFramePass(benchmark::State& state)
{
    fs::path previous;
    const std::string missing =
        kstest::EnterDataFolder(fs::path(KESTRUNE_SOURCE_DIR) / "game", "models/pond.m", &previous);
    if (!missing.empty()) {
        state.SkipWithError(missing.c_str());
        return;
    }
    RendererFacade facade = CreateRendererFacade(CreateRecordingBackend());
    BeginRenderFrame(facade);
    InstallObjectTypeTable();
    InitObjectPool();
    ResetForceFields();
    std::memset(gLights, 0, sizeof gLights);
    gObjectWorldBox = {-1e6f, 1e6f, -1e6f, 1e6f, -1e6f, 1e6f};
    gSparksFrozen = true;

    int made = 0;
    for (int k = 0; k < 20; ++k) made += Place(14, {300.0f * k, -150, 0}, 1 + k % 2, (4 * k) % 40, 40) != nullptr;
    made += Place(10, {0, 0, 500}) != nullptr;
    made += Place(8, {100, -10, 1000}, 0) != nullptr;
    made += Place(8, {300, -10, 1000}, 1) != nullptr;
    made += Place(11, {0, -500, 1500}) != nullptr;
    made += Place(11, {900, -500, 1500}) != nullptr;
    made += Place(12, {-300, 0, 800}) != nullptr;
    made += Place(0, {-500, -38, 800}, 200) != nullptr;
    made += Place(17, {0, -900, 0}) != nullptr;
    made += Place(6, {200, -8, 1000}) != nullptr;
    made += Place(3, {0, -900, 2000}, 40, 1800, 40) != nullptr;
    made += Place(4, {0, -900, 1000}, 80, 10, 80) != nullptr;
    made += Place(16, {200, -8, 900}, 4, 45, 8, 150) != nullptr;
    if (made != 32) state.SkipWithError("the scenery was not made");

    const bool drawn = state.range(0) != 0;
    for (auto _ : state) {
        if (drawn)
            for (WORLD_OBJECT* o = gObjectList; o; o = o->next) o->renderFlags |= OBJECT_RENDER_DRAWN;
        gFrameDt = 1.0f / 60.0f;
        gWallTimeMs += 16;
        RunObjectFramePass();
    }
    state.SetItemsProcessed(state.iterations());
    DestroyAllObjects();
    ReleaseObjectModels();
    ResetForceFields();
    gSparksFrozen = false;
    DestroyRenderer(facade);
    fs::current_path(previous);
}
// Argument 1: everything on screen; 0: nothing drawn, as in a simulated race.
BENCHMARK(BM_SceneryFramePass)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

} // namespace
