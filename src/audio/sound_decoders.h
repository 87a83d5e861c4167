// Whole-file decoding into 16-bit PCM: sound effects and custom car sounds
// (LoadSoundFile), music that is not streamed (DecodeMusicFile), the general
// decoder both fall back to (DecodeWithSndfile), and the sample conversions
// every decoder shares. Errors are runtime_errors with the messages below;
// the callers decide what a failure means.
#pragma once
#include <cstddef>
#include <cstdint>

#include "audio/sound_sample.h"

// Whole-file decodes of Ogg Vorbis and of DecodeWithSndfile stop here:
// "Custom music too large or invalid PCM". (WAV files are bounded by their
// chunk limit.) The decoders take a lower bound where a caller wants one.
constexpr size_t kMaxDecodedSamples = 268435456;   // 256 Mi samples

// The sound file at a content path (ResolveDataPath, case-insensitive on a
// miss). Only a regular file opens; a missing or unopenable one gives an empty
// sample without an error. "RIFF" files go to the WAV reader; anything else is
// decoded whole as Ogg Vorbis when it is a Vorbis stream of 1 or 2 channels
// with at least one frame, otherwise by DecodeWithSndfile.
SoundSample LoadSoundFile(const char* path, size_t maxSamples = kMaxDecodedSamples);

// A music file (path as given, already resolved) decoded whole: Ogg Vorbis as
// LoadSoundFile decodes it, else DecodeWithSndfile. All-zero samples throw
// "Decoded music is silent".
SoundSample DecodeMusicFile(const char* path, size_t maxSamples = kMaxDecodedSamples);

// Any format libsndfile reads (FLAC, MP3, WAV, Ogg, ...), samples converted
// with FloatToPcm16. Throws "Cannot decode custom music (Media Foundation)"
// when the file does not open, is not recognised or fails while reading;
// "Unsupported custom music channels/rate" for other than 1 or 2 channels or
// no rate; "Custom music too large or invalid PCM" above maxSamples;
// "Empty custom music" without a frame.
SoundSample DecodeWithSndfile(const char* path, size_t maxSamples = kMaxDecodedSamples);

// 0 when not finite; else clamped to -1..1, times 32,768, rounded with halves
// away from zero and clamped to -32,768..32,767 (1 gives 32,767, -1 -32,768).
int16_t FloatToPcm16(float x);

// What every Vorbis sample becomes (whole decodes and streams alike): clamped
// to -1..1, times 32,767, plus 0.5 when positive or -0.5 otherwise, truncated
// towards zero (0.5 gives 16,384; +-1 gives +-32,767). NaN gives 0.
int16_t VorbisFloatToPcm16(float x);
