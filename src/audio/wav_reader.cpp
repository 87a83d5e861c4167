// The WAV reader: our own walk over the RIFF chunks with its checks, then
// libsndfile reading the data chunk as headerless samples of the format found.
#include "audio/wav_reader.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "audio/owned_file.h"
#include "audio/sndfile_source.h"
#include "audio/sound_decoders.h"
#include "platform/binary_io.h"

namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
// The last 12 bytes of every standard sub-format identifier.
constexpr uint8_t kBaseIdentifier[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
constexpr size_t kExtensibleBytes = 40;   // the format record, valid bits, channel mask, sub-format

struct WavFormat {
    uint16_t formatTag = 0;
    uint16_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t byteRate = 0;
    uint16_t blockAlign = 0;
    uint16_t bitsPerSample = 0;
    uint16_t extensionSize = 0;
};

bool ReadExactly(FILE* file, void* to, size_t bytes) { return std::fread(to, 1, bytes, file) == bytes; }

// A chunk body of `size` bytes: the first `keep` of them are kept in `head`,
// the rest read past (so that a body cut short is seen without holding it).
void ReadChunkBody(FILE* file, uint32_t size, std::vector<uint8_t>& head, size_t keep) {
    head.assign(std::min<size_t>(size, keep), 0);
    if (!ReadExactly(file, head.data(), head.size())) throw std::runtime_error("Truncated WAV");
    uint8_t skip[4096];
    for (size_t left = size - head.size(); left > 0;) {
        const size_t n = std::min(left, sizeof(skip));
        if (!ReadExactly(file, skip, n)) throw std::runtime_error("Truncated WAV");
        left -= n;
    }
}

// The data chunk read whole, in pieces, so that a size the file does not
// hold is found out before that much memory is taken.
std::vector<uint8_t> ReadDataBody(FILE* file, uint32_t size) {
    constexpr size_t kPiece = 1 << 20;
    std::vector<uint8_t> data;
    while (data.size() < size) {
        const size_t n = std::min<size_t>(size - data.size(), kPiece);
        const size_t at = data.size();
        data.resize(at + n);
        if (!ReadExactly(file, data.data() + at, n)) throw std::runtime_error("Truncated WAV");
    }
    return data;
}

WavFormat ParseFormat(const std::vector<uint8_t>& body, uint32_t size, const std::string& path) {
    ks::ByteReader r(body);
    WavFormat f;
    f.formatTag = r.U16();
    f.channels = r.U16();
    f.sampleRate = r.U32();
    f.byteRate = r.U32();
    f.blockAlign = r.U16();
    f.bitsPerSample = r.U16();
    if (size >= 18) f.extensionSize = r.U16();
    if (f.formatTag != kFormatExtensible) return f;
    if (size < kExtensibleBytes || f.extensionSize < 22 || size < f.extensionSize + 18u)
        throw std::runtime_error("Truncated extensible WAV format: " + path);
    const uint16_t validBits = r.U16();
    r.Skip(4);   // channel mask
    const uint32_t code = r.U32();
    uint8_t base[sizeof(kBaseIdentifier)];
    r.Bytes(base, sizeof(base));
    const bool supported = std::memcmp(base, kBaseIdentifier, sizeof(kBaseIdentifier)) == 0 &&
                           (code == kFormatPcm || code == kFormatFloat) && validBits != 0 &&
                           validBits <= f.bitsPerSample && (code != kFormatFloat || validBits == f.bitsPerSample);
    if (!supported) throw std::runtime_error("Unsupported extensible WAV format: " + path);
    f.formatTag = static_cast<uint16_t>(code);
    return f;
}

int SndfileSubtype(const WavFormat& f) {
    if (f.formatTag == kFormatFloat) return f.bitsPerSample == 32 ? SF_FORMAT_FLOAT : 0;
    if (f.formatTag != kFormatPcm) return 0;
    switch (f.bitsPerSample) {
        case 8: return SF_FORMAT_PCM_U8;
        case 16: return SF_FORMAT_PCM_16;
        case 24: return SF_FORMAT_PCM_24;
        case 32: return SF_FORMAT_PCM_32;
        default: return 0;
    }
}

// The data chunk's samples through libsndfile as headerless little-endian
// samples of the format found; false when libsndfile refuses them.
bool ConvertSamples(std::vector<uint8_t>& data, const WavFormat& f, int subtype, SoundSample& out) {
    OwnedFile memory(fmemopen(data.data(), data.size(), "rb"));
    if (!memory) return false;
    SF_INFO info{};
    info.samplerate = static_cast<int>(f.sampleRate);
    info.channels = f.channels;
    info.format = SF_FORMAT_RAW | subtype | SF_ENDIAN_LITTLE;
    if (info.samplerate <= 0) return false;
    SndfileSource source(memory.get(), info);
    if (!source.IsOpen()) return false;
    const size_t frames = data.size() / f.blockAlign;
    if (subtype == SF_FORMAT_FLOAT) {
        // Read as 16-bit, libsndfile would not scale float samples.
        out.samples.reserve(frames * f.channels);
        if (!source.ReadAll(out.samples, FloatToPcm16, frames * f.channels)) return false;
    } else {
        // Read as 16-bit, libsndfile keeps the two top bytes of wider samples
        // and turns unsigned 8-bit ones into value x 256 - 32,768.
        out.samples.resize(frames * f.channels);
        const sf_count_t got = sf_readf_short(source.Handle(), out.samples.data(), static_cast<sf_count_t>(frames));
        if (got != static_cast<sf_count_t>(frames)) return false;
    }
    if (out.samples.size() != frames * f.channels) return false;
    out.rate = f.sampleRate;
    out.channels = f.channels;
    return true;
}

} // namespace

SoundSample ReadWavSound(FILE* file, const std::string& path) {
    uint8_t header[8];
    if (!ReadExactly(file, header, 8) || std::memcmp(header + 4, "WAVE", 4) != 0)
        throw std::runtime_error("Not a WAV: " + path);

    WavFormat format;
    std::vector<uint8_t> data;
    std::vector<uint8_t> body;
    bool haveData = false;
    while (!haveData) {
        uint8_t chunk[8];
        if (!ReadExactly(file, chunk, 8)) break;
        const uint32_t size = ks::ByteReader(chunk + 4, 4).U32();
        if (size > kMaxWavChunkBytes) throw std::runtime_error("Invalid WAV chunk");
        if (std::memcmp(chunk, "data", 4) == 0) {
            data = ReadDataBody(file, size);
            haveData = true;
        } else {
            ReadChunkBody(file, size, body, kExtensibleBytes);
            if (std::memcmp(chunk, "fmt ", 4) == 0 && size >= 16) format = ParseFormat(body, size, path);
        }
        if (size & 1) std::fgetc(file);   // the pad byte after an odd-sized body
    }

    const int subtype = SndfileSubtype(format);
    if (subtype == 0 || (format.channels != 1 && format.channels != 2) || format.sampleRate == 0 || data.empty())
        throw std::runtime_error("Unsupported WAV: " + path);
    if (format.blockAlign != format.bitsPerSample / 8 * format.channels || data.size() % format.blockAlign != 0)
        throw std::runtime_error("Invalid WAV sample alignment: " + path);
    SoundSample sample;
    if (!ConvertSamples(data, format, subtype, sample)) throw std::runtime_error("Unsupported WAV: " + path);
    return sample;
}
