// The route files of every generated circuit, driven forward and reversed,
// load through the game's readers and make sense of the road: every node has a
// zone and a next node, zone boxes cover the surface up to the walls that the
// level's collision polygons raise, tarmac points lie on nodes that the zone
// search finds, position distances fall along the lap from the finish line,
// and both starting grids stand on the road behind the line in boxes of the
// first or the last zone id.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ai/route_data.h"
#include "ai/route_file_format.h"
#include "level/level_info.h"
#include "physics/collision_grid.h"
#include "physics/collision_polys.h"
#include "physics/segment_queries.h"
#include "physics/collision_file_load.h"
#include "platform/maths.h"
#include "generated_content.h"
#include "test_support.h"
#include "triggers_content.h"

#ifdef KESTRUNE_CONTENT_TOOL

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadBytes(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

struct Route {
    std::string folder;
    bool reversed;
    fs::path dir;           // folder of the three files
    fs::path levelDir;      // the level's folder (its .inf)
    std::string Name() const { return folder + (reversed ? " reversed" : ""); }
    std::string File(const char* ext) const { return (dir / (folder + ext)).string(); }
};

// Where grid type 4 puts slot 0..15 for a start position and heading in turns.
VECTOR3 GridSlot(VECTOR3 start, float turns, int slot)
{
    const int row = slot / 3, col = slot % 3;
    const float x = 256.0f * float(col), z = -300.0f * float(row) - (col == 1 ? 40.0f : 0.0f);
    const float theta = -turns * 6.2831855f;
    const float c = std::cos(theta), s = std::sin(theta);
    return {start.x + x * c - z * s, start.y, start.z + x * s + z * c};
}

class AiRouteContent : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir_ = new kstest::ScratchDir();
        ok_ = kstest::MakeGeneratedContentView(dir_->path());
        for (const auto& e : fs::directory_iterator(dir_->path() / "levels")) {
            const std::string f = e.path().filename().string();
            if (!fs::is_regular_file(e.path() / (f + ".fan"))) continue;
            routes_.push_back({f, false, e.path(), e.path()});
            routes_.push_back({f, true, e.path() / "reversed", e.path()});
        }
        std::sort(routes_.begin(), routes_.end(), [](const Route& a, const Route& b) { return a.Name() < b.Name(); });
    }
    static void TearDownTestSuite()
    {
        delete dir_;
        dir_ = nullptr;
        routes_.clear();
    }
    void SetUp() override { info_ = gLevelInfo; }
    void TearDown() override
    {
        FreeAiNodes();
        FreeAiZones();
        FreePositionNodes();
        gLevelInfo = info_;
    }
    // The level's collision polygons and grid (the same both ways round).
    static void LoadCollision(const Route& r)
    {
        ASSERT_EQ(kstest::ReadCollisionWorld(r.levelDir / (r.folder + ".ncp")), 1);
    }
    static void Load(const Route& r)
    {
        LoadAiZones(r.File(".taz").c_str());
        LoadAiNodes(r.File(".fan").c_str());
        AssignAiNodesToZones();
        LoadPositionNodes(r.File(".pan").c_str());
    }
    // The ids of the boxes holding a point, looked for among the ids near
    // `nearId` first and then among all.
    static std::vector<int32_t> IdsAt(const VECTOR3& p, int32_t nearId)
    {
        std::vector<int32_t> ids;
        for (int32_t d = -1; d <= 1; ++d) {
            const int32_t id = (nearId + d + gAiZoneIdCount) % gAiZoneIdCount;
            const AI_ZONE_HEADER& h = gAiZoneHeaders[id];
            for (int32_t b = 0; b < h.count; ++b)
                if (IsPointInZone(p, h.first[b]) && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
        }
        if (ids.empty())
            for (int32_t b = 0; b < gAiZoneCount; ++b)
                if (IsPointInZone(p, gAiZones[b]) && std::find(ids.begin(), ids.end(), gAiZones[b].id) == ids.end())
                    ids.push_back(gAiZones[b].id);
        return ids;
    }
    // Zone ids apart along the lap, either way round.
    static int32_t IdGap(int32_t a, int32_t b)
    {
        const int32_t d = std::abs(a - b);
        return std::min(d, gAiZoneIdCount - d);
    }
    static kstest::ScratchDir* dir_;
    static bool ok_;
    static std::vector<Route> routes_;
    LEVEL_INFO info_{};
};
kstest::ScratchDir* AiRouteContent::dir_ = nullptr;
bool AiRouteContent::ok_ = false;
std::vector<Route> AiRouteContent::routes_;

