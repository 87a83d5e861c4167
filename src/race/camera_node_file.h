// A level's camera-node file (<folder>.cam, its reversed variant in the
// level's reversed/ folder): u32 count (at most 1023), then 36-byte records.
// The coordinates are f32 when the file is exactly 36 * count + 8 bytes long
// (four trailing bytes that nobody reads); in a file of any other length they
// are i32 fixed-point values with 16 fraction bits. Read by the race load
// (race/camera_nodes.h), written by the content generator.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/binary_io.h"

constexpr uint32_t CAMERA_NODE_MAX = 1023;
constexpr size_t CAMERA_NODE_RECORD_SIZE = 36;

// CAMERA_NODE_RECORD::kind 1: the camera may cut to the node without a trigger.
constexpr int32_t CAMERA_NODE_KIND_CUT = 1;
// CAMERA_NODE_RECORD::dirMode: the way the node camera runs along the segment.
constexpr int32_t CAMERA_NODE_DIR_RANDOM = 0;
constexpr int32_t CAMERA_NODE_DIR_FORWARD = 1;   // any other value: toward the segment's start

struct CAMERA_NODE_RECORD {
    int32_t kind;
    float x, y, z;
    int32_t zoom;       // zoom factor x 1000
    int32_t link;       // the node at the other end of the segment; negative none
    int32_t unused;
    int32_t dirMode;
    int32_t id;         // matched by the parameter of camera-node triggers
};

// Whether a file of `fileSize` bytes holding `count` records stores floats.
bool CameraNodeFileHasFloats(size_t fileSize, uint32_t count);
// One record from its 36 bytes; coordinates as floats or as fixed-point.
CAMERA_NODE_RECORD DecodeCameraNodeRecord(const uint8_t* bytes, bool floats);

// The count, the records with f32 coordinates, and the four trailing bytes.
void WriteCameraNodeFile(ks::ByteWriter& w, const std::vector<CAMERA_NODE_RECORD>& records);
// The count and the records with fixed-point coordinates (no trailer).
void WriteFixedPointCameraNodeFile(ks::ByteWriter& w, const std::vector<CAMERA_NODE_RECORD>& records);
// A whole file: false for a count above 1023 or fewer bytes than its records.
bool ReadCameraNodeFile(const std::vector<uint8_t>& bytes, std::vector<CAMERA_NODE_RECORD>& out);
