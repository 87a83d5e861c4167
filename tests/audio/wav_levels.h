// Levels of a WAV file, as kestrune_wav_levels prints them and the audio tests
// measure them: the file read whole through libsndfile as 16-bit frames, and the
// RMS of each channel over a window of seconds.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace kstest {

struct WavFile {
    int64_t frames = 0;
    int rate = 0;
    int channels = 0;
    int format = 0;                // libsndfile's format code (container | encoding)
    std::vector<int16_t> samples;  // interleaved
};

// Throws runtime_error "<path>: <libsndfile's reason>".
WavFile ReadWavFile(const std::string& path);

// The RMS of one channel over the frames of [from, to) seconds that the file
// has; 0 for an empty window. A mono file's channel 1 is its channel 0.
double WindowRms(const WavFile& wav, int channel, double from, double to);

// The frame index of a time, rounded down and kept within the file.
int64_t FrameAt(const WavFile& wav, double seconds);

} // namespace kstest
