// Race progress on small route fixtures: the progress zone's moves, the
// position-node hop, the strict crossing tests with their milliseconds, the
// backward direction of nodes without usable next nodes, the HUD arrow, the
// race-order score and the difficulty profiles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "ai/ai_services.h"
#include "ai/route_data.h"
#include "ai/route_file_format.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/maths.h"

namespace {

// The fixture puts this in gFrameDt, so the expected per-frame values below follow from it: a
// frame is 16.67 ms and an arrow turning at 3 radians per second moves 0.05 radians.
constexpr float kDt = 1.0f / 60.0f;

// One car body and its slot, outside the pools.
struct TestCar {
    WORLD_OBJECT object{};
    PLAYER_SLOT slot{};
    // The slot and the object point at each other inside this same TestCar. A copied or moved car
    // would still point into the old one, so the tests build each car in place and pass it on by
    // address.
    explicit TestCar(int32_t type = PLAYER_CPU)
    {
        slot.type = type;
        slot.body = &object;
        object.owner = &slot;
        // The zeroed object has an all-zero matrix, which has no look direction. Facing +z gives
        // it a proper rotation and matches the direction of StraightNodes, so a car is not the
        // wrong way round unless a test turns it.
        Face({0, 0, 1});
    }
    void At(VECTOR3 p) { object.body.pos = p; }
    // Upright, looking along a horizontal unit vector.
    void Face(VECTOR3 look)
    {
        // This row is the look turned a quarter about the vertical: their dot product is look.z *
        // look.x - look.x * look.z = 0. The three rows form a rotation only if look has length 1
        // and no y part, as nothing here normalises it.
        SetMatrixRow(object.body.matrix, 0, {look.z, 0, -look.x});
        SetMatrixRow(object.body.matrix, 1, {0, 1, 0});
        SetMatrixRow(object.body.matrix, 2, look);
    }
    RACE_PROGRESS& progress() { return slot.progress; }
};

// A cube along the world axes. The argument is half the edge, so Box(0, {0, 0, 0}, 500) reaches
// from -500 to 500 on each axis, height included.
AI_ZONE_RECORD Box(int32_t id, VECTOR3 centre, float half)
{
    AI_ZONE_RECORD r{};
    r.id = id;
    r.centre[0] = centre.x;
    r.centre[1] = centre.y;
    r.centre[2] = centre.z;
    for (int a = 0; a < 3; ++a) {
        r.axis[a][a] = 1;
        r.halfSize[a] = half;
    }
    return r;
}

// Writes the records in the file format and loads them back from memory, so the fixtures pass
// through the real loader without touching the disk. A failed ASSERT returns from this helper
// only; the calling test is marked failed but runs on.
void LoadZones(const std::vector<AI_ZONE_RECORD>& zones)
{
    ks::ByteWriter w;
    WriteAiZoneFile(w, zones);
    LoadAiZonesFromBytes(w.bytes.data(), w.bytes.size(), "test.taz");
    ASSERT_EQ(gAiZoneCount, int32_t(zones.size()));
}

POSITION_NODE_RECORD Node(VECTOR3 p, float remaining)
{
    POSITION_NODE_RECORD r{};
    r.pos[0] = p.x;
    r.pos[1] = p.y;
    r.pos[2] = p.z;
    r.remaining = remaining;
    // A link is a node index, so the zeros left by the initialiser would tie each node to node 0.
    // -1 marks a link as absent.
    for (int k = 0; k < 4; ++k) r.prev[k] = r.next[k] = -1;
    return r;
}

// The lap becomes gLapLength, by which the remaining distance is divided to give lapFraction. The
// start is the node that ResetRaceProgress puts a car on, so a test wanting another node sets
// positionNode after the reset.
void LoadPositions(const std::vector<POSITION_NODE_RECORD>& nodes, float lap, int32_t start = 0)
{
    POSITION_NODE_FILE_DATA data;
    data.startNode = start;
    data.lapLength = lap;
    data.nodes = nodes;
    ks::ByteWriter w;
    WritePositionNodeFile(w, data);
    LoadPositionNodesFromBytes(w.bytes.data(), w.bytes.size(), "test.pan");
    ASSERT_EQ(gPositionNodeCount, int32_t(nodes.size()));
}

// Nodes 100 apart along +z, each linked to its neighbours, with the given
// distances to the line.
std::vector<POSITION_NODE_RECORD> StraightNodes(const std::vector<float>& remaining)
{
    std::vector<POSITION_NODE_RECORD> nodes;
    const int32_t n = int32_t(remaining.size());
    for (int32_t k = 0; k < n; ++k) {
        // Node k stands at z = 100 k whatever its distance to the line, so a car placed at z 200
        // stands exactly on node 2 and takes that node's remaining distance unchanged.
        nodes.push_back(Node({0, 0, 100.0f * float(k)}, remaining[size_t(k)]));
        if (k > 0) nodes.back().prev[0] = k - 1;
        // The chain is open: the first node has no previous node and the last no next one. On the
        // last node the track direction therefore has to come from the previous node.
        if (k + 1 < n) nodes.back().next[0] = k + 1;
    }
    return nodes;
}

class RaceProgressFixture : public ::testing::Test {
protected:
    // gFrameDt is a global shared with the other tests of the program, so its old value is kept
    // and put back in TearDown.
    void SetUp() override { savedDt_ = gFrameDt; gFrameDt = kDt; }
    void TearDown() override
    {
        gFrameDt = savedDt_;
        // Zones, position nodes and the chosen profile are globals too. Without this a test that
        // loads no zones, such as the one for a level without them, would run on those of the test
        // before it.
        FreeAiZones();
        FreePositionNodes();
        SelectAiProfile(0);
    }
    // One zone box around everything the fixture uses.
    static void OneBigZone() { LoadZones({Box(0, {0, 0, 0}, 100000)}); }
    float savedDt_ = 0;
};

// ---- progress zone -------------------------------------------------------------

using RaceProgressZones = RaceProgressFixture;

// One update tries the car's own id and the ids on either side, going round at the ends: with ids
// 0 to 4, 4 is followed by 0 and 0 is preceded by 4. A car further off is not found and its zone
// stays as it was, so it can't skip part of the track.
TEST_F(RaceProgressZones, MovesOneIdAtATimeAndWrapsAtBothEnds)
{
    // Ids 0..4 along +x, 1000 apart; id 1 has a second box beside the first.
    std::vector<AI_ZONE_RECORD> zones;
    // With a half size of 500 and centres 1000 apart, neighbouring boxes touch at x 500, 1500 and
    // so on. The rows place the car on centres or well outside, so none depends on which box owns
    // a shared face.
    for (int32_t id = 0; id < 5; ++id) zones.push_back(Box(id, {1000.0f * float(id), 0, 0}, 500));
    zones.push_back(Box(1, {1000, 0, 3000}, 500));
    LoadZones(zones);
    struct Row {
        int32_t zone;
        VECTOR3 at;
        bool found;
        int32_t zoneAfter;
    };
    // The last row in numbers: 7 is outside 0..4, so the search starts from id 0, whose box ends
    // at x 500. The next id, 1, holds x 1000, so the car is found there and its zone becomes 1.
    const Row rows[] = {
        {0, {0, 0, 0}, true, 0},         // still in its zone
        {0, {1000, 0, 0}, true, 1},      // into the next id
        {0, {1000, 0, 3000}, true, 1},   // into the next id's other box
        {2, {1000, 0, 0}, true, 1},      // back into the previous id
        {0, {2000, 0, 0}, false, 0},     // two ids ahead: keeps its zone
        {3, {1000, 0, 0}, false, 3},     // two ids behind
        {4, {0, 0, 0}, true, 0},         // past the last id to the first
        {0, {4000, 0, 0}, true, 4},      // back from the first id to the last
        {1, {0, 0, 9000}, false, 1},     // in no box at all
        {7, {1000, 0, 0}, true, 1},      // a zone that is not the level's starts from id 0
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << "zone " << row.zone << " at x " << row.at.x << " z " << row.at.z);
        TestCar car;
        car.progress().progressZone = row.zone;
        car.At(row.at);
        EXPECT_EQ(UpdateCarZone(&car.slot), row.found);
        EXPECT_EQ(car.progress().progressZone, row.zoneAfter);
    }
}

