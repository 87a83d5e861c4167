// A disabled section profiler must cost no more than one flag test per call.
// Each iteration is one profiled frame of three sections: five calls
// (BeginFrame, EndSection ×3, EndFrame). The baseline makes the same five tests of
// a volatile flag; the profiler's object is hidden from the optimiser every
// iteration, so its flag is loaded again for every call as in real use.
#include "devtools/section_profiler.h"

#include <benchmark/benchmark.h>

namespace {

volatile bool gVolatileFlag = false;
int gWork = 0;

void BM_EmptyFrameLoop(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_EmptyFrameLoop);

[[gnu::noinline]] void Work() { gWork++; }

void BM_VolatileFlagFiveChecks(benchmark::State& state) {
    for (auto _ : state) {
        if (gVolatileFlag) Work();
        if (gVolatileFlag) Work();
        if (gVolatileFlag) Work();
        if (gVolatileFlag) Work();
        if (gVolatileFlag) Work();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_VolatileFlagFiveChecks);

void BM_DisabledProfilerFrame(benchmark::State& state) {
    static SectionProfiler3 profiler(PROFILE_SWITCHES{0, false, false}, gSystemProfilerClocks,
                                     "submit", "render", "present", "audioJoin");
    SectionProfiler3* p = &profiler;
    for (auto _ : state) {
        benchmark::DoNotOptimize(p);
        p->BeginFrame();
        benchmark::ClobberMemory();
        p->EndSection(0);
        benchmark::ClobberMemory();
        p->EndSection(1);
        benchmark::ClobberMemory();
        p->EndSection(2);
        benchmark::ClobberMemory();
        p->EndFrame();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DisabledProfilerFrame);

} // namespace
