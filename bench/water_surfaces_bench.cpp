// The per-frame costs of the level scenery while it is in view: one wave
// water frame over the largest generated water surface (every vertex bobs,
// every normal is rebuilt from the polygons), one ripple step of a full
// 128 x 128 field with its texture upload, and the sun's star field of one
// view (2048 stars transformed and projected). Needs the generated content
// (scripts/content).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "level/models.h"
#include "objects/object_types.h"
#include "objects/planets.h"
#include "objects/water_surfaces.h"
#include "objects/world_object.h"
#include "platform/frame_clock.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "scene/ripple_water.h"
#include "scene/view_state.h"

namespace {

namespace fs = std::filesystem;

// The generated content as the current folder, a recording renderer, the
// object pool and the type table, for the length of one benchmark.
class SceneryBench {
public:
    explicit SceneryBench(benchmark::State& state) {
        const fs::path game = fs::path(KESTRUNE_SOURCE_DIR) / "game";
        if (!fs::exists(game / "models" / "water2.m")) {
            state.SkipWithError("no generated water models in game/ (run scripts/content)");
            return;
        }
        previous_ = fs::current_path();
        fs::current_path(game);
        facade_ = CreateRendererFacade(CreateRecordingBackend());
        BeginRenderFrame(facade_);
        InstallObjectTypeTable();
        InitObjectPool();
        ok_ = true;
    }
    ~SceneryBench() {
        if (!ok_) return;
        DestroyAllObjects();
        ReleaseObjectModels();
        ReleaseRippleSlots();
        DestroyRenderer(facade_);
        fs::current_path(previous_);
    }
    bool ok() const { return ok_; }
    static WORLD_OBJECT* Make(int32_t type, int32_t p0, VECTOR3 at = {0, 0, 0}) {
        const OBJECT_INIT_RECORD record = LevelObjectRecord(p0, p0, 0, 0);
        return CreateObject(&at, &gIdentityMatrix, type, &record);
    }

private:
    fs::path previous_;
    RendererFacade facade_{};
    bool ok_ = false;
};

void BM_WaveWaterFrame(benchmark::State& state)
{
    SceneryBench bench(state);
    if (!bench.ok()) return;
    WORLD_OBJECT* water = SceneryBench::Make(47, 1);   // water2: 11 x 11 vertices
    if (!water) {
        state.SkipWithError("the wave water was refused");
        return;
    }
    gFrameDt = 1.0f / 60.0f;
    for (auto _ : state) {
        water->renderFlags |= OBJECT_RENDER_DRAWN;
        UpdateWaveWater(water);
        benchmark::ClobberMemory();
    }
    state.counters["vertices"] = double(gObjectModels[water->model].model.vertexCount);
}
BENCHMARK(BM_WaveWaterFrame);

void BM_RippleWaterStep(benchmark::State& state)
{
    SceneryBench bench(state);
    if (!bench.ok()) return;
    WORLD_OBJECT* pond = SceneryBench::Make(69, 1);    // water2: a 128 x 128 field
    if (!pond) {
        state.SkipWithError("the ripple water was refused");
        return;
    }
    RIPPLE* field = static_cast<RIPPLE*>(pond->data);
    gFrameDt = 1.0f / 60.0f;
    for (auto _ : state) {
        pond->renderFlags |= OBJECT_RENDER_DRAWN;
        field->stepTimer = -1.0f;   // a step every iteration
        UpdateRippleWater(pond);
    }
    state.counters["cells"] = double(field->width) * double(field->height);
}
BENCHMARK(BM_RippleWaterStep);

void BM_SunStarField(benchmark::State& state)
{
    SceneryBench bench(state);
    if (!bench.ok()) return;
    WORLD_OBJECT* sun = SceneryBench::Make(2, PLANET_SUN_ID, {0, 0, 7000});
    if (!sun) {
        state.SkipWithError("the sun was refused");
        return;
    }
    gViewMatrix = {{{512.0f, 0.0f, 0.0f}, {0.0f, 512.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
    gViewTranslation = {0, 0, 0};
    gNearPlane = 4.0f;
    gFarPlane = 20000.0f;
    int32_t visible = 0;
    for (auto _ : state) {
        gWallTimeMs += 16;
        visible = ProjectSunStars(static_cast<SUN*>(sun->data), sun->body.pos);
        benchmark::DoNotOptimize(visible);
    }
    state.counters["stars"] = double(visible);
}
BENCHMARK(BM_SunStarField);

} // namespace
