// The Battle Tag navigation on every generated battle arena: one surface that
// holds nearly all the nodes, the start grid and the ready star on it, and
// the lines a test run prints; the arenas' pickups where the bots can seek
// them, and the sixteen-car room's opening chase through them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "ai/battle_bots.h"
#include "ai/battle_paths.h"
#include "objects/objects_services.h"
#include "objects/pickups.h"
#include "online/online_services.h"
#include "physics/car_grid.h"
#include "physics/car_setup.h"
#include "race/race_fixture.h"
#include "race/race_frame.h"
#include "race/race_session_setup.h"
#include "race/session_state.h"

namespace {

class BattleNavArenas : public kstest::RaceFixture {
protected:
    void SetUp() override
    {
        RaceFixture::SetUp();
        savedRole_ = gOnlineTestRole;
        savedSplit_ = gSplitRaceActive;
    }
    void TearDown() override
    {
        gSession.gameMode = GAME_MODE_NONE;
        ResetBattleBots();   // frees the graph
        gOnlineTestRole = savedRole_;
        gSplitRaceActive = savedSplit_;
        RaceFixture::TearDown();
    }
    // A Battle Tag race of `cars` cars on the arena (with its pickups, or
    // without), loaded, then the reset of a split-screen test run; its
    // standard error output. (Only the split-screen and online set-ups make
    // Battle Tag races: the grid is set up as a Single Race's.)
    std::string LoadArena(const char* folder, int32_t cars = 4, int32_t pickups = 0)
    {
        kstest::RACE_CHOICE choice;
        choice.track = folder;
        choice.cars = cars;
        choice.pickups = pickups;
        kstest::ChooseRace(choice);
        SetUpRace(GAME_MODE_SINGLE_RACE);
        gSession.gameMode = GAME_MODE_BATTLE_TAG;
        const std::string loaded = LoadRace();
        EXPECT_EQ(loaded, "");
        gSplitRaceActive = 1;
        gOnlineTestRole = "host";
        testing::internal::CaptureStderr();
        try {
            ResetBattleBots();
        } catch (...) {
            testing::internal::GetCapturedStderr();   // a failed self-check: its message reaches the test
            throw;
        }
        gSplitRaceActive = 0;   // the next set-up is not a split-screen one
        return testing::internal::GetCapturedStderr();
    }

