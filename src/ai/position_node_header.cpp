/*
 * Takes the lap length from a position-node file's first 12 bytes, writing the caller's float only
 * on success.
 */
#include "ai/position_node_header.h"

#include <cstdint>
#include <cstring>

bool ReadPositionNodeLapLength(FILE* file, float* lapLength) {
    uint8_t header[12];
    if (!file || std::fread(header, 1, sizeof header, file) != sizeof header) return false;
    // Assembled low byte first whatever the host's byte order: 2C 01 00 00 gives 300.
    int32_t count = int32_t(uint32_t(header[0]) | uint32_t(header[1]) << 8 | uint32_t(header[2]) << 16 |
                            uint32_t(header[3]) << 24);
    if (count <= 0) return false;
    uint32_t bits = uint32_t(header[8]) | uint32_t(header[9]) << 8 | uint32_t(header[10]) << 16 |
                    uint32_t(header[11]) << 24;
    std::memcpy(lapLength, &bits, sizeof bits);
    return true;
}