TEST_F(RaceProgressZones, WithoutZonesNothingIsFoundAndNoProgressIsMade)
{
    // Position nodes are loaded and the car stands on one of them, so the lack of zones is the
    // sole reason that no progress is made.
    LoadPositions(StraightNodes({300, 200, 100}), 1000);
    TestCar car;
    car.progress().progressZone = 3;
    car.progress().remaining = 55;
    car.At({0, 0, 100});
    EXPECT_FALSE(UpdateCarZone(&car.slot));
    EXPECT_EQ(car.progress().progressZone, 3);
    // Starting from 7 shows that the milliseconds are written as 0 even when the call gives up
    // early. The remaining 55 and the zone 3 must come through untouched.
    int32_t ms = 7;
    EXPECT_EQ(ComputeRaceProgress(&car.slot, &ms), 0);
    EXPECT_EQ(ms, 0);
    EXPECT_EQ(car.progress().remaining, 55);
}

// First a normal update: the car at z 150 is 50 past node 1, which has 800 to go, so 750 remain.
// Then the car leaves its zone, and nothing but the wrong-way flag may change.
TEST_F(RaceProgressZones, OutsideItsZoneACarKeepsItsDistanceAndFacesTheWrongWay)
{
    LoadZones({Box(0, {0, 0, 0}, 500), Box(1, {0, 0, 1000}, 500)});
    LoadPositions(StraightNodes({900, 800, 700, 600, 500, 400, 300, 200, 100, 0}), 1000);
    TestCar car;
    car.At({0, 0, 150});
    // The reset comes first because it overwrites positionNode and lapFraction. Set before it, the
    // node 1 and the 0.8 below would be lost.
    ResetRaceProgress(&car.progress());
    car.progress().positionNode = 1;
    car.progress().lapFraction = 0.8f;
    ASSERT_TRUE(UpdateCarZone(&car.slot));
    EXPECT_EQ(ComputeRaceProgress(&car.slot, nullptr), 0);
    EXPECT_FLOAT_EQ(car.progress().remaining, 750);
    EXPECT_EQ(car.progress().wrongWay, 0);
    const RACE_PROGRESS before = car.progress();
    // Far above the road: in no box of zone 0.
    car.At({0, -5000, 850});
    EXPECT_FALSE(UpdateCarZone(&car.slot));
    EXPECT_EQ(ComputeRaceProgress(&car.slot, nullptr), 0);
    EXPECT_EQ(car.progress().remaining, before.remaining);
    EXPECT_EQ(car.progress().lapFraction, before.lapFraction);
    EXPECT_EQ(car.progress().backwardCrossing, before.backwardCrossing);
    // At z 850 node 2 is nearer than node 1, so a hop would have changed the node. That it is
    // still 1 shows the node search is skipped outside the zone, and not just the distance.
    EXPECT_EQ(car.progress().positionNode, 1);
    EXPECT_EQ(car.progress().wrongWay, 1);
}

