// Mirror regions: the shiny floors of a level. Each is a horizontal rectangle
// (x and z, widened by 200 units on every side when loaded) with the height
// of its mirror surface. Drawers ask FindMirrorHeight whether a point stands
// over one and then draw a reflected copy below that height; the world and
// instance loaders read gMirrorRegions right after a load. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

struct VECTOR3;

constexpr float MIRROR_REGION_MARGIN = 200.0f;

struct MIRROR_REGION {
    float xmin, xmax, zmin, zmax;
    float height;
};

extern std::vector<MIRROR_REGION> gMirrorRegions;   // in file order
extern float gMirrorHeight;                         // height of the last region found

// Replaces the regions by those of a .rim file. Returns 1 when it was read; 0
// with no regions when the file cannot be opened (silently: a level without
// mirrors) or is malformed (a negative count or fewer bytes than its records
// need; a line on standard error).
int32_t LoadMirrorRegions(const char* path);
// The same from bytes in memory; `path` only names the file in the message.
int32_t LoadMirrorRegionsFromBytes(const uint8_t* data, size_t size, const char* path);
// 1 when the point's x and z lie inside a region (bounds included): the first
// such region in file order sets gMirrorHeight. 0 otherwise, gMirrorHeight
// unchanged.
int32_t FindMirrorHeight(const VECTOR3* point);
