// Route data of a race level: the node, zone and position node files with
// their header and short-file cases, branch splitting, node geometry and
// lateral limits, the assignment of nodes to zone boxes and the point queries.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ai/route_data.h"
#include "ai/route_file_format.h"
#include "platform/maths.h"
#include "test_support.h"

namespace {

struct P3 {
    float x, y, z;
};

// One ratio serves as both racing line and attack line, measured from edge A: 0.25 between x -300
// and 300 gives x -150. The second previous link is set to -1, so a test that joins two roads
// fills it in afterwards.
AI_NODE_RECORD Node(P3 a, P3 b, float ratio, int32_t prev, int32_t next, int32_t branch = -1, uint8_t type = 0)
{
    AI_NODE_RECORD r{};
    r.type = type;
    r.racingLine = ratio;
    r.attackLine = ratio;
    r.prev[0] = prev;
    r.prev[1] = -1;
    r.next[0] = next;
    r.next[1] = branch;
    r.edgeA[0] = a.x; r.edgeA[1] = a.y; r.edgeA[2] = a.z;
    r.edgeB[0] = b.x; r.edgeB[1] = b.y; r.edgeB[2] = b.z;
    return r;
}

// A straight road along +z: node i at z = 500 + 1000 i, edge A at x = -300
// (left of the travel), B at x = +300. The last node has no next node.
AI_NODE_FILE_DATA StraightRoad(int count)
{
    AI_NODE_FILE_DATA d;
    for (int i = 0; i < count; ++i) {
        // Starting at 500 keeps the nodes off the multiples of 1000, where the zone boxes of
        // several tests begin and end. No node then lies on a shared face.
        const float z = 500.0f + 1000.0f * float(i);
        d.nodes.push_back(Node({-300, 0, z}, {300, 0, z}, 0.5f, i - 1, i + 1 < count ? i + 1 : -1));
    }
    return d;
}

// A box turned by `yaw` radians about the vertical axis.
AI_ZONE_RECORD Box(int32_t id, P3 centre, P3 half, float yaw = 0)
{
    AI_ZONE_RECORD r{};
    r.id = id;
    r.centre[0] = centre.x; r.centre[1] = centre.y; r.centre[2] = centre.z;
    const float c = std::cos(yaw), s = std::sin(yaw);
    // The axes are unit vectors at right angles for any yaw: the first and third give -c * s + s *
    // c = 0. A yaw of a quarter turn makes the first axis point along +z, so half.x then measures
    // along z.
    const float axes[3][3] = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
    for (int a = 0; a < 3; ++a)
        for (int k = 0; k < 3; ++k) r.axis[a][k] = axes[a][k];
    r.halfSize[0] = half.x; r.halfSize[1] = half.y; r.halfSize[2] = half.z;
    return r;
}

bool Finite(const VECTOR3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

class AiRoute : public ::testing::Test {
protected:
    // The route data is global, so it is freed before a test as well as after it, in case another
    // suite left some loaded. Tests also free in their middle, so these calls often meet data that
    // is already gone.
    void SetUp() override { FreeAll(); }
    void TearDown() override { FreeAll(); }
    static void FreeAll()
    {
        FreeAiNodes();
        FreeAiZones();
        FreePositionNodes();
    }
    std::string Write(const char* name, const ks::ByteWriter& w, size_t cut = 0)
    {
        // Cuts bytes from the end to make a short file. The cut must not exceed the file's size,
        // or the range would end before it begins.
        return dir_.write(name, std::string(w.bytes.begin(), w.bytes.end() - long(cut))).string();
    }
    // Each call writes the same file name in the test's folder, so a second call replaces the
    // first file. Load one before writing the next.
    std::string NodeFile(const AI_NODE_FILE_DATA& d, size_t cut = 0)
    {
        ks::ByteWriter w;
        WriteAiNodeFile(w, d);
        return Write("t.fan", w, cut);
    }
    std::string ZoneFile(const std::vector<AI_ZONE_RECORD>& zones, size_t cut = 0)
    {
        ks::ByteWriter w;
        WriteAiZoneFile(w, zones);
        return Write("t.taz", w, cut);
    }
    std::string PositionFile(const POSITION_NODE_FILE_DATA& d, size_t cut = 0)
    {
        ks::ByteWriter w;
        WritePositionNodeFile(w, d);
        return Write("t.pan", w, cut);
    }
    // Loads the file and returns what the loader printed.
    template <typename Load>
    static std::string Captured(Load load)
    {
        ::testing::internal::CaptureStderr();
        // googletest allows one capture of stderr at a time. The loader therefore has to return
        // normally here, so that the next line ends the capture before another one starts.
        load();
        return ::testing::internal::GetCapturedStderr();
    }
    // googletest builds a new fixture object for each test, so each test has its own scratch
    // folder and the fixed file names do not collide between tests.
    kstest::ScratchDir dir_;
};

// ---- node file --------------------------------------------------------------

TEST_F(AiRoute, NodeFileHeaderCases)
{
    // Each row writes a straight road, cuts it short if asked and loads it. A file is taken whole
    // or not at all: a count above 16383 or a missing tail gives no nodes, never the part that
    // could be read.
    struct Case {
        const char* name;
        int count;          // nodes written
        int16_t splitFlag;
        size_t cut;         // bytes cut from the end of the file
        int expected;       // nodes loaded
    };
    // A node record is 76 bytes, and 8 bytes follow the last: the start node and a reserved word.
    // Cutting 4 loses the reserved word, 8 the start node too, and 9 reaches the last record. 3 *
    // 76 + 8 leaves the header alone, and 3 more cut into it.
    const Case cases[] = {
        {"no nodes", 0, 0, 0, 0},
        {"one node", 1, 0, 0, 1},
        {"the largest count", 16383, 0, 0, 16383},
        {"one node too many", 16384, 0, 0, 0},
        {"negative split flag", 3, -1, 0, 0},
        {"split flag set", 3, 1, 0, 3},
        {"reserved word missing", 3, 0, 4, 0},
        {"start node missing", 3, 0, 8, 0},
        {"last record short", 3, 0, 9, 0},
        {"header only", 3, 0, 3 * 76 + 8, 0},
        {"half a header", 3, 0, 3 * 76 + 8 + 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AI_NODE_FILE_DATA d = StraightRoad(c.count);
        d.splitFlag = c.splitFlag;
        LoadAiNodes(NodeFile(d, c.cut).c_str());
        EXPECT_EQ(gAiNodeCount, c.expected);
        EXPECT_EQ(gAiNodeFileCount, c.expected);
        EXPECT_EQ(gAiNodes != nullptr, c.expected > 0);
        // Also 0 in the row with the split flag set: the flag asks for branching nodes to be
        // split, and a straight road has none, so no copies are added.
        EXPECT_EQ(gAiSplitNodeCount, 0);
        FreeAiNodes();
    }
    // The loop freed the nodes of its last case, so the null pointer below belongs to this load of
    // a file that does not exist.
    LoadAiNodes((dir_.path() / "missing.fan").c_str());
    EXPECT_EQ(gAiNodes, nullptr);
}

TEST_F(AiRoute, NodeLinksAndStartNodeOutOfRangeAreAbsent)
{
    AI_NODE_FILE_DATA d = StraightRoad(3);
    // With three nodes the valid indices are 0 to 2. The links 3, -7 and 1000 must become null
    // pointers, while node 2's link to index 0 is a real one, so 0 can't stand for no link.
    d.nodes[0].prev[0] = 3;      // one past the last
    d.nodes[0].prev[1] = -7;
    d.nodes[1].next[1] = 1000;
    d.nodes[2].next[0] = 0;      // back to the start
    // Start nodes -1 and 3 fall back to 0, and 2 is kept. The file is loaded three times without
    // freeing in between, so each load also has to replace the nodes of the one before.
    for (int32_t start : {-1, 3, 2}) {
        SCOPED_TRACE(start);
        d.startNode = start;
        LoadAiNodes(NodeFile(d).c_str());
        ASSERT_EQ(gAiNodeCount, 3);
        EXPECT_EQ(gAiStartNode, start == 2 ? 2 : 0);
        EXPECT_EQ(gAiNodes[0].prev[0], nullptr);
        EXPECT_EQ(gAiNodes[0].prev[1], nullptr);
        EXPECT_EQ(gAiNodes[1].next[1], nullptr);
        EXPECT_EQ(gAiNodes[1].next[0], &gAiNodes[2]);
        EXPECT_EQ(gAiNodes[2].next[0], &gAiNodes[0]);
        // A node with two next links would be marked as branching through its zone. The bad second
        // link is dropped before that, so node 1 counts as an ordinary node without a zone.
        EXPECT_EQ(gAiNodes[1].zone, AI_NODE_NO_ZONE);
    }
}

TEST_F(AiRoute, LateralLimitsKeepClearOfTheEdgesAndNearTheLine)
{
    struct Case {
        float width, ratio;
        float lateralMin, lateralMax;
    };
    // Each limit is the smaller of a quarter of the width and the distance from the line to that
    // edge less 200, and not below 0. At width 600 this is min(150, 300 - 200) = 100. At width
    // 1000 and ratio 0.8 the line is 200 from B, which leaves 200 - 200 = 0 on that side.
    const Case cases[] = {
        {300, 0.5f, 0, 0},          // too narrow to leave the line
        {600, 0.5f, -100, 100},     // 200 clear of each edge
        {1000, 0.5f, -250, 250},    // a quarter of the width
        {1000, 0.1f, 0, 250},       // the line 100 from A: no room toward A
        {1000, 0.8f, -250, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " at " << c.ratio);
        AI_NODE_FILE_DATA d;
        d.nodes.push_back(Node({0, 0, 0}, {c.width, 0, 0}, c.ratio, -1, 1));
        d.nodes.push_back(Node({0, 0, -500}, {c.width, 0, -500}, c.ratio, 0, -1));
        LoadAiNodes(NodeFile(d).c_str());
        ASSERT_EQ(gAiNodeCount, 2);
        const AI_NODE& n = gAiNodes[0];
        EXPECT_FLOAT_EQ(n.width, c.width);
        EXPECT_FLOAT_EQ(n.distAToLine, c.width * c.ratio);
        EXPECT_FLOAT_EQ(n.lateralMin, c.lateralMin);
        EXPECT_FLOAT_EQ(n.lateralMax, c.lateralMax);
        EXPECT_FLOAT_EQ(gAiNodes[1].lateralMax, c.lateralMax);   // also without a next node
    }
}

TEST_F(AiRoute, NodeGeometryOfARisingRoad)
{
    // Travel along +z rising 300 over 400 (up is -y); A left at x -300, B right at +300.
    AI_NODE_FILE_DATA d;
    d.nodes.push_back(Node({-300, 0, 0}, {300, 0, 0}, 0.25f, -1, 1));
    d.nodes.push_back(Node({-300, -300, 400}, {300, -300, 400}, 0.25f, 0, -1));
    LoadAiNodes(NodeFile(d).c_str());
    ASSERT_EQ(gAiNodeCount, 2);
    const AI_NODE& n = gAiNodes[0];
    // A quarter of the 600 between the edges, measured from A: -300 + 150 = -150.
    EXPECT_FLOAT_EQ(n.linePoint.x, -150);
    // The length is taken along the slope, sqrt(300 * 300 + 400 * 400) = 500, while the forward
    // vector below is horizontal and ignores the rise.
    EXPECT_FLOAT_EQ(n.length, 500);
    EXPECT_FLOAT_EQ(n.invLength, 1.0f / 500);
    EXPECT_FLOAT_EQ(n.forward.z, 1);
    EXPECT_FLOAT_EQ(n.forward.y, 0);
    EXPECT_FLOAT_EQ(n.side.x, 1);    // toward B
    // The bounds of the four edge points seen from above, in the order least x, least z, greatest
    // x, greatest z.
    const float corridor[4] = {-300, 0, 300, 400};
    for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(n.corridor[k], corridor[k]);
    // Both side planes face into the road: a point on the line is 150 from A's
    // and 450 from B's.
    const VECTOR3 p = n.linePoint;
    // A signed distance to a plane is the dot product with its normal plus dist. Both are positive
    // inside the road, and together they make up the width: 150 + 450 = 600.
    EXPECT_NEAR(DotProduct(n.planeA.normal, p) + n.planeA.dist, 150, 1e-3);
    EXPECT_NEAR(DotProduct(n.planeB.normal, p) + n.planeB.dist, 450, 1e-3);
    // The last node has no next node to measure to. Its inverse length is set to 0 and not to 1 /
    // 0, so products with it stay finite.
    EXPECT_EQ(gAiNodes[1].length, 0);
    EXPECT_EQ(gAiNodes[1].invLength, 0);
}

TEST_F(AiRoute, DegenerateNodesGiveFiniteVectorsAndPlanes)
{
    // Node 0 has no width; nodes 1 and 2 share their line point; node 3 lies
    // straight above its next node.
    AI_NODE_FILE_DATA d;
    // Both edges lie at one point, so the direction from A to B has no length and can't be
    // normalised. The node still has to get a usable side vector.
    d.nodes.push_back(Node({0, 0, 0}, {0, 0, 0}, 0.5f, -1, 1));
    d.nodes.push_back(Node({-300, 0, 500}, {300, 0, 500}, 0.5f, 0, 2));
    d.nodes.push_back(Node({-200, 0, 500}, {200, 0, 500}, 0.5f, 1, 3));
    d.nodes.push_back(Node({-300, -100, 900}, {300, -100, 900}, 0.5f, 2, 4));
    d.nodes.push_back(Node({-300, 0, 900}, {300, 0, 900}, 0.5f, 3, 0));
    LoadAiNodes(NodeFile(d).c_str());
    ASSERT_EQ(gAiNodeCount, 5);
    for (int i = 0; i < gAiNodeCount; ++i) {
        SCOPED_TRACE(i);
        const AI_NODE& n = gAiNodes[i];
        EXPECT_TRUE(Finite(n.forward));
        EXPECT_TRUE(Finite(n.side));
        EXPECT_TRUE(Finite(n.planeA.normal));
        EXPECT_TRUE(Finite(n.planeB.normal));
        EXPECT_TRUE(std::isfinite(n.planeA.dist) && std::isfinite(n.planeB.dist));
        EXPECT_TRUE(std::isfinite(n.invLength));
        // Finite is not enough, because a zero vector is finite too. A squared length of 1 shows
        // that the fallback is a true direction.
        EXPECT_NEAR(DotProduct(n.forward, n.forward), 1, 1e-5);
        EXPECT_NEAR(DotProduct(n.side, n.side), 1, 1e-5);
        EXPECT_NEAR(DotProduct(n.planeA.normal, n.planeA.normal), 1, 1e-5);
    }
    // Coincident line points: forward as the edges imply (A left), length 0.
    EXPECT_EQ(gAiNodes[1].length, 0);
    EXPECT_EQ(gAiNodes[1].invLength, 0);
    EXPECT_FLOAT_EQ(gAiNodes[1].forward.z, 1);
    // Straight above: the horizontal direction comes from the edges too.
    EXPECT_FLOAT_EQ(gAiNodes[3].forward.z, 1);
    // The full distance to the next node, here purely vertical, even though the forward vector is
    // horizontal. The two must not be assumed to describe the same line.
    EXPECT_FLOAT_EQ(gAiNodes[3].length, 100);
}

// 0 -> 1, which branches to 2 (next[0]) and 3 (the branch); both lead to 4 and
// 4 back to 0. Types tell the nodes apart.
AI_NODE_FILE_DATA BranchFixture()
{
    AI_NODE_FILE_DATA d;
    // Node 4 is joined from both sides, so its second previous link is filled in at the end. The
    // left road lies at x -900 to -300 and the right one at 300 to 900, which lets the forward
    // vectors tell the two halves of the split apart.
    d.nodes.push_back(Node({-300, 0, 0}, {300, 0, 0}, 0.5f, 4, 1, -1, 10));
    d.nodes.push_back(Node({-300, 0, 500}, {300, 0, 500}, 0.5f, 0, 2, 3, 11));
    d.nodes.push_back(Node({-900, 0, 1000}, {-300, 0, 1000}, 0.5f, 1, 4, -1, 12));
    d.nodes.push_back(Node({300, 0, 1000}, {900, 0, 1000}, 0.5f, 1, 4, -1, 13));
    d.nodes.push_back(Node({-300, 0, 1500}, {300, 0, 1500}, 0.5f, 2, 0, -1, 14));
    d.nodes[4].prev[1] = 3;
    return d;
}

// Splitting leaves each node with a single next node. Node 1 keeps the road to node 2, and a copy
// added after the five nodes of the file, at index 5, takes the road to node 3. Node 0 then has to
// choose, as its second link now leads to the copy.
TEST_F(AiRoute, BranchNodesAreSplitWhenTheFileAsks)
{
    AI_NODE_FILE_DATA d = BranchFixture();
    d.splitFlag = 1;
    LoadAiNodes(NodeFile(d).c_str());
    ASSERT_EQ(gAiNodeFileCount, 5);
    ASSERT_EQ(gAiNodeCount, 6);
    EXPECT_EQ(gAiSplitNodeCount, 1);
    // These point into the node array and are valid until FreeAiNodes below; the second half of
    // the test therefore goes back to indexing.
    AI_NODE *n = &gAiNodes[1], *c = &gAiNodes[5];
    EXPECT_EQ(n->next[0], &gAiNodes[2]);
    EXPECT_EQ(n->next[1], nullptr);
    EXPECT_EQ(c->next[0], &gAiNodes[3]);
    EXPECT_EQ(c->next[1], nullptr);
    EXPECT_EQ(c->prev[0], &gAiNodes[0]);
    EXPECT_EQ(gAiNodes[3].prev[0], c);              // the old branch now comes from the copy
    EXPECT_EQ(gAiNodes[0].next[0], n);
    EXPECT_EQ(gAiNodes[0].next[1], c);              // the node before branches to the copy
    EXPECT_EQ(c->type, 13);                         // types of their next nodes
    EXPECT_EQ(n->type, 12);
    EXPECT_EQ(n->zone, AI_NODE_NO_ZONE);
    EXPECT_EQ(gAiNodes[0].zone, AI_NODE_NO_ZONE);
    // The copy's geometry runs toward its own next node.
    EXPECT_GT(c->forward.x, 0);
    // Node 1's line point is at x 0, node 2's at -600 and node 3's at 600, so the two forward
    // vectors lean to opposite sides. The geometry is thus computed after the links are changed.
    EXPECT_LT(n->forward.x, 0);

    // The same road without the flag keeps both next links, and node 1 keeps its own type, 11,
    // since it takes over a next node's type just when it is split.
    FreeAiNodes();
    d.splitFlag = 0;
    LoadAiNodes(NodeFile(d).c_str());
    ASSERT_EQ(gAiNodeCount, 5);
    EXPECT_EQ(gAiNodes[1].next[1], &gAiNodes[3]);
    EXPECT_EQ(gAiNodes[1].zone, -1);                // marked as branching
    EXPECT_EQ(gAiNodes[1].type, 11);
}

// ---- zone file --------------------------------------------------------------

TEST_F(AiRoute, ZoneIdsSortIntoHeadersWithEmptyIds)
{
    // File order 2, 0, 0: the two boxes of id 0 keep their file order.
    LoadAiZones(ZoneFile({Box(2, {0, 0, 2000}, {10, 10, 10}), Box(0, {0, 0, 0}, {10, 10, 10}),
                          Box(0, {0, 0, 100}, {10, 10, 10})})
                    .c_str());
    ASSERT_EQ(gAiZoneCount, 3);
    // The number of ids is the largest id plus one, so id 1 gets a header although no box uses it.
    // That it equals the three boxes here is chance.
    ASSERT_EQ(gAiZoneIdCount, 3);
    const int32_t ids[3] = {0, 0, 2}, files[3] = {1, 2, 0};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(gAiZones[i].id, ids[i]);
        EXPECT_EQ(gAiZones[i].fileIndex, files[i]);
    }
    EXPECT_EQ(gAiZoneHeaders[0].count, 2);
    EXPECT_EQ(gAiZoneHeaders[0].first, &gAiZones[0]);
    EXPECT_EQ(gAiZoneHeaders[1].count, 0);
    // An empty id still has a pointer to a box, here one of id 0. Code that walks the boxes of an
    // id has to go by count, since first is not null.
    EXPECT_EQ(gAiZoneHeaders[1].first, &gAiZones[0]);
    EXPECT_EQ(gAiZoneHeaders[2].count, 1);
    EXPECT_EQ(gAiZoneHeaders[2].first, &gAiZones[2]);
    // A slab's dist is minus the centre's position along the axis. The box at z 100 gives -100 on
    // its third axis, so the plane passes through the centre.
    EXPECT_FLOAT_EQ(gAiZones[1].slabs[2].dist, -100);
}

TEST_F(AiRoute, ZoneFilesWithoutBoundsGiveNoZones)
{
    struct Case {
        const char* name;
        std::vector<AI_ZONE_RECORD> boxes;
        size_t cut;
        int32_t count;      // boxes loaded
        const char* warning;
    };
    // One bad box drops the whole file, including the good box beside it. Negative ids are
    // refused, and 65535 is the largest accepted, which bounds the header table. A file with no
    // boxes is valid and gives no warning.
    const Case cases[] = {
        {"count beyond the file", {Box(0, {}, {1, 1, 1}), Box(1, {}, {1, 1, 1})}, 1, 0, "count beyond"},
        {"negative id", {Box(0, {}, {1, 1, 1}), Box(-1, {}, {1, 1, 1})}, 0, 0, "id -1"},
        {"id above 65535", {Box(65536, {}, {1, 1, 1})}, 0, 0, "id 65536"},
        {"largest id", {Box(65535, {}, {1, 1, 1})}, 0, 1, nullptr},
        {"no boxes", {}, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = ZoneFile(c.boxes, c.cut);
        const std::string err = Captured([&] { LoadAiZones(path.c_str()); });
        EXPECT_EQ(gAiZoneCount, c.count);
        EXPECT_EQ(gAiZones != nullptr, c.count > 0);
        // Headers are made for each id from 0 up, so the single box with id 65535 brings 65536 of
        // them.
        EXPECT_EQ(gAiZoneIdCount, c.count ? 65536 : 0);
        if (c.warning) {
            // The warning has to name the file as well as the fault, so that a message in a log
            // can be traced to its level.
            EXPECT_NE(err.find(path), std::string::npos) << err;
            EXPECT_NE(err.find(c.warning), std::string::npos) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        FreeAiZones();
    }
}

TEST_F(AiRoute, PointInARotatedZone)
{
    // Turned 30 degrees: its first axis is (cos 30, 0, sin 30).
    const float yaw = 3.14159265f / 6;
    LoadAiZones(ZoneFile({Box(0, {1000, -100, 500}, {200, 50, 80}, yaw)}).c_str());
    ASSERT_EQ(gAiZoneCount, 1);
    const AI_ZONE& z = gAiZones[0];
    const float c = std::cos(yaw), s = std::sin(yaw);
    // Turns box coordinates into world ones: u along the first axis, w along the third and y up or
    // down from the centre. The cases can then be read against the half sizes 200, 50 and 80, as u
    // = 195 lies 5 inside the end.
    auto local = [&](float u, float y, float w) { return VECTOR3{1000 + u * c - w * s, -100 + y, 500 + u * s + w * c}; };
    struct Case {
        const char* name;
        VECTOR3 p;
        bool inside;
    };
    // The last case is given in world coordinates. The bounds reach from x 787 to 1213 and from z
    // 331 to 669, so it passes them, but along the third axis it is 246 from the centre and the
    // box ends at 80.
    const Case cases[] = {
        {"centre", local(0, 0, 0), true},
        {"near the end of the first axis", local(195, 0, 0), true},
        {"past it", local(205, 0, 0), false},
        {"near a corner", local(-195, 45, 75), true},
        {"past the third axis", local(0, 0, 85), false},
        {"above", local(0, -55, 0), false},
        {"inside the bounds, outside the box", {1208, -100, 336}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(IsPointInZone(k.p, z), k.inside);
        int32_t index = -1;
        // The query takes room for one index and returns how many it found. Its second output is
        // not wanted here and is null.
        EXPECT_EQ(FindZonesAtPoint(k.p, &index, nullptr, 1), k.inside ? 1 : 0);
    }
    // Bounds of the eight corners.
    EXPECT_NEAR(z.bounds[0], 1000 - 200 * c - 80 * s, 1e-2);
    // The bounds hold the three least values and then the three greatest, so index 4 is the
    // greatest y: -100 + 50 = -50.
    EXPECT_NEAR(z.bounds[4], -50, 1e-3);
    EXPECT_NEAR(z.bounds[5], 500 + 200 * s + 80 * c, 1e-2);
}

// ---- assignment to zones and the queries -------------------------------------------

TEST_F(AiRoute, NodesTakeTheirOnlyBoxAndChainInNodeOrder)
{
    // Eight nodes along z; id k spans z 2000k .. 2000k + 2000, so node i lies
    // only in the box of id i / 2.
    std::vector<AI_ZONE_RECORD> boxes;
    // The boxes are written from id 3 down to 0, so the sorted order has to come from the loader.
    // The quarter turn puts the half size 1000 along z and the 999 across the road.
    for (int k = 3; k >= 0; --k) boxes.push_back(Box(k, {0, 0, 2000.0f * float(k) + 1000}, {1000, 500, 999}, 1.5707964f));
    LoadAiZones(ZoneFile(boxes).c_str());
    LoadAiNodes(NodeFile(StraightRoad(8)).c_str());
    // Runs after both files are loaded, since it writes the zone into the nodes and the node lists
    // into the boxes.
    AssignAiNodesToZones();
    for (int i = 0; i < 8; ++i) EXPECT_EQ(gAiNodes[i].zone, i / 2) << i;
    // The nodes of a box form a list in both directions, in node order. With one box for each id,
    // the box index is the same as the id.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(gAiZones[k].nodeCount, 2);
        EXPECT_EQ(gAiZones[k].firstNode, &gAiNodes[2 * k]);
        EXPECT_EQ(gAiNodes[2 * k].zoneNext, &gAiNodes[2 * k + 1]);
        EXPECT_EQ(gAiNodes[2 * k + 1].zonePrev, &gAiNodes[2 * k]);
        EXPECT_EQ(gAiNodes[2 * k + 1].zoneNext, nullptr);
    }
}

TEST_F(AiRoute, ANodeInSeveralBoxesTakesTheLargestBetweenItsNeighbours)
{
    // Node 1 (z 1500) lies in boxes 0, 1 and 2; node 0 only in box 0, node 2
    // only in box 1, node 3 in none.
    const std::vector<AI_ZONE_RECORD> boxes = {
        Box(0, {0, 0, 1000}, {400, 500, 600}),
        Box(1, {0, 0, 2000}, {400, 500, 600}),
        Box(2, {0, 0, 1500}, {400, 500, 100}),
    };
    struct Case {
        const char* name;
        int nodes;          // of the straight road
        int32_t zone1;      // the zone of node 1
    };
    // The boxes span z 400 to 1600, 1400 to 2600 and 1400 to 1600. With four nodes, node 1 lies
    // between zone 0 behind and zone 1 ahead, so box 2 is out of range and 1 is the largest left.
    // With two nodes there is nothing ahead to set an upper end, and box 0 is taken.
    const Case cases[] = {
        {"between the zones of node 0 and node 2", 4, 1},
        {"no zoned node ahead: the smallest", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LoadAiZones(ZoneFile(boxes).c_str());
        AI_NODE_FILE_DATA d = StraightRoad(c.nodes);
        LoadAiNodes(NodeFile(d).c_str());
        AssignAiNodesToZones();
        EXPECT_EQ(gAiNodes[0].zone, 0);
        EXPECT_EQ(gAiNodes[1].zone, c.zone1);
        if (c.nodes > 2) {
            EXPECT_EQ(gAiNodes[2].zone, 1);
            EXPECT_EQ(gAiNodes[3].zone, AI_NODE_NO_ZONE);
        }
        FreeAiNodes();
        FreeAiZones();
    }
}

TEST_F(AiRoute, AssignmentEndsOnALoopWithoutZones)
{
    // Loop 0 -> 1 -> 2 -> 0 lies in box 0. Loop 3 -> 4 -> 5 -> 3 lies far
    // away, and only node 3 touches boxes: two of them, so the search for a
    // zoned neighbour goes round a loop where no node has a zone.
    AI_NODE_FILE_DATA d;
    // (i + 2) % 3 is the previous node of the loop and (i + 1) % 3 the next, so node 0 comes from
    // node 2 without a negative index.
    for (int i = 0; i < 3; ++i) d.nodes.push_back(Node({-100, 0, 100.0f * float(i)}, {100, 0, 100.0f * float(i)}, 0.5f, (i + 2) % 3, (i + 1) % 3));
    for (int i = 0; i < 3; ++i)
        d.nodes.push_back(Node({-100, 0, 10000 + 1000.0f * float(i)}, {100, 0, 10000 + 1000.0f * float(i)}, 0.5f, 3 + (i + 2) % 3, 3 + (i + 1) % 3));
    LoadAiZones(ZoneFile({Box(0, {0, 0, 100}, {500, 500, 500}), Box(1, {0, 0, 10000}, {50, 50, 50}),
                          Box(1, {0, 0, 10010}, {50, 50, 50})})
                    .c_str());
    LoadAiNodes(NodeFile(d).c_str());
    AssignAiNodesToZones();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gAiNodes[i].zone, 0);
    // The zone of a node is an index into the sorted boxes, not an id. Both boxes of id 1 hold z
    // 10000, and the node takes the first of them, index 1, so box 2 stays empty.
    EXPECT_EQ(gAiNodes[3].zone, 1);
    EXPECT_EQ(gAiNodes[4].zone, AI_NODE_NO_ZONE);
    EXPECT_EQ(gAiZones[1].nodeCount, 1);
    EXPECT_EQ(gAiZones[2].nodeCount, 0);
}

TEST_F(AiRoute, PointOnASkewedNode)
{
    AI_NODE_FILE_DATA d;
    d.nodes.push_back(Node({0, 0, 0}, {400, 0, 100}, 0.5f, -1, 1));
    d.nodes.push_back(Node({200, 0, 600}, {700, 0, 500}, 0.5f, 0, -1));
    LoadAiNodes(NodeFile(d).c_str());
    ASSERT_EQ(gAiNodeCount, 2);
    struct Case {
        const char* name;
        VECTOR3 p;
        bool on;
    };
    // The edges are slanted lines. At z 300 edge A's side is at x 100, so 110 is on the node and
    // 90 is not. At x 350 the front is at z 87.5, which separates 50 from 95. At x 650 the far
    // edge is at z 510, so 580 is past it although the corridor reaches 600.
    const Case cases[] = {
        {"middle", {330, 0, 300}, true},
        {"near edge A's side", {110, -500, 300}, true},          // height does not matter
        {"beyond edge A's side", {90, 0, 300}, false},
        {"inside the corridor, below the skewed front", {350, 0, 50}, false},
        {"just above the skewed front", {350, 0, 95}, true},
        {"near the far corner", {680, 0, 500}, true},
        {"inside the corridor, past the far edge", {650, 0, 580}, false},
        {"outside the corridor", {800, 0, 300}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPointOnNode(c.p, gAiNodes[0]), c.on);
    }
    EXPECT_FALSE(IsPointOnNode({330, 0, 300}, gAiNodes[1]));   // no next node
}

TEST_F(AiRoute, FindNodeByZoneSearchesTheIdAndItsNeighboursWrapping)
{
    std::vector<AI_ZONE_RECORD> boxes;
    for (int k = 0; k < 4; ++k) boxes.push_back(Box(k, {0, 0, 2000.0f * float(k) + 1000}, {999, 500, 1000}));
    LoadAiZones(ZoneFile(boxes).c_str());
    LoadAiNodes(NodeFile(StraightRoad(8)).c_str());
    AssignAiNodesToZones();
    const VECTOR3 inZone3{100, 0, 7200}, inZone0{-100, 0, 800};   // on nodes 6 and 0
    struct Case {
        VECTOR3 p;
        int32_t id;
        int node;           // -1 none
    };
    // With four ids the search covers the given id and one on either side. From id 0 these are 3,
    // 0 and 1, which finds node 6; from id 1 they are 0, 1 and 2, which do not. At z 7800 the box
    // is right, but node 7 at z 7500 has no next node and so no surface to be on.
    const Case cases[] = {
        {inZone3, 3, 6}, {inZone3, 0, 6},     // 0's previous id wraps to 3
        {inZone3, 1, -1}, {inZone3, 2, 6},
        {inZone0, 3, 0},                      // 3's next id wraps to 0
        {inZone0, 2, -1},
        {inZone0, -1, -1}, {inZone0, 4, -1},  // not ids of the level
        {{100, 0, 7800}, 3, -1},              // past the last node
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "id " << c.id << " z " << c.p.z);
        AI_NODE* n = FindNodeByZone(c.id, c.p);
        EXPECT_EQ(n, c.node < 0 ? nullptr : &gAiNodes[c.node]);
    }
    // The boxes stay loaded while the nodes go, so their lists have to be emptied with them. The
    // query then finds nothing instead of following old pointers.
    FreeAiNodes();
    EXPECT_EQ(gAiZones[0].firstNode, nullptr);   // no list into freed nodes
    EXPECT_EQ(FindNodeByZone(3, inZone3), nullptr);
}

// ---- position node file ----------------------------------------------------------

POSITION_NODE_FILE_DATA Ring(int count, float lap)
{
    POSITION_NODE_FILE_DATA d;
    d.lapLength = lap;
    for (int k = 0; k < count; ++k) {
        POSITION_NODE_RECORD r{};
        r.pos[0] = float(k) * 100;
        // The line is at node 0, with 0 to go, and each node after it is a share of the lap
        // nearer: Ring(4, 4000) gives 0, 3000, 2000 and 1000. The positions lie on a straight
        // line, and just the links close the ring.
        r.remaining = k == 0 ? 0 : lap - float(k) * lap / float(count);
        for (int j = 0; j < 4; ++j) r.prev[j] = r.next[j] = -1;
        r.prev[0] = (k + count - 1) % count;
        r.next[0] = (k + 1) % count;
        d.nodes.push_back(r);
    }
    return d;
}

// A level names its route files in the stored form ("D:\levels\..."); the
// warnings name them as they lie in the data folder.
TEST_F(AiRoute, WarningsNameTheFileAsItLiesInTheDataFolder)
{
    // The expected messages hold relative paths, so the test has to run from the scratch folder
    // for the loaders to find the files.
    kstest::ScopedCurrentDir cwd(dir_.path());
    ks::ByteWriter zones;
    // The id -1 is there to provoke a warning, as is the negative lap length of the second file.
    // The test is about the path in the message.
    WriteAiZoneFile(zones, {Box(-1, {}, {1, 1, 1})});
    dir_.write("levels/track_05/track_05.taz", std::string(zones.bytes.begin(), zones.bytes.end()));
    ks::ByteWriter nodes;
    WritePositionNodeFile(nodes, Ring(3, -900));
    dir_.write("levels/track_05/reversed/track_05.pan", std::string(nodes.bytes.begin(), nodes.bytes.end()));

    // The whole text is compared. The drive is dropped and the backslashes become slashes, and in
    // the second call LEVELS and Reversed also come out in lower case.
    EXPECT_EQ(Captured([] { LoadAiZones("D:\\levels\\track_05\\track_05.taz"); }),
              "levels/track_05/track_05.taz: AI zone id -1 outside 0..65535; the level has no AI zones\n");
    EXPECT_EQ(Captured([] { LoadPositionNodes("D:\\LEVELS\\track_05\\Reversed\\track_05.pan"); }),
              "levels/track_05/reversed/track_05.pan: lap length -900 is not a positive number; the level has no "
              "position nodes\n");
}

TEST_F(AiRoute, PositionNodesLoadWithTheirLinks)
{
    POSITION_NODE_FILE_DATA d = Ring(4, 4000);
    d.startNode = 2;
    // Links are checked one by one: this one becomes null while the others of the same node, such
    // as the third previous link below, are kept.
    d.nodes[1].next[3] = 4;     // out of range
    d.nodes[1].prev[2] = 3;
    LoadPositionNodes(PositionFile(d).c_str());
    ASSERT_EQ(gPositionNodeCount, 4);
    EXPECT_EQ(gPositionStartNode, 2);
    EXPECT_EQ(gLapLength, 4000);
    EXPECT_EQ(gPositionNodes[1].remaining, 3000);
    EXPECT_EQ(gPositionNodes[1].pos.x, 100);
    EXPECT_EQ(gPositionNodes[1].next[0], &gPositionNodes[2]);
    EXPECT_EQ(gPositionNodes[1].next[3], nullptr);
    EXPECT_EQ(gPositionNodes[1].prev[2], &gPositionNodes[3]);
    EXPECT_EQ(gPositionNodes[0].prev[0], &gPositionNodes[3]);
    EXPECT_EQ(gPositionNodes[0].next[1], nullptr);
}

TEST_F(AiRoute, PositionFileFaults)
{
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        int count;
        int32_t start;
        float lap;
        size_t cut;
        int32_t loaded, startNode;
        bool warns;
    };
    // A bad start node is replaced by 0 and the file still loads, but a lap length that is not
    // positive and finite refuses it, since progress is divided by it. NaN has its own row because
    // it fails every comparison, so a test for <= 0 would let it through. Records are 48 bytes,
    // and cutting 8 more leaves the count.
    const Case cases[] = {
        {"start node past the last", 3, 3, 900, 0, 3, 0, false},
        {"negative start node", 3, -1, 900, 0, 3, 0, false},
        {"lap length 0", 3, 0, 0, 0, 0, 0, true},
        {"negative lap length", 3, 0, -900, 0, 0, 0, true},
        {"lap length not a number", 3, 0, nan, 0, 0, 0, true},
        {"infinite lap length", 3, 0, inf, 0, 0, 0, true},
        {"no nodes", 0, 0, 900, 0, 0, 0, false},
        {"last node short", 3, 0, 900, 1, 0, 0, false},
        {"count only", 3, 0, 900, 3 * 48 + 8, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        POSITION_NODE_FILE_DATA d = Ring(c.count, c.lap);
        d.startNode = c.start;
        const std::string path = PositionFile(d, c.cut);
        const std::string err = Captured([&] { LoadPositionNodes(path.c_str()); });
        EXPECT_EQ(gPositionNodeCount, c.loaded);
        EXPECT_EQ(gPositionNodes != nullptr, c.loaded > 0);
        EXPECT_EQ(gPositionStartNode, c.startNode);
        if (c.warns) {
            EXPECT_NE(err.find(path), std::string::npos) << err;
            // A refused file leaves the lap length at 0 and not at the bad value, so a NaN or an
            // infinity from the file does not reach later code.
            EXPECT_EQ(gLapLength, 0);
        } else {
            EXPECT_EQ(err, "");
        }
        // Frees after each case, so that a file that fails to load is not judged by the nodes of
        // the case before.
        FreePositionNodes();
    }
}

} // namespace
