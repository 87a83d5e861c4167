// libFuzzer target for the sound and music decoders on a file of arbitrary
// bytes: LoadSoundFile (WAV reader, Ogg Vorbis, the libsndfile fallback),
// DecodeMusicFile, and OpenOggMusicStream with a few refills of its window
// across the loop. Whole decodes are bounded lower than the game's limit so
// that a run stays quick. Every result is 16-bit PCM of 1 or 2 channels at a
// rate above 0; failures are runtime errors. The kept reproducers
// (fuzz/regressions/sound_decode_fuzz/) are Ogg files whose Vorbis headers
// libsndfile 1.2.0 refuses and then leaks their codec set-up: the decoders
// must keep such files away from it.
//
//   build/fuzz/fuzz/sound_decode_fuzz corpus/ fuzz/seeds/sound_decode_fuzz/
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "audio/music_stream.h"
#include "audio/owned_file.h"
#include "audio/sound_decoders.h"

static void Check(bool ok) {
    if (!ok) __builtin_trap();
}

static void CheckSample(const SoundSample& s) {
    Check(s.channels == 1 || s.channels == 2);
    Check(s.rate > 0);
    Check(!s.samples.empty() && s.samples.size() % s.channels == 0);
}

// The decoders read files: each input is written to one of its own, removed at exit.
struct InputFile {
    std::string path = "/tmp/kestrune-sound-decode-fuzz-" + std::to_string(getpid()) + ".bin";
    ~InputFile() { std::remove(path.c_str()); }
};

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const InputFile input;
    const std::string& path = input.path;
    {
        OwnedFile out(std::fopen(path.c_str(), "wb"));
        if (!out || std::fwrite(data, 1, size, out.get()) != size) return 0;
    }
    constexpr size_t kMaxSamples = size_t(1) << 22;
    try {
        const SoundSample s = LoadSoundFile(path.c_str(), kMaxSamples);
        if (!s.samples.empty()) CheckSample(s);
    } catch (const std::runtime_error&) {
    }
    try {
        const SoundSample s = DecodeMusicFile(path.c_str(), kMaxSamples);
        CheckSample(s);
        Check(s.samples.size() <= kMaxSamples);
    } catch (const std::runtime_error&) {
    }
    try {
        if (std::unique_ptr<MusicStream> stream = OpenOggMusicStream(path.c_str())) {
            Check(stream->window.channels == 1 || stream->window.channels == 2);
            Check(stream->window.samples.size() == kMusicWindowFrames * stream->window.channels);
            Check(GetOggStreamLength(*stream) >= 0);
            // Four refills as the mixer makes them: enough to loop a short stream.
            for (int i = 0; i < 4; ++i)
                ReadOggFramesLooping(*stream, stream->window.samples.data(), kMusicWindowFrames / 2);
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
