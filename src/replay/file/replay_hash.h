// The one checksum of the replay format: 32-bit FNV-1a. Chunks, frame records
// and the geometry block all hash their bytes with it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

constexpr uint32_t REPLAY_HASH_START = 2166136261u;   // the hash of no bytes
constexpr uint32_t REPLAY_HASH_PRIME = 16777619u;

// For each byte: XOR it in, then multiply by the prime modulo 2^32.
inline uint32_t HashBytesFnv1a(std::span<const uint8_t> bytes)
{
    uint32_t hash = REPLAY_HASH_START;
    for (uint8_t b : bytes) hash = (hash ^ b) * REPLAY_HASH_PRIME;
    return hash;
}
