// libFuzzer target for the WAV reader: the input is a whole file, its first
// four bytes taken as the "RIFF" tag that LoadSoundFile has already matched.
// A sample comes back as 16-bit PCM of 1 or 2 channels, a rate above 0 and
// whole frames; anything else is one of the reader's runtime errors.
//
//   build/fuzz/fuzz/wav_reader_fuzz corpus/ fuzz/seeds/wav_reader_fuzz/
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <stdexcept>

#include "audio/owned_file.h"
#include "audio/wav_reader.h"

static void Check(bool ok) {
    if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    OwnedFile file(fmemopen(const_cast<uint8_t*>(data), size, "rb"));
    if (!file) return 0;
    char tag[4];
    if (std::fread(tag, 1, 4, file.get()) != 4) return 0;
    try {
        const SoundSample s = ReadWavSound(file.get(), "fuzz.wav");
        Check(s.channels == 1 || s.channels == 2);
        Check(s.rate > 0);
        Check(!s.samples.empty() && s.samples.size() % s.channels == 0);
        Check(s.samples.size() <= size);   // at least one byte of the file per sample
    } catch (const std::runtime_error&) {
    }
    return 0;
}
