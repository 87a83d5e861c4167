// AI zone boxes (.taz): loading, sorting by id, the per-id headers and the
// point tests.
#include <algorithm>
#include <cstdio>
#include <new>
#include <vector>

#include "ai/route_data.h"
#include "ai/route_file_format.h"
#include "level/level_file_bytes.h"
#include "platform/file_access.h"
#include "platform/data_paths.h"

// Sorted by id once loaded. The headers point into this array, so the two are replaced and freed
// together.
AI_ZONE* gAiZones = nullptr;
int32_t gAiZoneCount = 0;
AI_ZONE_HEADER* gAiZoneHeaders = nullptr;
int32_t gAiZoneIdCount = 0;

// Nodes keep their zone index and list links, so after other zones are loaded AssignAiNodesToZones
// has to run again.
void FreeAiZones()
{
    delete[] gAiZones;
    delete[] gAiZoneHeaders;
    gAiZones = nullptr;
    gAiZoneHeaders = nullptr;
    gAiZoneCount = 0;
    gAiZoneIdCount = 0;
}

static void MakeZone(const AI_ZONE_RECORD& r, int32_t fileIndex, AI_ZONE& z)
{
    z = AI_ZONE{};
    z.id = r.id;
    z.fileIndex = fileIndex;
    z.centre = {r.centre[0], r.centre[1], r.centre[2]};
    z.halfSize = {r.halfSize[0], r.halfSize[1], r.halfSize[2]};
    for (int a = 0; a < 3; ++a) {
        const VECTOR3 axis{r.axis[a][0], r.axis[a][1], r.axis[a][2]};
        z.slabs[a].axis = axis;
        // Makes axis . p + dist the signed distance from the centre along the axis. For axis (1,
        // 0, 0) and centre x 100, dist is -100, and a point at x 130 gives 30.
        z.slabs[a].dist = -(axis.x * z.centre.x + axis.y * z.centre.y + axis.z * z.centre.z);
    }
    for (int k = 0; k < 3; ++k) {
        // The bounds start inside out so that the first corner replaces both ends.
        z.bounds[k] = 1e6f;
        z.bounds[k + 3] = -1e6f;
    }
    for (int corner = 0; corner < 8; ++corner) {
        float p[3] = {z.centre.x, z.centre.y, z.centre.z};
        for (int a = 0; a < 3; ++a) {
            // Each bit of `corner` picks the side on one axis: 5 is binary 101, so plus on axes 0
            // and 2 and minus on axis 1.
            const float h = (corner & (1 << a)) ? r.halfSize[a] : -r.halfSize[a];
            for (int k = 0; k < 3; ++k) p[k] += h * r.axis[a][k];
        }
        for (int k = 0; k < 3; ++k) {
            z.bounds[k] = std::min(z.bounds[k], p[k]);
            z.bounds[k + 3] = std::max(z.bounds[k + 3], p[k]);
        }
    }
}

void LoadAiZones(const char* path)
{
    FreeAiZones();
    FILE* file = OpenGameFile(path, "rb");
    if (!file) return;
    std::vector<uint8_t> bytes;
    const bool read = ReadRestOfFile(file, bytes);
    std::fclose(file);
    if (read) LoadAiZonesFromBytes(bytes.data(), bytes.size(), path);
}

void LoadAiZonesFromBytes(const uint8_t* data, size_t size, const char* path)
{
    FreeAiZones();
    ks::ByteReader reader(data, size);
    std::vector<AI_ZONE_RECORD> records;
    if (!ReadAiZoneFile(reader, records)) {
        std::fprintf(stderr, "%s: AI zone count beyond the end of the file; the level has no AI zones\n",
                     MessagePath(path).c_str());
        return;
    }
    // An empty list is valid and leaves no zones, without a message.
    if (records.empty()) return;
    // One bad id rejects the whole file before anything is allocated. The check also bounds the
    // header table, whose size is the highest id plus one.
    for (const AI_ZONE_RECORD& r : records)
        if (r.id < 0 || r.id > AI_ZONE_MAX_ID) {
            std::fprintf(stderr, "%s: AI zone id %d outside 0..%d; the level has no AI zones\n", MessagePath(path).c_str(),
                         int(r.id),
                         int(AI_ZONE_MAX_ID));
            return;
        }

    const int32_t count = int32_t(records.size());
    AI_ZONE* zones = new (std::nothrow) AI_ZONE[size_t(count)];
    if (!zones) ThrowAssetError(nullptr, "Can't alloc memory for AI zones!");
    for (int32_t i = 0; i < count; ++i) MakeZone(records[size_t(i)], i, zones[i]);
    // Equal ids keep their file order.
    std::stable_sort(zones, zones + count, [](const AI_ZONE& a, const AI_ZONE& b) { return a.id < b.id; });

    // The sort puts the highest id last. Ids 0, 0, 2 give three headers: id 0 with two boxes, id 1
    // with none and id 2 with one.
    const int32_t idCount = zones[count - 1].id + 1;
    AI_ZONE_HEADER* headers = new (std::nothrow) AI_ZONE_HEADER[size_t(idCount)];
    if (!headers) {
        // The globals don't own the boxes yet, so they must be freed here before the error is
        // raised.
        delete[] zones;
        ThrowAssetError(nullptr, "Can't alloc memory for AI zone headers!");
    }
    int32_t box = 0;
    for (int32_t id = 0; id < idCount; ++id) {
        // An id without boxes keeps count 0 but a non-null `first`, so users must go by the count.
        headers[id] = AI_ZONE_HEADER{0, zones};
        if (box < count && zones[box].id == id) {
            headers[id].first = &zones[box];
            while (box < count && zones[box].id == id) {
                ++headers[id].count;
                ++box;
            }
        }
    }
    gAiZones = zones;
    gAiZoneCount = count;
    gAiZoneHeaders = headers;
    gAiZoneIdCount = idCount;
}

// Compares distances with the half sizes directly, which relies on unit axes. Points exactly on a
// face are inside, and a NaN distance is outside.
bool IsPointInZoneSlabs(const VECTOR3& p, const AI_ZONE& z)
{
    const float half[3] = {z.halfSize.x, z.halfSize.y, z.halfSize.z};
    for (int a = 0; a < 3; ++a) {
        const AI_ZONE_SLAB& s = z.slabs[a];
        const float d = s.axis.x * p.x + s.axis.y * p.y + s.axis.z * p.z + s.dist;
        if (!(d >= -half[a] && d <= half[a])) return false;
    }
    return true;
}

// Returns how many boxes hold the point, which can exceed `capacity`; only the first `capacity`
// are stored, in ascending index order. Either output array may be null.
int32_t FindZonesAtPoint(const VECTOR3& point, int32_t* indices, AI_ZONE** boxes, int32_t capacity)
{
    int32_t found = 0;
    for (int32_t i = 0; i < gAiZoneCount; ++i) {
        if (!IsPointInZoneSlabs(point, gAiZones[i])) continue;
        if (found < capacity) {
            if (indices) indices[found] = i;
            if (boxes) boxes[found] = &gAiZones[i];
        }
        ++found;
    }
    return found;
}

// The axis-aligned bounds turn most distant points away cheaply; a rotated box doesn't fill its
// bounds, so the slab test still has to decide.
bool IsPointInZone(const VECTOR3& point, const AI_ZONE& zone)
{
    const float* b = zone.bounds;
    if (!(point.x >= b[0] && point.x <= b[3] && point.y >= b[1] && point.y <= b[4] && point.z >= b[2] &&
          point.z <= b[5]))
        return false;
    return IsPointInZoneSlabs(point, zone);
}
