/*
 * Writes typed values to a binary file as little-endian bytes. The compound writers break down
 * into F32, then U32, and everything ends in Bytes, the one place that writes and checks the
 * stream. Finish must be the last call, as letting the destructor close the file would report no
 * error.
 */
#include "editor/track_file_writer.h"

#include <cstring>
#include <stdexcept>

namespace ks_editor {

TrackFileWriter::TrackFileWriter(const std::filesystem::path& path)
    : out_(path, std::ios::binary | std::ios::trunc)
{
    if (!out_) throw std::runtime_error("Cannot write track file.");
}

void TrackFileWriter::Bytes(const void* data, size_t n)
{
    out_.write(static_cast<const char*>(data), std::streamsize(n));
    if (!out_) throw std::runtime_error("Cannot write track file.");
}

void TrackFileWriter::U8(uint8_t v) { Bytes(&v, 1); }

void TrackFileWriter::U16(uint16_t v)
{
    // Shifting makes the byte order independent of the host: 0x1234 is written as 34 12.
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    Bytes(b, 2);
}

void TrackFileWriter::U32(uint32_t v)
{
    const uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    Bytes(b, 4);
}

void TrackFileWriter::I32(int32_t v) { U32(static_cast<uint32_t>(v)); }

void TrackFileWriter::F32(float v)
{
    // Copies the bit pattern without converting the number: 1.0f goes out as 0x3f800000.
    uint32_t u;
    std::memcpy(&u, &v, 4);
    U32(u);
}

void TrackFileWriter::Pair(float u, float v)
{
    F32(u);
    F32(v);
}

void TrackFileWriter::Vector(const VECTOR3& v)
{
    F32(v.x);
    F32(v.y);
    F32(v.z);
}

void TrackFileWriter::Box(const BOUND_BOX& b)
{
    for (float f : {b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax}) F32(f);
}

void TrackFileWriter::Finish()
{
    // Closing flushes buffered data, so an error may first appear after this point.
    const bool failed = !out_;
    out_.close();
    if (failed || !out_) throw std::runtime_error("Cannot finish track file.");
}

} // namespace ks_editor
