// The Battle Tag navigation graph on small fixture meshes: which grid points
// become nodes (stacked floors, headroom, walls, the out-of-bounds material),
// which neighbours link (steps, ramps, gaps), clearance and components, the
// two point queries, polygons with unusable bounds, and the reset's lines and
// records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "level/track_instances.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/collision_test_world.h"
#include "race/session_state.h"

namespace {

using namespace coltest;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
const std::string kPassLine = "PASS Battle navigation: flat, ramp, platform lips and unsupported gap\n";
// The reset's self-checks in a test run, in their order.
const std::string kSelfCheckLines = "PASS Battle navigation: onward road, blind end and cyclic blind courtyard\n" +
                                    kPassLine +
                                    "PASS Battle throttle: stable cruising, coasting and braking transitions\n"
                                    "PASS Battle escape circuits: large loop, narrow sidewalk, blind road\n";

// A vertical wall from a to b (ground level) up `height`, its face toward `open`.
COLL_POLY_RECORD Wall(VECTOR3 a, VECTOR3 b, VECTOR3 open, float height = 200)
{
    return Face({a, b, {b.x, b.y - height, b.z}, {a.x, a.y - height, a.z}}, open);
}
// A ceiling square at height y, its face looking down.
COLL_POLY_RECORD Ceiling(float x0, float x1, float z0, float z1, float y)
{
    return Face({{x0, y, z0}, {x1, y, z0}, {x1, y, z1}, {x0, y, z1}}, {0, 1, 0});
}
// A floor rising from height y0 at x0 to y1 at x1.
COLL_POLY_RECORD RampX(float x0, float x1, float z0, float z1, float y0, float y1)
{
    return Face({{x0, y0, z0}, {x1, y1, z0}, {x1, y1, z1}, {x0, y0, z1}}, kUp);
}

// The floor -100 .. 1124 on both axes, grid points 0 .. 8, walled in.
std::vector<COLL_POLY_RECORD> WalledFloor()
{
    return {Floor(-100, 1124, -100, 1124, 0),
            Wall({-100, 0, -100}, {-100, 0, 1124}, {1, 0, 0}),
            Wall({1124, 0, -100}, {1124, 0, 1124}, {-1, 0, 0}),
            Wall({-100, 0, -100}, {1124, 0, -100}, {0, 0, 1}),
            Wall({-100, 0, 1124}, {1124, 0, 1124}, {0, 0, -1})};
}

// A strip x -100 .. x1, z -100 .. 356: grid points i 0.., k 0..2.
COLL_POLY_RECORD Strip(float x0, float x1, float y = 0, int32_t material = 0)
{
    return Floor(x0, x1, -100, 356, y, material);
}

// Low floor to x 300, a 20-unit rise at x 300 (vertical, or a ramp from 280
// to 320), the high floor to 740: columns 0..2 low, 3..5 high.
std::vector<COLL_POLY_RECORD> Step(bool ramp)
{
    if (ramp) return {Strip(-100, 280), RampX(280, 320, -100, 356, 0, -20), Strip(320, 740, -20)};
    return {Strip(-100, 300), Wall({300, 0, -100}, {300, 0, 356}, {-1, 0, 0}, 20), Strip(300, 740, -20)};
}

class BattleNav : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetPhysicsGlobals();
        InitObjectPool();
        savedMode_ = gSession.gameMode;
        savedSplit_ = gSplitRaceActive;
        savedRole_ = gOnlineTestRole;
        gSession.gameMode = GAME_MODE_BATTLE_TAG;
        gSplitRaceActive = 1;
        gOnlineTestRole.clear();
        gInstanceCollPolys.clear();
    }
    void TearDown() override
    {
        gSession.gameMode = GAME_MODE_NONE;
        ResetBattleBots();   // frees the graph
        gSession.gameMode = savedMode_;
        gSplitRaceActive = savedSplit_;
        gOnlineTestRole = savedRole_;
        gInstanceCollPolys.clear();
        DestroyAllObjects();
        FreeCollisionGrid();
        FreeWorldPolys();
    }

    // The polygons loaded as a level, the graph built by the reset; its
    // standard error output.
    static std::string Build(const std::vector<COLL_POLY_RECORD>& polys)
    {
        LoadLevel(polys, 256);
        testing::internal::CaptureStderr();
        try {
            ResetBattleBots();
        } catch (...) {
            testing::internal::GetCapturedStderr();   // a failed self-check: its message reaches the test
            throw;
        }
        return testing::internal::GetCapturedStderr();
    }

    // The node at grid point (i, k), -1 when none; `high` picks the upper of two.
    static int32_t NodeAt(int32_t i, int32_t k, bool high = false)
    {
        int32_t found = -1;
        for (size_t n = 0; n < gNavNodes.size(); ++n) {
            const VECTOR3 p = gNavNodes[n].position;
            if (p.x != float(i) * 128 || p.z != float(k) * 128) continue;
            if (found < 0 || (high == (p.y < gNavNodes[size_t(found)].position.y))) found = int32_t(n);
        }
        return found;
    }

    // Links whose two nodes lie on either side of x = at.
    static int32_t LinksAcross(float at)
    {
        int32_t count = 0;
        for (const NAV_NODE& node : gNavNodes)
            for (int32_t l : node.links)
                if (node.position.x < at && gNavNodes[size_t(l)].position.x > at) ++count;
        return count;
    }

    int32_t savedMode_ = 0;
    uint8_t savedSplit_ = 0;
    std::string savedRole_;
};

