// The bounding-volume trees of the spark collisions: one over the boxes of the
// colliding objects (rebuilt every frame, objects/sparks.h) and one cached per
// dense collision-grid cell over its polygons' boxes. Internal to the sparks.
#pragma once
#include <cstdint>

#include "objects/sparks.h"

struct COLL_GRID_CELL;

// A tree over caller-owned storage: `boxes` (count), `items` (count) and
// `nodes` (at least 2 * count).
struct BOX_TREE {
    const BOUND_BOX* boxes;
    int32_t* items;
    SPARK_INDEX_NODE* nodes;
    int32_t count;
    int32_t nodeCount;
};

// Builds the tree over its boxes (items are renumbered 0..count-1).
void BuildBoxTree(BOX_TREE* tree);
// The items whose boxes meet `box`, ascending; their number (at most
// `capacity` written).
int32_t QueryBoxTree(const BOX_TREE* tree, const BOUND_BOX* box, int32_t* out, int32_t capacity);

// Cells with this many polygons or more are searched through a cached tree.
constexpr int32_t SPARK_CELL_TREE_MIN = 65;

// The cached tree of a grid cell's polygon boxes (entry positions 0..count-1),
// built on first use; null for a cell below SPARK_CELL_TREE_MIN polygons or
// when memory runs out.
const BOX_TREE* GetCellPolyTree(int32_t cellIndex);

// True when two boxes meet (touching counts).
inline bool BoxesMeet(const BOUND_BOX& a, const BOUND_BOX& b)
{
    return a.xmin <= b.xmax && a.xmax >= b.xmin && a.ymin <= b.ymax && a.ymax >= b.ymin && a.zmin <= b.zmax &&
           a.zmax >= b.zmin;
}
