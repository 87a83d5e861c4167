// A race simulated with nothing drawn: 16 CPU cars on the generated circuit
// track_00 (content from game/, written by scripts/content), loaded on a
// back-end without a device; the countdown passes, then every iteration is
// one UpdateRaceFrame of 1/60 s on this thread. "realtime_x" is simulated
// seconds per wall-clock second; the figure to reach is 250 (aiming at 400). The cars are
// heard: the race frame's sound calls count, while the frame's audio job
// (the sound events' pass and the mix, the worker's share) runs untimed.
#include <benchmark/benchmark.h>
#include "bench_race.h"

#include <filesystem>
#include <string>

#include "audio/audio_services.h"
#include "audio/sound_events.h"
#include "level/content_discovery.h"
#include "level/render_world.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/race_frame.h"
#include "race/race_services.h"
#include "race/race_session_setup.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"

namespace {

namespace fs = std::filesystem;

constexpr float kFrameSeconds = 1.0f / 60.0f;

// The frame loop's clocks for one scripted frame of 1/60 s.
void AdvanceClocks(double& carryMs)
{
    const double ms = double(kFrameSeconds) * 1000.0 + carryMs;
    const uint32_t whole = static_cast<uint32_t>(ms);
    carryMs = ms - whole;
    kstest::AdvanceFrameClocks(whole);
    gFrameDt = kFrameSeconds;
}

// Sixteen CPU cars racing 20 laps on track_00, timed frame by frame after the
// countdown; the mix of each frame is left out of the time.
void RunSimulation(benchmark::State& state)
{
    kstest::RACE_CHOICE choice;
    choice.cars = 16;
    choice.laps = 20;
    kbench::BenchRace race(choice);
    const std::string& error = race.error();
    if (!error.empty()) {
        state.SkipWithError(error.c_str());
        return;
    }
    int32_t cars = 0;
    for (PLAYER_SLOT* p = gPlayerList; p; p = p->next, ++cars) SetPlayerType(p, PLAYER_CPU);

    double carryMs = 0.0;
    while (error.empty() && (gCountdownMs != 0 || !gRaceStarted)) {
        AdvanceClocks(carryMs);
        UpdateRaceFrame();
    }
    for (auto _ : state) {
        AdvanceClocks(carryMs);
        UpdateRaceFrame();
        state.PauseTiming();
        UpdateSoundEvents();
        SubmitAudio(gAudio);
        state.ResumeTiming();
    }
    state.counters["cars"] = cars;
    state.counters["realtime_x"] =
        benchmark::Counter(double(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate);

    state.counters["voices"] = double(gSoundInstances.size());
}

void BM_RaceSimulation16Cpu(benchmark::State& state)
{
    // The race's sounds load into a live (dummy-driver) audio system.
    AudioSystem* savedAudio = gAudio;
    gAudio = CreateAudioSystem();
    ChooseAudioOutput(gAudio, false);
    OpenAudioOutput(gAudio);
    RunSimulation(state);
    StopAllSounds();
    DestroyAudioSystem(gAudio);
    gAudio = savedAudio;
}

BENCHMARK(BM_RaceSimulation16Cpu)->UseRealTime()->Unit(benchmark::kMicrosecond);

} // namespace
