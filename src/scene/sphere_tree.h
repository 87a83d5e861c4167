// A bounding-sphere tree over a set of spheres (the world meshes of the world
// pass, the track instances): nodes are the boxes of their items wrapped in a
// sphere, split at the median of the box's longest axis down to leaves of at
// most 16 items. Walking it against the current view collects the items of
// every leaf whose sphere and every ancestor's sphere may be seen. Main thread
// only.
#pragma once
#include <cstdint>
#include <vector>

struct SPHERE {
    float x, y, z;
    float radius;
};

struct SphereTreeNode {
    float centre[3];          // middle of the node's box
    float radius;             // half the box diagonal plus 0.01
    uint32_t first;           // first position of the node's items in the index vector
    uint32_t count;           // items under the node
    uint32_t childA;          // lower half; 0 for a leaf
    uint32_t childB;          // upper half
};
static_assert(sizeof(SphereTreeNode) == 32, "a tree node is 32 bytes");

constexpr uint32_t SPHERE_TREE_LEAF_ITEMS = 16;

struct SphereTree {
    std::vector<SphereTreeNode> nodes;   // node 0 is the root
    std::vector<uint32_t> items;         // item numbers; each leaf owns one run

    // Rebuilds the whole tree; the item number is the sphere's position.
    void Build(const std::vector<SPHERE>& spheres);
    // Builds the node for `count` items from index position `first` and
    // returns its index.
    uint32_t BuildNode(const std::vector<SPHERE>& spheres, uint32_t first, uint32_t count);
    // Appends the item numbers of every leaf under `node` that passes the view
    // test together with all its ancestors; children in order A, B.
    void CollectVisible(uint32_t node, std::vector<uint32_t>& out) const;
};

// The view test of the scene's bounding spheres against the current view:
// false when the sphere lies wholly before the near plane (near > depth +
// radius), at or beyond the far plane (depth - radius >= far), or outside one
// of the four side planes (distance >= radius).
bool SphereMayBeInView(const float centre[3], float radius);

// The view test of every scene drawer: 0 outside the view (the same rules as
// above), 2 wholly inside (every side-plane distance at most -radius, the
// near plane at or before depth - radius and depth + radius before the far
// plane), else 1. *depthOut gets the centre's view depth in every case.
struct VECTOR3;
int32_t TestSphereInView(const VECTOR3* centre, float* depthOut, float radius);
// True when the cube {x min, x max, y min, y max, z min, z max} lies wholly
// inside one of the hiding boxes of the current view (bounds included): the
// model drawers draw nothing then.
bool CubeInHidingBox(const float cube[6]);
