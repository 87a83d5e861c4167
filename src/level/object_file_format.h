// A level's object file (<base>.fob): u32 count (at most 1024), then 56-byte
// records. Read by the level load and the star count, written by the content
// generator and the track editor.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/vector3.h"
#include "platform/binary_io.h"

constexpr uint32_t OBJECT_FILE_MAX_RECORDS = 1024;
constexpr size_t OBJECT_FILE_RECORD_SIZE = 56;

struct OBJECT_FILE_RECORD {
    int32_t type;
    int32_t params[4];         // passed unchanged to the object's init
    VECTOR3 position;
    VECTOR3 up;                // the matrix is {right = up x look, up, look}
    VECTOR3 look;
};
static_assert(sizeof(OBJECT_FILE_RECORD) == OBJECT_FILE_RECORD_SIZE);

void WriteObjectFileRecord(ks::ByteWriter& w, const OBJECT_FILE_RECORD& record);
void WriteObjectFile(ks::ByteWriter& w, const std::vector<OBJECT_FILE_RECORD>& records);

// One record; false (record zeroed past the end) when fewer than 56 bytes remain.
bool ReadObjectFileRecord(ks::ByteReader& r, OBJECT_FILE_RECORD& record);
// The count and every record. On failure `out` is empty and `error` names it
// with the level load's messages: "Invalid object count" (unreadable or above
// 1024) or "Truncated frontend objects" (fewer records than the count).
bool ReadObjectFile(ks::ByteReader& r, std::vector<OBJECT_FILE_RECORD>& out, const char** error);
// Records of one type among those the count announces, whole records only: a
// count beyond the end of the file counts the records that are there.
int32_t CountObjectFileRecords(ks::ByteReader& r, int32_t type);
