// Reading the physics files (.ncp, .hul) from an open FILE: whole fields in
// little-endian order, and the bytes left, so that a count can be checked
// against the file before anything is allocated for it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace ks {

inline bool ReadExact(FILE* file, void* out, size_t n)
{
    return n == 0 || (file && std::fread(out, 1, n, file) == n);
}

inline bool ReadI16(FILE* file, int16_t& v)
{
    uint8_t b[2];
    if (!ReadExact(file, b, 2)) return false;
    v = int16_t(uint16_t(b[0] | (b[1] << 8)));
    return true;
}

inline bool ReadI32(FILE* file, int32_t& v)
{
    uint8_t b[4];
    if (!ReadExact(file, b, 4)) return false;
    v = int32_t(uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24));
    return true;
}

inline float F32At(const uint8_t* b)
{
    const uint32_t u = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

inline bool ReadF32s(FILE* file, float* out, size_t n)
{
    uint8_t b[64];
    while (n) {
        const size_t k = n < 16 ? n : 16;
        if (!ReadExact(file, b, k * 4)) return false;
        for (size_t i = 0; i < k; ++i) out[i] = F32At(b + 4 * i);
        out += k;
        n -= k;
    }
    return true;
}

// Bytes from the current position to the end; -1 when the file cannot tell
// (a pipe), in which case the reads themselves find the end.
inline long long BytesLeft(FILE* file)
{
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long end = std::ftell(file);
    if (std::fseek(file, here, SEEK_SET) != 0 || end < here) return -1;
    return end - here;
}

// True when `count` records of `size` bytes can still be in the file.
inline bool FitsInFile(long long bytesLeft, long long count, long long size)
{
    return count >= 0 && (bytesLeft < 0 || count <= bytesLeft / size);
}

} // namespace ks
