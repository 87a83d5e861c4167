// kestrune_wav_levels FILE FROM TO [FROM TO]...
// Prints "WAV <frames> frames <rate> Hz <channels> ch", then for each window of
// seconds "RMS <from>-<to> s: <left> <right>" (a mono file gives its one
// channel twice). Exits 1 when the file cannot be read, 2 on bad arguments.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "audio/wav_levels.h"

namespace {

bool ParseSeconds(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end != text && *end == '\0' && out >= 0.0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2 || (argc - 2) % 2 != 0) {
        std::fprintf(stderr, "usage: kestrune_wav_levels FILE [FROM TO]...   (seconds)\n");
        return 2;
    }
    for (int i = 2; i < argc; i += 2) {
        double from = 0, to = 0;
        if (!ParseSeconds(argv[i], from) || !ParseSeconds(argv[i + 1], to) || to < from) {
            std::fprintf(stderr, "kestrune_wav_levels: bad window %s %s\n", argv[i], argv[i + 1]);
            return 2;
        }
    }
    kstest::WavFile wav;
    try {
        wav = kstest::ReadWavFile(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "kestrune_wav_levels: %s\n", e.what());
        return 1;
    }
    std::printf("WAV %lld frames %d Hz %d ch\n", static_cast<long long>(wav.frames), wav.rate, wav.channels);
    for (int i = 2; i < argc; i += 2) {
        const double from = std::strtod(argv[i], nullptr), to = std::strtod(argv[i + 1], nullptr);
        std::printf("RMS %s-%s s: %.1f %.1f\n", argv[i], argv[i + 1], kstest::WindowRms(wav, 0, from, to),
                    kstest::WindowRms(wav, 1, from, to));
    }
    return 0;
}