TEST_F(RaceProgressZones, FindCarZoneTakesTheFirstBoxHoldingTheCar)
{
    // File order 3, 0, 1, 1, 2: sorted, id 1's boxes are the file's 2 and 3.
    LoadZones({Box(3, {3000, 0, 0}, 500), Box(0, {0, 0, 0}, 500), Box(1, {1000, 0, 0}, 500),
               Box(1, {1000, 0, 1000}, 500), Box(2, {2000, 0, 0}, 500)});
    TestCar car;
    // 9 is no box of this level. It is planted to show that a successful search moves the old file
    // index into aiPrevZoneFileIndex before storing the new one.
    car.slot.ai.aiZoneFileIndex = 9;
    car.At({1000, 0, 1000});
    EXPECT_TRUE(FindCarZone(&car.slot));
    EXPECT_EQ(car.slot.ai.aiZoneId, 1);
    // The box number counts within the id. Id 1's first box spans z -500 to 500 and its second 500
    // to 1500, so z 1000 gives box 1, while the file index 3 counts over the whole file in its own
    // order.
    EXPECT_EQ(car.slot.ai.aiZoneBox, 1);
    EXPECT_EQ(car.slot.ai.aiZoneFileIndex, 3);
    EXPECT_EQ(car.slot.ai.aiPrevZoneFileIndex, 9);
    car.At({3000, 0, 0});
    // A search in a single id that fails must leave the current box alone: the next successful one
    // still finds 3 there and hands it on as the previous index.
    EXPECT_FALSE(FindCarZoneInId(&car.slot, 2));
    EXPECT_TRUE(FindCarZoneInId(&car.slot, 3));
    EXPECT_EQ(car.slot.ai.aiZoneFileIndex, 0);
    EXPECT_EQ(car.slot.ai.aiPrevZoneFileIndex, 3);
    EXPECT_FALSE(FindCarZoneInId(&car.slot, 4));
    car.At({0, 0, 5000});
    EXPECT_FALSE(FindCarZone(&car.slot));
    EXPECT_EQ(car.slot.ai.aiZoneId, 3);

    // A miss with zones loaded keeps the last id, as the 3 above shows. Without zones the id, box
    // and file index are set to -1 after the file index has moved to the previous one, here 0 from
    // the box of id 3.
    FreeAiZones();
    EXPECT_FALSE(FindCarZone(&car.slot));
    EXPECT_EQ(car.slot.ai.aiPrevZoneFileIndex, 0);
    EXPECT_EQ(car.slot.ai.aiZoneFileIndex, -1);
    EXPECT_EQ(car.slot.ai.aiZoneId, -1);
    EXPECT_EQ(car.slot.ai.aiZoneBox, -1);
}

// ---- position-node hop --------------------------------------------------------

using RaceProgressHop = RaceProgressFixture;

// The values follow the order in which neighbours are compared. Even values are previous links and
// odd ones next links, and half the value is the link's index: NEXT2 is 5, so it is odd and means
// next[2]. CURRENT comes last and so also sizes the index table.
enum HopSlot { PREV0, NEXT0, PREV1, NEXT1, PREV2, NEXT2, PREV3, NEXT3, CURRENT };

