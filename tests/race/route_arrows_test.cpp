// The route arrows on fixture routes over a flat floor (y 0, so the ground
// height of a point is -3): sampling, tangents, the main route with its
// arrows, tracking a car along it, the draw's fades and batch, and the
// verification checks.
#include "race/route_arrows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/route_data.h"
#include "devtools/devtools_services.h"
#include "devtools/race_regressions.h"
#include "frontend/player_settings_values.h"
#include "objects/world_object.h"
#include "physics/collision_test_world.h"
#include "physics/player_slots.h"
#include "race/race_frame.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "render/draw_list.h"

namespace {

constexpr float kGround = -3.0f;   // 3 above the floor at y 0
constexpr float kPi = 3.14159265f;

// A node whose racing line (ratio `ratio` from edge A) passes through `line`
// with its edges `halfWidth` to either side across the direction `heading`
// (radians in the ground plane, 0 along +z).
struct NODE_SPEC {
    VECTOR3 line;
    float heading;
    float halfWidth = 500.0f;
    float ratio = 0.5f;
};

class RouteArrows : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedSession_ = gSession;
        savedSettings_ = gPlayerSettings;
        savedViewPlayer_ = gViewPlayer;
        savedDt_ = gRaceFrameDt;
        savedSplit_ = gSplitRaceActive;
        savedHook_ = gTriangleBatchHook;
        gTriangleBatchHook = nullptr;
        gSession.gameMode = GAME_MODE_SINGLE_RACE;
        gPlayerSettings = PLAYER_SETTINGS_VALUES{};
        gSplitRaceActive = 0;
        gRaceFrameDt = 1.0f / 60.0f;
        ResetRouteArrows();
        coltest::LoadLevel({coltest::Floor(-20000, 20000, -20000, 20000, 0)}, 2000.0f);
        slot_ = std::make_unique<PLAYER_SLOT>();
        body_ = std::make_unique<WORLD_OBJECT>();
        slot_->body = body_.get();
        gViewPlayer = slot_.get();
        gFrameVertices.clear();
        gFrameBatches.clear();
    }
    void TearDown() override
    {
        ResetRouteArrows();
        FreeAiNodes();
        FreeCollisionGrid();
        FreeWorldPolys();
        gFrameVertices.clear();
        gFrameBatches.clear();
        gTriangleBatchHook = savedHook_;
        gSplitRaceActive = savedSplit_;
        gRaceFrameDt = savedDt_;
        gViewPlayer = savedViewPlayer_;
        gPlayerSettings = savedSettings_;
        gSession = savedSession_;
    }

    // The nodes as the level's AI nodes, linked in a chain (closed into a
    // ring when `ring`); the start node `start`.
    static void SetNodes(const std::vector<NODE_SPEC>& specs, bool ring, int32_t start = 0)
    {
        FreeAiNodes();
        const int32_t n = int32_t(specs.size());
        gAiNodes = new AI_NODE[size_t(n)]();
        gAiNodeCount = int16_t(n);
        gAiStartNode = start;
        for (int32_t i = 0; i < n; ++i) {
            const NODE_SPEC& s = specs[size_t(i)];
            AI_NODE& node = gAiNodes[i];
            const VECTOR3 right{std::cos(s.heading), 0.0f, -std::sin(s.heading)};
            node.edgeA = s.line - right * (2.0f * s.halfWidth * s.ratio);
            node.edgeB = node.edgeA + right * (2.0f * s.halfWidth);
            node.racingLine = s.ratio;
            if (i + 1 < n || ring) node.next[0] = &gAiNodes[(i + 1) % n];
            if (i > 0 || ring) node.prev[0] = &gAiNodes[(i + n - 1) % n];
        }
    }

    // A ring of `count` nodes on a circle of `radius` about the origin,
    // driven anticlockwise seen from above.
    static std::vector<NODE_SPEC> Ring(int32_t count, float radius)
    {
        std::vector<NODE_SPEC> specs;
        for (int32_t i = 0; i < count; ++i) {
            const float a = 2.0f * kPi * float(i) / float(count);
            specs.push_back({{radius * std::cos(a), 0.0f, radius * std::sin(a)}, -a});
        }
        return specs;
    }

    // A straight road along +z from the origin, a node every `spacing` units.
    static std::vector<NODE_SPEC> Straight(int32_t count, float spacing)
    {
        std::vector<NODE_SPEC> specs;
        for (int32_t i = 0; i < count; ++i) specs.push_back({{0.0f, 0.0f, spacing * float(i)}, 0.0f});
        return specs;
    }

    // The car at `pos` looking along `heading` (radians, 0 along +z).
    void PlaceCar(VECTOR3 pos, float heading)
    {
        RIGID_BODY& b = body_->body;
        b.pos = pos;
        SetIdentityMatrix(&b.matrix);
        b.matrix.m[2][0] = std::sin(heading);
        b.matrix.m[2][2] = std::cos(heading);
    }

    // The route distance of an arrow from the start node along the main route.
    static float RouteDistanceFromStart(const ROUTE_ARROW& arrow)
    {
        float along = 0.0f;
        for (int32_t s = gAiStartNode; s != arrow.segment; s = gRouteSegments[size_t(s)].next)
            along += gRouteSegments[size_t(s)].length;
        return along + arrow.distance;
    }

    std::unique_ptr<PLAYER_SLOT> slot_;
    std::unique_ptr<WORLD_OBJECT> body_;

