// Inside the mixer: the music and the voices added into the new half of the
// work block, one stereo float frame per output frame.
#pragma once
#include <cstddef>
#include <vector>

#include "audio/mixer.h"

struct AudioSystemImpl;

using StereoFrame = float[2];

struct MusicStream;

constexpr size_t kMusicRefillPosition = 4096;
// Once the play position has reached kMusicRefillPosition in the window: all but the
// frame before the current one are dropped and as many decoded onto the end.
void RefillMusicWindow(MusicStream& stream);

// The music source (stream window or decoded music) over kAudioBufferFrames frames.
void MixMusic(AudioSystemImpl& impl, StereoFrame* block);

// Every voice over kAudioBufferFrames frames, in list order. Voices that stay
// clear of their sample's ends for the whole buffer are mixed four at a time
// (`lanes`), with the same arithmetic and the same order of sums as one by one.
void MixVoices(std::vector<AudioVoice>& voices, float effectsVolume, StereoFrame* block, bool lanes = true);
