// The level's collision grid: a regular grid over the ground plane (x and z)
// whose cells list the world and instance polygons near them, sorted by their
// lowest y with overlap bits, and the objects whose position lies in them.
// Bodies test the polygons of their home cell, objects those of their four
// near cells.
#pragma once
#include <cstdint>
#include <cstdio>

#include "physics/collision_file_format.h"
#include "platform/maths.h"

struct WORLD_OBJECT;

using COLL_GRID = COLL_GRID_HEADER;   // the header as stored

// Cell entries: the polygon index in the low 30 bits.
constexpr uint32_t CELL_ENTRY_INDEX = 0x3FFFFFFF;
constexpr uint32_t CELL_ENTRY_OVERLAPS_LATER = 0x80000000;    // y range overlaps a later entry
constexpr uint32_t CELL_ENTRY_OVERLAPS_EARLIER = 0x40000000;  // y range overlaps an earlier entry
// Instance polygons join every cell whose rectangle, widened by this on every
// side in x and z, their box overlaps.
constexpr float CELL_INSTANCE_MARGIN = 70.0f;

struct COLL_GRID_CELL {
    int32_t count;             // world and instance entries together
    int32_t worldCount;        // the file's entries, first
    WORLD_OBJECT* objects;     // head of the objects linked into the cell
    uint32_t* entries;         // sorted by the polygon's ymin
    COLL_BOX_RECORD* boxes;    // the entries' polygon boxes in entry order, kept beside them so that a
                               // scan reads the polygon only when its box meets; null: none kept
};

struct COLL_GRID_STATE {
    COLL_GRID header;
    int32_t cellsX;            // int(header.cellsX + 0.5)
    int32_t cellsZ;
    COLL_GRID_CELL* cells;     // x fastest: index = iz * cellsX + ix
    int32_t cellCount;
};
extern COLL_GRID_STATE gCollisionGrid;

// Reads the grid after the polygons of a level's .ncp into gCollisionGrid, over
// gWorldPolys and the instance polygons. 1 when the grid was read. 0 when the
// file is absent or ends before the header: then one cell holds every world
// polygon. 0 also when the grid is refused (a header that is not finite, a
// cell size not above 0, cells that cannot fit in the rest of the file, a
// cell count or entry outside the world polygons, a short file): then nothing
// of it stays allocated and the world polygons are discarded too. A header of
// 0 x 0 cells reads as the one cell that holds every world polygon.
int LoadCollisionGrid(FILE* file);
// Empties the spark index and frees every cell; count 0.
void FreeCollisionGrid();
// n cells with count 0, no objects and no entries; null on failure.
COLL_GRID_CELL* AllocGridCells(int32_t n);
// The column (or row) of a coordinate along one grid axis: trunc((v - origin)
// / size) when that lies in 0..cells-1, else -1 (also for a value that is not
// finite). Compared in floating point first, so that a huge or non-finite
// position never reaches the integer conversion.
inline int32_t GridColumn(float v, float origin, float size, int32_t cells)
{
    const float f = (v - origin) / size;
    if (cells <= 0 || !(f > -1.0f && f < float(cells))) return -1;
    return int32_t(f);
}
// The cell of a point: -1 outside (or for a position that is not finite), 0
// for a 0 x 0 grid. Columns truncate toward zero, so half a cell before the
// origin is still column 0.
inline int32_t GridCellIndex(const VECTOR3* p)
{
    const COLL_GRID_STATE& g = gCollisionGrid;
    if (g.cellCount == 0) return -1;
    if (g.cellsX == 0 && g.cellsZ == 0) return 0;
    const int32_t ix = GridColumn(p->x, g.header.xOrigin, g.header.cellSize, g.cellsX);
    const int32_t iz = GridColumn(p->z, g.header.zOrigin, g.header.cellSize, g.cellsZ);
    if (ix < 0 || iz < 0) return -1;
    return iz * g.cellsX + ix;
}
// The cells around a point: its cell and the neighbours toward the nearer
// half in x and z, in column-then-row order, null-filled to four. Returns the
// home cell index or -1.
int32_t GetNearbyCells(const VECTOR3* p, COLL_GRID_CELL* out[4]);
// Refreshes the object's near cells and moves it to its home cell's list.
void LinkObjectToCell(WORLD_OBJECT* object);
// Takes the object off its cell's list.
void UnlinkObjectFromCell(WORLD_OBJECT* object);
// Sorts a cell's entries by their polygon's ymin and sets the overlap bits;
// empties its object list and keeps the sorted entries' boxes.
void SortCellPolys(COLL_GRID_CELL* cell);
// Copies the boxes of the cell's entries (again) into its box array; without
// memory for them the cell keeps none.
void KeepCellBoxes(COLL_GRID_CELL* cell);

// The polygon an entry names: a world polygon, or an instance polygon past them.
const COLL_POLY_RECORD* CellEntryPoly(uint32_t entry);
// The box of entry k of the cell: the kept copy, else the polygon's own.
inline const COLL_BOX_RECORD& CellEntryBox(const COLL_GRID_CELL& cell, int32_t k)
{
    return cell.boxes ? cell.boxes[k] : CellEntryPoly(cell.entries[k])->box;
}
