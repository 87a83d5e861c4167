// Decoded sound: interleaved signed 16-bit PCM with its rate and channel count.
// Every sound the audio system plays, from the bank or as music, is one of these.
#pragma once
#include <cstdint>
#include <vector>

struct SoundSample {
    std::vector<int16_t> samples;  // interleaved, channels per frame
    uint32_t rate = 0;             // Hz
    uint32_t channels = 0;         // 1 or 2
    // The frames as a loop plays them, made by the mixer the first time a
    // looping voice of the sample is mixed four at a time: the last frame, all
    // frames, then the first two, so that the four frames around any play
    // position lie side by side. Only the mixing job touches it.
    mutable std::vector<int16_t> loopFrames;
};

// No samples, a rate of 0 or no channels: never played.
inline bool IsEmptySoundSample(const SoundSample& sample) {
    return sample.samples.empty() || sample.rate == 0 || sample.channels == 0;
}
