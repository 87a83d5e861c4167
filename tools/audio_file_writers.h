// Sound files in the formats the game reads, written from samples: Ogg Vorbis
// pages encoded by libvorbisenc, the header pages of a Theora video stream
// (written with libogg), any format libsndfile writes (MP3 among them), and
// WAV files in the float and extensible layouts. The generator and the audio
// tests share them.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace content {

// The pages of one Vorbis stream (libvorbisenc at `quality`, -0.1..1): the
// identification header alone on the first page, the other two headers on the
// second, then the audio. The same samples and serial give the same bytes.
std::vector<std::string> EncodeVorbisPages(const std::vector<float>& interleaved, int channels, int rate,
                                           uint32_t serial, float quality = 0.3f);
std::string JoinPages(const std::vector<std::string>& pages);

// A Theora stream of a still picture of `width` x `height` pixels at `fps`
// frames a second: the identification header alone on its beginning page, the
// comment and setup headers on the next, then `frames` frame packets that
// repeat the picture (empty packets), a few to a page, the last page ending
// the stream.
struct TheoraPages {
    std::string beginning;
    std::string headers;
    std::vector<std::string> frames;
};
TheoraPages TheoraStillStream(uint32_t serial, int width, int height, int fps, int frames);

// `format` (SF_FORMAT_...) written by libsndfile from 16-bit samples (MP3 at
// its best quality and a constant bit rate); empty on failure.
std::string SndfileBytes(int format, int channels, int rate, const std::vector<int16_t>& interleaved);

// A 32-bit float WAV (format tag 3).
std::string FloatWav(const std::vector<float>& interleaved, int channels, int rate);
// A WAVE_FORMAT_EXTENSIBLE 16-bit PCM WAV with the standard channel mask.
std::string ExtensiblePcmWav(const std::vector<int16_t>& interleaved, int channels, int rate);

} // namespace content
