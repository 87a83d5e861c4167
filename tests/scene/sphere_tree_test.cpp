// The bounding-sphere tree: leaves of at most 16 items, median splits on the
// longest axis (also for equal centres), node spheres and the view walk; the
// drawers' sphere test against the view.
#include "scene/sphere_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/maths.h"
#include "scene/view_state.h"
#include "world_fixture.h"

namespace {

std::vector<SPHERE> Row(int count, float spacing = 100.0f, float z = 1000.0f)
{
    std::vector<SPHERE> s;
    for (int i = 0; i < count; ++i) s.push_back({float(i) * spacing, 0.0f, z, 10.0f});
    return s;
}

class SceneSphereTree : public ::testing::Test {
protected:
    void SetUp() override { kstest::SetDefaultView(); }
    void TearDown() override { kstest::SetDefaultView(); }
};

TEST_F(SceneSphereTree, SixteenItemsMakeOneLeafSeventeenSplitEightAndNine)
{
    SphereTree tree;
    tree.Build(Row(16));
    ASSERT_EQ(tree.nodes.size(), 1u);
    EXPECT_EQ(tree.nodes[0].childA, 0u);
    EXPECT_EQ(tree.nodes[0].count, 16u);

    tree.Build(Row(17));
    ASSERT_EQ(tree.nodes.size(), 3u);
    const SphereTreeNode& root = tree.nodes[0];
    EXPECT_EQ(tree.nodes[root.childA].count, 8u);
    EXPECT_EQ(tree.nodes[root.childB].count, 9u);
    EXPECT_EQ(tree.nodes[root.childB].first, 8u);
    // Lower half along x: no item of A lies right of an item of B.
    float maxA = -1e9f, minB = 1e9f;
    const std::vector<SPHERE> s = Row(17);
    for (uint32_t i = 0; i < 8; ++i) maxA = std::max(maxA, s[tree.items[i]].x);
    for (uint32_t i = 8; i < 17; ++i) minB = std::min(minB, s[tree.items[i]].x);
    EXPECT_LE(maxA, minB);
    // The root's sphere: box x -10..1610, y and z +-10 around the centre.
    EXPECT_FLOAT_EQ(root.centre[0], 800.0f);
    EXPECT_NEAR(root.radius, std::sqrt(810.0f * 810.0f + 200.0f) + 0.01f, 1e-3f);

    tree.Build({});
    EXPECT_TRUE(tree.nodes.empty());
    EXPECT_TRUE(tree.items.empty());
}

TEST_F(SceneSphereTree, EqualCentresStillSplitAtHalfTheCount)
{
    std::vector<SPHERE> same(40, SPHERE{5.0f, 5.0f, 5.0f, 1.0f});
    SphereTree tree;
    tree.Build(same);
    const SphereTreeNode& root = tree.nodes[0];
    ASSERT_NE(root.childA, 0u);
    EXPECT_EQ(tree.nodes[root.childA].count, 20u);
    EXPECT_EQ(tree.nodes[root.childB].count, 20u);
    // Every item once, in leaf runs of at most 16.
    std::vector<uint32_t> items = tree.items;
    std::sort(items.begin(), items.end());
    for (uint32_t i = 0; i < 40; ++i) EXPECT_EQ(items[i], i);
    for (const SphereTreeNode& n : tree.nodes)
        if (n.childA == 0) {
            EXPECT_LE(n.count, 16u);
        }
}

TEST_F(SceneSphereTree, TheWalkCollectsTheLeavesTheViewMaySee)
{
    // Four groups of 16, one leaf each: in front of the eye, behind it,
    // beyond the far plane and far to the right of the view.
    std::vector<SPHERE> s;
    for (int i = 0; i < 16; ++i) s.push_back({float(i % 4) * 20.0f - 40.0f, float(i / 4) * 20.0f - 40.0f, 500, 5});
    for (int i = 0; i < 16; ++i) s.push_back({float(i) * 20.0f, 0, -500, 5});
    for (int i = 0; i < 16; ++i) s.push_back({float(i) * 20.0f, 0, 20000, 5});
    for (int i = 0; i < 16; ++i) s.push_back({5000.0f + float(i) * 20.0f, 0, 600, 5});
    SphereTree tree;
    tree.Build(s);
    ASSERT_EQ(tree.nodes.size(), 7u);
    std::vector<uint32_t> visible;
    tree.CollectVisible(0, visible);
    std::sort(visible.begin(), visible.end());
    std::vector<uint32_t> expected;
    for (uint32_t i = 0; i < 16; ++i) expected.push_back(i);
    EXPECT_EQ(visible, expected);

    visible.clear();
    tree.CollectVisible(uint32_t(tree.nodes.size()), visible);   // no such node
    EXPECT_TRUE(visible.empty());
}

TEST_F(SceneSphereTree, SidePlanesPassThroughTheCanvasCorners)
{
    // A point on the edge of the canvas at depth 512 lies on the side plane.
    const float right[3] = {320.0f, 0.0f, 512.0f}, top[3] = {0.0f, -240.0f, 512.0f};
    const PLANE& r = gViewPlanes[2];
    const PLANE& t = gViewPlanes[1];
    EXPECT_NEAR(r.nx * right[0] + r.ny * right[1] + r.nz * right[2] + r.d, 0.0f, 1e-3f);
    EXPECT_NEAR(t.nx * top[0] + t.ny * top[1] + t.nz * top[2] + t.d, 0.0f, 1e-3f);
    const float inside[3] = {0.0f, 0.0f, 100.0f};
    for (const PLANE& p : gViewPlanes) EXPECT_LT(p.nx * inside[0] + p.ny * inside[1] + p.nz * inside[2] + p.d, 0.0f);
}

// The default view: near 4, far 10000, eye at the origin looking along +z.
TEST_F(SceneSphereTree, SphereInViewTouchingTheNearPlaneIsKeptTouchingTheFarPlaneIsNot)
{
    struct CASE {
        const char* name;
        VECTOR3 centre;
        float radius;
        int32_t expected;
    };
    const CASE cases[] = {
        {"far side exactly at the near plane (N = depth + r)", {0, 0, -6}, 10, 1},
        {"far side just short of the near plane", {0, 0, -6.5f}, 10, 0},
        {"near side exactly at the far plane (depth - r = F)", {0, 0, 10010}, 10, 0},
        {"near side just inside the far plane", {0, 0, 10009}, 10, 1},
        {"wholly inside", {0, 0, 1000}, 10, 2},
        {"crossing the near plane", {0, 0, 10}, 10, 1},
        {"reaching past the far plane", {0, 0, 9995}, 10, 1},
        {"crossing the right side plane", {630, 0, 1000}, 10, 1},
        {"beyond the right side plane", {700, 0, 1000}, 10, 0},
    };
    for (const CASE& c : cases) {
        float depth = -1.0f;
        EXPECT_EQ(TestSphereInView(&c.centre, &depth, c.radius), c.expected) << c.name;
        EXPECT_EQ(depth, c.centre.z) << c.name << ": the depth is written in every case";
    }
}

} // namespace
