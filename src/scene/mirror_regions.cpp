/*
 * Keeps a level's mirror rectangles in gMirrorRegions and looks up the one under a point.
 * LoadMirrorRegions reads the file and hands its bytes to LoadMirrorRegionsFromBytes, which
 * replaces the list; a failed load leaves it empty. FindMirrorHeight then scans the list and
 * passes the height on through gMirrorHeight.
 */
#include "scene/mirror_regions.h"

#include <cstdio>

#include "level/level_file_bytes.h"
#include "platform/vector3.h"
#include "platform/file_access.h"
#include "scene/mirror_region_file_format.h"
#include "platform/data_paths.h"

std::vector<MIRROR_REGION> gMirrorRegions;
float gMirrorHeight = 0.0f;

int32_t LoadMirrorRegionsFromBytes(const uint8_t* data, size_t size, const char* path)
{
    gMirrorRegions.clear();
    ks::ByteReader r(data, size);
    std::vector<MIRROR_REGION_RECORD> records;
    if (!ReadMirrorRegionFile(r, records)) {
        // The first reader has already moved on, so a fresh one rereads the count for the message;
        // if that fails too, 0 is printed.
        ks::ByteReader head(data, size);
        const int16_t count = head.I16();
        std::fprintf(stderr, "Mirror regions ignored: %s declares %d regions in %zu bytes\n", MessagePath(path).c_str(),
                     head.ok ? int(count) : 0, size);
        return 0;
    }
    gMirrorRegions.reserve(records.size());
    for (const MIRROR_REGION_RECORD& m : records)
        gMirrorRegions.push_back({m.xmin - MIRROR_REGION_MARGIN, m.xmax + MIRROR_REGION_MARGIN,
                                  m.zmin - MIRROR_REGION_MARGIN, m.zmax + MIRROR_REGION_MARGIN, m.height});
    return 1;
}

int32_t LoadMirrorRegions(const char* path)
{
    // Cleared before the open, so that a missing file does not leave the previous level's mirrors
    // in place.
    gMirrorRegions.clear();
    FILE* file = OpenGameFile(path, "rb");
    if (!file) return 0;
    std::vector<uint8_t> bytes;
    const bool read = ReadRestOfFile(file, bytes);
    std::fclose(file);
    if (!read) {
        std::fprintf(stderr, "Mirror regions ignored: %s cannot be read\n", MessagePath(path).c_str());
        return 0;
    }
    return LoadMirrorRegionsFromBytes(bytes.data(), bytes.size(), path);
}

int32_t FindMirrorHeight(const VECTOR3* point)
{
    for (const MIRROR_REGION& m : gMirrorRegions)
        if (point->x >= m.xmin && point->x <= m.xmax && point->z >= m.zmin && point->z <= m.zmax) {
            gMirrorHeight = m.height;
            return 1;
        }
    return 0;
}
