// One MixAudioBuffer with streamed music: a generated 44.1 kHz stereo CD-track
// file (game/redbook/track04.ogg) in the window, whose refills decode about
// 4,095 frames every fourth buffer, and 16 looping voices at gliding pitches
// over it. Items are buffers; one buffer is 23.2 ms of sound.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "audio/audio_services.h"
#include "audio/audio_system.h"
#include "audio/mixer.h"
#include "audio/music.h"

namespace {

void BM_MixAudioBufferWithMusic(benchmark::State& state) {
    const std::string track = std::string(KESTRUNE_SOURCE_DIR) + "/game/redbook/track04.ogg";
    AudioSystem* audio = CreateAudioSystem();
    try {
        PlayMusicFolder(audio, track);
    } catch (const std::exception& e) {
        state.SkipWithError((std::string(e.what()) + " (run scripts/content)").c_str());
        DestroyAudioSystem(audio);
        return;
    }
    audio->impl->musicVolume = 0.8f;
    SoundSample& engine = audio->impl->soundBank[1];
    engine.rate = 22050;
    engine.channels = 1;
    engine.samples.resize(22050);
    for (size_t f = 0; f < engine.samples.size(); ++f)
        engine.samples[f] = static_cast<int16_t>(3000.0 * std::sin(2.0 * std::numbers::pi * 110.0 * f / 22050));
    for (int i = 0; i < 16; ++i) {
        const uint32_t id = PlaySoundVoice(audio, 1, true, -1.0f + 2.0f * i / 16.0f, 0.1f);
        FindAudioVoice(audio, id)->pitch = 0.73f + 0.011f * static_cast<float>(i);
    }
    std::vector<int16_t> out(kAudioBufferFrames * kAudioOutputChannels);
    int buffer = 0;
    for (auto _ : state) {
        const float revs = 1.0f + 0.02f * static_cast<float>(buffer++ % 8);
        for (int i = 0; i < 16; ++i) audio->impl->voices[i].pitch = revs * (0.73f + 0.011f * static_cast<float>(i));
        MixAudioBuffer(audio, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["music"] = GetCurrentMusicPath(audio).empty() ? 0.0 : 1.0;
    DestroyAudioSystem(audio);
}
BENCHMARK(BM_MixAudioBufferWithMusic)->Unit(benchmark::kMicrosecond);

} // namespace