TEST_F(AiRouteContent, EveryCircuitLoadsBothWaysWithTheCountsWritten)
{
    ASSERT_TRUE(ok_);
    ASSERT_EQ(routes_.size(), 46u);   // 23 circuits
    for (const Route& r : routes_) {
        SCOPED_TRACE(r.Name());
        auto zb = ReadBytes(r.File(".taz")), nb = ReadBytes(r.File(".fan")), pb = ReadBytes(r.File(".pan"));
        ks::ByteReader zr(zb), nr(nb), pr(pb);
        std::vector<AI_ZONE_RECORD> zones;
        AI_NODE_FILE_DATA nodes;
        POSITION_NODE_FILE_DATA positions;
        ASSERT_TRUE(ReadAiZoneFile(zr, zones));
        ASSERT_TRUE(ReadAiNodeFile(nr, nodes));
        ASSERT_TRUE(ReadPositionNodeFile(pr, positions));
        Load(r);
        ASSERT_EQ(gAiZoneCount, int32_t(zones.size()));
        ASSERT_GT(gAiZoneCount, 0);
        EXPECT_EQ(gAiZoneIdCount, zones.back().id + 1);
        for (int32_t id = 0; id < gAiZoneIdCount; ++id) EXPECT_GT(gAiZoneHeaders[id].count, 0) << "id " << id;
        ASSERT_EQ(gAiNodeCount, int16_t(nodes.nodes.size()));
        EXPECT_EQ(gAiSplitNodeCount, 0);
        EXPECT_EQ(gAiStartNode, 0);
        ASSERT_EQ(gPositionNodeCount, int32_t(positions.nodes.size()));
        ASSERT_GT(gPositionNodeCount, 0);
        EXPECT_EQ(gLapLength, positions.lapLength);
        for (int32_t i = 0; i < gAiNodeCount; ++i) {
            const AI_NODE& n = gAiNodes[i];
            ASSERT_NE(n.next[0], nullptr) << "node " << i;
            ASSERT_NE(n.zone, AI_NODE_NO_ZONE) << "node " << i;
            EXPECT_EQ(n.next[0]->prev[0], &n) << "node " << i;
        }
        FreeAiNodes();
        FreeAiZones();
        FreePositionNodes();
    }
}

