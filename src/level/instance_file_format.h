// Track instance placements (<level>.fin): u32 count, then 72-byte records.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/binary_io.h"

constexpr uint32_t kMaxFinInstances = 1024;

struct FIN_RECORD {                 // 72 bytes
    char model[9];                  // up to 8 characters, byte 8 terminates
    int8_t red, green, blue;        // tints
    uint32_t envColour;
    uint8_t priority;               // non-zero: always collides
    uint8_t flags;                  // 0x02 fog colour, 0x04/0x08 render, 0x10 tint valid, 0x20/0x40 collision
    uint8_t unused[2];
    float lodBias;
    float pos[3];
    float matrix[9];                // rows right, up, look
};
static_assert(sizeof(FIN_RECORD) == 72);

void WriteFinRecord(ks::ByteWriter& w, const FIN_RECORD& rec);
FIN_RECORD ReadFinRecord(ks::ByteReader& r);
void WriteFinFile(ks::ByteWriter& w, const std::vector<FIN_RECORD>& recs);
bool ReadFinFile(ks::ByteReader& r, std::vector<FIN_RECORD>& out);
