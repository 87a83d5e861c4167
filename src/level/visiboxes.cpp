/*
 * Turns boxes loaded into slots into 64-bit visibility masks. LoadVisiboxes fills free slots, and
 * BuildVisiboxLists then copies them into camera and cube lists, indexes the cube list by id and
 * tags the world meshes, which therefore must be loaded first. For a camera position,
 * UpdateCameraVisiboxMask combines the ids of the camera boxes around it and collects the matching
 * cube entries. The lists are a snapshot, so a changed slot has no effect until BuildVisiboxLists
 * runs again.
 */
#include "level/visiboxes.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/file_access.h"
#include "level/level_file_bytes.h"
#include "level/visibox_file_format.h"
#include "level/world_file.h"
#include "platform/binary_io.h"

VISIBOX gVisiboxes[VISIBOX_SLOTS];
VISIBOX_LIST gCameraBoxes;
VISIBOX_LIST gCubeBoxes;
VISIBOX_ID_RUN gCubeBoxesById[VISIBOX_IDS];
uint64_t gCameraVisiboxMask = 0;
// Points into gCubeBoxes.entries. BuildVisiboxLists rewrites those entries without touching this
// list, so UpdateCameraVisiboxMask must refill it afterwards.
const VISIBOX_ENTRY* gVisibleCubeBoxes[VISIBOX_SLOTS];
int32_t gVisibleCubeBoxCount = 0;

uint64_t VisiboxIdMask(int32_t id)
{
    // The range test comes first because shifting a 64-bit value by a negative amount or by 64 and
    // more is undefined.
    return (id >= 0 && id < VISIBOX_IDS) ? uint64_t(1) << id : 0;
}

// The slot is not reserved: until the caller stores non-zero flags, the next call returns the same
// one.
VISIBOX* AllocVisibox()
{
    for (VISIBOX& b : gVisiboxes)
        if (b.flags == 0) return &b;
    return nullptr;
}

void ClearVisiboxes()
{
    // The coordinates and the built lists keep their old contents; zero flags alone make a slot
    // free.
    for (VISIBOX& b : gVisiboxes) b.flags = 0;
}

void LoadVisiboxes(const char* path)
{
    FILE* file = OpenGameFile(path, "rb");
    if (!file) return;
    std::vector<uint8_t> bytes;
    bool read = ReadRestOfFile(file, bytes);
    std::fclose(file);
    ks::ByteReader r(bytes);
    uint32_t count = r.U32();
    // Reading stops when the slots run out; every record up to there must be
    // whole, or the file is refused before any box of it is taken.
    uint32_t free = 0;
    // With 1024 free slots, a count of 2000 requires just 1024 * 28 = 28672 bytes here, since
    // reading ends when the slots are full.
    for (const VISIBOX& b : gVisiboxes) free += b.flags == 0;
    const std::string truncated = std::string("Truncated visibility box file ") + path;
    if (!read || !r.ok || r.Remaining() < size_t(std::min(count, free)) * sizeof(VISIBOX_RECORD))
        ThrowAssetError("ERROR", truncated.c_str());
    for (uint32_t i = 0; i < count; ++i) {
        VISIBOX* slot = AllocVisibox();
        if (!slot) break;
        // Filled as a local first, so a slot receives nothing from a record that turns out to be
        // cut short.
        VISIBOX b{};
        b.flags = r.U8();
        b.id = r.U8();
        r.Skip(2);
        b.xmin = r.F32(); b.xmax = r.F32();
        b.ymin = r.F32(); b.ymax = r.F32();
        b.zmin = r.F32(); b.zmax = r.F32();
        // Records with no flags take no slot, so more may follow than counted above.
        if (!r.ok) ThrowAssetError("ERROR", truncated.c_str());
        *slot = b;
    }
}

static bool Inside(const VISIBOX_ENTRY& e, float x0, float x1, float y0, float y1, float z0, float z1)
{
    // The bounds are inclusive: a box that reaches exactly to a face of e still counts as inside.
    return x0 >= e.xmin && x1 <= e.xmax && y0 >= e.ymin && y1 <= e.ymax && z0 >= e.zmin && z1 <= e.zmax;
}

static bool Overlaps(const VISIBOX_ENTRY& e, float x0, float x1, float y0, float y1, float z0, float z1)
{
    return x0 <= e.xmax && x1 >= e.xmin && y0 <= e.ymax && y1 >= e.ymin && z0 <= e.zmax && z1 >= e.zmin;
}