TEST_F(AiRouteContent, EdgesRunLeftAndRightOfTheTravelAndReverseMirrorsThem)
{
    ASSERT_TRUE(ok_);
    for (size_t k = 0; k + 1 < routes_.size(); k += 2) {
        const Route &fwd = routes_[k], &rev = routes_[k + 1];
        SCOPED_TRACE(fwd.folder);
        ASSERT_FALSE(fwd.reversed);
        ASSERT_TRUE(rev.reversed);
        auto fb = ReadBytes(fwd.File(".fan")), rb = ReadBytes(rev.File(".fan"));
        ks::ByteReader fr(fb), rr(rb);
        AI_NODE_FILE_DATA f, r;
        ASSERT_TRUE(ReadAiNodeFile(fr, f));
        ASSERT_TRUE(ReadAiNodeFile(rr, r));
        const size_t n = f.nodes.size();
        ASSERT_EQ(r.nodes.size(), n);
        for (size_t m = 0; m < n; ++m) {
            // Node m of the reversed road is the forward node the same way from the line.
            const AI_NODE_RECORD &a = r.nodes[m], &b = f.nodes[(n - m) % n];
            for (int j = 0; j < 3; ++j) {
                EXPECT_EQ(a.edgeA[j], b.edgeB[j]) << m;
                EXPECT_EQ(a.edgeB[j], b.edgeA[j]) << m;
            }
            EXPECT_FLOAT_EQ(a.racingLine, 1 - b.racingLine) << m;
            EXPECT_FLOAT_EQ(a.attackLine, 1 - b.attackLine) << m;
        }
        for (const Route* route : {&fwd, &rev}) {
            SCOPED_TRACE(route->Name());
            LoadAiNodes(route->File(".fan").c_str());
            ASSERT_GT(gAiNodeCount, 0);
            for (int32_t i = 0; i < gAiNodeCount; ++i) {
                const AI_NODE& node = gAiNodes[i];
                // B lies right of the travel, which is along the lap, and both
                // edges lie on the road surface (y 0; the piano level's is
                // lifted to the keys).
                const VECTOR3 right{node.forward.z, 0, -node.forward.x};
                ASSERT_GT(DotProduct(node.edgeB - node.edgeA, right), 0.9f * node.width) << "node " << i;
                ASSERT_GT(DotProduct(node.planeA.normal, node.edgeB) + node.planeA.dist, 0) << "node " << i;
                const float road = fwd.folder == content::kPianoLevel ? content::kPianoRoadY : 0.0f;
                ASSERT_EQ(node.edgeA.y, road);
                ASSERT_EQ(node.edgeB.y, road);
                ASSERT_GE(node.racingLine, 0.15f);
                ASSERT_LE(node.racingLine, 0.85f);
                ASSERT_GT(node.length, 100);
                // The next node lies ahead, not across.
                ASSERT_GT(DotProduct(node.next[0]->linePoint - node.linePoint, node.forward), 0.9f * node.length);
            }
            FreeAiNodes();
        }
    }
}

// How far beyond a tarmac edge point the level's collision polygons stand,
// looking away from the other edge at 60 units above the ground (over the
// kerbs, under the wall tops); -1 when nothing stands within 3000 units.
float WallBeyond(const VECTOR3& edge, const VECTOR3& otherEdge)
{
    VECTOR3 out = edge - otherEdge;
    out.y = 0;
    out = out * (1.0f / std::sqrt(DotProduct(out, out)));
    const VECTOR3 from = edge + VECTOR3{0, -60, 0};
    const VECTOR3 to = from + out * 3000.0f;
    float fraction = 1.0f;
    RayCastWorld(&from, &to, &fraction, nullptr);
    return fraction < 1.0f ? fraction * 3000.0f : -1.0f;
}

// Points every 100 units along each stretch between two nodes and across it;
// `tarmac` keeps to the tarmac, off its edges and off the node cross-sections,
// otherwise they run from wall to wall, the walls being where the level's
// collision polygons stand (loaded by the caller). The visitor also gets how
// far beyond the tarmac the point lies; `noWall` is called where a side has
// no wall.
template <typename Visit, typename NoWall>
void ForEachSurfacePoint(bool tarmac, Visit visit, NoWall noWall)
{
    for (int32_t i = 0; i < gAiNodeCount; ++i) {
        const AI_NODE& n = gAiNodes[i];
        const AI_NODE& m = *n.next[0];
        const float length = std::max(n.length, 1.0f);
        for (float u = tarmac ? 50.0f : 0.0f; u < length; u += 100) {
            const float f = u / length;
            const VECTOR3 a = n.edgeA + (m.edgeA - n.edgeA) * f, b = n.edgeB + (m.edgeB - n.edgeB) * f;
            const float width = std::sqrt(DotProduct(b - a, b - a));
            float beyondA = -5.0f, beyondB = -5.0f;   // the tarmac: 5 in from its edges
            if (!tarmac) {
                beyondA = WallBeyond(a, b) - 5.0f;
                beyondB = WallBeyond(b, a) - 5.0f;
                if (beyondA < 0 || beyondB < 0) {
                    noWall(a, b);
                    continue;
                }
            }
            const VECTOR3 l = a - (b - a) * (beyondA / width), r = b + (b - a) * (beyondB / width);
            const float across = width + beyondA + beyondB;
            for (float v = 0;; v += 100) {
                const float along = std::min(v, across);
                const float offTarmac = std::max({0.0f, beyondA - along, along - beyondA - width});
                visit(n, l + (r - l) * (along / across), tarmac ? 0.0f : offTarmac);
                if (v >= across) break;
            }
        }
    }
}

