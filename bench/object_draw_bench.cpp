// The scene-object pass of one view over 1000 drawable objects whose draw
// handler does nothing, profiling off: the cost of the pass itself (the walk,
// the flag tests, the indirect calls and the profiler's off path).
#include <benchmark/benchmark.h>

#include <cstdlib>

#include "objects/objects_services.h"
#include "objects/world_object.h"

namespace {

void EmptyDraw(WORLD_OBJECT*) {}

void BM_RenderSceneObjects1000(benchmark::State& state)
{
    unsetenv("KESTRUNE_PROFILE_OBJECTS");
    ResetObjectDrawProfile();
    InitObjectPool();
    for (int i = 0; i < 1000; ++i) {
        WORLD_OBJECT* o = AllocObject();
        o->type = i % 74;
        o->passFlags = OBJECT_PASS_DRAW | OBJECT_PASS_MOVE;
        o->onDraw = EmptyDraw;
    }
    for (auto _ : state) RenderSceneObjects();
    state.SetItemsProcessed(state.iterations() * 1000);
    DestroyAllObjects();
}
BENCHMARK(BM_RenderSceneObjects1000);

} // namespace