private:
    SESSION_STATE savedSession_{};
    PLAYER_SETTINGS_VALUES savedSettings_{};
    PLAYER_SLOT* savedViewPlayer_ = nullptr;
    float savedDt_ = 0.0f;
    uint8_t savedSplit_ = 0;
    TriangleBatchHook savedHook_ = nullptr;
};

std::string FailureOf(void (*check)())
{
    try {
        check();
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "";
}

// ---- geometry -------------------------------------------------------------------------

TEST_F(RouteArrows, SegmentsTakeSixteenSamplesAndOneMoreEveryTwelveUnitsUpTo512)
{
    const struct {
        float chord;
        size_t samples;
    } cases[] = {{5.0f, 17}, {11.9f, 17}, {12.0f, 18}, {600.0f, 67}, {5951.0f, 512}, {5952.0f, 513}, {9000.0f, 513}};
    for (const auto& c : cases) {
        SetNodes({{{0, 0, 0}, kPi / 2}, {{c.chord, 0, 0}, kPi / 2}}, false);
        BuildRouteGeometry();
        ASSERT_EQ(gRouteSegments.size(), 2u);
        EXPECT_EQ(gRouteSegments[0].samples.size(), c.samples) << c.chord;
        EXPECT_TRUE(gRouteSegments[1].samples.empty()) << "the last node has no next node";
        EXPECT_EQ(gRouteSegments[1].next, -1);
        // A straight chord: its curve is as long as the chord, its samples on the ground.
        EXPECT_NEAR(gRouteSegments[0].length, c.chord, c.chord * 1e-4f + 1e-3f);
        EXPECT_EQ(gRouteSegments[0].samples.back().distance, gRouteSegments[0].length);
        for (const ROUTE_SAMPLE& s : gRouteSegments[0].samples) ASSERT_EQ(s.position.y, kGround);
    }
}

TEST_F(RouteArrows, TangentsBisectTheTurnAndTheFirstNodeMirrorsItsNext)
{
    // A corner: along +x, then along +z; 500 units apart on a road 1000 wide.
    SetNodes({{{0, 0, 0}, kPi / 2}, {{500, 0, 0}, kPi / 4}, {{500, 0, 500}, 0}}, false);
    BuildRouteGeometry();
    const ROUTE_SEGMENT& first = gRouteSegments[0];
    const ROUTE_SEGMENT& second = gRouteSegments[1];
    // No previous node: the incoming direction mirrors the next point, along +x;
    // the handle the shortest of 0.4 x 500, 0.35 x 1000 and 280.
    const VECTOR3 start = first.p1 - first.p0;
    EXPECT_NEAR(start.x, 200.0f, 1e-3f);
    EXPECT_NEAR(start.y, 0.0f, 1e-4f);
    EXPECT_NEAR(start.z, 0.0f, 1e-4f);
    // At the corner the tangent bisects +x and +z; both segments share it.
    const VECTOR3 corner = first.p3 - first.p2;
    EXPECT_NEAR(corner.x, 200.0f / std::sqrt(2.0f), 1e-3f);
    EXPECT_NEAR(corner.z, 200.0f / std::sqrt(2.0f), 1e-3f);
    const VECTOR3 out = second.p1 - second.p0;
    EXPECT_NEAR(out.x, corner.x, 1e-4f);
    EXPECT_NEAR(out.z, corner.z, 1e-4f);
    // The last node has no next node: no tangent, the curve ends on its point.
    EXPECT_EQ(second.p2.x, second.p3.x);
    EXPECT_EQ(second.p2.z, second.p3.z);

    // A previous link that points outside the node array counts as none.
    // (Counted, it would turn the start towards +z: it lies 3000 behind along -z.)
    AI_NODE outside{};
    outside.edgeA = {500, 0, -3000};
    outside.edgeB = {-500, 0, -3000};
    outside.racingLine = 0.5f;
    gAiNodes[0].prev[0] = &outside;
    BuildRouteGeometry();
    EXPECT_NEAR(gRouteSegments[0].p1.x - gRouteSegments[0].p0.x, 200.0f, 1e-3f);
    EXPECT_NEAR(gRouteSegments[0].p1.z - gRouteSegments[0].p0.z, 0.0f, 1e-4f);
}

TEST_F(RouteArrows, TheRacingLineStaysInsideTheRoad)
{
    const float ratios[] = {-1.0f, 0.0f, 0.15f, 0.5f, 0.85f, 1.0f, 3.0f};
    for (float ratio : ratios) {
        SetNodes({{{0, 0, 0}, 0}, {{0, 0, 1000}, 0}}, false);
        for (int32_t i = 0; i < 2; ++i) gAiNodes[i].racingLine = ratio;
        BuildRouteGeometry();
        // Heading +z: edge A at x -500, edge B at x +500.
        const float held = std::fmin(std::fmax(ratio, 0.15f), 0.85f);
        EXPECT_NEAR(gRouteSegments[0].p0.x, gAiNodes[0].edgeA.x + (gAiNodes[0].edgeB.x - gAiNodes[0].edgeA.x) * held,
                    1e-3f)
            << ratio;
    }
}

TEST_F(RouteArrows, AClosedLapStopsAtTheStartWithArrowsEvery120UnitsAcrossTheJoints)
{
    SetNodes(Ring(24, 2000.0f), true, 5);
    BuildRouteGeometry();
    ASSERT_TRUE(gRouteBuilt);
    float lap = 0.0f;
    for (const ROUTE_SEGMENT& s : gRouteSegments) {
        EXPECT_TRUE(s.onRoute);
        lap += s.length;
    }
    EXPECT_EQ(gRouteSegments[5].prevOnRoute, 4);
    EXPECT_EQ(gRouteSegments[0].prevOnRoute, 23);
    // Once round from 60 units after the start node: no arrow twice.
    ASSERT_EQ(gRouteArrows.size(), size_t(std::floor((lap - 60.0f) / 120.0f)) + 1);
    EXPECT_EQ(gRouteArrows.front().segment, 5);
    EXPECT_NEAR(gRouteArrows.front().distance, 60.0f, 1e-3f);
    float previous = RouteDistanceFromStart(gRouteArrows.front());
    for (size_t i = 1; i < gRouteArrows.size(); ++i) {
        const float along = RouteDistanceFromStart(gRouteArrows[i]);
        EXPECT_NEAR(along - previous, 120.0f, 0.05f) << "arrow " << i;
        previous = along;
    }
    // Every arrow lies on the ground, its tip 36 units ahead along the route.
    for (const ROUTE_ARROW& a : gRouteArrows) {
        ASSERT_EQ(a.centre.y, kGround);
        for (const VECTOR3& c : a.corners) ASSERT_EQ(c.y, kGround);
        const VECTOR3 tip = a.corners[0] - a.centre;
        EXPECT_NEAR(std::sqrt(tip.x * tip.x + tip.z * tip.z), 36.0f, 0.01f);
        const VECTOR3 outline = a.corners[6] - a.centre;
        EXPECT_NEAR(std::sqrt(outline.x * outline.x + outline.z * outline.z), 36.0f * 1.18f, 0.01f);
        // Anticlockwise seen from above: the tip points away from the centre's radius at right angles.
        EXPECT_NEAR(tip.x * a.centre.x + tip.z * a.centre.z, 0.0f, 36.0f * 2000.0f * 0.02f);
    }
}

TEST_F(RouteArrows, ASideBranchGetsItsCurvesButNoArrows)
{
    // Nodes 0..3 a straight main route along +z; node 1 also branches to the
    // spur 4 -> 5, which only its second next link reaches.
    SetNodes({{{0, 0, 0}, 0}, {{0, 0, 600}, 0}, {{0, 0, 1200}, 0}, {{0, 0, 1800}, 0},
              {{800, 0, 1000}, 0}, {{1600, 0, 1400}, 0}},
             false);
    gAiNodes[3].next[0] = nullptr;
    gAiNodes[4].prev[0] = &gAiNodes[1];
    gAiNodes[4].next[0] = &gAiNodes[5];
    gAiNodes[5].prev[0] = &gAiNodes[4];
    gAiNodes[5].next[0] = nullptr;
    gAiNodes[1].next[1] = &gAiNodes[4];
    BuildRouteGeometry();
    EXPECT_EQ(gRouteSegments[1].next, 2);
    EXPECT_FALSE(gRouteSegments[4].onRoute);
    EXPECT_FALSE(gRouteSegments[4].samples.empty());
    for (int32_t s : {0, 1, 2}) EXPECT_TRUE(gRouteSegments[size_t(s)].onRoute) << s;
    EXPECT_EQ(gRouteArrows.size(), 15u);   // 60, 180, ..., 1740 of the 1800 units
    for (const ROUTE_ARROW& a : gRouteArrows) EXPECT_TRUE(gRouteSegments[size_t(a.segment)].onRoute);
    // An empty first link leaves the second: the spur's start continues there.
    gAiNodes[4].next[1] = gAiNodes[4].next[0];
    gAiNodes[4].next[0] = nullptr;
    BuildRouteGeometry();
    EXPECT_EQ(gRouteSegments[4].next, 5);
}

TEST_F(RouteArrows, AnArrowOffTheGroundIsDroppedWhole)
{
    // The floor ends at x 20000: the route runs off it along +x, an arrow
    // every 120 units from x 19025; the one at 19985 has its tip beyond.
    SetNodes({{{18965, 0, 0}, kPi / 2}, {{20965, 0, 0}, kPi / 2}}, false);
    BuildRouteGeometry();
    ASSERT_EQ(gRouteArrows.size(), 8u);
    EXPECT_NEAR(gRouteArrows.back().centre.x, 19865.0f, 0.05f);
    for (const ROUTE_ARROW& a : gRouteArrows)
        for (const VECTOR3& c : a.corners) EXPECT_LT(c.x, 20000.0f);
    // The samples beyond the edge keep their curve height.
    EXPECT_EQ(gRouteSegments[0].samples.back().position.y, 0.0f);
    EXPECT_EQ(gRouteSegments[0].samples.front().position.y, kGround);
    // Without any floor: a route, but no arrow.
    FreeCollisionGrid();
    FreeWorldPolys();
    BuildRouteGeometry();
    EXPECT_TRUE(gRouteBuilt);
    EXPECT_TRUE(gRouteArrows.empty());
}

TEST_F(RouteArrows, AFaceTooSteepToDriveIsNoGround)
{
    // Across the road from z 1000 to 1030 a face rises 60 units over the
    // floor (its normal's y -0.45): the casts there find it first.
    const COLL_POLY_RECORD floor = coltest::Floor(-20000, 20000, -20000, 20000, 0);
    const COLL_POLY_RECORD ramp =
        coltest::Face({{-500, 0, 1000}, {500, 0, 1000}, {500, -60, 1030}, {-500, -60, 1030}}, {0, -1, -2});
    coltest::LoadLevel({floor, ramp}, 2000.0f);
    SetNodes(Straight(4, 700.0f), false);
    BuildRouteGeometry();
    int32_t onRamp = 0;
    for (const ROUTE_SAMPLE& s : gRouteSegments[1].samples) {
        const bool over = s.position.z > 1000.5f && s.position.z < 1029.5f;
        onRamp += over;
        EXPECT_EQ(s.position.y, over ? 0.0f : kGround) << s.position.z;
    }
    EXPECT_GT(onRamp, 0);
    // 60, 180, ..., 1980: the arrow at 1020 stands on it and is dropped.
    EXPECT_EQ(gRouteArrows.size(), 16u);
    for (const ROUTE_ARROW& a : gRouteArrows) {
        EXPECT_NE(std::lround(a.distance + 700.0f * float(a.segment)), 1020);
        for (const VECTOR3& c : a.corners) {
            EXPECT_FALSE(c.z > 1000.0f && c.z < 1030.0f) << c.z;
            EXPECT_EQ(c.y, kGround);
        }
    }
}

TEST_F(RouteArrows, NodesAbsurdlyFarApartEndTheWalk)
{
    // Beyond 2^31 units a step of 120 no longer moves a float: the walk
    // stops at its most places instead of counting for ever.
    coltest::LoadLevel({coltest::Floor(-1e10f, 1e10f, -1e10f, 1e10f, 0)}, 1e9f);
    SetNodes({{{0, 0, 0}, kPi / 2}, {{4e9f, 0, 0}, kPi / 2}}, false);
    BuildRouteGeometry();
    EXPECT_TRUE(gRouteBuilt);
    EXPECT_LE(gRouteArrows.size(), size_t(ROUTE_MAX_ARROW_PLACES));
    // Numbers that are no numbers leave a route without arrows.
    SetNodes({{{0, 0, 0}, kPi / 2}, {{std::nanf(""), 0, 0}, kPi / 2}, {{1e38f, 0, 1e38f}, 0}}, false);
    BuildRouteGeometry();
    EXPECT_TRUE(gRouteBuilt);
    EXPECT_EQ(gRouteSegments[0].samples.size(), 17u);
    EXPECT_TRUE(gRouteArrows.empty());
    UpdateRouteSegment({0, 0, 0});
}

// ---- tracking -------------------------------------------------------------------------

TEST_F(RouteArrows, NearestPointOfASegment)
{
    SetNodes({{{0, 0, 0}, kPi / 2}, {{1000, 0, 0}, kPi / 2}}, false);
    BuildRouteGeometry();
    float offset = 0.0f;
    EXPECT_NEAR(FindNearestOnRouteSegment(0, {400, kGround, 50}, &offset), 400.0f, 0.5f);
    EXPECT_NEAR(offset, 50.0f, 0.01f);
    EXPECT_NEAR(FindNearestOnRouteSegment(0, {-300, kGround, 0}, &offset), 0.0f, 1e-4f);
    EXPECT_NEAR(offset, 300.0f, 0.01f);
    EXPECT_NEAR(FindNearestOnRouteSegment(0, {1500, kGround, 0}, nullptr), gRouteSegments[0].length, 1e-3f);
    // Fewer than two samples, or no such segment: 0 and 1e30.
    for (int32_t segment : {1, 2, -1}) {
        offset = 0.0f;
        EXPECT_EQ(FindNearestOnRouteSegment(segment, {0, 0, 0}, &offset), 0.0f) << segment;
        EXPECT_EQ(offset, 1e30f) << segment;
    }
}

TEST_F(RouteArrows, TheCurrentSegmentFollowsTheCarAndAJumpIsFoundByFullSearch)
{
    SetNodes(Ring(24, 2000.0f), true);
    BuildRouteGeometry();
    // Driving round the lap on the line, ten steps of some 52 units a segment.
    int32_t changes = 0, last = -1;
    for (int32_t step = 0; step <= 24 * 10; ++step) {
        const float a = 2.0f * kPi * (float(step) + 0.7f) / 240.0f;
        const int32_t s = UpdateRouteSegment({2000.0f * std::cos(a), kGround, 2000.0f * std::sin(a)});
        EXPECT_EQ(s, (step / 10) % 24) << "step " << step;
        changes += s != last;
        last = s;
    }
    EXPECT_EQ(changes, 25);
    // Backing up some 190 units: into the segment before.
    const float back = -2.0f * kPi * 0.3f / 24.0f;
    EXPECT_EQ(UpdateRouteSegment({2000.0f * std::cos(back), kGround, 2000.0f * std::sin(back)}), 23);
    // Put back more than 900 units away, across the ring: found again at once.
    const float far = 2.0f * kPi * 12.5f / 24.0f;
    EXPECT_EQ(UpdateRouteSegment({2000.0f * std::cos(far), kGround, 2000.0f * std::sin(far)}), 12);
    EXPECT_EQ(gRouteLastPoint.x, 2000.0f * std::cos(far));
    // An unknown segment is found by the same search.
    gRouteCurrentSegment = -1;
    const float near = 2.0f * kPi * 3.5f / 24.0f;
    EXPECT_EQ(UpdateRouteSegment({2000.0f * std::cos(near), kGround, 2000.0f * std::sin(near)}), 3);
}

// ---- drawing ---------------------------------------------------------------------------

TEST_F(RouteArrows, OneBlendedBatchOfTheViewWithTheChevronsInTheArrowColour)
{
    SetNodes(Ring(24, 2000.0f), true);
    // On the line at the start node, looking along the route (+z there).
    PlaceCar({2000.0f, kGround, -200.0f}, 0.0f);
    for (int frame = 0; frame < 60; ++frame) DrawRouteArrows();
    gFrameVertices.clear();
    gFrameBatches.clear();
    DrawRouteArrows();
    ASSERT_TRUE(gRouteBuilt);
    ASSERT_GT(gRouteArrowsDrawn, 0);
    EXPECT_GT(gRouteNearestAhead, 0.0f);
    EXPECT_NO_THROW(TestRouteArrows());
    ASSERT_EQ(gFrameBatches.size(), 1u);
    const DrawBatch& b = gFrameBatches[0];
    EXPECT_EQ(b.vertexCount, uint32_t(48 * gRouteArrowsDrawn));
    EXPECT_EQ(gFrameVertices.size(), size_t(b.vertexCount));
    EXPECT_EQ(b.texture, 0u);
    EXPECT_EQ(b.blendMode, BLEND_MODE_ALPHA);
    EXPECT_EQ(b.depthTest, 1);
    EXPECT_EQ(b.depthWrite, 0);
    EXPECT_EQ(b.cullMode, 0);
    EXPECT_EQ(b.alphaReference, 0.0f);
    EXPECT_EQ(b.useVertexAlpha, 1);
    EXPECT_NE(b.camera, nullptr);
    EXPECT_EQ(b.geometry, 0u);
    // Each arrow: 12 vertices of the fan in green (0x60FF70, bytes red, green,
    // blue), 36 of its outline in black, all of the arrow's alpha, and every
    // corner ahead of the car.
    for (uint32_t i = 0; i < b.vertexCount; ++i) {
        const DrawVertex& v = gFrameVertices[i];
        const uint32_t rgb = v.colour & 0xFFFFFFu;
        EXPECT_EQ(rgb, i % 48 < 12 ? 0x70FF60u : 0u) << i;
        EXPECT_EQ(v.colour >> 24, gFrameVertices[i - i % 48].colour >> 24) << i;
        EXPECT_GT(v.colour >> 24, 0u);
        EXPECT_EQ(v.w, 0.0f);
        EXPECT_GT(v.z - body_->body.pos.z, 0.0f) << i;
    }
    // The nearer arrows are fainter (the first is within the proximity fade).
    EXPECT_LT(gFrameVertices[0].colour >> 24, gFrameVertices[48 * 3].colour >> 24);
}

TEST_F(RouteArrows, ArrowsBehindTheCarOrBehindItsFrontAreNotDrawn)
{
    SetNodes(Straight(11, 600.0f), false);
    auto onLine = [](float along) { return VECTOR3{0.0f, kGround, along}; };
    PlaceCar(onLine(50.0f), 0.0f);
    for (int frame = 0; frame < 120; ++frame) DrawRouteArrows();   // the fades rise
    ASSERT_GT(gRouteArrowsDrawn, 0);
    // 400 units on and turned round in one frame: the arrows it passed (route
    // distance g <= 0) lie before it, still faded in; those ahead on the route
    // lie behind its front (k <= 0).
    int32_t passed = 0;
    for (const ROUTE_ARROW& a : gRouteArrows) passed += a.segment == 0 && a.distance < 450.0f && a.fade > 0.5f;
    EXPECT_GE(passed, 2);
    PlaceCar(onLine(450.0f), kPi);
    gFrameBatches.clear();
    DrawRouteArrows();
    EXPECT_EQ(gRouteCurrentSegment, 0);
    EXPECT_EQ(gRouteArrowsDrawn, 0);
    EXPECT_EQ(gRouteNearestAhead, 1e30f);
    EXPECT_TRUE(gFrameBatches.empty()) << "nothing is submitted without an arrow";
}

TEST_F(RouteArrows, SplitScreenRacesAlwaysShowThemInGreen)
{
    SetNodes(Ring(24, 2000.0f), true);
    PlaceCar({2000.0f, kGround, -200.0f}, 0.0f);
    gPlayerSettings.route_arrows = 0;
    gPlayerSettings.route_arrow_color = 4;
    DrawRouteArrows();
    EXPECT_FALSE(gRouteBuilt);
    EXPECT_EQ(gRouteArrowsDrawn, 0);
    gSplitRaceActive = 1;
    for (int frame = 0; frame < 30; ++frame) DrawRouteArrows();
    ASSERT_GT(gRouteArrowsDrawn, 0);
    EXPECT_EQ(gFrameVertices.back().colour & 0xFFFFFFu, 0u);                 // an outline vertex
    EXPECT_EQ(gFrameVertices[gFrameVertices.size() - 48].colour & 0xFFFFFFu, 0x70FF60u);
    gSplitRaceActive = 0;
    gPlayerSettings.route_arrows = 1;
    DrawRouteArrows();
    ASSERT_GT(gRouteArrowsDrawn, 0);
    EXPECT_EQ(gFrameVertices[gFrameVertices.size() - 48].colour & 0xFFFFFFu, 0xFF70F0u);   // Purple
}

TEST_F(RouteArrows, NothingIsBuiltOutsideTheRacingModesOrWithoutTwoNodes)
{
    SetNodes(Ring(24, 2000.0f), true);
    PlaceCar({2000.0f, kGround, -200.0f}, 0.0f);
    for (int32_t mode = 0; mode < GAME_MODE_COUNT; ++mode) {
        ResetRouteArrows();
        gSession.gameMode = mode;
        DrawRouteArrows();
        const bool racing = mode == 1 || mode == 2 || mode == 3 || mode == 4 || mode == 7;
        EXPECT_EQ(gRouteBuilt, racing) << "mode " << mode;
        EXPECT_EQ(gRouteArrowsDrawn > 0, racing) << "mode " << mode;
    }
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    struct Case {
        const char* what;
        void (*arrange)(PLAYER_SLOT* slot);
    } cases[] = {
        {"one node", [](PLAYER_SLOT*) { gAiNodeCount = 1; }},
        {"no nodes", [](PLAYER_SLOT*) { gAiNodeCount = 0; }},
        {"no view player", [](PLAYER_SLOT*) { gViewPlayer = nullptr; }},
        {"finished", [](PLAYER_SLOT* slot) { slot->finishTimeMs = 60000; }},
        {"switched off", [](PLAYER_SLOT*) { gPlayerSettings.route_arrows = 0; }},
    };
    for (const Case& c : cases) {
        SetNodes(Ring(24, 2000.0f), true);
        gViewPlayer = slot_.get();
        slot_->finishTimeMs = 0;
        gPlayerSettings.route_arrows = 1;
        ResetRouteArrows();
        c.arrange(slot_.get());
        DrawRouteArrows();
        EXPECT_FALSE(gRouteBuilt) << c.what;
        EXPECT_EQ(gRouteArrowsDrawn, 0) << c.what;
    }
}

TEST_F(RouteArrows, FadesReachTheSameValueAfterOneSecondAtAnyFrameRate)
{
    SetNodes(Ring(24, 2000.0f), true);
    PlaceCar({2000.0f, kGround, -200.0f}, 0.0f);
    std::vector<std::vector<float>> fades;
    for (int32_t fps : {30, 60, 144}) {
        ResetRouteArrows();
        gRaceFrameDt = 1.0f / float(fps);
        for (int32_t frame = 0; frame < fps; ++frame) DrawRouteArrows();
        std::vector<float> f;
        for (const ROUTE_ARROW& a : gRouteArrows) f.push_back(a.fade);
        fades.push_back(f);
    }
    ASSERT_FALSE(fades[0].empty());
    int32_t risen = 0;
    for (size_t i = 0; i < fades[0].size(); ++i) {
        EXPECT_NEAR(fades[1][i], fades[0][i], 1e-5f) << "arrow " << i;
        EXPECT_NEAR(fades[2][i], fades[0][i], 1e-5f) << "arrow " << i;
        risen += fades[0][i] > 0.5f;
    }
    EXPECT_GT(risen, 10);
    // A negative frame time moves nothing.
    const std::vector<float> before = fades[2];
    gRaceFrameDt = -0.5f;
    DrawRouteArrows();
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(gRouteArrows[i].fade, before[i]);
    // The proximity fade: none within 100 units, full from 500.
    EXPECT_EQ(RouteProximityFade(100.0f), 0.0f);
    EXPECT_EQ(RouteProximityFade(500.0f), 1.0f);
    EXPECT_NEAR(RouteProximityFade(300.0f), 0.5f, 1e-6f);
}

// ---- the checks -------------------------------------------------------------------------

TEST_F(RouteArrows, TheChecksNameWhatChanged)
{
    EXPECT_EQ(FailureOf(TestRouteArrows), "Route guide geometry missing");
    SetNodes(Ring(24, 2000.0f), true);
    PlaceCar({2000.0f, kGround, -200.0f}, 0.0f);
    DrawRouteArrows();
    ASSERT_EQ(FailureOf(TestRouteArrows), "");
    ASSERT_FALSE(gRouteArrowSnapshot.empty());
    const struct {
        const char* message;
        void (*spoil)();
    } cases[] = {
        {"Route arrow rendered behind the car", [] { gRouteNearestAhead = -1.0f; }},
        {"Route arrows changed count while driving", [] { gRouteArrows.pop_back(); }},
        {"Route arrows switched navigation branches", [] { gRouteArrows[3].segment += 1; }},
        {"Route arrows switched navigation branches", [] { gRouteSegments[size_t(gRouteArrows[0].segment)].onRoute = 0; }},
        {"Route arrow world positions moved", [] { gRouteArrows[7].corners[11].y += 0.25f; }},
        {"Route curve tangent is discontinuous", [] { gRouteSegments[4].p2.x += 5.0f; }},
    };
    const std::vector<ROUTE_ARROW> arrows = gRouteArrows;
    const std::vector<ROUTE_SEGMENT> segments = gRouteSegments;
    for (const auto& c : cases) {
        gRouteArrows = arrows;
        gRouteSegments = segments;
        gRouteNearestAhead = 1e30f;
        c.spoil();
        EXPECT_EQ(FailureOf(TestRouteArrows), c.message);
    }
    // The fades move while driving; that is no change.
    gRouteArrows = arrows;
    gRouteSegments = segments;
    for (ROUTE_ARROW& a : gRouteArrows) a.fade = 0.5f;
    EXPECT_EQ(FailureOf(TestRouteArrows), "");
}

TEST_F(RouteArrows, TheRouteGuideRegressionsCompareTheArrowsWithTheScript)
{
    SetNodes(Ring(24, 2000.0f), true);
    PlaceCar({2000.0f, kGround, -200.0f}, 0.0f);
    auto run = [](const char* name) {
        testing::internal::CaptureStdout();
        std::string failure;
        try {
            RunNamedRaceRegressions(name);
        } catch (const std::runtime_error& e) {
            failure = e.what();
        }
        const std::string out = testing::internal::GetCapturedStdout();
        return failure.empty() ? out : "ERROR " + failure;
    };
    DrawRouteArrows();
    ASSERT_GT(gRouteArrowsDrawn, 0);
    const std::string drawn = std::to_string(gRouteArrowsDrawn);
    EXPECT_EQ(run("race-route-on"), "PASS route guide: enabled=1 color=2 arrows=" + drawn + "\n");
    EXPECT_EQ(run("race-route-off"), "ERROR Route arrow visibility mismatch");
    EXPECT_EQ(run("race-route-cyan"), "ERROR Route arrow color menu did not update");
    gPlayerSettings.route_arrow_color = 1;
    DrawRouteArrows();
    EXPECT_EQ(run("race-route-cyan"), "PASS route guide: enabled=1 color=1 arrows=" + drawn + "\n");
    // Switched off: none drawn, as "race-route-off" wants it.
    gPlayerSettings.route_arrows = 0;
    DrawRouteArrows();
    EXPECT_EQ(run("race-route-off"), "PASS route guide: enabled=0 color=1 arrows=0\n");
    EXPECT_EQ(run("race-route-on"), "ERROR Route arrow visibility mismatch");
    // Off but still drawn (a split-screen race shows them whatever the setting).
    gSplitRaceActive = 1;
    DrawRouteArrows();
    EXPECT_EQ(run("race-route-off"), "ERROR Route arrow visibility mismatch");
    // The checks run first.
    gRouteArrows.pop_back();
    EXPECT_EQ(run("race-route-on"), "ERROR Route arrows changed count while driving");
}

} // namespace