TEST_F(AiRouteContent, ZoneBoxesCoverTheSurfaceWallToWall)
{
    ASSERT_TRUE(ok_);
    for (const Route& r : routes_) {
        SCOPED_TRACE(r.Name());
        Load(r);
        ASSERT_GT(gAiNodeCount, 0);
        LoadCollision(r);
        int missed = 0, stray = 0, points = 0, noWall = 0;
        ForEachSurfacePoint(
            false,
            [&](const AI_NODE& n, VECTOR3 p, float offTarmac) {
                ++points;
                const int32_t nodeId = gAiZones[n.zone].id;
                bool inside = false;
                for (int32_t b = 0; b < gAiZoneCount; ++b) {
                    if (!IsPointInZone(p, gAiZones[b])) continue;
                    inside = true;
                    // No box of a zone further along the lap reaches the road
                    // and its kerbs. (Where the inner verge of a hairpin
                    // narrows to a point, the boxes of the whole bend meet.)
                    if (offTarmac <= 90 && IdGap(gAiZones[b].id, nodeId) > 1 && ++stray <= 5)
                        ADD_FAILURE() << "zone " << gAiZones[b].id << " at " << p.x << " " << p.z << ", a node of zone "
                                      << nodeId;
                }
                if (!inside && ++missed <= 5)
                    ADD_FAILURE() << "no zone at " << p.x << " " << p.z << ", " << offTarmac << " off the tarmac";
            },
            [&](VECTOR3 a, VECTOR3 b) {
                if (++noWall <= 5) ADD_FAILURE() << "no wall beside the road at " << a.x << " " << a.z << " / " << b.x << " " << b.z;
            });
        EXPECT_EQ(missed, 0);
        EXPECT_EQ(stray, 0);
        EXPECT_EQ(noWall, 0);
        EXPECT_GT(points, 1000);
        FreeAiNodes();
        FreeAiZones();
        FreePositionNodes();
        FreeCollisionGrid();
        FreeWorldPolys();
    }
}

TEST_F(AiRouteContent, TarmacPointsLieOnANodeThatTheZoneSearchFinds)
{
    ASSERT_TRUE(ok_);
    for (const Route& r : routes_) {
        SCOPED_TRACE(r.Name());
        Load(r);
        ASSERT_GT(gAiNodeCount, 0);
        int failures = 0;
        ForEachSurfacePoint(
            true,
            [&](const AI_NODE& n, VECTOR3 p, float) {
                // Whichever zone id a car there has, its node is found.
                for (int32_t id : IdsAt(p, gAiZones[n.zone].id)) {
                    const AI_NODE* found = FindNodeByZone(id, p);
                    if ((!found || !IsPointOnNode(p, *found)) && ++failures <= 5)
                        ADD_FAILURE() << "no node at " << p.x << " " << p.z << " for zone " << id;
                }
            },
            [](VECTOR3, VECTOR3) {});
        EXPECT_EQ(failures, 0);
        FreeAiNodes();
        FreeAiZones();
        FreePositionNodes();
    }
}

