// The level export's typed writers: little-endian values into a binary file.
// Opening or any write that fails throws "Cannot write track file."; a close
// that fails, or a stream that failed, "Cannot finish track file.".
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "platform/maths.h"

namespace ks_editor {

class TrackFileWriter {
public:
    explicit TrackFileWriter(const std::filesystem::path& path);
    void U8(uint8_t v);
    void U16(uint16_t v);
    void I32(int32_t v);
    void U32(uint32_t v);
    void F32(float v);
    void Pair(float u, float v);
    void Vector(const VECTOR3& v);
    void Box(const BOUND_BOX& b);   // min x, max x, min y, max y, min z, max z
    void Finish();

private:
    void Bytes(const void* data, size_t n);
    std::ofstream out_;
};

} // namespace ks_editor
