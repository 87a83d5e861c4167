// The audio decoders: streamed Ogg Vorbis music as the mixer refills it
// (4,095 stereo frames at 44,100 Hz, about 93 ms of music, once every four
// buffers), a whole 10 s stereo Ogg Vorbis music decode, and a 1 s mono
// 22,050 Hz WAV effect as the sound table loads it. The files are written by
// libsndfile into a temporary folder first.
#include <benchmark/benchmark.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "audio/music_stream.h"
#include "audio/sound_decoders.h"

namespace {

std::string WriteTones(const char* name, int format, int channels, int rate, int frames) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("kestrune-bench-" + std::to_string(getpid()) + "-" + name)).string();
    std::vector<float> values(static_cast<size_t>(frames) * channels);
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c)
            values[static_cast<size_t>(f) * channels + c] = static_cast<float>(
                0.3 * std::sin(2.0 * std::numbers::pi * (220.0 * (c + 1)) * f / rate) +
                0.1 * std::sin(2.0 * std::numbers::pi * 3150.0 * f / rate));
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    sf_writef_float(file, values.data(), frames);
    sf_close(file);
    return path;
}

void BM_MusicStreamRefill(benchmark::State& state) {
    const std::string path = WriteTones("stream.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 44100 * 10);
    std::unique_ptr<MusicStream> stream = OpenOggMusicStream(path.c_str());
    std::vector<int16_t> frames(4095 * 2);
    for (auto _ : state) {
        ReadOggFramesLooping(*stream, frames.data(), 4095);
        benchmark::DoNotOptimize(frames.data());
    }
    state.SetItemsProcessed(state.iterations() * 4095);
    stream.reset();
    std::filesystem::remove(path);
}
BENCHMARK(BM_MusicStreamRefill)->Unit(benchmark::kMicrosecond);

void BM_DecodeMusicFile(benchmark::State& state) {
    const std::string path = WriteTones("music.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 44100 * 10);
    for (auto _ : state) benchmark::DoNotOptimize(DecodeMusicFile(path.c_str()).samples.data());
    state.SetItemsProcessed(state.iterations() * 44100 * 10);
    std::filesystem::remove(path);
}
BENCHMARK(BM_DecodeMusicFile)->Unit(benchmark::kMillisecond);

void BM_LoadSoundFileWav(benchmark::State& state) {
    const std::string path = WriteTones("effect.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 22050);
    for (auto _ : state) benchmark::DoNotOptimize(LoadSoundFile(path.c_str()).samples.data());
    state.SetItemsProcessed(state.iterations() * 22050);
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadSoundFileWav)->Unit(benchmark::kMicrosecond);

} // namespace