TEST_F(AiRouteContent, PositionDistancesFallAlongTheLapFromTheLine)
{
    ASSERT_TRUE(ok_);
    for (const Route& r : routes_) {
        SCOPED_TRACE(r.Name());
        Load(r);
        ASSERT_GT(gPositionNodeCount, 0);
        ASSERT_GT(gAiNodeCount, 0);
        // The start node stands on the finish line: node 0's cross-section,
        // where zone 0 begins.
        const POSITION_NODE* start = &gPositionNodes[gPositionStartNode];
        const AI_NODE& line = gAiNodes[gAiStartNode];
        EXPECT_EQ(start->remaining, 0);
        const VECTOR3 across = line.edgeB - line.edgeA, d = start->pos - line.edgeA;
        const float f = DotProduct(d, across) / DotProduct(across, across);
        const VECTOR3 off = d - across * f;
        EXPECT_LT(DotProduct(off, off), 1.0f);
        EXPECT_GT(f, 0);
        EXPECT_LT(f, 1);
        EXPECT_EQ(gAiZones[line.zone].id, 0);
        // Around the lap the distance still to go falls from the lap length
        // to 0, by the distance covered.
        const POSITION_NODE* p = start;
        float covered = 0, last = gLapLength;
        for (int32_t k = 1; k < gPositionNodeCount; ++k) {
            const POSITION_NODE* next = p->next[0];
            ASSERT_NE(next, nullptr);
            covered += std::sqrt(DotProduct(next->pos - p->pos, next->pos - p->pos));
            ASSERT_LT(next->remaining, last) << k;
            ASSERT_GT(next->remaining, 0) << k;
            EXPECT_NEAR(next->remaining, gLapLength - covered, gLapLength * 0.002f) << k;
            EXPECT_EQ(next->prev[0], p);
            last = next->remaining;
            p = next;
        }
        EXPECT_EQ(p->next[0], start);
        FreeAiNodes();
        FreeAiZones();
        FreePositionNodes();
    }
}

TEST_F(AiRouteContent, StartGridsStandOnTheRoadBehindTheLine)
{
    ASSERT_TRUE(ok_);
    for (const Route& r : routes_) {
        SCOPED_TRACE(r.Name());
        ReadLevelInfo(r.folder.c_str(), r.levelDir.string().c_str(), r.reversed);
        const VECTOR3 start = r.reversed ? gLevelInfo.STARTPOSREV : gLevelInfo.STARTPOS;
        const float turns = r.reversed ? gLevelInfo.STARTROTREV : gLevelInfo.STARTROT;
        ASSERT_EQ(r.reversed ? gLevelInfo.STARTGRIDREV : gLevelInfo.STARTGRID, 4);
        Load(r);
        ASSERT_GT(gAiNodeCount, 0);
        const AI_NODE& line = gAiNodes[gAiStartNode];
        const VECTOR3 heading{std::sin(turns * 6.2831855f), 0, std::cos(turns * 6.2831855f)};
        for (int slot = 0; slot < 16; ++slot) {
            SCOPED_TRACE(slot);
            const VECTOR3 p = GridSlot(start, turns, slot);
            // In boxes of the first or the last zone id only.
            std::vector<int32_t> ids;
            for (int32_t b = 0; b < gAiZoneCount; ++b)
                if (IsPointInZone(p, gAiZones[b])) ids.push_back(gAiZones[b].id);
            ASSERT_FALSE(ids.empty());
            for (int32_t id : ids) EXPECT_TRUE(id == 0 || id == gAiZoneIdCount - 1) << "zone " << id;
            // A car's length behind the line, and not far.
            const float ahead = DotProduct(p - line.linePoint, line.forward);
            EXPECT_LT(ahead, -150);
            EXPECT_GT(ahead, -2500);
            // On the tarmac with room for the car to both sides, facing along the road.
            const AI_NODE* node = FindNodeByZone(ids[0], p);
            ASSERT_NE(node, nullptr);
            EXPECT_GT(DotProduct(node->planeA.normal, p) + node->planeA.dist, 120);
            EXPECT_GT(DotProduct(node->planeB.normal, p) + node->planeB.dist, 120);
            EXPECT_GT(DotProduct(heading, node->forward), 0.98f);
        }
        FreeAiNodes();
        FreeAiZones();
        FreePositionNodes();
    }
}

} // namespace

#endif
