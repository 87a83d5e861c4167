// A collision file (a level's .ncp: the world polygons, then the grid) read
// into the world as the level loader reads it, for the tests and benchmarks
// that stand on collision geometry without a whole level.
#pragma once
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "physics/collision_grid.h"
#include "physics/collision_polys.h"

namespace kstest {

// Frees the world polygons and the grid, then reads both from file (left
// open). LoadCollisionGrid's result (1 when the grid was read), or -1 when no
// polygon was read.
inline int ReadCollisionWorld(FILE* file)
{
    FreeCollisionGrid();
    FreeWorldPolys();
    int count = 0;
    gWorldPolys = LoadCollisionPolys(file, &count);
    gWorldPolyCount = gWorldPolys ? count : 0;
    if (!gWorldPolys || count <= 0) return -1;
    return LoadCollisionGrid(file);
}

// The same from a file on disk (-1 also when it does not open).
inline int ReadCollisionWorld(const std::filesystem::path& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return -1;
    const int grid = ReadCollisionWorld(file);
    std::fclose(file);
    return grid;
}

// The same from a file's bytes in memory.
inline int ReadCollisionWorld(std::vector<uint8_t> bytes)
{
    FILE* file = fmemopen(bytes.data(), bytes.size(), "rb");
    if (!file) return -1;
    const int grid = ReadCollisionWorld(file);
    std::fclose(file);
    return grid;
}

} // namespace kstest
