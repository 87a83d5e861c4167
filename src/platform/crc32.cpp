/*
 * Feeds data bit by bit through a CRC register and, for an open stream, loads its content into one
 * heap buffer, checksums that and puts the stream position back.
 */
#include "platform/crc32.h"

#include <climits>
#include <cstdlib>

uint32_t Crc32Words(const void* data, int32_t count) {
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    uint32_t r = 0xFFFFFFFFu;
    for (int32_t i = 0; i < count / 4; ++i) {
        const unsigned char* b = bytes + size_t(i) * 4;
        uint32_t w = uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
        for (int bit = 0; bit < 32; ++bit) {
            // Taken before the shift, which pushes this bit out of the register.
            uint32_t top = r >> 31;
            r = (r << 1) | (w & 1u);
            w >>= 1;
            if (top) r ^= 0x04C11DB7u;
        }
    }
    return ~r;
}

uint32_t FileCrc32(FILE* file, bool skip) {
    fpos_t saved;
    if (std::fgetpos(file, &saved) != 0) return 0;
    const bool hadError = std::ferror(file) != 0;
    long size = 0;
    if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
    // A 3-byte file gives -1 here, which the next check turns into 0.
    if (skip) size -= 4;
    if (size < 0) size = 0;
    if (size > INT32_MAX) size = 0;  // beyond what a byte count can express: nothing to check

    uint32_t crc = 0;
    // The extra byte keeps the request above zero for an empty file, so null means only a failed
    // allocation.
    unsigned char* buffer = static_cast<unsigned char*>(std::malloc(size_t(size) + 1));
    if (buffer) {
        size_t got = 0;
        if (std::fseek(file, 0, SEEK_SET) == 0) got = std::fread(buffer, 1, size_t(size), file);
        crc = Crc32Words(buffer, int32_t(got));
        std::free(buffer);
    }
    // A failed read here (a write-only stream) must not look like a failed write later.
    if (!hadError) std::clearerr(file);
    std::fsetpos(file, &saved);
    return crc;
}
