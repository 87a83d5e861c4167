/*
 * Finds which boxes meet a given box without testing them all, by halving the set along its
 * longest axis into a tree and walking only the nodes that the query meets. The same build and
 * query code serves two owners: the object tree, in fixed arrays that are refilled on each build,
 * and the cell trees, made on first request and kept until their cell changes. Trees only point at
 * their storage, so it must outlive them and stay in place.
 */
#include "objects/spark_index.h"

#include <algorithm>
#include <limits>
#include <new>
#include <vector>

#include "physics/collision_grid.h"
#include "physics/collision_polys.h"

namespace {

// A walk takes one node off and puts two back, so the stack grows by one entry per level. 1024
// items reach leaves of 8 after 7 halvings and need 8 entries.
constexpr int kStackDepth = 64;

// Returns twice the centre; the values are only compared with each other, so halving is not
// needed.
float Centre(const BOUND_BOX& b, int axis)
{
    switch (axis) {
    case 0: return b.xmin + b.xmax;
    case 1: return b.ymin + b.ymax;
    default: return b.zmin + b.zmax;
    }
}

// Node bounds: the union of its boxes; values that are not numbers are left out.
void FitNode(const BOX_TREE& t, SPARK_INDEX_NODE& node)
{
    // An axis without a usable value stays inverted, from +infinity to -infinity, and NodeMeets
    // then fails against any finite box.
    constexpr float inf = std::numeric_limits<float>::infinity();
    float lo[3] = {inf, inf, inf}, hi[3] = {-inf, -inf, -inf};
    for (int32_t i = node.first; i < node.first + node.count; ++i) {
        const BOUND_BOX& b = t.boxes[t.items[i]];
        const float bl[3] = {b.xmin, b.ymin, b.zmin}, bh[3] = {b.xmax, b.ymax, b.zmax};
        for (int k = 0; k < 3; ++k) {
            if (bl[k] < lo[k]) lo[k] = bl[k];
            if (bh[k] > hi[k]) hi[k] = bh[k];
        }
    }
    for (int k = 0; k < 3; ++k) {
        node.min[k] = lo[k];
        node.max[k] = hi[k];
    }
}

// Fits the node, then divides its item range in place and recurses. A node is split only above 8
// items, so each half gets at least 4; this ends the recursion and keeps the node count within the
// 2 * count of storage.
void Split(BOX_TREE& t, int32_t n)
{
    SPARK_INDEX_NODE& node = t.nodes[n];
    FitNode(t, node);
    node.child[0] = node.child[1] = -1;
    if (node.count <= SPARK_INDEX_LEAF_SIZE) return;
    // The longest axis of the bounds: x, then y if longer, then z if longer.
    int axis = 0;
    float longest = node.max[0] - node.min[0];
    for (int k = 1; k < 3; ++k)
        if (node.max[k] - node.min[k] > longest) {
            longest = node.max[k] - node.min[k];
            axis = k;
        }
    int32_t* first = t.items + node.first;
    const int32_t half = node.count / 2;
    // Only the two halves matter, not the order inside them, so a partial sort is enough. Equal
    // centres are ordered by item number, which fixes the side they fall on.
    std::nth_element(first, first + half, first + node.count, [&](int32_t a, int32_t b) {
        const float ca = Centre(t.boxes[a], axis), cb = Centre(t.boxes[b], axis);
        return ca < cb || (ca == cb && a < b);
    });
    // Both children are claimed before either is split; otherwise the left subtree would take the
    // right child's slot.
    const int32_t left = t.nodeCount, right = t.nodeCount + 1;
    t.nodeCount += 2;
    t.nodes[left] = {{}, {}, node.first, half, {-1, -1}};
    t.nodes[right] = {{}, {}, node.first + half, node.count - half, {-1, -1}};
    t.nodes[n].child[0] = left;
    t.nodes[n].child[1] = right;
    Split(t, left);
    Split(t, right);
}

bool NodeMeets(const SPARK_INDEX_NODE& n, const BOUND_BOX& b)
{
    return n.min[0] <= b.xmax && n.max[0] >= b.xmin && n.min[1] <= b.ymax && n.max[1] >= b.ymin &&
           n.min[2] <= b.zmax && n.max[2] >= b.zmin;
}

// --- The object index of this frame --------------------------------------------

BOUND_BOX gObjectBoxes[SPARK_LIMIT];
int32_t gObjectItems[SPARK_LIMIT];
SPARK_INDEX_NODE gObjectNodes[2 * SPARK_LIMIT];
BOX_TREE gObjectTree{gObjectBoxes, gObjectItems, gObjectNodes, 0, 0};

// --- The cached trees of dense grid cells ------------------------------------------

struct CELL_TREE {
    const uint32_t* entries;   // the cell's entries when built (a changed cell is rebuilt)
    int32_t entryCount;
    std::vector<BOUND_BOX> boxes;
    std::vector<int32_t> items;
    std::vector<SPARK_INDEX_NODE> nodes;
    BOX_TREE tree;
};
std::vector<CELL_TREE> gCellTrees;

} // namespace

