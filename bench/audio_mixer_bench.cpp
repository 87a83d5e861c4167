// The software mixer: one MixAudioBuffer (1,024 stereo frames) with 0, 16, 64
// and 256 looping voices at pitches other than 1, half of them mono engine-like
// loops at 22,050 Hz and half stereo at 44,100 Hz, panned across the field, and
// no music. Every voice's pitch changes before each buffer, as engine revs do,
// so every buffer glides. Items are buffers; one buffer is 23.2 ms of sound.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "audio/audio_services.h"
#include "audio/audio_system.h"
#include "audio/mixer.h"

namespace {

SoundSample Tone(uint32_t rate, uint32_t channels, size_t frames, double hz) {
    SoundSample s;
    s.rate = rate;
    s.channels = channels;
    s.samples.resize(frames * channels);
    for (size_t f = 0; f < frames; ++f)
        for (uint32_t c = 0; c < channels; ++c)
            s.samples[f * channels + c] =
                static_cast<int16_t>(3000.0 * std::sin(2.0 * std::numbers::pi * hz * (f + 7 * c) / rate));
    return s;
}

void BM_MixAudioBuffer(benchmark::State& state) {
    AudioSystem* audio = CreateAudioSystem();
    audio->impl->soundBank[1] = Tone(22050, 1, 22050, 110.0);
    audio->impl->soundBank[2] = Tone(44100, 2, 30000, 330.0);
    const int voices = static_cast<int>(state.range(0));
    for (int i = 0; i < voices; ++i) {
        const uint32_t id = PlaySoundVoice(audio, 1 + i % 2, true, -1.0f + 2.0f * i / 256.0f, 0.1f);
        FindAudioVoice(audio, id)->pitch = 0.73f + 0.011f * static_cast<float>(i);
    }
    std::vector<int16_t> out(kAudioBufferFrames * kAudioOutputChannels);
    MixAudioBuffer(audio, out.data());   // frame counts cached, pitches settled
    int buffer = 0;
    for (auto _ : state) {
        const float revs = 1.0f + 0.02f * static_cast<float>(buffer++ % 8);
        for (int i = 0; i < voices; ++i) audio->impl->voices[i].pitch = revs * (0.73f + 0.011f * static_cast<float>(i));
        MixAudioBuffer(audio, out.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["voices"] = static_cast<double>(audio->impl->voices.size());
    DestroyAudioSystem(audio);
}
BENCHMARK(BM_MixAudioBuffer)->Arg(0)->Arg(16)->Arg(64)->Arg(256)->Unit(benchmark::kMicrosecond);

} // namespace
