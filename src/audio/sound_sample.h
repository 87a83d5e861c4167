// Decoded sound: interleaved signed 16-bit PCM with its rate and channel count.
// Every sound the audio system plays, from the bank or as music, is one of these.
#pragma once
#include <cstdint>
#include <vector>

struct SoundSample {
    std::vector<int16_t> samples;  // interleaved, channels per frame
    uint32_t rate = 0;             // Hz
    uint32_t channels = 0;         // 1 or 2
};

// No samples, a rate of 0 or no channels: never played.
inline bool IsEmptySoundSample(const SoundSample& sample) {
    return sample.samples.empty() || sample.rate == 0 || sample.channels == 0;
}
