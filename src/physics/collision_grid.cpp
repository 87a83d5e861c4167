#include "physics/collision_grid.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "level/track_instances.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "physics/collision_polys.h"
#include "physics/file_reader.h"

COLL_GRID_STATE gCollisionGrid = {};

namespace {

// More cells than this is not a level (and the cell index must stay an int).
constexpr long long kMaxCells = 1LL << 24;

// One cell with every world polygon, no instance polygons, not sorted.
void MakeSingleCellGrid(const COLL_GRID& header)
{
    gCollisionGrid.header = header;
    gCollisionGrid.cellsX = gCollisionGrid.cellsZ = 0;
    gCollisionGrid.cells = AllocGridCells(1);
    if (!gCollisionGrid.cells) return;
    gCollisionGrid.cellCount = 1;
    COLL_GRID_CELL& cell = gCollisionGrid.cells[0];
    if (gWorldPolyCount <= 0) return;
    cell.entries = static_cast<uint32_t*>(std::malloc(size_t(gWorldPolyCount) * sizeof(uint32_t)));
    if (!cell.entries) return;
    for (int32_t i = 0; i < gWorldPolyCount; ++i) cell.entries[i] = uint32_t(i);
    cell.count = cell.worldCount = gWorldPolyCount;
    KeepCellBoxes(&cell);
}

// A bad grid leaves nothing behind, and no world collision either.
int RefuseGrid()
{
    FreeCollisionGrid();
    FreeWorldPolys();
    return 0;
}

// The instance polygons that join each cell, in instance order: those whose
// box overlaps the cell's rectangle widened by the margin in x and z and is
// not empty in y. The rectangle corners are the running sums the cell walk of
// the file uses (x returns to the origin at each row), so every comparison is
// the one a walk over all cells would make; a polygon's columns and rows are
// each one run, found once per polygon instead of once per cell.
struct INSTANCE_SPREAD {
    std::vector<uint32_t> first;     // per cell, into `polys`; one more at the end
    std::vector<uint32_t> polys;     // instance indices
};

INSTANCE_SPREAD SpreadInstancePolys(const COLL_GRID& h, int32_t nx, int32_t nz)
{
    INSTANCE_SPREAD spread;
    const size_t cells = size_t(nx) * size_t(nz);
    spread.first.assign(cells + 1, 0);
    if (gInstanceCollPolys.empty() || cells == 0) return spread;
    std::vector<float> xs(static_cast<size_t>(nx)), zs(static_cast<size_t>(nz));
    float x = h.xOrigin, z = h.zOrigin;
    for (float& v : xs) {
        v = x;
        x += h.cellSize;
    }
    for (float& v : zs) {
        v = z;
        z += h.cellSize;
    }
    const float size = h.cellSize, m = CELL_INSTANCE_MARGIN;
    struct Run { int32_t c0, c1, r0, r1; };
    std::vector<Run> runs(gInstanceCollPolys.size(), Run{0, -1, 0, -1});
    for (size_t k = 0; k < gInstanceCollPolys.size(); ++k) {
        const auto& b = gInstanceCollPolys[k].box;
        if (!(b.ymin <= 1e6f && b.ymax >= -1e6f)) continue;
        Run& run = runs[k];
        int32_t c = 0;
        while (c < nx && !(b.xmin <= xs[c] + size + m && b.xmax >= xs[c] - m)) ++c;
        run.c0 = c;
        while (c < nx && b.xmin <= xs[c] + size + m && b.xmax >= xs[c] - m) ++c;
        run.c1 = c - 1;
        int32_t r = 0;
        while (r < nz && !(b.zmin <= zs[r] + size + m && b.zmax >= zs[r] - m)) ++r;
        run.r0 = r;
        while (r < nz && b.zmin <= zs[r] + size + m && b.zmax >= zs[r] - m) ++r;
        run.r1 = r - 1;
        for (int32_t row = run.r0; row <= run.r1; ++row)
            for (int32_t col = run.c0; col <= run.c1; ++col) spread.first[size_t(row) * nx + col + 1]++;
    }
    for (size_t i = 0; i < cells; ++i) spread.first[i + 1] += spread.first[i];
    spread.polys.resize(spread.first[cells]);
    std::vector<uint32_t> next(spread.first.begin(), spread.first.end() - 1);
    for (size_t k = 0; k < runs.size(); ++k)
        for (int32_t row = runs[k].r0; row <= runs[k].r1; ++row)
            for (int32_t col = runs[k].c0; col <= runs[k].c1; ++col)
                spread.polys[next[size_t(row) * nx + col]++] = uint32_t(k);
    return spread;
}

inline float EntryYMin(uint32_t e) { return CellEntryPoly(e)->box.ymin; }
inline float EntryYMax(uint32_t e) { return CellEntryPoly(e)->box.ymax; }

} // namespace

