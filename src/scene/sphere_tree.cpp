/*
 * Decides what the current view can see, using bounding spheres and hiding boxes. Build sorts item
 * numbers into a tree in which each node owns one contiguous run of the index vector, and
 * CollectVisible walks it from a given node, dropping a whole branch as soon as its sphere fails
 * SphereMayBeInView. TestSphereInView and CubeInHidingBox answer for single objects. The tests
 * read the view's planes, depth range and boxes from globals, so the view must be set up first.
 */
#include "scene/sphere_tree.h"

#include <algorithm>
#include <cmath>

#include "level/visiboxes.h"
#include "scene/face_preparation.h"
#include "scene/view_state.h"

// The plane normals point out of the view, so a positive distance is outside. The test errs
// towards true: a sphere beyond the corner where two planes meet can pass both and still be
// invisible.
bool SphereMayBeInView(const float centre[3], float radius)
{
    float row[4];
    CurrentViewDepthRow(row);
    const float depth = row[0] * centre[0] + row[1] * centre[1] + row[2] * centre[2] + row[3];
    if (gNearPlane > depth + radius) return false;
    if (depth - radius >= gFarPlane) return false;
    for (const PLANE& p : gViewPlanes)
        if (p.nx * centre[0] + p.ny * centre[1] + p.nz * centre[2] + p.d >= radius) return false;
    return true;
}

bool CubeInHidingBox(const float cube[6])
{
    // Each box is tried alone, so a cube straddling two adjoining boxes is not hidden. Empty
    // entries are skipped.
    for (int32_t i = 0; i < gVisibleCubeBoxCount; ++i) {
        const VISIBOX_ENTRY* b = gVisibleCubeBoxes[i];
        if (b && cube[0] >= b->xmin && cube[1] <= b->xmax && cube[2] >= b->ymin && cube[3] <= b->ymax &&
            cube[4] >= b->zmin && cube[5] <= b->zmax)
            return true;
    }
    return false;
}

int32_t TestSphereInView(const VECTOR3* centre, float* depthOut, float radius)
{
    float row[4];
    CurrentViewDepthRow(row);
    const VECTOR3 c = *centre;
    const float depth = row[0] * c.x + row[1] * c.y + row[2] * c.z + row[3];
    *depthOut = depth;
    if (gNearPlane > depth + radius) return 0;
    if (depth - radius >= gFarPlane) return 0;
    float s[4];
    for (int k = 0; k < 4; ++k) {
        const PLANE& p = gViewPlanes[k];
        s[k] = p.nx * c.x + p.ny * c.y + p.nz * c.z + p.d;
        if (s[k] >= radius) return 0;
    }
    // No plane rejected the sphere, so it now matters whether it crosses one. With radius 10, a
    // distance of -5 means it sticks out by 5 and the result is 1; at -10 or less it lies inside
    // that plane.
    for (float d : s)
        if (d > -radius) return 1;
    if (gNearPlane > depth - radius) return 1;
    return depth + radius < gFarPlane ? 2 : 1;
}

void SphereTree::Build(const std::vector<SPHERE>& spheres)
{
    // An empty input leaves no nodes, and CollectVisible(0) then returns at its range check.
    nodes.clear();
    items.resize(spheres.size());
    for (size_t i = 0; i < items.size(); ++i) items[i] = uint32_t(i);
    if (!spheres.empty()) BuildNode(spheres, 0, uint32_t(spheres.size()));
}

uint32_t SphereTree::BuildNode(const std::vector<SPHERE>& spheres, uint32_t first, uint32_t count)
{
    // Needs count to be at least 1. The split keeps to that, since only runs above 16 items are
    // halved: 17 gives 8 and 9.
    const SPHERE& s0 = spheres[items[first]];
    float mn[3] = {s0.x, s0.y, s0.z}, mx[3] = {s0.x, s0.y, s0.z};
    for (uint32_t i = first; i < first + count; ++i) {
        const SPHERE& s = spheres[items[i]];
        const float c[3] = {s.x, s.y, s.z};
        for (int a = 0; a < 3; ++a) {
            mn[a] = std::min(mn[a], c[a] - s.radius);
            mx[a] = std::max(mx[a], c[a] + s.radius);
        }
    }
    SphereTreeNode node{};
    float h[3];
    for (int a = 0; a < 3; ++a) {
        node.centre[a] = (mn[a] + mx[a]) * 0.5f;
        h[a] = (mx[a] - mn[a]) * 0.5f;
    }
    // The sphere encloses the whole box and so every item sphere in it, which is what lets a
    // rejected node reject all its items. The small margin absorbs rounding.
    node.radius = float(std::sqrt(double(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]))) + 0.01f;
    node.first = first;
    node.count = count;
    int axis = 0;
    if (h[1] > h[axis]) axis = 1;
    if (h[2] > h[axis]) axis = 2;

    const uint32_t index = uint32_t(nodes.size());
    // The node is stored before its children, so the root gets index 0 and no child can, which
    // frees childA == 0 to mean a leaf.
    nodes.push_back(node);
    if (count <= SPHERE_TREE_LEAF_ITEMS) return index;

    // Median selection on the split axis: no larger coordinate before the
    // middle item, no smaller after it.
    const uint32_t half = count / 2;
    auto coordinate = [&](uint32_t item) {
        const SPHERE& s = spheres[item];
        return axis == 0 ? s.x : axis == 1 ? s.y : s.z;
    };
    // Reorders only this node's own run, so the runs of its ancestors still hold the same items.
    // Splitting by count ends the recursion even when all coordinates are equal.
    std::nth_element(items.begin() + first, items.begin() + first + half, items.begin() + first + count,
                     [&](uint32_t a, uint32_t b) { return coordinate(a) < coordinate(b); });
    const uint32_t a = BuildNode(spheres, first, half);
    const uint32_t b = BuildNode(spheres, first + half, count - half);
    // Written through the index because the recursive calls grow the vector and may move its
    // storage.
    nodes[index].childA = a;
    nodes[index].childB = b;
    return index;
}

void SphereTree::CollectVisible(uint32_t node, std::vector<uint32_t>& out) const
{
    if (node >= nodes.size()) return;
    const SphereTreeNode& n = nodes[node];
    if (!SphereMayBeInView(n.centre, n.radius)) return;
    if (n.childA == 0) {
        // Takes the leaf's items without testing them one by one, so some may lie outside the
        // view. The output is appended to, not cleared.
        out.insert(out.end(), items.begin() + n.first, items.begin() + n.first + n.count);
        return;
    }
    CollectVisible(n.childA, out);
    CollectVisible(n.childB, out);
}
