/*
 * Reads a whole file into memory under a size cap, then checks its header and length before the
 * first float is copied, so a rejected frame leaves the caller's array as it was.
 */
#include "objects/morph_frames.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/binary_io.h"
#include "platform/file_access.h"

namespace {

constexpr size_t kPolyBytes = 60;
constexpr size_t kVertexBytes = 24;
constexpr size_t kFloatsPerVertex = 6;
// A frame never needs more than the largest model: 32767 polys and vertices.
constexpr size_t kLargestFrame = 4 + 32767 * (kPolyBytes + kVertexBytes);

bool ReadFileBytes(const char* path, std::vector<uint8_t>& bytes)
{
    FILE* f = OpenRegularGameFile(path);
    if (!f) return false;
    uint8_t chunk[4096];
    size_t n = 0;
    bool ok = true;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) {
        // Tested before the append, so the buffer never grows past 4 + 32767 * 84 = 2752432 bytes,
        // however long the file is.
        if (bytes.size() + n > kLargestFrame) {
            ok = false;
            break;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    if (std::ferror(f)) ok = false;
    std::fclose(f);
    return ok;
}

} // namespace

bool ParseMorphFrame(const uint8_t* data, size_t size, int32_t vertexCount, float* out)
{
    if (!data || !out || vertexCount < 0) return false;
    ks::ByteReader r(data, size);
    const int16_t polys = r.I16();
    const int16_t vertices = r.I16();
    if (!r.ok || polys < 0 || vertices != vertexCount) return false;
    r.Skip(size_t(polys) * kPolyBytes);
    // With 10 polys and 8 vertices, 600 bytes are skipped and at least 192 must remain. Bytes
    // after the last vertex are accepted and ignored.
    if (!r.ok || r.Remaining() < size_t(vertexCount) * kVertexBytes) return false;
    for (size_t i = 0; i < size_t(vertexCount) * kFloatsPerVertex; ++i) out[i] = r.F32();
    return r.ok;
}

void LoadMorphFrame(const char* path, int32_t vertexCount, float* out)
{
    std::vector<uint8_t> bytes;
    if (!ReadFileBytes(path, bytes) || !ParseMorphFrame(bytes.data(), bytes.size(), vertexCount, out))
        ThrowAssetError("ERROR", ("Can't load morph frame " + std::string(path ? path : "")).c_str());
}
