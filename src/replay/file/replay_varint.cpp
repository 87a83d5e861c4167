/*
 * Writes and reads unsigned integers in one to five bytes, small values taking the fewest.
 */
#include "replay/file/replay_varint.h"

#include <stdexcept>

void AppendVarint(std::vector<uint8_t>& out, uint32_t value)
{
    while (value >= 0x80) {
        // The cast keeps the low eight bits: 300 becomes 0xAC, then 0x02.
        out.push_back(uint8_t(value | 0x80));
        value >>= 7;
    }
    out.push_back(uint8_t(value));
}

uint32_t ReadLongVarint(std::span<const uint8_t> bytes, size_t& position)
{
    uint32_t value = 0;
    for (int i = 0; i < 5; i++) {
        if (position >= bytes.size()) throw std::runtime_error("Truncated replay delta");
        const uint8_t b = bytes[position++];
        // Four bytes gave 28 bits, so the fifth may add only four.
        if (i == 4) {
            if (b >= 16) throw std::runtime_error("Invalid replay delta integer");
            return value | (uint32_t(b) << 28);
        }
        value |= uint32_t(b & 0x7F) << (7 * i);
        if (b < 0x80) return value;
    }
    return value;   // not reached: the fifth byte returns or throws
}
