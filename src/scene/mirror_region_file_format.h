// Mirror-region files (<level>.rim): i16 count, then 92-byte records. Only the
// box's x and z ranges and the mirror height are read; the rest of a record
// is kept as bytes so that a file is written back unchanged.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/binary_io.h"

constexpr int MIRROR_REGION_RECORD_SIZE = 92;

struct MIRROR_REGION_RECORD {
    uint8_t head[20];
    float xmin, xmax;
    float ymin, ymax;         // not read by the game
    float zmin, zmax;
    uint8_t gap[4];
    float height;             // y of the mirror surface (+Y points down)
    uint8_t tail[40];
};

void WriteMirrorRegionFile(ks::ByteWriter& w, const std::vector<MIRROR_REGION_RECORD>& regions);
// False for a negative count or a file shorter than its records (out is then
// empty). Bytes after the last record are not looked at.
bool ReadMirrorRegionFile(ks::ByteReader& r, std::vector<MIRROR_REGION_RECORD>& out);
