// libFuzzer target: the collision readers on arbitrary bytes. The input is
// read as a level's polygon file with its grid (once on its own, once with its
// polygons also standing in for track-instance polygons), and as a hull file;
// the loaded grid and shape are then walked and placed. Refused input must
// leave nothing allocated, and nothing may read outside what was allocated.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "level/track_instances.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/hull_set.h"

namespace {

volatile uint32_t gSink;

void WalkGrid()
{
    for (int32_t i = 0; i < gCollisionGrid.cellCount; ++i) {
        const COLL_GRID_CELL& c = gCollisionGrid.cells[i];
        for (int32_t k = 0; k < c.count; ++k) gSink = gSink + CellEntryPoly(c.entries[k])->flags;
    }
    const COLL_GRID& h = gCollisionGrid.header;
    const VECTOR3 points[] = {{h.xOrigin, 0, h.zOrigin},
                              {h.xOrigin + h.cellSize * 1.5f, 0, h.zOrigin + h.cellSize * 0.25f},
                              {h.xOrigin - h.cellSize * 0.5f, 0, h.zOrigin + h.cellSize * h.cellsZ * 0.5f}};
    for (const VECTOR3& p : points) {
        COLL_GRID_CELL* near[4];
        const int32_t home = GetNearbyCells(&p, near);
        gSink = gSink + uint32_t(home) + uint32_t(GridCellIndex(&p));
        for (COLL_GRID_CELL* c : near)
            if (c) gSink = gSink + uint32_t(c->count);
    }
}

void LoadLevel(FILE* f)
{
    std::rewind(f);
    int count = 0;
    gWorldPolys = LoadCollisionPolys(f, &count);
    gWorldPolyCount = count;
    LoadCollisionGrid(f);
    WalkGrid();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    FILE* f = fmemopen(const_cast<uint8_t*>(data), size, "rb");
    if (!f) return 0;

    LoadLevel(f);
    if (gWorldPolyCount > 0) gInstanceCollPolys.assign(gWorldPolys, gWorldPolys + gWorldPolyCount);
    FreeCollisionGrid();
    FreeWorldPolys();
    LoadLevel(f);
    FreeCollisionGrid();
    FreeWorldPolys();
    gInstanceCollPolys.clear();

    std::rewind(f);
    HULL_SET shape{};
    shape.modelHulls = ReadHulls(f, &shape.hullCount);
    shape.modelSpheres = ReadSpheres(f, &shape.sphereCount);
    HullSetBounds(&shape);
    if (CopyHullSet(&shape)) {
        const VECTOR3 at{1, 2, 3};
        PlaceHullSet(&shape, &at, &gIdentityMatrix);
        MoveHullSet(&shape, &at, &gIdentityMatrix);
        FreeHullSetCopies(&shape);
    }
    FreeHulls(shape.modelHulls, shape.hullCount);
    std::free(shape.modelSpheres);
    std::fclose(f);
    return 0;
}
