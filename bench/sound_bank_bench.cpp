// The sound table as the race load, the race teardown and the start-up load
// it: every stock file of the generated content in game/ decoded into the
// bank (42 effects, 57 ambients, the two copies and 48 level ambients), with
// the bank already full as it is after the first load. The figure to reach
// is 20 ms.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "audio/audio_services.h"
#include "audio/audio_system.h"
#include "audio/sound_bank.h"

namespace {

namespace fs = std::filesystem;

void BM_LoadSoundTable(benchmark::State& state) {
    const fs::path game = fs::path(KESTRUNE_SOURCE_DIR) / "game";
    if (!fs::exists(game / "wavs/countdown.wav")) {
        state.SkipWithError("no generated content (run scripts/content)");
        return;
    }
    const fs::path previous = fs::current_path();
    fs::current_path(game);
    AudioSystem* audio = CreateAudioSystem();
    LoadSoundTable(audio);
    size_t bytes = 0;
    for (const auto& [id, sample] : audio->impl->soundBank) bytes += sample.samples.size() * sizeof(int16_t);
    for (auto _ : state) {
        LoadSoundTable(audio);
        benchmark::DoNotOptimize(audio->impl->soundBank.size());
    }
    state.counters["entries"] = double(audio->impl->soundBank.size());
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    DestroyAudioSystem(audio);
    fs::current_path(previous);
}
BENCHMARK(BM_LoadSoundTable)->Unit(benchmark::kMillisecond);

} // namespace