void BuildBoxTree(BOX_TREE* tree)
{
    tree->nodeCount = 0;
    if (tree->count <= 0) return;
    for (int32_t i = 0; i < tree->count; ++i) tree->items[i] = i;
    tree->nodes[0] = {{}, {}, 0, tree->count, {-1, -1}};
    tree->nodeCount = 1;
    Split(*tree, 0);
}

// Walks the tree depth first with its own stack. Once capacity is reached further matches are
// dropped, so the ones kept are the first met in the walk, not necessarily the lowest numbers.
int32_t QueryBoxTree(const BOX_TREE* tree, const BOUND_BOX* box, int32_t* out, int32_t capacity)
{
    if (tree->nodeCount <= 0) return 0;
    int32_t stack[kStackDepth];
    int32_t depth = 0, found = 0;
    stack[depth++] = 0;
    while (depth > 0) {
        const SPARK_INDEX_NODE& n = tree->nodes[stack[--depth]];
        if (!NodeMeets(n, *box)) continue;
        if (n.child[0] < 0) {
            for (int32_t i = n.first; i < n.first + n.count; ++i) {
                const int32_t item = tree->items[i];
                if (found < capacity && BoxesMeet(tree->boxes[item], *box)) out[found++] = item;
            }
            continue;
        }
        // A tree split at the middle is at most about log2(count) deep.
        stack[depth++] = n.child[1];
        stack[depth++] = n.child[0];
    }
    // The splits have shuffled the items, so the ascending order has to be restored here.
    std::sort(out, out + found);
    return found;
}

void ClearSparkIndex()
{
    gObjectTree.count = 0;
    gObjectTree.nodeCount = 0;
    gSparkIndexObjectCount = 0;
    // Swapping with an empty vector gives the memory back. Dropping the trees also matters because
    // they are recognised by entry address and count, which a new grid could happen to repeat.
    std::vector<CELL_TREE>().swap(gCellTrees);
}

void BuildSparkIndex(const BOUND_BOX* boxes, int32_t count)
{
    count = std::clamp(count, 0, SPARK_LIMIT);
    std::copy(boxes, boxes + count, gObjectBoxes);
    gObjectTree.count = count;
    BuildBoxTree(&gObjectTree);
}

int32_t QuerySparkIndex(const BOUND_BOX* box, int32_t* out, int32_t capacity)
{
    return QueryBoxTree(&gObjectTree, box, out, capacity);
}

const BOX_TREE* GetCellPolyTree(int32_t cellIndex)
{
    if (cellIndex < 0 || cellIndex >= gCollisionGrid.cellCount || !gCollisionGrid.cells) return nullptr;
    const COLL_GRID_CELL& cell = gCollisionGrid.cells[cellIndex];
    if (cell.count < SPARK_CELL_TREE_MIN) return nullptr;
    try {
        // A different cell count means another grid, so all trees go. Fresh entries have a null
        // address and a count of 0, which cannot match a cell of 65 or more.
        if (gCellTrees.size() != size_t(gCollisionGrid.cellCount)) {
            gCellTrees.clear();
            gCellTrees.resize(size_t(gCollisionGrid.cellCount));
        }
        CELL_TREE& c = gCellTrees[size_t(cellIndex)];
        if (c.entries == cell.entries && c.entryCount == cell.count) return &c.tree;
        c.boxes.resize(size_t(cell.count));
        c.items.resize(size_t(cell.count));
        c.nodes.resize(2 * size_t(cell.count));
        for (int32_t i = 0; i < cell.count; ++i) {
            const COLL_BOX_RECORD& b = CellEntryPoly(cell.entries[i])->box;
            c.boxes[size_t(i)] = {b.xmin, b.xmax, b.ymin, b.ymax, b.zmin, b.zmax};
        }
        // The pointers are taken after the three vectors have their final size, as a later resize
        // could move the storage.
        c.tree = {c.boxes.data(), c.items.data(), c.nodes.data(), cell.count, 0};
        BuildBoxTree(&c.tree);
        c.entries = cell.entries;
        c.entryCount = cell.count;
        return &c.tree;
    } catch (const std::bad_alloc&) {
        // A failed allocation can leave vectors resized under a tree that still points at the old
        // storage. Clearing everything removes it, and the size test above starts afresh on the
        // next call.
        gCellTrees.clear();
        return nullptr;
    }
}
