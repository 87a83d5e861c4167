// The Ogg demultiplexer: page headers read one after another, the first
// Vorbis stream's pages kept whole.
#include "audio/ogg_demux.h"

#include <cstring>
#include <stdexcept>

#include "audio/owned_file.h"
#include "platform/binary_io.h"
#include "platform/file_access.h"

namespace {

constexpr size_t kPageHeaderBytes = 27;
constexpr uint8_t kBeginningOfStream = 0x02;
constexpr uint8_t kEndOfStream = 0x04;

// Packet type 1 followed by "vorbis" makes the first seven bytes of a Vorbis identification
// header. The size test must come first, or a shorter payload would be read past its end.
bool IsVorbisIdentification(const std::vector<uint8_t>& payload) {
    return payload.size() >= 7 && payload[0] == 1 && std::memcmp(payload.data() + 1, "vorbis", 6) == 0;
}

} // namespace

std::vector<uint8_t> ExtractOggVorbisPages(FILE* file, size_t limit) {
    std::vector<uint8_t> out;
    std::vector<uint8_t> payload;
    bool first = true;
    bool chosen = false;
    uint32_t serial = 0;
    for (;;) {
        uint8_t header[kPageHeaderBytes + 255];
        const size_t got = std::fread(header, 1, kPageHeaderBytes, file);
        // Nothing left to read is the normal end, between two pages. A header cut short after its
        // "OggS" falls through to the throw below.
        if (got == 0) break;
        const bool capture = got >= 4 && std::memcmp(header, "OggS", 4) == 0;
        // Only the first page may lack "OggS" without an error: the file is then simply not Ogg.
        // After that a mismatch is damage.
        if (first && !capture) return {};
        first = false;
        if (got < kPageHeaderBytes || !capture || header[4] != 0)
            throw std::runtime_error("Invalid multiplexed Ogg page header");
        const size_t segments = header[26];
        uint8_t* table = header + kPageHeaderBytes;
        if (std::fread(table, 1, segments, file) != segments) throw std::runtime_error("Truncated Ogg segment table");
        size_t payloadBytes = 0;
        // Each table entry is one segment's length, 0 to 255, so entries 255, 255 and 10 make a
        // payload of 520 bytes.
        for (size_t i = 0; i < segments; ++i) payloadBytes += table[i];
        payload.resize(payloadBytes);
        if (std::fread(payload.data(), 1, payloadBytes, file) != payloadBytes)
            throw std::runtime_error("Truncated Ogg page payload");

        const uint8_t flags = header[5];
        const uint32_t pageSerial = ks::ByteReader(header + 14, 4).U32();
        if (!chosen) {
            // The payload of another stream's page has been read by now, so skipping it leaves the
            // file at the next page header.
            if (!(flags & kBeginningOfStream) || !IsVorbisIdentification(payload)) continue;
            chosen = true;
            serial = pageSerial;
        } else if (pageSerial != serial) {
            continue;
        }
        const size_t headerBytes = kPageHeaderBytes + segments;
        // This test runs before every append, so out.size() stays within the limit and the
        // subtraction cannot wrap.
        if (headerBytes + payloadBytes > limit - out.size())
            throw std::runtime_error("Multiplexed Ogg audio exceeds compressed buffer limit");
        out.insert(out.end(), header, header + headerBytes);
        out.insert(out.end(), payload.begin(), payload.end());
        if (flags & kEndOfStream) break;
    }
    return out;
}

std::vector<uint8_t> ExtractOggVorbisStream(const char* path, size_t limit) {
    OwnedFile file(OpenRegularFile(path));
    if (!file) return {};
    return ExtractOggVorbisPages(file.get(), limit);
}
