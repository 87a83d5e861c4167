// Rewinding a viewed race: a Single Race of sixteen CPU cars on track_00 is
// recorded for 20 s, saved, queued, started at "full black" and loaded as the
// viewed race. Each iteration is a cold re-seek (no particle cache entry, the
// decoding cache emptied) to the worst place of a group of eight frames,
// 100 ms past frame 8k + 7 (frames lie 112 to 128 ms apart): the world is
// reset from frame 8k and seven frames with their 8 ms steps are simulated on
// to the target. Figure to reach:
// <= 16 ms, so that rewinding keeps 60 fps. Needs the generated content
// (scripts/content).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <exception>
#include <filesystem>
#include <string>

#include "bench_race.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/race_frame.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "replay/file/replay_frames.h"
#include "replay/replay_load.h"
#include "replay/replay_particle_cache.h"
#include "replay/replay_playback.h"
#include "replay/replay_services.h"
#include "replay/replay_session.h"

namespace {

namespace fs = std::filesystem;

void BM_ReplayRewindInRace(benchmark::State& state)
{
    kstest::RACE_CHOICE choice;
    choice.cars = 16;
    kbench::BenchRace race(choice, true);
    if (!race.error().empty()) {
        state.SkipWithError(race.error().c_str());
        return;
    }
    if (!gReplayRecording) {
        state.SkipWithError("the race is not recorded");
        return;
    }
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) SetPlayerType(p, PLAYER_CPU);
    gReplayDrainEachSample = true;
    while (gRecordingHeader.durationMs < 20000) {
        kstest::AdvanceFrameClocks(16);
        UpdateRaceFrame();
    }
    const fs::path saved = fs::temp_directory_path() / "kestrune-replay-rewind-bench.ktr";
    std::string error;
    kstest::WithoutStandardOutput([&] {
        try {
            SaveReplayRecording(saved.string());
            FreeRace(race.holder());
            LoadReplayFile(saved.string(), true);
            if (!StartQueuedReplay()) throw std::runtime_error("the replay did not start");
            LoadRace(race.holder());
        } catch (const std::exception& e) {
            error = e.what();
        }
    });
    gReplayDrainEachSample = false;
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        std::error_code ignored;
        fs::remove(saved, ignored);
        return;
    }
    const int32_t groups = (int32_t(gReplayFrameTimes.size()) - 9) / 8;
    int32_t group = 0;
    uint64_t steps = 0;
    for (auto _ : state) {
        state.PauseTiming();
        ClearReplayParticleCache();
        gReplayDecodeContext.cache.clear();
        gReplayDecodeContext.cacheOrder.clear();
        gReplayDecodeContext.cachedBytes = 0;
        gReplayDecodeContext.lastOffset = ~uint64_t(0);
        const int32_t k = 8 * (1 + group++ % groups) + 7;
        const double t = gReplayFrameTimes[size_t(k)] + 100.0;
        state.ResumeTiming();
        ShowReplayTime(true, t);
        steps += gStepsThisFrame;
    }
    state.counters["frames"] = double(gReplayFrameTimes.size());
    state.counters["steps_per_seek"] = double(steps) / double(state.iterations());
    EndReplaySession();
    std::error_code ignored;
    fs::remove(saved, ignored);
}
BENCHMARK(BM_ReplayRewindInRace)->Unit(benchmark::kMillisecond);

} // namespace
