// A level's trigger file (<base>.tri): u32 count, then 68-byte records, each
// an oriented box that calls the handler of its kind when a car is inside.
// Read by the race load (objects/triggers.h), written by the content generator.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/binary_io.h"
#include "platform/vector3.h"

constexpr size_t TRIGGER_FILE_RECORD_SIZE = 68;

struct TRIGGER_FILE_RECORD {
    int32_t kind;              // row of the trigger-kind table, 0..8
    int32_t parameter;         // meaning by kind
    VECTOR3 centre;
    VECTOR3 axes[3];           // unit axes of the box
    VECTOR3 halfSizes;         // along the three axes
};
static_assert(sizeof(TRIGGER_FILE_RECORD) == TRIGGER_FILE_RECORD_SIZE);

// A box along the world axes.
inline TRIGGER_FILE_RECORD AxisAlignedTriggerRecord(int32_t kind, int32_t parameter, VECTOR3 centre, VECTOR3 half)
{
    TRIGGER_FILE_RECORD r{};
    r.kind = kind;
    r.parameter = parameter;
    r.centre = centre;
    r.axes[0] = {1, 0, 0};
    r.axes[1] = {0, 1, 0};
    r.axes[2] = {0, 0, 1};
    r.halfSizes = half;
    return r;
}

void WriteTriggerFileRecord(ks::ByteWriter& w, const TRIGGER_FILE_RECORD& record);
void WriteTriggerFile(ks::ByteWriter& w, const std::vector<TRIGGER_FILE_RECORD>& records);

// One record; false (record zeroed, reader past its end) when fewer than 68
// bytes remain.
bool ReadTriggerFileRecord(ks::ByteReader& r, TRIGGER_FILE_RECORD& record);
// The count and every record it announces. False, `out` empty, when the count
// cannot be read or announces more whole records than the bytes after it
// hold; bytes after the last record are ignored.
bool ReadTriggerFile(ks::ByteReader& r, std::vector<TRIGGER_FILE_RECORD>& out);