const COLL_POLY_RECORD* CellEntryPoly(uint32_t entry)
{
    const uint32_t i = entry & CELL_ENTRY_INDEX;
    if (i < uint32_t(gWorldPolyCount)) return &gWorldPolys[i];
    return &gInstanceCollPolys[i - uint32_t(gWorldPolyCount)];
}

COLL_GRID_CELL* AllocGridCells(int32_t n)
{
    if (n <= 0) return nullptr;
    return static_cast<COLL_GRID_CELL*>(std::calloc(size_t(n), sizeof(COLL_GRID_CELL)));
}

void FreeCollisionGrid()
{
    ClearSparkIndex();
    for (int32_t i = 0; i < gCollisionGrid.cellCount; ++i) {
        std::free(gCollisionGrid.cells[i].entries);
        std::free(gCollisionGrid.cells[i].boxes);
    }
    std::free(gCollisionGrid.cells);
    gCollisionGrid.cells = nullptr;
    gCollisionGrid.cellCount = 0;
    gCollisionGrid.cellsX = gCollisionGrid.cellsZ = 0;
}

int LoadCollisionGrid(FILE* file)
{
    FreeCollisionGrid();
    uint8_t raw[20];
    if (!file || !ks::ReadExact(file, raw, sizeof raw)) {
        MakeSingleCellGrid({0.0f, 0.0f, 0.0f, 0.0f, 1000000.0f});
        return 0;
    }
    const COLL_GRID h = {ks::F32At(raw), ks::F32At(raw + 4), ks::F32At(raw + 8), ks::F32At(raw + 12),
                         ks::F32At(raw + 16)};
    if (!std::isfinite(h.xOrigin) || !std::isfinite(h.zOrigin) || !std::isfinite(h.cellsX) ||
        !std::isfinite(h.cellsZ) || !std::isfinite(h.cellSize) || !(h.cellSize > 0.0f))
        return RefuseGrid();
    const float fx = h.cellsX + 0.5f, fz = h.cellsZ + 0.5f;
    if (!(fx > -1.0f && fx < float(kMaxCells) && fz > -1.0f && fz < float(kMaxCells))) return RefuseGrid();
    const int32_t nx = int32_t(fx), nz = int32_t(fz);
    const long long n = (long long)nx * nz;
    const long long left = ks::BytesLeft(file);
    const size_t instanceCount = gInstanceCollPolys.size();
    if (n > kMaxCells || !ks::FitsInFile(left, n, 4) || gWorldPolyCount < 0 ||
        (long long)gWorldPolyCount + (long long)instanceCount > CELL_ENTRY_INDEX)
        return RefuseGrid();
    if (n == 0 && nx == 0 && nz == 0) {
        MakeSingleCellGrid(h);
        return gCollisionGrid.cells ? 1 : 0;
    }

    gCollisionGrid.header = h;
    gCollisionGrid.cellsX = nx;
    gCollisionGrid.cellsZ = nz;
    if (n > 0) {
        gCollisionGrid.cells = AllocGridCells(int32_t(n));
        if (!gCollisionGrid.cells) return RefuseGrid();
        gCollisionGrid.cellCount = int32_t(n);
    }

    const INSTANCE_SPREAD spread = SpreadInstancePolys(h, nx, nz);
    for (int32_t i = 0; i < int32_t(n); ++i) {
        COLL_GRID_CELL& cell = gCollisionGrid.cells[i];
        int32_t c = 0;
        if (!ks::ReadI32(file, c) || c < 0 || c > gWorldPolyCount) return RefuseGrid();
        const uint32_t* instances = spread.polys.data() + spread.first[i];
        const size_t joined = spread.first[i + 1] - spread.first[i];
        const size_t total = size_t(c) + joined;
        if (total > 0) {
            cell.entries = static_cast<uint32_t*>(std::malloc(total * sizeof(uint32_t)));
            if (!cell.entries) return RefuseGrid();
        }
        for (int32_t k = 0; k < c; ++k) {
            int32_t index = 0;
            if (!ks::ReadI32(file, index) || index < 0 || index >= gWorldPolyCount) return RefuseGrid();
            cell.entries[k] = uint32_t(index);
        }
        for (size_t k = 0; k < joined; ++k) cell.entries[size_t(c) + k] = uint32_t(gWorldPolyCount) + instances[k];
        cell.worldCount = c;
        cell.count = int32_t(total);
        SortCellPolys(&cell);
    }
    return 1;
}