    std::string savedRole_;
    uint8_t savedSplit_ = 0;
};

TEST_F(BattleNavArenas, EveryArenaIsOneSurfaceThatHoldsTheGridAndTheStar)
{
    for (const char* folder : {"track_16", "track_17", "track_18", "track_19", "hollendune"}) {
        SCOPED_TRACE(folder);
        const std::string err = LoadArena(folder);
        ASSERT_GT(gNavNodes.size(), 100u);

        std::vector<size_t> sizes;
        for (const NAV_NODE& node : gNavNodes) {
            if (size_t(node.component) >= sizes.size()) sizes.resize(size_t(node.component) + 1);
            ++sizes[size_t(node.component)];
        }
        int32_t largest = 0;
        for (size_t c = 0; c < sizes.size(); ++c)
            if (sizes[c] > sizes[size_t(largest)]) largest = int32_t(c);
        EXPECT_GE(double(sizes[size_t(largest)]), 0.9 * double(gNavNodes.size()))
            << sizes[size_t(largest)] << " of " << gNavNodes.size() << " nodes";

        char summary[160];
        std::snprintf(summary, sizeof summary,
                      "Battle navigation: %u surface samples, %u links, %d components (no authored nodes)\n",
                      unsigned(gNavNodes.size()), unsigned(gBotStats.edges), int(sizes.size()));
        EXPECT_NE(err.find("PASS Battle navigation: flat, ramp, platform lips and unsupported gap\n"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find(summary), std::string::npos) << err;

        // Every slot of the start grid within 150 of a linked node of that surface.
        for (int32_t slot = 0; slot < 16; ++slot) {
            VECTOR3 at;
            MATRIX3 orientation;
            GetGridPosition(slot, &at, &orientation);
            const int32_t n = FindNearestNavNode(at, largest);
            ASSERT_GE(n, 0) << "slot " << slot;
            const VECTOR3 p = gNavNodes[size_t(n)].position;
            const float d = std::sqrt((p.x - at.x) * (p.x - at.x) + (p.y - at.y) * (p.y - at.y) +
                                      (p.z - at.z) * (p.z - at.z));
            EXPECT_LE(d, 150.0f) << "slot " << slot << " at " << at.x << " " << at.y << " " << at.z;
        }

        // The ready star's line names a node of the surface.
        const WORLD_OBJECT* star = FindActiveStar();
        if (std::string(folder) != "hollendune") { ASSERT_NE(star, nullptr); }
        if (star) {
            const VECTOR3 s = star->body.pos;
            const int32_t node = FindNearestNavNode(s, -1);
            ASSERT_GE(node, 0);
            EXPECT_EQ(gNavNodes[size_t(node)].component, largest);
            char line[160];
            std::snprintf(line, sizeof line, "Battle active star: %.0f %.0f %.0f, node %d component %d\n",
                          double(s.x), double(s.y), double(s.z), int(node), int(largest));
            EXPECT_NE(err.find(line), std::string::npos) << err;
        }
        FreeRace();
    }
}

// The chase set-up of the online verification on the smallest arena: the
// human moves to a separated node 1500 to 3500 along the graph, facing back
// along its route, and becomes the carrier the bots have last seen.
TEST_F(BattleNavArenas, ChaseFixtureMovesTheHumanAlongTheGraph)
{
    LoadArena("track_16");
    PLAYER_SLOT* human = nullptr;
    for (PLAYER_SLOT* p : Players())
        if (p->type == PLAYER_LOCAL) human = p;
    ASSERT_NE(human, nullptr);
    const int32_t start = FindNearestNavNode(human->body->body.pos, -1);
    std::vector<float> costs;
    std::vector<int32_t> parents;
    SearchNavCosts(start, costs, parents, -1, nullptr, nullptr);
    gBotStats.transfers = 4;
    gBotStats.stealsFromHumans = 2;
    gBotStats.chaseTravel = 900;
    gBotStats.fleeTravel = 700;
    gBotStats.plans = 6;
    gBotStates[human->index].path = {1, 2};
    human->body->body.vel = {300, 0, 0};

    testing::internal::CaptureStderr();
    TestBattleChase(*human);
    const std::string err = testing::internal::GetCapturedStderr();
    long slot = -1;
    float cost = 0;
    ASSERT_EQ(std::sscanf(err.c_str(), "Battle chase fixture: human %ld, %f-unit navigation route\n", &slot, &cost), 2)
        << err;
    EXPECT_EQ(slot, human->index);
    EXPECT_GE(cost, 1500.0f);
    EXPECT_LE(cost, 3500.0f);

    // The car stands on a node of that cost with at least three links, facing its parent.
    const VECTOR3 at = human->body->body.pos;
    const int32_t node = FindNearestNavNode(at, -1);
    ASSERT_GE(node, 0);
    const VECTOR3 ground = gNavNodes[size_t(node)].position;
    EXPECT_NEAR(at.x, ground.x, 0.01f);
    EXPECT_NEAR(at.y, ground.y - NAV_BODY_HEIGHT, 0.01f);
    EXPECT_NEAR(at.z, ground.z, 0.01f);
    EXPECT_NEAR(costs[size_t(node)], cost, 0.5f);
    EXPECT_GE(gNavNodes[size_t(node)].links.size(), 3u);
    const VECTOR3 back = gNavNodes[size_t(parents[size_t(node)])].position;
    const float bx = back.x - ground.x, bz = back.z - ground.z, len = std::sqrt(bx * bx + bz * bz);
    const MATRIX3& m = human->body->body.matrix;
    EXPECT_GT((m.m[2][0] * bx + m.m[2][2] * bz) / len, 0.9f);
    EXPECT_EQ(human->body->body.vel.x, 0.0f);
    for (PLAYER_SLOT* p : Players()) {
        if (p == human) continue;
        const VECTOR3 d = p->body->body.pos - ground;
        EXPECT_GE(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), 1100.0f) << "slot " << p->index;
    }
    EXPECT_EQ(gLastStarHolder, human->index);
    EXPECT_TRUE(gBotStates[human->index].path.empty());
    EXPECT_EQ(gBotStats.transfers, 0u);
    EXPECT_EQ(gBotStats.stealsFromHumans, 0u);
    EXPECT_EQ(gBotStats.chaseTravel, 0.0f);
    EXPECT_EQ(gBotStats.fleeTravel, 0.0f);
    EXPECT_EQ(gBotStats.plans, 6u);

    // A graph with nothing 1500 along it; then none at all.
    const VECTOR3 here = gNavNodes[size_t(node)].position;
    gNavNodes.clear();
    for (int i = 0; i < 6; ++i) gNavNodes.push_back(NAV_NODE{{here.x + float(i) * 128, here.y, here.z}, {}, 0, 1});
    for (int i = 1; i < 6; ++i) {
        gNavNodes[size_t(i - 1)].links.push_back(i);
        gNavNodes[size_t(i)].links.push_back(i - 1);
    }
    try {
        TestBattleChase(*human);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No separated Battle Tag chase fixture");
    }
    gNavNodes.clear();
    try {
        TestBattleChase(*human);
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No bot navigation near spawn");
    }
    FreeRace();
}

// The sixteen-car online room on an arena: slot n on grid place n (the
// host's human car in front), every level pickup on the floor (past their
// first wait), then one race frame, in which a car touching a pickup takes it.
class BattleArenaRooms : public BattleNavArenas {
protected:
    // LoadArena with sixteen cars and the level pickups, the room's grid and
    // one frame as above; the number of level pickups on the floor.
    int32_t LoadRoom(const char* folder)
    {
        LoadArena(folder, 16, 1);
        for (PLAYER_SLOT* p : Players()) {
            VECTOR3 at;
            MATRIX3 orientation;
            GetGridPosition(p->index, &at, &orientation);
            PlaceCar(&p->car, &at, &orientation);
        }
        int32_t levelPickups = 0;
        for (PICKUP_SLOT& pickup : gPickups) {
            if (pickup.reserved != 0 || (pickup.state != PICKUP_WAITING && pickup.state != PICKUP_ACTIVE)) continue;
            pickup.state = PICKUP_ACTIVE;
            pickup.timer = 0.0f;
            ++levelPickups;
        }
        StepFrame(16);
        return levelPickups;
    }
};

float Distance3(VECTOR3 a, VECTOR3 b)
{
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

// Where the bots can seek pickups: every level pickup of every battle arena
// has a node of the arena's surface within the planner's 250, and none lies
// among the cars of the start grid (a car there took it before the round
// began). On the stock arenas every node of the middle of the floor (within
// half the radius of the star) lies within the planner's 1800 of a pickup, so
// that a chase across the middle can pass one.
TEST_F(BattleArenaRooms, PickupsLieOnTheSurfaceOffTheGridAndAroundTheMiddle)
{
    struct Arena {
        const char* folder;
        float radius;   // 0: its middle is not checked
    };
    const Arena arenas[] = {{"track_16", 4000}, {"track_17", 4600}, {"track_18", 5200}, {"track_19", 5800},
                            {"hollendune", 0}};
    for (const Arena& arena : arenas) {
        SCOPED_TRACE(arena.folder);
        const int32_t levelPickups = LoadRoom(arena.folder);
        EXPECT_GE(levelPickups, 8);
        for (PLAYER_SLOT* p : Players())
            EXPECT_TRUE(p->ammo == 0 && p->rouletteTime == 0.0f) << "a pickup lies on grid place " << p->index;

        const VECTOR3 middle = FindActiveStar() ? FindActiveStar()->body.pos : VECTOR3{0, 0, 0};
        const int32_t surface = gNavNodes[size_t(FindNearestNavNode(middle, -1))].component;
        std::vector<VECTOR3> onFloor;
        for (const PICKUP_SLOT& pickup : gPickups) {
            if (pickup.reserved != 0 || pickup.state == PICKUP_FREE) continue;
            const int32_t n = FindNearestNavNode(pickup.home, surface);
            ASSERT_GE(n, 0);
            EXPECT_LE(Distance3(gNavNodes[size_t(n)].position, pickup.home), 250.0f)
                << "pickup " << pickup.index << " at " << pickup.home.x << " " << pickup.home.z;
            onFloor.push_back(pickup.home);
        }
        if (arena.radius == 0) {
            FreeRace();
            continue;
        }
        int32_t middleNodes = 0, uncovered = 0;
        for (const NAV_NODE& node : gNavNodes) {
            const float dx = node.position.x - middle.x, dz = node.position.z - middle.z;
            if (node.component != surface || std::sqrt(dx * dx + dz * dz) > 0.5f * arena.radius) continue;
            ++middleNodes;
            bool near = false;
            for (const VECTOR3& p : onFloor) near = near || Distance3(node.position, p) <= 1800.0f;
            uncovered += !near;
        }
        EXPECT_GT(middleNodes, 100);
        EXPECT_EQ(uncovered, 0) << "of " << middleNodes << " nodes in the middle";
        FreeRace();
    }
}

// The opening chase of the sixteen-car online room on its arena: the human
// carries the star at the chase fixture, and the bots on the grid, none
// holding a weapon and all more than 2200 from it, plan one after another.
// Some route through a level pickup on their way, as bots keep doing through
// the round. With the arena's pickups only along the walls (one of them among
// the grid's cars) none did, and in about a third of the rooms no bot chose a
// pickup route in the whole round.
TEST_F(BattleArenaRooms, WeaponlessBotsOnTheGridDetourThroughPickupsToTheCarrier)
{
    LoadRoom("track_16");
    std::vector<PLAYER_SLOT*> bots;
    PLAYER_SLOT* human = nullptr;
    for (PLAYER_SLOT* p : Players()) {
        if (p->type == PLAYER_LOCAL) human = p;
        if (p->type == PLAYER_CPU && p->ammo == 0 && p->rouletteTime == 0.0f) bots.push_back(p);
    }
    ASSERT_NE(human, nullptr);
    testing::internal::CaptureStderr();
    TestBattleChase(*human);
    testing::internal::GetCapturedStderr();
    GiveBattleStar(FindActiveStar(), nullptr, human);
    ASSERT_EQ(GetBattleStarCarrierSlot(), human->index);
    gBotStats = BOT_STATS{};

    std::vector<int32_t> taken;
    for (PLAYER_SLOT* bot : bots) {
        ++gFrameCounter;   // one search per race frame
        BOT_STATE& state = gBotStates[bot->index];
        PlanBotPath(*bot, state);
        ASSERT_FALSE(state.path.empty()) << "slot " << bot->index;
        EXPECT_EQ(state.targetSlot, human->index);
        EXPECT_GT(Distance3(bot->body->body.pos, human->body->body.pos), 2200.0f) << "slot " << bot->index;
        if (state.pickupTarget < 0) continue;
        // The route ends at the pickup, which no other bot was heading for.
        const VECTOR3 end = gNavNodes[size_t(state.path.back())].position;
        EXPECT_LE(Distance3(end, gPickups[state.pickupTarget].position), 250.0f) << "slot " << bot->index;
        EXPECT_EQ(std::count(taken.begin(), taken.end(), state.pickupTarget), 0) << "slot " << bot->index;
        taken.push_back(state.pickupTarget);
    }
    EXPECT_EQ(gBotStats.chasePlans, uint32_t(bots.size()));
    EXPECT_GE(gBotStats.pickupRoutes, 1u);
    EXPECT_EQ(gBotStats.pickupRoutes, uint32_t(taken.size()));
    FreeRace();
}

} // namespace
