// Streamed Ogg Vorbis music: a window of 8,192 decoded frames that the mixer
// reads and refills from the decoder as its play position moves on. The decoder
// loops the file for ever.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "audio/sound_sample.h"

constexpr size_t kMusicWindowFrames = 8192;

// The Vorbis decoder behind a stream; the decoders define it and close it.
struct MusicDecoder;
struct MusicDecoderClose {
    void operator()(MusicDecoder* decoder) const;
};

struct MusicStream {
    std::vector<uint8_t> compressed;  // the demultiplexed Vorbis pages; empty when the decoder reads the file
    std::unique_ptr<MusicDecoder, MusicDecoderClose> decoder;
    SoundSample window;               // kMusicWindowFrames frames at the decoder's rate and channels
    double position = 1.0;            // play position in window frames
};

// A stream of the music file at `path` (as given, already resolved; only a
// regular file opens). The decoder reads the file itself when it can; else the
// Vorbis pages are pulled out of the file (ExtractOggVorbisStream) and decoded
// from memory. Null when the file holds no Ogg Vorbis stream. Throws "Cannot
// decode multiplexed Ogg Vorbis audio (code <decoder error>)" when the pulled
// out pages do not decode, "Unsupported Ogg music channels/rate" for other than
// 1 or 2 channels, and the errors of ReadOggFramesLooping. The window starts
// filled: frames 1 to 8,191 decoded, frame 0 a copy of frame 1, position 1.0.
//
// A file of several chained Vorbis streams plays its first one.
std::unique_ptr<MusicStream> OpenOggMusicStream(const char* path);

// Fills exactly `frames` frames at `destination` (the stream's channel count
// per frame), rewinding the decoder at the end of the file; throws "Cannot
// read/loop Ogg music stream" when the decoder fails or a rewind gives nothing.
void ReadOggFramesLooping(MusicStream& stream, int16_t* destination, size_t frames);

// The length of the stream's music in frames (0 when the decoder cannot tell).
int64_t GetOggStreamLength(const MusicStream& stream);

// Moves the decoder to `frame` and fills the window from there as at opening
// (position 1.0); false, with nothing changed, when the decoder cannot seek.
bool SeekOggMusicStream(MusicStream& stream, int64_t frame);
