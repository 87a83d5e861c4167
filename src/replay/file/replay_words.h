// Little-endian words and the zigzag form of signed differences, shared by
// the delta encoder and decoder.
#pragma once
#include <cstdint>

inline uint32_t LoadWordLe(const uint8_t* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void StoreWordLe(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// (d << 1) XOR (d >> 31), the shift arithmetic; small differences of either sign stay small.
inline uint32_t ZigzagEncode(uint32_t difference)
{
    return (difference << 1) ^ uint32_t(int32_t(difference) >> 31);
}
inline uint32_t ZigzagDecode(uint32_t z) { return (z >> 1) ^ (0u - (z & 1)); }

constexpr uint32_t REPLAY_WORD_BLOCK_BYTES = 128;   // 32 words: one mask bit each