int32_t GetNearbyCells(const VECTOR3* p, COLL_GRID_CELL* out[4])
{
    const COLL_GRID_STATE& g = gCollisionGrid;
    out[0] = out[1] = out[2] = out[3] = nullptr;
    if (g.cellCount == 0) return -1;
    if (g.cellsX == 0 && g.cellsZ == 0) {
        out[0] = &g.cells[0];
        return 0;
    }
    const float size = g.header.cellSize;
    const int32_t ix = GridColumn(p->x, g.header.xOrigin, size, g.cellsX);
    const int32_t iz = GridColumn(p->z, g.header.zOrigin, size, g.cellsZ);
    if (ix < 0 || iz < 0) return -1;
    // Toward the nearer neighbour: the lower half of a cell takes the cell before.
    const int32_t mx = (p->x - g.header.xOrigin) < float(ix) * size + size / 2 ? ix - 1 : ix;
    const int32_t mz = (p->z - g.header.zOrigin) < float(iz) * size + size / 2 ? iz - 1 : iz;
    int k = 0;
    for (int32_t c = mx; c <= mx + 1; ++c) {
        if (c < 0 || c >= g.cellsX) continue;
        for (int32_t r = mz; r <= mz + 1; ++r)
            if (r >= 0 && r < g.cellsZ) out[k++] = &g.cells[r * g.cellsX + c];
    }
    return iz * g.cellsX + ix;
}

void UnlinkObjectFromCell(WORLD_OBJECT* o)
{
    if (o->cell < 0) return;
    if (o->cellPrev) o->cellPrev->cellNext = o->cellNext;
    else if (o->cell < gCollisionGrid.cellCount && gCollisionGrid.cells[o->cell].objects == o)
        gCollisionGrid.cells[o->cell].objects = o->cellNext;
    if (o->cellNext) o->cellNext->cellPrev = o->cellPrev;
    o->cellPrev = o->cellNext = nullptr;
    o->cell = -1;
}

void LinkObjectToCell(WORLD_OBJECT* o)
{
    const int32_t home = GetNearbyCells(&o->body.pos, o->nearCells);
    if (home == o->cell) return;
    UnlinkObjectFromCell(o);
    if (home < 0) return;
    COLL_GRID_CELL& cell = gCollisionGrid.cells[home];
    o->cellNext = cell.objects;
    if (cell.objects) cell.objects->cellPrev = o;
    cell.objects = o;
    o->cell = home;
}

void SortCellPolys(COLL_GRID_CELL* cell)
{
    uint32_t* e = cell->entries;
    const size_t n = cell->count > 0 ? size_t(cell->count) : 0;
    // Stable by ymin (equal keys keep their order); a box that is not a
    // number sorts last, so that the order is a strict weak one whatever the
    // file holds.
    struct KEYED {
        float ymin;
        uint32_t entry;
    };
    std::vector<KEYED> keyed(n);
    for (size_t i = 0; i < n; ++i) keyed[i] = {EntryYMin(e[i]), e[i]};
    std::stable_sort(keyed.begin(), keyed.end(), [](const KEYED& a, const KEYED& b) {
        if (std::isnan(a.ymin)) return false;
        return std::isnan(b.ymin) || a.ymin < b.ymin;
    });
    for (size_t i = 0; i < n; ++i) e[i] = keyed[i].entry;
    // An entry overlaps a later one when its ymax passes the next entry's
    // ymin (the smallest of those after it), and an earlier one when the
    // largest ymax before it passes its own ymin.
    float before = -INFINITY;
    for (size_t i = 0; i < n; ++i) {
        const float ymin = keyed[i].ymin, ymax = EntryYMax(e[i]);
        if (i + 1 < n && ymax > keyed[i + 1].ymin) e[i] |= CELL_ENTRY_OVERLAPS_LATER;
        if (before > ymin) e[i] |= CELL_ENTRY_OVERLAPS_EARLIER;
        if (ymax > before) before = ymax;
    }
    cell->objects = nullptr;
    KeepCellBoxes(cell);
}

void KeepCellBoxes(COLL_GRID_CELL* cell)
{
    std::free(cell->boxes);
    cell->boxes = nullptr;
    if (cell->count <= 0 || !cell->entries) return;
    const size_t n = size_t(cell->count);
    cell->boxes = static_cast<COLL_BOX_RECORD*>(std::malloc(n * sizeof(COLL_BOX_RECORD)));
    if (!cell->boxes) return;
    for (size_t k = 0; k < n; ++k) cell->boxes[k] = CellEntryPoly(cell->entries[k])->box;
}
