// Visibility boxes (<level>.vis): u32 count, then 28-byte records.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/binary_io.h"

// The two bits are independent: BuildVisiboxLists puts a box with flags 0x3 into both lists.
constexpr uint8_t VISIBOX_CAMERA = 0x1;
constexpr uint8_t VISIBOX_CUBE = 0x2;

struct VISIBOX_RECORD {             // 28 bytes
    uint8_t flags;
    uint8_t id;                     // 0..63
    uint8_t unused[2];
    float xmin, xmax, ymin, ymax, zmin, zmax;
};
// LoadVisiboxes multiplies a box count by this size, so it must match the bytes stored per record.
static_assert(sizeof(VISIBOX_RECORD) == 28);

void WriteVisiboxFile(ks::ByteWriter& w, const std::vector<VISIBOX_RECORD>& boxes);
bool ReadVisiboxFile(ks::ByteReader& r, std::vector<VISIBOX_RECORD>& out);