// In the first six rows both candidates are 100 from the car, so the order alone decides. The
// later slot is listed first and gets the lower node index, which shows that neither the table's
// order nor the node numbers settle a tie.
TEST_F(RaceProgressHop, TheNearestNeighbourInTheirOrderWinsOnlyWhenStrictlyNearer)
{
    OneBigZone();
    struct Candidate {
        HopSlot slot;
        VECTOR3 at;
    };
    struct Row {
        const char* name;
        VECTOR3 current;
        std::vector<Candidate> candidates;
        HopSlot expected;
    };
    // At 1000 from the car the current node loses to both candidates of a row. The last two rows
    // put it at 100 instead: a neighbour at 100 does not replace it, one at 99 does.
    const VECTOR3 far{0, 0, 1000};
    const Row rows[] = {
        {"previous 0 before next 0", far, {{NEXT0, {-100, 0, 0}}, {PREV0, {100, 0, 0}}}, PREV0},
        {"next 0 before previous 1", far, {{PREV1, {-100, 0, 0}}, {NEXT0, {100, 0, 0}}}, NEXT0},
        {"previous 1 before next 1", far, {{NEXT1, {-100, 0, 0}}, {PREV1, {0, 100, 0}}}, PREV1},
        {"next 1 before previous 2", far, {{PREV2, {-100, 0, 0}}, {NEXT1, {0, 0, -100}}}, NEXT1},
        {"next 2 before previous 3", far, {{PREV3, {-100, 0, 0}}, {NEXT2, {100, 0, 0}}}, NEXT2},
        {"previous 3 before next 3", far, {{NEXT3, {-100, 0, 0}}, {PREV3, {100, 0, 0}}}, PREV3},
        {"a nearer later one wins", far, {{PREV0, {200, 0, 0}}, {NEXT3, {50, 0, 0}}}, NEXT3},
        {"no nearer one keeps the node", {100, 0, 0}, {{PREV0, {-100, 0, 0}}, {NEXT2, {0, 0, 100}}}, CURRENT},
        {"nearer than the node", {100, 0, 0}, {{NEXT2, {0, 0, 99}}}, NEXT2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<POSITION_NODE_RECORD> nodes{Node(row.current, 500)};
        nodes[0].next[0] = -1;
        // Filled just for the current node and for the candidates of this row, so a row's expected
        // slot must be one of these. Another one would read an unset value.
        int32_t indexOf[CURRENT + 1];
        indexOf[CURRENT] = 0;
        for (const Candidate& c : row.candidates) {
            indexOf[c.slot] = int32_t(nodes.size());
            // The reference is taken anew in each round because the push_back below may move the
            // vector's storage. The link is written first for the same reason, using the index
            // that the new node is about to get.
            POSITION_NODE_RECORD& current = nodes[0];
            (c.slot % 2 == 0 ? current.prev : current.next)[c.slot / 2] = int32_t(nodes.size());
            nodes.push_back(Node(c.at, 400));
        }
        LoadPositions(nodes, 1000);
        TestCar car;
        ResetRaceProgress(&car.progress());
        car.At({0, 0, 0});
        ComputeRaceProgress(&car.slot, nullptr);
        EXPECT_EQ(car.progress().positionNode, indexOf[row.expected]);
    }
}

// The nodes are 900, 500, 100 and 300 from the car. Node 2 is the nearest from the start, but an
// update looks just at direct neighbours, so it takes two. The third update stays, as node 3 is
// further away, and the car 100 past node 2 has 100 - 100 = 0 to go.
TEST_F(RaceProgressHop, OneHopPerUpdate)
{
    OneBigZone();
    std::vector<POSITION_NODE_RECORD> nodes{Node({0, 0, 900}, 900), Node({0, 0, 500}, 500), Node({0, 0, 100}, 100),
                                            Node({0, 0, -300}, 0)};
    for (int32_t k = 0; k < 3; ++k) {
        nodes[size_t(k)].next[0] = k + 1;
        nodes[size_t(k + 1)].prev[0] = k;
    }
    LoadPositions(nodes, 1000);
    TestCar car;
    ResetRaceProgress(&car.progress());
    car.At({0, 0, 0});
    ComputeRaceProgress(&car.slot, nullptr);
    EXPECT_EQ(car.progress().positionNode, 1);
    ComputeRaceProgress(&car.slot, nullptr);
    EXPECT_EQ(car.progress().positionNode, 2);
    ComputeRaceProgress(&car.slot, nullptr);
    EXPECT_EQ(car.progress().positionNode, 2);
    EXPECT_FLOAT_EQ(car.progress().remaining, 0);
}

TEST_F(RaceProgressHop, ANodeOutsideTheLevelsNodesStartsOnTheLine)
{
    OneBigZone();
    LoadPositions(StraightNodes({300, 200, 100, 0}), 1000, 2);
    TestCar car;
    ResetRaceProgress(&car.progress());
    // There are four nodes, so 40 can't be used as an index. The car must fall back to the start
    // node 2, on which it stands, and take its 100 to go. The neighbours are 100 away and do not
    // attract it.
    car.progress().positionNode = 40;
    car.At({0, 0, 200});
    ComputeRaceProgress(&car.slot, nullptr);
    EXPECT_EQ(car.progress().positionNode, 2);
    EXPECT_FLOAT_EQ(car.progress().remaining, 100);
}

// ---- the backward direction ------------------------------------------------

using RaceProgressDirection = RaceProgressFixture;

// Direction comes from the next nodes if their offsets add up to something, else from the previous
// ones, else the distance is left alone. With next nodes at z 100 and -100 the sum is zero, so the
// previous node at x -100 gives the backward direction. A car at x 30 is then 30 ahead, and 500 -
// 30 = 470.
TEST_F(RaceProgressDirection, NodesWithoutUsableNextNodesTakeThePreviousOnes)
{
    OneBigZone();
    struct Row {
        const char* name;
        std::vector<POSITION_NODE_RECORD> nodes;   // node 0 is the car's
        VECTOR3 car;
        float remaining;                            // -1: kept as it was (123)
    };
    // Takes the record by value and returns the changed copy, so a row can build its node inline.
    // Links not listed stay -1. A record has four links each way, and longer lists would write
    // past them.
    auto with = [](POSITION_NODE_RECORD n, std::vector<int32_t> prev, std::vector<int32_t> next) {
        for (size_t k = 0; k < prev.size(); ++k) n.prev[k] = prev[k];
        for (size_t k = 0; k < next.size(); ++k) n.next[k] = next[k];
        return n;
    };
    const Row rows[] = {
        {"along its next node", {with(Node({0, 0, 0}, 500), {}, {1}), Node({0, 0, 100}, 400)}, {0, 0, 30}, 470},
        {"no next node", {with(Node({0, 0, 0}, 500), {1}, {}), Node({0, 0, -100}, 600)}, {0, 0, 30}, 470},
        {"next nodes that cancel",
         {with(Node({0, 0, 0}, 500), {3}, {1, 2}), Node({0, 0, 100}, 400), Node({0, 0, -100}, 400),
          Node({-100, 0, 0}, 600)},
         {30, 0, 0},
         470},
        {"a next node on top of it", {with(Node({0, 0, 0}, 500), {2}, {1}), Node({0, 0, 0}, 400), Node({-100, 0, 0}, 600)},
         {30, 0, 0}, 470},
        {"no links at all", {Node({0, 0, 0}, 500)}, {0, 0, 30}, -1},
        {"previous nodes that cancel too",
         {with(Node({0, 0, 0}, 500), {1, 2}, {}), Node({0, 0, 100}, 400), Node({0, 0, -100}, 600)},
         {0, 0, 30},
         -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LoadPositions(row.nodes, 1000);
        TestCar car;
        ResetRaceProgress(&car.progress());
        // Values that no row can produce, so a distance that was kept can be told from one that
        // was computed or cleared.
        car.progress().remaining = 123;
        car.progress().lapFraction = 0.123f;
        car.At(row.car);
        EXPECT_EQ(ComputeRaceProgress(&car.slot, nullptr), 0);
        // In the row with a next node on top of the car's, both are 30 away. A neighbour has to be
        // strictly nearer, so the car stays on node 0 there as well.
        EXPECT_EQ(car.progress().positionNode, 0);
        // Dividing a zero direction by its length would give NaN, and a NaN stored here would stay
        // in the car's progress and spoil later comparisons.
        EXPECT_TRUE(std::isfinite(car.progress().remaining));
        EXPECT_TRUE(std::isfinite(car.progress().lapFraction));
        if (row.remaining < 0) {
            EXPECT_EQ(car.progress().remaining, 123);
            EXPECT_EQ(car.progress().lapFraction, 0.123f);
        } else {
            EXPECT_FLOAT_EQ(car.progress().remaining, row.remaining);
            EXPECT_FLOAT_EQ(car.progress().lapFraction, row.remaining / 1000);
        }
    }
}

// The look's component along the track decides. (0.8, 0, -0.6) gives exactly -0.6 and still
// passes, while (0.6, 0, -0.8) gives -0.8 and is the wrong way. A car square across the track, at
// 0, is not.
TEST_F(RaceProgressDirection, FacingBackAlongTheTrackIsTheWrongWay)
{
    OneBigZone();
    LoadPositions(StraightNodes({500, 400, 300, 200, 100}), 1000);
    struct Row {
        VECTOR3 look;
        int32_t wrongWay;
    };
    // The track runs along +z; 0.6 is the limit, not included.
    const Row rows[] = {{{0, 0, 1}, 0}, {{1, 0, 0}, 0}, {{0.8f, 0, -0.6f}, 0}, {{0.6f, 0, -0.8f}, 1}, {{0, 0, -1}, 1}};
    for (const Row& row : rows) {
        TestCar car;
        ResetRaceProgress(&car.progress());
        car.progress().positionNode = 2;
        car.At({0, 0, 200});
        car.Face(row.look);
        ComputeRaceProgress(&car.slot, nullptr);
        EXPECT_EQ(car.progress().wrongWay, row.wrongWay) << row.look.x << " " << row.look.z;
    }
}

// ---- finish-line crossings --------------------------------------------------------

using RaceProgressCrossing = RaceProgressFixture;

// A forward crossing is a jump from below 0.25 to above 0.75, since the distance to go falls to 0
// and starts again at a full lap. It counts a lap unless the backward flag is set, and clears both
// flags. A backward crossing sets the backward flag and leaves the pending one. The milliseconds
// are given unless the backward flag is set alone.
TEST_F(RaceProgressCrossing, TheFractionTestsAreStrictAndTheFlagsDecideTheLap)
{
    OneBigZone();
    // The car stands on a node, so its distance is the node's: fractions of a
    // lap of 1000 that are exact in binary.
    const std::vector<float> fractions{0.75f, 0.875f, 0.125f, 0.25f, 0.5f};
    std::vector<float> remaining;
    for (float f : fractions) remaining.push_back(f * 1000);
    // One more node, so that the 0.5 node also has a next node for its direction. The distances
    // along this chain go up and down freely, as the direction is taken from the positions.
    remaining.push_back(0);
    LoadPositions(StraightNodes(remaining), 1000);
    // Comparing floats with == works because the rows use the same literals as the list. An after
    // value missing from the list would give -1 and put the car off the chain, so new rows need
    // their fraction added there.
    auto nodeOf = [&](float f) {
        for (size_t k = 0; k < fractions.size(); ++k)
            if (fractions[k] == f) return int32_t(k);
        return -1;
    };
    struct Row {
        const char* name;
        float before, after;
        int32_t backward, pending;     // flags before
        int32_t lap, ms;               // result and crossing milliseconds
        int32_t backwardAfter, pendingAfter;
    };
    // (1 - 0.875) / (0.125 + 1 - 0.875) of a 1/60 s frame is 8.33 ms.
    const Row rows[] = {
        {"to exactly 0.75", 0.125f, 0.75f, 0, 0, 0, 0, 0, 0},
        {"from exactly 0.25", 0.25f, 0.875f, 0, 0, 0, 0, 0, 0},
        {"a lap", 0.125f, 0.875f, 0, 0, 1, 8, 0, 0},
        {"the start crossing", 0.125f, 0.875f, 1, 1, 0, 8, 0, 0},
        {"after a backward crossing", 0.125f, 0.875f, 1, 0, 0, 0, 0, 0},
        {"a lap still waiting for its timing", 0.125f, 0.875f, 0, 1, 1, 8, 0, 0},
        {"back to exactly 0.25", 0.875f, 0.25f, 0, 0, 0, 0, 0, 0},
        {"back from exactly 0.75", 0.75f, 0.125f, 0, 0, 0, 0, 0, 0},
        {"backwards", 0.875f, 0.125f, 0, 0, 0, 0, 1, 0},
        {"backwards while timing is pending", 0.875f, 0.125f, 0, 1, 0, 0, 1, 1},
        {"a quarter forward", 0.75f, 0.5f, 1, 1, 0, 0, 1, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The milliseconds pointer may be null. Running each row both ways shows that this changes
        // neither the lap result nor the flags.
        for (bool withMs : {true, false}) {
            TestCar car;
            ResetRaceProgress(&car.progress());
            car.progress().positionNode = nodeOf(row.after);
            car.progress().lapFraction = row.before;
            car.progress().backwardCrossing = row.backward;
            car.progress().timingPending = row.pending;
            car.At({0, 0, 100.0f * float(nodeOf(row.after))});
            int32_t ms = -1;
            EXPECT_EQ(ComputeRaceProgress(&car.slot, withMs ? &ms : nullptr), row.lap);
            EXPECT_EQ(car.progress().lapFraction, row.after);
            if (withMs) {
                EXPECT_EQ(ms, row.ms);
            }
            EXPECT_EQ(car.progress().backwardCrossing, row.backwardAfter);
            EXPECT_EQ(car.progress().timingPending, row.pendingAfter);
        }
    }
}

TEST_F(RaceProgressCrossing, ANewCarStartsBehindTheLineWithBothFlagsSet)
{
    LoadPositions(StraightNodes({300, 200, 100, 0}), 1000, 3);
    // Each field gets a value that differs from the one expected after the reset. The two flags
    // start at 0 and must end at 1, the pair that lets the first crossing be timed without
    // counting as a lap.
    RACE_PROGRESS p{};
    p.progressZone = 5;
    p.positionNode = 1;
    p.remaining = 77;
    p.lapFraction = 0.3f;
    p.racePlace = 4;
    ResetRaceProgress(&p);
    EXPECT_EQ(p.progressZone, 0);
    EXPECT_EQ(p.positionNode, 3);
    EXPECT_EQ(p.remaining, 0);
    EXPECT_EQ(p.lapFraction, 0);
    EXPECT_EQ(p.backwardCrossing, 1);
    EXPECT_EQ(p.timingPending, 1);
    EXPECT_EQ(p.racePlace, 4);   // the driver set-up and the race order own it
}

// ---- the HUD arrow ---------------------------------------------------------------

using RaceProgressArrow = RaceProgressFixture;

// Each frame may turn the arrow by at most 0.05 radians, the short way round, and the angle has to
// stay within 0 up to 2 pi. The test checks every frame as well as where the arrow ends.
TEST_F(RaceProgressArrow, TurnsAtThreeRadiansPerSecondTowardTheTrackAhead)
{
    OneBigZone();
    std::vector<float> remaining;
    for (int k = 0; k <= 20; ++k) remaining.push_back(2000.0f - 100.0f * float(k));
    LoadPositions(StraightNodes(remaining), 2000);
    struct Row {
        const char* name;
        VECTOR3 look;          // the track runs along +z
        float start, target;
    };
    // The longest way is that of the track to the right: from 0.5 to 1.25 pi is 3.43 radians
    // upward, so the arrow goes 2.86 down through 0 instead. At 0.05 a frame this takes 58 frames,
    // well within the 200 that are run.
    const Row rows[] = {
        {"track ahead", {0, 0, 1}, 0.0f, 0.75f * kPi},
        {"track to the left", {1, 0, 0}, 3.0f, 0.25f * kPi},
        {"track to the right", {-1, 0, 0}, 0.5f, 1.25f * kPi},
        {"track behind", {0, 0, -1}, 0.0f, 1.75f * kPi},
        {"through 2 pi", {1, 0, 0}, 6.2f, 0.25f * kPi},
        {"through 0", {0, 0, -1}, 0.1f, 1.75f * kPi},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TestCar car(PLAYER_LOCAL);
        ResetRaceProgress(&car.progress());
        car.progress().positionNode = 10;
        car.progress().arrowAngle = row.start;
        car.At({0, 0, 1000});
        car.Face(row.look);
        float angle = row.start;
        for (int frame = 0; frame < 200; ++frame) {
            ComputeRaceProgress(&car.slot, nullptr);
            const float now = car.progress().arrowAngle;
            ASSERT_GE(now, 0);
            ASSERT_LT(now, 2 * kPi);
            // std::remainder gives the signed difference nearest zero, so a step from just under 2
            // pi to just above 0 reads as a small positive turn and not as almost a full turn
            // back.
            const float turned = std::remainder(now - angle, 2 * kPi);
            ASSERT_LE(std::fabs(turned), 3 * kDt + 1e-5f) << "frame " << frame;
            // The short way round.
            const float wanted = std::remainder(row.target - angle, 2 * kPi);
            // Closer than one step the arrow may land on its target and then stand still, so the
            // direction of turning is checked just while more than a step is left.
            if (std::fabs(wanted) > 3 * kDt) {
                ASSERT_GT(turned * wanted, 0) << "frame " << frame;
            }
            angle = now;
        }
        EXPECT_NEAR(std::remainder(angle - row.target, 2 * kPi), 0, 1e-5f);
    }
}

TEST_F(RaceProgressArrow, OnlyALocalPlayersArrowTurns)
{
    OneBigZone();
    LoadPositions(StraightNodes({500, 400, 300, 200, 100}), 1000);
    for (int32_t type : {PLAYER_CPU, PLAYER_REMOTE, PLAYER_GHOST, PLAYER_SAMPLED, PLAYER_DEMO}) {
        TestCar car(type);
        ResetRaceProgress(&car.progress());
        car.progress().arrowAngle = 1.0f;
        car.At({0, 0, 200});
        ComputeRaceProgress(&car.slot, nullptr);
        EXPECT_EQ(car.progress().arrowAngle, 1.0f) << "type " << type;
    }
}

TEST_F(RaceProgressArrow, AnOutsideCarStillTurnsItsArrow)
{
    LoadZones({Box(0, {0, 0, 0}, 100)});
    LoadPositions(StraightNodes({500, 400, 300, 200, 100}), 1000);
    TestCar car(PLAYER_LOCAL);
    ResetRaceProgress(&car.progress());
    car.progress().positionNode = 2;
    car.At({0, -5000, 200});
    ComputeRaceProgress(&car.slot, nullptr);
    EXPECT_EQ(car.progress().wrongWay, 1);
    // One update from angle 0 gives one step of 0.05 radians. The car faces along the track, so
    // the target is 0.75 pi and the step goes up, although the distance is not updated out here.
    EXPECT_FLOAT_EQ(car.progress().arrowAngle, 3 * kDt);
}

// ---- the race-order score ------------------------------------------------------

TEST(RaceProgressScore, LapsLessTheBackwardMarkTimesTheLapLessWhatRemains)
{
    // These tests have no fixture, so the lap length is put back by hand. EXPECT does not leave
    // the function, and so the last line is reached even when a row fails.
    const float savedLap = gLapLength;
    constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
    constexpr float kInf = std::numeric_limits<float>::infinity();
    struct Row {
        int32_t laps, backward;
        float remaining, lap;
        int32_t score;
    };
    // The score is (laps - backward) * lap - remaining, after a remaining distance outside one lap
    // is shifted by a single lap. So -10 counts as 990, and three laps give 3000 - 990 = 2010;
    // 1010 counts as 10, and 2000 - 10 = 1990. INT32_MIN less a backward mark must not wrap round
    // in 32 bits.
    const Row rows[] = {
        {2, 0, 250, 1000, 1750},
        {2, 1, 250, 1000, 750},               // reversed over the line: a lap less
        {0, 1, 10, 1000, -1010},              // on the grid before the start crossing
        {0, 0, 990, 1000, -990},              // just past it
        {0, 0, -10, 1000, -990},              // just past it, still nearest the line's node
        {3, 0, -10, 1000, 2010},
        {3, 1, 1010, 1000, 1990},             // behind the line, nearest the node past it
        {1, 0, 999.75f, 1000, 0},             // truncated toward zero
        {1, 0, 0.5f, 1000, 999},
        {0, 0, -999.5f, 1000, 0},
        {INT32_MAX, 0, 0, 1e6f, INT32_MAX},   // clamped
        {INT32_MIN, 1, 0, 1e6f, INT32_MIN},
        {0, 0, 1e30f, 1000, INT32_MIN},
        {0, 0, -1e30f, 1000, INT32_MAX},
        {0, 0, -kInf, 1000, INT32_MAX},
        {0, 0, kInf, 1000, INT32_MIN},
        {3, 0, kNan, 1000, INT32_MIN},        // no measure: last
    };
    for (const Row& row : rows) {
        RACE_PROGRESS p{};
        p.backwardCrossing = row.backward;
        p.remaining = row.remaining;
        gLapLength = row.lap;
        EXPECT_EQ(ComputeRaceScore(p, row.laps), row.score) << row.laps << " laps, " << row.remaining << " to go";
    }
    gLapLength = savedLap;
}

// ---- difficulty profiles ---------------------------------------------------------

TEST(RaceProgressProfiles, TheFourRowsExactly)
{
    struct Row {
        float boost, slow, spread;
        int32_t keepBoost, keepSlowing;
        float boostSteps[4], slowSteps[3];
        float interval, distance, squared, overturn;
    };
    // The boost threshold falls from 2000 to 1000 over the rows while the slow-down threshold
    // rises from 600 to 2600, so rows in the wrong order fail here too.
    const Row rows[AI_PROFILE_COUNT] = {
        {2000, 600, 600, 0, 1, {89.44543f, 134.16815f, 178.89085f, 268.33630f}, {-178.89085f, -268.33630f, -357.78171f},
         5, 200, 40000, 3},
        {2000, 1400, 1000, 0, 1, {89.44543f, 134.16815f, 178.89085f, 268.33630f}, {-89.44543f, -178.89085f, -268.33630f},
         4, 100, 10000, 2},
        {1400, 2000, 1000, 1, 0, {89.44543f, 178.89085f, 268.33630f, 357.78171f}, {0, -89.44543f, -178.89085f}, 2.5f, 50,
         2500, 2},
        {1000, 2600, 1000, 1, 0, {89.44543f, 178.89085f, 268.33630f, 357.78171f}, {0, 0, -89.44543f}, 1, 20, 400, 1},
    };
    for (int32_t i = 0; i < AI_PROFILE_COUNT; ++i) {
        SCOPED_TRACE(i);
        const AI_DIFFICULTY_PROFILE& p = gAiProfiles[i];
        const Row& r = rows[i];
        EXPECT_EQ(p.boostThreshold, r.boost);
        EXPECT_EQ(p.slowDownThreshold, r.slow);
        EXPECT_EQ(p.placeSpread, r.spread);
        EXPECT_EQ(p.keepBoost, r.keepBoost);
        EXPECT_EQ(p.keepSlowing, r.keepSlowing);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(p.boostSteps[k], r.boostSteps[k]) << k;
        for (int k = 0; k < 3; ++k) EXPECT_EQ(p.slowDownSteps[k], r.slowSteps[k]) << k;
        EXPECT_EQ(p.stuckInterval, r.interval);
        EXPECT_EQ(p.stuckDistance, r.distance);
        EXPECT_EQ(p.stuckDistanceSquared, r.squared);
        // The square is stored beside the distance, so a change to one needs the other: 200 goes
        // with 40000 and 20 with 400.
        EXPECT_EQ(p.stuckDistanceSquared, p.stuckDistance * p.stuckDistance);
        EXPECT_EQ(p.overturnTime, r.overturn);
    }
}

TEST(RaceProgressProfiles, TheRaceSetupPicksARowByCup)
{
    // Cups 2 and 3 share row 2. Negative cups take row 0, but numbers above 4 take row 1, so the
    // two ends do not fall back to the same row.
    const int32_t rows[][2] = {{0, 0}, {-1, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3}, {5, 1}, {9, 1}};
    for (const auto& row : rows) EXPECT_EQ(AiProfileRowForCup(row[0]), row[1]) << "cup " << row[0];
    for (int32_t row = 0; row < AI_PROFILE_COUNT; ++row) {
        SelectAiProfile(row);
        EXPECT_EQ(gAiProfile, &gAiProfiles[row]);
    }
    // The first index past the four rows. A row out of range selects row 0, which also leaves the
    // default profile in place for the tests that follow.
    SelectAiProfile(4);
    EXPECT_EQ(gAiProfile, &gAiProfiles[0]);
    SelectAiProfile(-1);
    EXPECT_EQ(gAiProfile, &gAiProfiles[0]);
}

} // namespace
