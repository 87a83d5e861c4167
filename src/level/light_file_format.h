// A level's light file (<base>.lit): u32 count (at most 1024), then 72-byte
// records, record i for light slot i. Read by the level load, written by the
// content generator.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/binary_io.h"

struct LIGHT;

constexpr uint32_t LIGHT_FILE_MAX_RECORDS = 1024;
constexpr size_t LIGHT_FILE_RECORD_SIZE = 72;

struct LIGHT_FILE_RECORD {
    float position[3];
    float reach;
    float matrix[9];           // rows right, up, look; row 2 is a spot's beam
    float cone;                // degrees
    float red, green, blue;    // a shadow box's half extents along its rows
    uint8_t flags;             // LIGHT_* flags of scene/dynamic_lights.h
    uint8_t kind;              // LIGHT_KIND
    uint8_t flickerDivisor;
    uint8_t pad;
};
static_assert(sizeof(LIGHT_FILE_RECORD) == LIGHT_FILE_RECORD_SIZE);

void WriteLightFileRecord(ks::ByteWriter& w, const LIGHT_FILE_RECORD& record);
void WriteLightFile(ks::ByteWriter& w, const std::vector<LIGHT_FILE_RECORD>& records);

// One record; false (record zeroed) when fewer than 72 bytes remain.
bool ReadLightFileRecord(ks::ByteReader& r, LIGHT_FILE_RECORD& record);

// A colour read from the file as the light keeps it: truncated toward zero,
// saturated at the ends of the i32 range, NaN as 0.
int32_t LightColourFromFile(float value);

// The light a record describes: every field of the record, the colours
// truncated, the flicker bit cleared on a shadow box (kind 4), and the derived
// fields (reach squared, box, cone factor).
void LightFromFileRecord(const LIGHT_FILE_RECORD& record, LIGHT* light);