// --- Sampling and linking ----------------------------------------------------------------

TEST_F(BattleNav, FixtureMeshesGiveTheirNodesLinksAndComponents)
{
    struct Case {
        const char* name;
        std::vector<COLL_POLY_RECORD> polys;
        int32_t nodes;
        int32_t links;        // -1: not checked
        int32_t components;   // -1: not checked
        float across;         // links across x = across are counted (0: not checked)
        int32_t linksAcross;
    };
    const Case cases[] = {
        // 9 x 9 points, each linked to its eight neighbours.
        {"walled flat floor", WalledFloor(), 81, 272, 1, 0, 0},
        {"floors 11 apart", {Strip(-100, 1124), Strip(-100, 1124, -11)}, 27, -1, 1, 0, 0},
        {"floors 12 apart", {Strip(-100, 1124), Strip(-100, 1124, -12)}, 54, -1, -1, 0, 0},
        {"headroom 71", {Strip(-100, 1124), Ceiling(-100, 1124, -100, 356, -71)}, 0, 0, 0, 0, 0},
        {"headroom 73", {Strip(-100, 1124), Ceiling(-100, 1124, -100, 356, -73)}, 27, -1, 1, 0, 0},
        // Column 4 (x 512) lies 40 from a wall, column 2 (x 256) 44 from another.
        {"walls 40 and 44 away",
         {Strip(-100, 1124), Wall({552, 0, -100}, {552, 0, 356}, {-1, 0, 0}),
          Wall({552, 0, -100}, {552, 0, 356}, {1, 0, 0}), Wall({212, 0, -100}, {212, 0, 356}, {1, 0, 0})},
         24, -1, -1, 0, 0},
        {"out-of-bounds material beside a floor", {Strip(-100, 356, 0, 8), Strip(356, 740)}, 9, 20, 1, 0, 0},
        // Two 3 x 3 patches of 20 links each; the ramp adds 3 straight and 4 diagonal links.
        {"20-unit vertical step", Step(false), 18, 40, 2, 300, 0},
        {"20-unit ramp", Step(true), 18, 47, 1, 300, 7},
        {"32-unit gap", {Strip(-100, 304), Strip(336, 740)}, 18, 40, 2, 320, 0},
        // One lane wide: each node links to the one before and after it.
        {"one-lane road", {Floor(-100, 1124, -60, 60, 0)}, 9, 8, 1, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string err = Build(c.polys);
        EXPECT_EQ(int32_t(gNavNodes.size()), c.nodes);
        EXPECT_EQ(gBotStats.nodes, uint32_t(c.nodes));
        if (c.links >= 0) { EXPECT_EQ(int32_t(gBotStats.edges), c.links); }
        int32_t components = 0;
        for (const NAV_NODE& node : gNavNodes) components = std::max(components, node.component + 1);
        if (c.components >= 0) { EXPECT_EQ(components, c.components); }
        if (c.across != 0) { EXPECT_EQ(LinksAcross(c.across), c.linksAcross); }
        EXPECT_EQ(err, "Battle navigation: " + std::to_string(c.nodes) + " surface samples, " +
                           std::to_string(gBotStats.edges) + " links, " + std::to_string(components) +
                           " components (no authored nodes)\n");

        // Every link is stored on both nodes, once, never to itself or within a cell.
        uint32_t ends = 0;
        for (size_t n = 0; n < gNavNodes.size(); ++n) {
            const NAV_NODE& node = gNavNodes[n];
            EXPECT_EQ(std::set<int32_t>(node.links.begin(), node.links.end()).size(), node.links.size());
            for (int32_t l : node.links) {
                const NAV_NODE& other = gNavNodes[size_t(l)];
                EXPECT_NE(size_t(l), n);
                EXPECT_EQ(std::count(other.links.begin(), other.links.end(), int32_t(n)), 1);
                EXPECT_FALSE(other.position.x == node.position.x && other.position.z == node.position.z)
                    << "linked within a cell at " << node.position.x << " " << node.position.z;
                EXPECT_EQ(other.component, node.component);
            }
            ends += uint32_t(node.links.size());
        }
        EXPECT_EQ(ends, 2 * gBotStats.edges);
    }
}

TEST_F(BattleNav, FloorsTwelveApartGiveTwoNodesPerCellAndElevenApartOne)
{
    for (const float apart : {11.0f, 12.0f}) {
        SCOPED_TRACE(apart);
        Build({Strip(-100, 1124), Strip(-100, 1124, -apart)});
        ASSERT_EQ(gNavCells.size(), 27u);
        for (const auto& [key, cell] : gNavCells) {
            ASSERT_EQ(cell.size(), apart < 12 ? 1u : 2u) << key.x << " " << key.z;
            // The lower floor comes first in polygon order and is kept.
            EXPECT_EQ(gNavNodes[size_t(cell[0])].position.y, 0.0f);
            if (cell.size() == 2) { EXPECT_EQ(gNavNodes[size_t(cell[1])].position.y, -apart); }
        }
    }
}

TEST_F(BattleNav, LinksAreStoredInTheOrderOfOnePassOverTheNodes)
{
    // Nodes are numbered column by column; a node's links come first from the
    // lower-numbered nodes' passes, then from its own pass over the cells
    // (x offset outer, z inner): on this grid, ascending.
    Build(WalledFloor());
    const NAV_NODE& middle = gNavNodes[size_t(NodeAt(4, 4))];
    const std::vector<int32_t> expected = {NodeAt(3, 3), NodeAt(3, 4), NodeAt(3, 5), NodeAt(4, 3),
                                           NodeAt(4, 5), NodeAt(5, 3), NodeAt(5, 4), NodeAt(5, 5)};
    EXPECT_EQ(middle.links, expected);
    for (const NAV_NODE& node : gNavNodes) EXPECT_TRUE(std::is_sorted(node.links.begin(), node.links.end()));
}

TEST_F(BattleNav, RoomTestLooks42UnitsEachWayAnd72Up)
{
    // One grid point (0, 0) on a small floor, a wall facing it at `reach` in one direction.
    struct Case {
        VECTOR3 towards;
        float reach;
        bool node;
    };
    const Case cases[] = {
        {{1, 0, 0}, 41, false},  {{1, 0, 0}, 43, true},  {{-1, 0, 0}, 41, false}, {{-1, 0, 0}, 43, true},
        {{0, 0, 1}, 41, false},  {{0, 0, 1}, 43, true},  {{0, 0, -1}, 41, false}, {{0, 0, -1}, 43, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.towards.x << " " << c.towards.z << " at " << c.reach);
        const VECTOR3 at{c.towards.x * c.reach, 0, c.towards.z * c.reach};
        const VECTOR3 side{c.towards.z * 100, 0, c.towards.x * 100};
        Build({Floor(-60, 60, -60, 60, 0), Wall(at - side, at + side, c.towards * -1.0f)});
        EXPECT_EQ(gNavNodes.size(), c.node ? 1u : 0u);
    }
}

TEST_F(BattleNav, StepIsLinkedOnlyWhenRampedAndLipTestTellsRampsFromLips)
{
    for (const bool ramp : {false, true}) {
        SCOPED_TRACE(ramp ? "ramp" : "vertical step");
        Build(Step(ramp));
        const int32_t low = NodeAt(2, 1), high = NodeAt(3, 1);
        ASSERT_GE(low, 0);
        ASSERT_GE(high, 0);
        EXPECT_EQ(gNavNodes[size_t(high)].position.y, -20.0f);
        // Within the slope rule: 20 <= 21.3 * 1.16 + 2 between two samples.
        EXPECT_TRUE(PassesNavSlope(0.0f, -20.0f, 128.0f / 6));
        EXPECT_EQ(IsDrivableSegment(gNavNodes[size_t(low)].position, gNavNodes[size_t(high)].position), ramp);
        EXPECT_EQ(IsDrivableSegment(gNavNodes[size_t(high)].position, gNavNodes[size_t(low)].position), ramp);
        // Across the rise from either side; the order of the two points does not matter.
        const VECTOR3 below{290, 0, 128}, above{310, -20, 128};
        EXPECT_EQ(PassesLipTest(below, above), ramp);
        EXPECT_EQ(PassesLipTest(above, below), ramp);
        // On the flat, both ways.
        EXPECT_TRUE(PassesLipTest({100, 0, 128}, {124, 0, 128}));
        EXPECT_TRUE(PassesLipTest({500, -20, 128}, {476, -20, 128}));
    }
}

TEST_F(BattleNav, DrivableSegmentNeedsGroundUnderEveryLaneAndAClearSightLine)
{
    // A floor 0 .. 1024 x -200 .. 200 with a pillar wall at x 600 between z 60
    // and 100, and a steep wedge 2 high (too low for the lip test) at x 800.
    Build({Floor(0, 1024, -200, 200, 0), Wall({600, 0, 60}, {600, 0, 100}, {-1, 0, 0}),
           RampX(800, 801.15f, -200, 200, 0, -2)});
    struct Case {
        const char* name;
        VECTOR3 from, to;
        bool drivable;
    };
    const Case cases[] = {
        {"along the middle", {100, 0, 0}, {500, 0, 0}, true},
        {"shorter than one unit anywhere", {5000, 0, 5000}, {5000.5f, 0, 5000}, true},
        {"off the floor's end", {900, 0, 0}, {1100, 0, 0}, false},
        // The side lane at z 142 still has floor, at z 200 + 0.5 it would not.
        {"side lane on the floor", {100, 0, 100}, {500, 0, 100}, true},
        {"side lane beyond the floor's side", {100, 0, 170}, {500, 0, 170}, false},
        // The left lane (z +42) meets the pillar; the middle one alone would pass.
        {"side lane into the pillar", {500, 0, 40}, {700, 0, 40}, false},
        {"lanes past the pillar", {500, 0, -20}, {700, 0, -20}, true},
        {"up to the wedge", {740, 0, 0}, {788, 0, 0}, true},
        {"a sample on the wedge's steep face", {752.6f, 0, 0}, {800.6f, 0, 0}, false},
        {"not finite", {kNaN, 0, 0}, {100, 0, 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsDrivableSegment(c.from, c.to), c.drivable) << c.name;
}

// --- Clearance and components --------------------------------------------------------------

TEST_F(BattleNav, ClearanceCountsHopsToTheBorder)
{
    Build(WalledFloor());
    for (int32_t i = 0; i <= 8; ++i)
        for (int32_t k = 0; k <= 8; ++k) {
            const int32_t n = NodeAt(i, k);
            ASSERT_GE(n, 0);
            EXPECT_EQ(gNavNodes[size_t(n)].clearance, std::min({i, 8 - i, k, 8 - k})) << i << " " << k;
        }
    EXPECT_GE(gNavNodes[size_t(NodeAt(1, 1))].clearance, 1);

    Build({Floor(-100, 1124, -60, 60, 0)});   // a one-lane road
    ASSERT_EQ(gNavNodes.size(), 9u);
    for (const NAV_NODE& node : gNavNodes) EXPECT_EQ(node.clearance, 0);

    // No border node reachable: -1 (two nodes of eight links each, to one another).
    gNavNodes = {{{0, 0, 0}, std::vector<int32_t>(8, 1), -1, 0}, {{128, 0, 0}, std::vector<int32_t>(8, 0), -1, 0},
                 {{512, 0, 0}, {}, -1, 0}};
    ComputeNavClearance();
    EXPECT_EQ(gNavNodes[0].clearance, -1);
    EXPECT_EQ(gNavNodes[1].clearance, -1);
    EXPECT_EQ(gNavNodes[2].clearance, 0);
}

TEST_F(BattleNav, ComponentsAreNumberedInNodeOrder)
{
    // A 3 x 3 patch, a lone point, then a 2 x 3 patch, apart from each other.
    Build({Strip(-100, 356), Floor(1990, 2110, -60, 60, 0), Strip(3000, 3300)});
    ASSERT_EQ(gNavNodes.size(), 9u + 1u + 6u);
    for (size_t n = 0; n < gNavNodes.size(); ++n) {
        const int32_t expected = n < 9 ? 0 : n == 9 ? 1 : 2;
        EXPECT_EQ(gNavNodes[n].component, expected) << n;
    }
    EXPECT_TRUE(gNavNodes[9].links.empty());   // an isolated node is its own component

    // Labelling again from scratch gives the same count.
    for (NAV_NODE& node : gNavNodes) node.component = -1;
    EXPECT_EQ(LabelNavComponents(), 3);
}

// --- Queries -------------------------------------------------------------------------------

TEST_F(BattleNav, NearestNodeIsLinkedWeighsHeightAndTiesToTheLowestIndex)
{
    // The vertical step (two components, low 0, high 1) and a lone point at (1024, 0, 0).
    std::vector<COLL_POLY_RECORD> polys = Step(false);
    polys.push_back(Floor(964, 1084, -60, 60, 0));
    Build(polys);
    const int32_t lone = NodeAt(8, 0);
    ASSERT_GE(lone, 0);
    ASSERT_TRUE(gNavNodes[size_t(lone)].links.empty());
    struct Case {
        const char* name;
        VECTOR3 body;   // a car body position, 28 above its ground
        int32_t component;
        int32_t node;   // as NodeAt(i, k); -1 none
    };
    const Case cases[] = {
        {"on a node", {128, -28, 128}, -1, NodeAt(1, 1)},
        {"over the unlinked node", {1024, -28, 0}, -1, NodeAt(5, 0)},
        {"halfway between two: the lower index", {64, -28, 0}, -1, NodeAt(0, 0)},
        {"between four", {64, -28, 64}, -1, NodeAt(0, 0)},
        // 54 across to the low node, 74 to the high one at the body's height:
        // the height difference counts nine times squared.
        {"beside the step, at the high floor's height", {310, -48, 0}, -1, NodeAt(3, 0)},
        {"beside the step, at the low floor's height", {310, -28, 0}, -1, NodeAt(2, 0)},
        {"the low component only", {640, -48, 0}, 0, NodeAt(2, 0)},
        {"a component that does not exist", {128, -28, 128}, 7, -1},
        {"not finite", {kNaN, -28, 0}, -1, -1},
        {"infinitely far", {kInf, -28, 0}, -1, -1},
    };
    for (const Case& c : cases) EXPECT_EQ(FindNearestNavNode(c.body, c.component), c.node) << c.name;

    gSession.gameMode = GAME_MODE_NONE;
    Build({Strip(-100, 356)});   // outside Battle Tag: no graph
    EXPECT_EQ(FindNearestNavNode({128, -28, 128}, -1), -1);
}

TEST_F(BattleNav, SnapTakesTheHeightOfTheBestNodeAroundLinkedOrNot)
{
    std::vector<COLL_POLY_RECORD> polys = Step(false);
    polys.push_back(Floor(964, 1084, -60, 60, 0));   // a lone, unlinked node at (1024, 0, 0)
    Build(polys);
    struct Case {
        const char* name;
        VECTOR3 point;
        bool snapped;
        float y;   // the point's height afterwards
    };
    const Case cases[] = {
        {"onto the unlinked node", {1030, -50, 10}, true, 0},
        {"400 above", {256, -400, 0}, true, 0},
        {"401 above", {256, -401, 0}, false, -401},
        {"128 across", {256, 0, 384}, false, 0},
        // 0.25 x height difference + distance across: low (256, 0) or high (384, -20).
        {"nearer the high node", {318, -20, 0}, true, -20},
        {"nearer the low node", {316, -20, 0}, true, 0},
        {"not finite", {kNaN, -20, 0}, false, -20},
        {"beyond every cell", {1e30f, -20, 0}, false, -20},
    };
    for (const Case& c : cases) {
        VECTOR3 p = c.point;
        EXPECT_EQ(SnapToBattleNav(p), c.snapped) << c.name;
        EXPECT_EQ(p.y, c.y) << c.name;
        EXPECT_EQ(std::memcmp(&p.x, &c.point.x, sizeof p.x), 0) << c.name;
    }
}

// --- Unusable polygons -------------------------------------------------------------------

TEST_F(BattleNav, PolygonsWithUnusableBoundsAreSkipped)
{
    // A small floor triangle around the grid point (0, 0), with its box replaced.
    const float tri[3][3] = {{-20, 0, -20}, {20, 0, -20}, {0, 0, 30}};
    COLL_POLY_RECORD base = MakeCollPoly(tri, 3, 0, 0);
    if (base.plane.n[1] > 0) {
        const float back[3][3] = {{0, 0, 30}, {20, 0, -20}, {-20, 0, -20}};
        base = MakeCollPoly(back, 3, 0, 0);
    }
    LoadLevel({Floor(-1000, 1000, -1000, 1000, 50)}, 256);   // something for the rays to walk
    struct Case {
        const char* name;
        COLL_BOX_RECORD box;
        size_t nodes;
    };
    const Case cases[] = {
        {"its own box", base.box, 1},
        {"NaN", {kNaN, kNaN, 0, 0, kNaN, kNaN}, 0},
        {"NaN x minimum", {kNaN, 20, 0, 0, -20, 30}, 0},
        {"infinite", {-kInf, kInf, 0, 0, -kInf, kInf}, 0},
        {"1e30 across", {-1e30f, 1e30f, 0, 0, -1e30f, 1e30f}, 0},
        {"1e30 far and small", {1e30f, 1e30f, 0, 0, 1e30f, 1e30f}, 0},
        {"-1e30 far and small", {-1e30f, -1e30f, 0, 0, -1e30f, -1e30f}, 0},
        // 500 x 500 grid points are looked at, 500 x 501 are too many.
        {"250,000 grid points", {-32000, 31872, 0, 0, -32000, 31872}, 1},
        {"250,500 grid points", {-32000, 31872, 0, 0, -32000, 32000}, 0},
    };
    for (const Case& c : cases) {
        gNavNodes.clear();
        gNavCells.clear();
        COLL_POLY_RECORD poly = base;
        poly.box = c.box;
        SampleNavPolygon(poly);
        EXPECT_EQ(gNavNodes.size(), c.nodes) << c.name;
    }
    // A plane that is not finite gives no node either.
    COLL_POLY_RECORD poly = base;
    poly.plane.d = kNaN;
    gNavNodes.clear();
    gNavCells.clear();
    SampleNavPolygon(poly);
    EXPECT_TRUE(gNavNodes.empty());
}

// --- The reset ----------------------------------------------------------------------------

TEST_F(BattleNav, ResetBuildsOnlyInSplitBattleTagAndChecksItselfInTestRuns)
{
    struct Case {
        const char* name;
        int32_t mode;
        uint8_t split;
        const char* role;
        bool built, checked;
    };
    const Case cases[] = {
        {"split Battle Tag, test run", GAME_MODE_BATTLE_TAG, 1, "host", true, true},
        {"split Battle Tag", GAME_MODE_BATTLE_TAG, 1, "", true, false},
        {"single-view Battle Tag, no online game", GAME_MODE_BATTLE_TAG, 0, "host", false, false},
        {"split Single Race, test run", GAME_MODE_SINGLE_RACE, 1, "host", false, false},
        {"split Stunt Arena", GAME_MODE_STUNT_ARENA, 1, "", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gSession.gameMode = GAME_MODE_BATTLE_TAG;
        gSplitRaceActive = 1;
        Build(WalledFloor());   // a graph from before
        ASSERT_EQ(gNavNodes.size(), 81u);
        gSession.gameMode = c.mode;
        gSplitRaceActive = c.split;
        gOnlineTestRole = c.role;
        const std::string err = Build(WalledFloor());
        const std::string summary = "Battle navigation: 81 surface samples, 272 links, 1 components (no authored nodes)\n";
        EXPECT_EQ(err, (c.checked ? kSelfCheckLines : std::string()) + (c.built ? summary : ""));
        EXPECT_EQ(gNavNodes.size(), c.built ? 81u : 0u);
        EXPECT_EQ(gNavCells.size(), c.built ? 81u : 0u);
        EXPECT_EQ(gBotStats.nodes, c.built ? 81u : 0u);
        EXPECT_EQ(gBotStats.edges, c.built ? 272u : 0u);
    }
}

TEST_F(BattleNav, ResetPutsEveryBotRecordAndCounterBack)
{
    for (BOT_STATE& bot : gBotStates) {
        bot.path = {1, 2, 3};
        bot.pathCursor = 2;
        bot.pickupTarget = 4;
        bot.seenHolder = 3;
        bot.bestRemaining = 5.0f;
        bot.plannedHolder = 1;
        bot.plannedReplanCount = 6;
        bot.recoverSteer = -1;
        bot.lastThrottle = BOT_THROTTLE_BRAKE;
        bot.hasAim = true;
        bot.queued = true;
    }
    gBotStats.plans = 9;
    gBotStats.routeAssistSeconds = 2.5f;
    gLastStarHolder = 4;
    gBotPlanQueue = {1, 2};
    gLastPlanFrame = gPlanTimingFrame = 77;
    gPlanFrameMs = 3.0f;
    gPlanFrameCount = 2;
    gSession.gameMode = GAME_MODE_SINGLE_RACE;   // the reset runs whatever the mode
    Build({Strip(-100, 356)});
    for (const BOT_STATE& bot : gBotStates) {
        EXPECT_TRUE(bot.path.empty());
        EXPECT_EQ(bot.path.capacity(), 0u);
        EXPECT_EQ(bot.pathCursor, 0u);
        EXPECT_EQ(bot.pickupTarget, -1);
        EXPECT_EQ(bot.avoidNode, -1);
        EXPECT_EQ(bot.seenHolder, -2);
        EXPECT_EQ(bot.targetSlot, -1);
        EXPECT_EQ(bot.lastFleeGoal, -1);
        EXPECT_EQ(bot.bestRemaining, 1e30f);
        EXPECT_EQ(bot.plannedHolder, -2);
        EXPECT_EQ(bot.plannedReplanCount, -1);
        EXPECT_EQ(bot.recoverSteer, 1);
        EXPECT_EQ(bot.lastThrottle, BOT_THROTTLE_COAST);
        EXPECT_EQ(bot.sidestepSlot, -1);
        EXPECT_FALSE(bot.hasAim);
        EXPECT_FALSE(bot.queued);
    }
    const BOT_STATS zero{};
    EXPECT_EQ(std::memcmp(&gBotStats, &zero, sizeof zero), 0);
    EXPECT_EQ(gLastStarHolder, -1);
    EXPECT_TRUE(gBotPlanQueue.empty());
    EXPECT_EQ(gLastPlanFrame, -1);
    EXPECT_EQ(gPlanTimingFrame, -1);
    EXPECT_EQ(gPlanFrameMs, 0.0f);
    EXPECT_EQ(gPlanFrameCount, 0u);
}

TEST_F(BattleNav, SelfCheckPassesWhereTheRulesHold)
{
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(TestNavSampling());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), kPassLine);
    EXPECT_LT(WallSpeedLimit(250.0f), 1000.0f);
    EXPECT_NEAR(WallSpeedLimit(250.0f), 726.6f, 0.1f);
    EXPECT_EQ(WallSpeedLimit(100.0f), 0.0f);
    // The lane of the check: 6 steps over 128 units, at least one step always.
    EXPECT_EQ(NavLaneSteps(128.0f), 6);
    EXPECT_EQ(NavLaneSteps(24.0f), 1);
    EXPECT_EQ(NavLaneSteps(0.5f), 1);
    EXPECT_EQ(NavLaneSteps(1500.0f), 63);
}

} // namespace
