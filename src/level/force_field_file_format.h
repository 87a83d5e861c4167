// Force fields (<level>.fld): u32 count, then 100-byte records.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/binary_io.h"

// These values are stored in the level files, so renumbering one would change what existing files
// load as.
enum : int32_t {
    FORCE_FIELD_LINEAR_BOX = 0,
    FORCE_FIELD_SWIRL_BOX = 1,
    FORCE_FIELD_UNSCALED_BOX = 2,
    FORCE_FIELD_RADIAL_SPHERE = 3,
    FORCE_FIELD_WIND = 4,
};

struct FORCE_FIELD_RECORD {         // 100 bytes
    int32_t kind;
    float pos[3];
    float matrix[9];
    float halfSize[3];
    float direction[3];
    float strength;
    float damping;
    // The loader uses these four for FORCE_FIELD_RADIAL_SPHERE alone.
    float innerRadius, outerRadius;
    float innerStrength, outerStrength;
};
// 25 four-byte members leave no padding, which lets the loader use sizeof as the record's size on
// disk.
static_assert(sizeof(FORCE_FIELD_RECORD) == 100);

void WriteForceFieldFile(ks::ByteWriter& w, const std::vector<FORCE_FIELD_RECORD>& fields);
bool ReadForceFieldFile(ks::ByteReader& r, std::vector<FORCE_FIELD_RECORD>& out);
