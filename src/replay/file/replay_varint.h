// The varint of the replay delta program: an unsigned 32-bit value, seven bits
// a byte, low group first, bit 7 set on every byte but the last (LEB128). At
// most five bytes are read, and the fifth must be below 16.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

void AppendVarint(std::vector<uint8_t>& out, uint32_t value);

// The rare cases of ReadVarint: several bytes, or a failure ("Truncated replay
// delta" when the bytes end inside the varint, "Invalid replay delta integer"
// when a fifth byte is 16 or more).
uint32_t ReadLongVarint(std::span<const uint8_t> bytes, size_t& position);

// Reads the varint at position and moves position past it.
inline uint32_t ReadVarint(std::span<const uint8_t> bytes, size_t& position)
{
    if (position < bytes.size() && bytes[position] < 0x80) return bytes[position++];
    return ReadLongVarint(bytes, position);
}
