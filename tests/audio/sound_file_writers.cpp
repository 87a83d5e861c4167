/*
 * Builds sound files as byte strings in memory; WriteFile is the one function here that touches
 * the disk. On the WAV side, FmtBody or ExtensibleFmtBody makes a format body, and RiffFile wraps
 * it with the data into a file, which SimpleWav does in one call. On the Ogg side, Vorbis encoding
 * goes to the content namespace, while OtherStreamPage drives libogg itself and repairs its page
 * through WithChecksum. Samples pass between these functions interleaved.
 */
#include "audio/sound_file_writers.h"

#include "audio_file_writers.h"

#include <ogg/ogg.h>
#include <sndfile.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <numbers>

namespace kstest {

// The braces pick the initializer-list constructor, so zero bytes are kept: 100 becomes the two
// characters 0x64 0x00.
std::string Le16(uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string Le32(uint32_t v) { return {char(v & 0xFF), char(v >> 8 & 0xFF), char(v >> 16 & 0xFF), char(v >> 24)}; }

std::string RiffFile(const std::vector<RiffChunk>& chunks, const std::string& form) {
    std::string body = form;
    for (const RiffChunk& c : chunks) {
        body += c.id;
        // A declared size changes this field only; the whole body still follows, and the outer
        // RIFF size counts the bytes really written.
        body += Le32(c.declaredSize >= 0 ? static_cast<uint32_t>(c.declaredSize) : static_cast<uint32_t>(c.body.size()));
        body += c.body;
        // The pad byte is not part of the chunk's size: "abc" is written with size 3 and takes 4
        // bytes. A chunk with a declared size gets no pad.
        if (c.body.size() % 2 == 1 && c.declaredSize < 0) body += '\0';
    }
    return "RIFF" + Le32(static_cast<uint32_t>(body.size())) + body;
}

std::string FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign, uint16_t bits) {
    return Le16(tag) + Le16(channels) + Le32(rate) + Le32(rate * blockAlign) + Le16(blockAlign) + Le16(bits);
}

std::string ExtensibleFmtBody(uint16_t channels, uint32_t rate, uint16_t bits, uint16_t validBits, uint32_t code,
                              bool standardBase, uint16_t extensionSize) {
    static const unsigned char kBase[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    std::string base(reinterpret_cast<const char*>(kBase), sizeof(kBase));
    // The broken identifier differs from the standard one in its last byte alone.
    if (!standardBase) base[11] = 0x72;
    const uint16_t align = static_cast<uint16_t>(bits / 8 * channels);
    // 16 + 2 + 2 + 4 + 4 + 12 gives the 40 bytes. The extension size is just written down, so
    // another value leaves the length at 40.
    return FmtBody(0xFFFE, channels, rate, align, bits) + Le16(extensionSize) + Le16(validBits) +
           Le32(channels == 1 ? 4 : 3) + Le32(code) + base;
}

std::string FloatBytes(const std::vector<float>& values) {
    std::string out(values.size() * 4, '\0');
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

std::string SimpleWav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t bits, const std::string& data) {
    return RiffFile({{"fmt ", FmtBody(tag, channels, rate, static_cast<uint16_t>(bits / 8 * channels), bits)},
                     {"data", data}});
}

std::vector<float> TestTones(int channels, int rate, size_t frames) {
    std::vector<float> out(frames * channels);
    for (size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        // The swell runs between 0.6 and 1.0, so channel 0 never goes beyond 0.5.
        const double swell = 0.8 + 0.2 * std::sin(2.0 * std::numbers::pi * 1.5 * t);
        for (int c = 0; c < channels; ++c)
            out[i * channels + c] = static_cast<float>(
                (0.5 - 0.2 * c) * swell * std::sin(2.0 * std::numbers::pi * (440.0 + 220.0 * c) * t));
    }
    return out;
}

namespace {

std::string PageBytes(const ogg_page& page) {
    return std::string(reinterpret_cast<const char*>(page.header), page.header_len) +
           std::string(reinterpret_cast<const char*>(page.body), page.body_len);
}

} // namespace

std::vector<std::string> EncodeVorbisPages(const std::vector<float>& interleaved, int channels, int rate,
                                           uint32_t serial) {
    return content::EncodeVorbisPages(interleaved, channels, rate, serial, 0.3f);
}

std::string JoinPages(const std::vector<std::string>& pages) { return content::JoinPages(pages); }

std::string OtherStreamPage(uint32_t serial, bool beginning, uint32_t sequence, bool ending) {
    std::string payload = beginning ? std::string("\x80theora\x03\x02\x01", 10) + std::string(32, '\x11')
                                    : std::string(300, '\x2A');
    ogg_stream_state stream;
    ogg_stream_init(&stream, static_cast<int>(serial));
    // Set before the packet goes in, as libogg numbers the page from this counter when it is
    // flushed.
    stream.pageno = static_cast<long>(sequence);
    ogg_packet packet{};
    packet.packet = reinterpret_cast<unsigned char*>(payload.data());
    packet.bytes = static_cast<long>(payload.size());
    packet.b_o_s = beginning ? 1 : 0;
    packet.e_o_s = ending ? 1 : 0;
    packet.granulepos = beginning ? 0 : sequence;
    packet.packetno = sequence;
    ogg_stream_packetin(&stream, &packet);
    ogg_page page;
    // A page points into the stream's own storage, so its bytes are copied out before the stream
    // is cleared.
    std::string out;
    while (ogg_stream_flush(&stream, &page)) out += PageBytes(page);
    ogg_stream_clear(&stream);
    // libogg marks the first page of every stream it writes; a later page is no beginning.
    if (!beginning) {
        // Byte 5 holds the page's flags, and 0x02 marks a beginning. The checksum covers this
        // byte, so it must be made anew afterwards.
        out[5] = static_cast<char>(out[5] & ~0x02);
        out = WithChecksum(out);
    }
    return out;
}

std::string WithChecksum(std::string page) {
    // The header is 27 bytes plus one per segment, counted in byte 26: a 300-byte packet takes two
    // segments, so 29. The cast keeps counts above 127 from turning negative. All that follows is
    // taken as body, so the string must hold exactly one page.
    const long headerBytes = 27 + static_cast<unsigned char>(page[26]);
    ogg_page fixed{reinterpret_cast<unsigned char*>(page.data()), headerBytes,
                   reinterpret_cast<unsigned char*>(page.data()) + headerBytes,
                   static_cast<long>(page.size()) - headerBytes};
    ogg_page_checksum_set(&fixed);
    return page;
}

std::string SndfileBytes(int format, int channels, int rate, const std::vector<int16_t>& interleaved) {
    return content::SndfileBytes(format, channels, rate, interleaved);
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

} // namespace kstest
