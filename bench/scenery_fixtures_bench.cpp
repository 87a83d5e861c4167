// The per-frame handlers of the flag and the shattering model, which run for
// every flag seen and every shatter alive in each race frame: one flag's
// rebuild and shading (70 points), and the move and fade of the fragments of
// a 100-quad model (400 fragments).
#include <benchmark/benchmark.h>

#include <cmath>

#include "level/models.h"
#include "objects/flag.h"
#include "objects/object_types.h"
#include "objects/shatter.h"
#include "physics/physics_step.h"
#include "platform/frame_clock.h"

namespace {

void BM_FlagUpdate(benchmark::State& state)
{
    InstallObjectTypeTable();
    InitObjectPool();
    const VECTOR3 at{0, -400, 0};
    const OBJECT_INIT_RECORD record = LevelObjectRecord(0, 0, 0, 0);
    WORLD_OBJECT* flag = CreateObject(&at, &gIdentityMatrix, OBJECT_TYPE_FLAG, &record);
    gStepsThisFrame = 2;
    for (auto _ : state) {
        flag->renderFlags |= OBJECT_RENDER_DRAWN;
        UpdateFlag(flag);
        benchmark::DoNotOptimize(static_cast<FLAG_DATA*>(flag->data)->vertices[35].colour);
    }
    DestroyAllObjects();
}
BENCHMARK(BM_FlagUpdate);

// A source of 100 quads in a ring round its origin.
struct RingModel {
    MODEL model{};
    MODEL_POLY polys[100]{};
    uint32_t colours[100][4]{};
    MODEL_VERTEX vertices[400]{};
    RingModel() {
        for (int i = 0; i < 100; ++i) {
            const float a = 6.2831853f * float(i) / 100.0f;
            for (int k = 0; k < 4; ++k) {
                MODEL_VERTEX& v = vertices[4 * i + k];
                v.pos[0] = std::cos(a) * 100.0f + float(k & 1) * 10.0f;
                v.pos[1] = float(k >> 1) * 10.0f;
                v.pos[2] = std::sin(a) * 100.0f;
                v.normal[1] = -1.0f;
                polys[i].v[k] = &v;
                colours[i][k] = 0xFF808080u;
            }
            polys[i].flags = 0x001;
        }
        model.polyCount = 100;
        model.vertexCount = 400;
        model.plainQuads = 100;
        model.polys = polys;
        model.colours = colours;
        model.vertices = vertices;
        model.radius = 120.0f;
    }
};

void BM_ShatterUpdate400(benchmark::State& state)
{
    InstallObjectTypeTable();
    InitObjectPool();
    RingModel source;
    const VECTOR3 at{0, 0, 0};
    const OBJECT_INIT_RECORD record = ModelObjectRecord(&source.model);
    WORLD_OBJECT* shatter = CreateObject(&at, &gIdentityMatrix, OBJECT_TYPE_SHATTER, &record);
    gFrameDt = 0.016f;
    for (auto _ : state) {
        static_cast<SHATTER_DATA*>(shatter->data)->age = 0.0f;   // kept alive
        UpdateShatter(shatter);
    }
    state.SetItemsProcessed(state.iterations() * 400);
    DestroyAllObjects();
}
BENCHMARK(BM_ShatterUpdate400);

} // namespace