// A mesh wholly inside a cube box gets the bit on the mesh itself and its polygons are left alone;
// a mesh that merely overlaps gets it polygon by polygon. Both masks therefore have to be
// consulted to know what a box covers.
static void TagWorldMeshes()
{
    for (int32_t m = 0; m < gWorldMeshCount; ++m) {
        WORLD_MESH& mesh = gWorldMeshes[m];
        mesh.visMask = 0;
        for (int p = 0; p < mesh.polyCount; ++p) mesh.polys[p].visMask = 0;
        for (int32_t c = 0; c < gCubeBoxes.count; ++c) {
            const VISIBOX_ENTRY& e = gCubeBoxes.entries[c];
            if (Inside(e, mesh.xmin, mesh.xmax, mesh.ymin, mesh.ymax, mesh.zmin, mesh.zmax)) {
                mesh.visMask |= e.mask;
                continue;
            }
            if (!Overlaps(e, mesh.xmin, mesh.xmax, mesh.ymin, mesh.ymax, mesh.zmin, mesh.zmax)) continue;
            for (int p = 0; p < mesh.polyCount; ++p) {
                WORLD_POLY& poly = mesh.polys[p];
                // The bounds start inverted so that the first corner replaces them. The corner
                // loop stops at the null v[3] of a triangle.
                float lo[3] = {3.4e38f, 3.4e38f, 3.4e38f}, hi[3] = {-3.4e38f, -3.4e38f, -3.4e38f};
                for (int k = 0; k < 4 && poly.v[k]; ++k)
                    for (int a = 0; a < 3; ++a) {
                        lo[a] = std::min(lo[a], poly.v[k]->pos[a]);
                        hi[a] = std::max(hi[a], poly.v[k]->pos[a]);
                    }
                // A polygon that crosses a face of the box does not get the bit.
                if (Inside(e, lo[0], hi[0], lo[1], hi[1], lo[2], hi[2])) poly.visMask |= e.mask;
            }
        }
    }
}

void BuildVisiboxLists()
{
    gCameraBoxes.count = 0;
    gCubeBoxes.count = 0;
    for (const VISIBOX& b : gVisiboxes) {
        // The id byte is read as signed, so 200 becomes -56 and gets mask 0. Such a box still
        // enters the lists but adds no bit to a mask.
        VISIBOX_ENTRY e{VisiboxIdMask(int8_t(b.id)), int8_t(b.id), b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax};
        if (b.flags & 0x1) gCameraBoxes.entries[gCameraBoxes.count++] = e;
        if (b.flags & 0x2) gCubeBoxes.entries[gCubeBoxes.count++] = e;
    }
    // Ascending masks mean ascending ids, with mask 0 first. This makes the entries of one id
    // adjacent, which the runs below rely on; boxes with equal ids keep their slot order.
    std::stable_sort(gCubeBoxes.entries, gCubeBoxes.entries + gCubeBoxes.count,
                     [](const VISIBOX_ENTRY& a, const VISIBOX_ENTRY& b) { return a.mask < b.mask; });
    for (int id = 0; id < VISIBOX_IDS; ++id) {
        VISIBOX_ID_RUN& run = gCubeBoxesById[id];
        run = VISIBOX_ID_RUN{0, nullptr};
        const uint64_t mask = uint64_t(1) << id;
        for (int32_t c = 0; c < gCubeBoxes.count; ++c) {
            if (gCubeBoxes.entries[c].mask != mask) continue;
            run.first = &gCubeBoxes.entries[c];
            while (c + run.count < gCubeBoxes.count && gCubeBoxes.entries[c + run.count].mask == mask) run.count++;
            break;
        }
    }
    // Has to follow the filling of gCubeBoxes, which it reads.
    TagWorldMeshes();
}

uint64_t GetVisiboxMask(const float box[6])
{
    uint64_t mask = 0;
    for (int32_t c = 0; c < gCubeBoxes.count; ++c) {
        const VISIBOX_ENTRY& e = gCubeBoxes.entries[c];
        if (Overlaps(e, box[0], box[1], box[2], box[3], box[4], box[5])) mask |= e.mask;
    }
    return mask;
}

namespace {
bool Holds(const VISIBOX_ENTRY& e, const VECTOR3& point)
{
    return point.x >= e.xmin && point.x <= e.xmax && point.y >= e.ymin && point.y <= e.ymax && point.z >= e.zmin &&
           point.z <= e.zmax;
}
} // namespace

uint64_t GetCameraBoxMask(const VECTOR3& point)
{
    uint64_t mask = 0;
    for (int32_t c = 0; c < gCameraBoxes.count; ++c)
        if (Holds(gCameraBoxes.entries[c], point)) mask |= gCameraBoxes.entries[c].mask;
    return mask;
}

void UpdateCameraVisiboxMask(const VECTOR3& point)
{
    // Both results are reset first, so a point outside the camera boxes ends with mask 0 and an
    // empty list.
    gCameraVisiboxMask = 0;
    gVisibleCubeBoxCount = 0;
    for (int32_t c = 0; c < gCameraBoxes.count; ++c) {
        const VISIBOX_ENTRY& e = gCameraBoxes.entries[c];
        if (!Holds(e, point)) continue;
        gCameraVisiboxMask |= e.mask;
        // A camera box whose id has no bit lists no cube boxes.
        if (e.id < 0 || e.id >= VISIBOX_IDS) continue;
        const VISIBOX_ID_RUN& run = gCubeBoxesById[e.id];
        // Two camera boxes with the same id around the point list the same run twice, so the total
        // can exceed the number of cube boxes; the bound keeps it within the array.
        for (int32_t k = 0; k < run.count && gVisibleCubeBoxCount < VISIBOX_SLOTS; ++k)
            gVisibleCubeBoxes[gVisibleCubeBoxCount++] = run.first + k;
    }
}
