// Sound files the audio tests (and the decoder fuzz seeds) write themselves:
// RIFF/WAVE files chunk by chunk, Ogg Vorbis pages from libvorbisenc, Ogg
// pages of other streams, and any format libsndfile writes.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kstest {

// ---- WAV, byte by byte ----
struct RiffChunk {
    std::string id;     // four characters
    std::string body;
    int64_t declaredSize = -1;   // the size field when it should lie; -1: the body's size
};
// "RIFF", the size, `form` and the chunks, each odd body followed by a pad byte.
std::string RiffFile(const std::vector<RiffChunk>& chunks, const std::string& form = "WAVE");
// A 16-byte "fmt " body (18 with an extension size).
std::string FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits);
// A WAVE_FORMAT_EXTENSIBLE "fmt " body of 40 bytes: container bits, valid
// bits, sub-format code and the standard base identifier (or a broken one).
std::string ExtensibleFmtBody(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t validBits, uint32_t code,
                              bool standardBase = true, uint16_t extensionSize = 22);
std::string Le16(uint16_t v);
std::string Le32(uint32_t v);
std::string FloatBytes(const std::vector<float>& values);
// A plain WAV: one "fmt " (block alignment as it should be) and one "data".
std::string SimpleWav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data);

// ---- Ogg ----
// A tone per channel (440 Hz, 660 Hz, ...; amplitude 0.5, 0.3, ...) with a
// slow swell, interleaved.
std::vector<float> TestTones(int channels, int rate, size_t frames);
// The pages of one Vorbis stream encoded by libvorbisenc (quality 0.3): the
// identification header alone on the first page, the other two headers on
// the second, then the audio.
std::vector<std::string> EncodeVorbisPages(const std::vector<float>& interleaved, int channels, int rate,
                                           uint32_t serial = 0x5EED);
std::string JoinPages(const std::vector<std::string>& pages);
// One page of a stream that is not Vorbis: a Theora-like identification
// header (0x80 "theora") when `beginning`, else a data packet.
std::string OtherStreamPage(uint32_t serial, bool beginning, uint32_t sequence, bool ending = false);
// The page with its checksum made right again after a change.
std::string WithChecksum(std::string page);

// ---- libsndfile ----
// `format` (SF_FORMAT_...) written from 16-bit samples (MP3 at its best
// quality and a constant bit rate); empty on failure.
std::string SndfileBytes(int format, int channels, int rate, const std::vector<int16_t>& interleaved);

// Writes `bytes` to `path`, creating its folders.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

} // namespace kstest
