/*
 * Converts camera-node records to file bytes and back. Both writers share one record routine, and
 * the coordinate form is not marked in the file: the zero trailer after float records gives the
 * length by which the reader recognises them.
 */
#include "race/camera_node_file.h"

#include <cmath>

namespace {

// Rounds to the nearest step: 1.5 becomes 98304. Values must lie from -32768 to just below 32768
// to fit.
int32_t FixedPoint(float v) { return static_cast<int32_t>(std::lrint(static_cast<double>(v) * 65536.0)); }

// Nine four-byte values make the 36 bytes; the order must match DecodeCameraNodeRecord.
void WriteRecord(ks::ByteWriter& w, const CAMERA_NODE_RECORD& r, bool floats)
{
    w.I32(r.kind);
    for (float v : {r.x, r.y, r.z}) {
        if (floats) w.F32(v);
        else w.I32(FixedPoint(v));
    }
    w.I32(r.zoom);
    w.I32(r.link);
    w.I32(r.unused);
    w.I32(r.dirMode);
    w.I32(r.id);
}

} // namespace

bool CameraNodeFileHasFloats(size_t fileSize, uint32_t count)
{
    // Two records give 80 bytes with floats and 76 without.
    return fileSize == CAMERA_NODE_RECORD_SIZE * count + 8;
}

CAMERA_NODE_RECORD DecodeCameraNodeRecord(const uint8_t* bytes, bool floats)
{
    ks::ByteReader r(bytes, CAMERA_NODE_RECORD_SIZE);
    CAMERA_NODE_RECORD out{};
    out.kind = r.I32();
    for (float* v : {&out.x, &out.y, &out.z}) *v = floats ? r.F32() : static_cast<float>(r.I32()) / 65536.0f;
    out.zoom = r.I32();
    out.link = r.I32();
    out.unused = r.I32();
    out.dirMode = r.I32();
    out.id = r.I32();
    return out;
}

void WriteCameraNodeFile(ks::ByteWriter& w, const std::vector<CAMERA_NODE_RECORD>& records)
{
    w.U32(static_cast<uint32_t>(records.size()));
    for (const CAMERA_NODE_RECORD& r : records) WriteRecord(w, r, true);
    w.Zeros(4);
}

void WriteFixedPointCameraNodeFile(ks::ByteWriter& w, const std::vector<CAMERA_NODE_RECORD>& records)
{
    w.U32(static_cast<uint32_t>(records.size()));
    for (const CAMERA_NODE_RECORD& r : records) WriteRecord(w, r, false);
}

bool ReadCameraNodeFile(const std::vector<uint8_t>& bytes, std::vector<CAMERA_NODE_RECORD>& out)
{
    out.clear();
    ks::ByteReader r(bytes);
    const uint32_t count = r.U32();
    // The count is bounded before it sizes anything; surplus bytes are accepted, and a refusal
    // leaves the output empty.
    if (!r.ok || count > CAMERA_NODE_MAX || size_t(count) * CAMERA_NODE_RECORD_SIZE > r.Remaining()) return false;
    const bool floats = CameraNodeFileHasFloats(bytes.size(), count);
    for (uint32_t i = 0; i < count; ++i)
        out.push_back(DecodeCameraNodeRecord(bytes.data() + 4 + CAMERA_NODE_RECORD_SIZE * i, floats));
    return true;
}
