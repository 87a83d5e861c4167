// The bots' path planner on hand-made graphs with hand-made cars, pickups,
// stars and carrier: the search's order and cost terms, the request queue and
// its one search per frame, the keep rules, the intercept point, the goal by
// situation (chase, pickup detour, flee, wander) and the escape self-checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "ai/battle_paths.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/star_pickup.h"
#include "physics/player_list_fixture.h"
#include "physics/player_slots.h"
#include "race/race_frame.h"
#include "race/session_state.h"

namespace {

constexpr float kBody = -NAV_BODY_HEIGHT;   // a car body's y over ground at y 0

void AddNode(VECTOR3 at, int32_t clearance = 1)
{
    gNavNodes.push_back(NAV_NODE{at, {}, 0, clearance});
}
void Link(int32_t a, int32_t b)
{
    gNavNodes[size_t(a)].links.push_back(b);
    gNavNodes[size_t(b)].links.push_back(a);
}

// cols x rows nodes 128 apart from (x0, 0, z0), node r * cols + c, each linked
// to its eight (or four) neighbours; clearance and components as the build
// computes them.
void BuildGrid(int32_t cols, int32_t rows, bool diagonals = true, float x0 = 0, float z0 = 0)
{
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c) gNavNodes.push_back(NAV_NODE{{x0 + float(c) * 128, 0, z0 + float(r) * 128}, {}, -1, 0});
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < cols; ++c)
            for (int32_t dr = -1; dr <= 1; ++dr)
                for (int32_t dc = -1; dc <= 1; ++dc) {
                    const int32_t nr = r + dr, nc = c + dc;
                    if ((!dr && !dc) || nr < 0 || nc < 0 || nr >= rows || nc >= cols) continue;
                    if (!diagonals && dr && dc) continue;
                    gNavNodes[size_t(r * cols + c)].links.push_back(nr * cols + nc);
                }
    ComputeNavClearance();
    LabelNavComponents();
}

class BotPaths : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedList_ = gPlayerList;
        savedObjects_ = gObjectList;
        savedStar_ = gBattleStarObject;
        savedFrame_ = gFrameCounter;
        savedMode_ = gSession.gameMode;
        std::memcpy(savedPickups_.get(), gPickups, sizeof gPickups);
        for (PICKUP_SLOT& p : gPickups) p.state = PICKUP_WAITING;
        gSession.gameMode = GAME_MODE_NONE;
        ResetBattleBots();   // records, counters and queue back; no graph outside Battle Tag
        gPlayerList = nullptr;
        gObjectList = nullptr;
        gBattleStarObject = nullptr;
        gFrameCounter = 100;
    }
    void TearDown() override
    {
        for (int32_t i : used_) gPlayerSlots[i] = PLAYER_SLOT{};
        gPlayerList = savedList_;
        gObjectList = savedObjects_;
        gBattleStarObject = savedStar_;
        gFrameCounter = savedFrame_;
        std::memcpy(gPickups, savedPickups_.get(), sizeof gPickups);
        gNavNodes.clear();
        ResetBattleBots();
        gSession.gameMode = savedMode_;
    }

    // A car in slot `index` on the player list, its body at `at` looking along `look`.
    PLAYER_SLOT* AddCar(int32_t index, VECTOR3 at, VECTOR3 look = {1, 0, 0}, int32_t type = PLAYER_CPU)
    {
        PLAYER_SLOT* p = &gPlayerSlots[index];
        *p = PLAYER_SLOT{};
        p->index = index;
        p->type = type;
        p->heldWeapon = -1;
        WORLD_OBJECT* body = &bodies_[size_t(index)];
        *body = WORLD_OBJECT{};
        body->owner = p;
        body->body.bodyCollide = 1;
        body->body.pos = at;
        const VECTOR3 target{at.x + look.x, at.y + look.y, at.z + look.z};
        BuildLookMatrix(&at, &target, &body->body.matrix);
        p->body = body;
        p->car.body = body;
        AppendToPlayerList(p);
        used_.push_back(index);
        return p;
    }
    void GiveStar(PLAYER_SLOT* carrier)
    {
        carried_ = WORLD_OBJECT{};
        carried_.owner = carrier;
        gBattleStarObject = &carried_;
    }
    // A star waiting to be taken at a point.
    void PlaceReadyStar(VECTOR3 at)
    {
        ready_ = WORLD_OBJECT{};
        readyData_ = STAR_DATA{};
        readyData_.state = STAR_WAITING;
        ready_.type = OBJECT_TYPE_STAR;
        ready_.data = &readyData_;
        ready_.body.pos = at;
        gObjectList = &ready_;
    }
    static void MakePickup(int32_t index, VECTOR3 at, int32_t reserved = 0)
    {
        gPickups[index].state = PICKUP_ACTIVE;
        gPickups[index].reserved = reserved;
        gPickups[index].position = at;
    }
    static void Plan(PLAYER_SLOT* p) { PlanBotPath(*p, gBotStates[p->index]); }
    static int32_t Goal(const PLAYER_SLOT* p)
    {
        const BOT_STATE& s = gBotStates[p->index];
        return s.path.empty() ? -1 : s.path.back();
    }
    static VECTOR3 At(int32_t node) { return gNavNodes[size_t(node)].position; }

    std::unique_ptr<WORLD_OBJECT[]> bodies_ = std::make_unique<WORLD_OBJECT[]>(PLAYER_SLOT_COUNT);
    WORLD_OBJECT carried_{};
    WORLD_OBJECT ready_{};
    STAR_DATA readyData_{};
    std::vector<int32_t> used_;

private:
    PLAYER_SLOT* savedList_ = nullptr;
    WORLD_OBJECT* savedObjects_ = nullptr;
    WORLD_OBJECT* savedStar_ = nullptr;
    uint32_t savedFrame_ = 0;
    int32_t savedMode_ = 0;
    std::unique_ptr<PICKUP_SLOT[]> savedPickups_ = std::make_unique<PICKUP_SLOT[]>(PICKUP_SLOT_COUNT);
};

// --- The search -------------------------------------------------------------------------

TEST_F(BotPaths, EqualCostsSettleTheLowerNodeFirst)
{
    BuildGrid(6, 5, false);
    std::vector<float> costs;
    std::vector<int32_t> parents;
    SearchNavCosts(0, costs, parents, -1, nullptr, nullptr);
    EXPECT_EQ(parents[0], -1);
    for (size_t v = 1; v < gNavNodes.size(); ++v) {
        // Every neighbour one link nearer the start ties; the lowest index is the parent.
        int32_t lowest = -1;
        for (int32_t u : gNavNodes[v].links)
            if (costs[size_t(u)] + 128.0f == costs[v] && (lowest < 0 || u < lowest)) lowest = u;
        EXPECT_EQ(parents[v], lowest) << "node " << v;
    }
    EXPECT_EQ(parents[7], 1);   // (1, 1): from (1, 0) and (0, 1), nodes 1 and 6
    EXPECT_EQ(costs[29], 9 * 128.0f);
}

// A chain of nodes, each term of the search on its own.
TEST_F(BotPaths, EachCostTermAddsWhatItShould)
{
    struct Case {
        const char* name;
        std::vector<VECTOR3> chain;   // linked in order, searched from the first
        int32_t borderNode;           // clearance 0, -1 none
        int32_t avoid;
        bool flee;
        VECTOR3 look;
        float lastCost;
    };
    const float climb = std::sqrt(128.0f * 128.0f + 50.0f * 50.0f);
    std::vector<VECTOR3> far;
    for (int i = 0; i < 8; ++i) far.push_back({float(i) * 128, 0, 0});
    const Case cases[] = {
        {"plain", {{0, 0, 0}, {128, 0, 0}, {256, 0, 0}}, -1, -1, false, {1, 0, 0}, 256},
        {"avoided node", {{0, 0, 0}, {128, 0, 0}, {256, 0, 0}}, -1, 1, false, {1, 0, 0}, 256 + 1800},
        {"avoided node, flee", {{0, 0, 0}, {128, 0, 0}, {256, 0, 0}}, -1, 1, true, {1, 0, 0}, 256 + 1800},
        {"flee, straight on", {{0, 0, 0}, {128, 0, 0}, {256, 0, 0}}, -1, -1, true, {1, 0, 0}, 256},
        {"border node", {{0, 0, 0}, {128, 0, 0}, {256, 0, 0}}, 2, -1, true, {1, 0, 0}, 256 + 350},
        {"border node, no flee", {{0, 0, 0}, {128, 0, 0}, {256, 0, 0}}, 2, -1, false, {1, 0, 0}, 256},
        {"climbing", {{0, 0, 0}, {128, 0, 0}, {256, -50, 0}}, -1, -1, true, {1, 0, 0}, 128 + climb + 150},
        {"descending", {{0, 0, 0}, {128, 0, 0}, {256, 50, 0}}, -1, -1, true, {1, 0, 0}, 128 + climb},
        {"right-angle turn", {{0, 0, 0}, {128, 0, 0}, {128, 0, 128}}, -1, -1, true, {1, 0, 0}, 256 + 260},
        {"turn, no flee", {{0, 0, 0}, {128, 0, 0}, {128, 0, 128}}, -1, -1, false, {1, 0, 0}, 256},
        {"against the look near the start", {{0, 0, 0}, {128, 0, 0}, {256, 0, 0}}, -1, -1, true, {-1, 0, 0}, 256 + 1800},
        {"against the look, only within 600", far, -1, -1, true, {-1, 0, 0}, 896 + 5 * 900},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gNavNodes.clear();
        for (size_t i = 0; i < c.chain.size(); ++i) AddNode(c.chain[i], int32_t(i) == c.borderNode ? 0 : 1);
        for (size_t i = 1; i < c.chain.size(); ++i) Link(int32_t(i - 1), int32_t(i));
        std::vector<float> costs;
        std::vector<int32_t> parents;
        FleeExtras extras;
        SearchNavCosts(0, costs, parents, c.avoid, c.flee ? &c.look : nullptr, c.flee ? &extras : nullptr);
        EXPECT_NEAR(costs.back(), c.lastCost, 0.01f);
    }
}

TEST_F(BotPaths, FleeExtrasFollowThePath)
{
    // 0 - 1 - 2 straight on, then a right angle to 3.
    for (VECTOR3 p : {VECTOR3{0, 0, 0}, {128, 0, 0}, {256, 0, 0}, {256, 0, 300}}) AddNode(p);
    Link(0, 1);
    Link(1, 2);
    Link(2, 3);
    const VECTOR3 look{1, 0, 0};
    std::vector<float> costs;
    std::vector<int32_t> parents;
    FleeExtras extras;
    SearchNavCosts(0, costs, parents, -1, &look, &extras);
    EXPECT_FLOAT_EQ(extras.pathLength[3], 556.0f);
    EXPECT_FLOAT_EQ(extras.turnSum[2], 0.0f);
    EXPECT_FLOAT_EQ(extras.turnSum[3], 1.0f);
    EXPECT_EQ(extras.nearWaypoint[0], 0);
    EXPECT_EQ(extras.nearWaypoint[1], 1);
    EXPECT_EQ(extras.nearWaypoint[2], 2);   // cost 256
    EXPECT_EQ(extras.nearWaypoint[3], 2);   // cost 816: the last one within 450
}

TEST_F(BotPaths, FleeSearchEndsPastCost12000)
{
    for (int i = 0; i < 120; ++i) AddNode({float(i) * 128, 0, 0});
    for (int i = 1; i < 120; ++i) Link(i - 1, i);
    const VECTOR3 look{1, 0, 0};
    std::vector<float> costs;
    std::vector<int32_t> parents;
    FleeExtras extras;
    SearchNavCosts(0, costs, parents, -1, &look, &extras);
    EXPECT_EQ(costs[94], 94 * 128.0f);             // 12032, reached but never expanded
    EXPECT_EQ(costs[95], NAV_UNREACHED_COST);
    EXPECT_EQ(parents[95], -1);
    SearchNavCosts(0, costs, parents, -1, nullptr, nullptr);
    EXPECT_EQ(costs[119], 119 * 128.0f);
}

// --- The queue --------------------------------------------------------------------------

TEST_F(BotPaths, OneSearchPerFrameTheOtherBotWaits)
{
    BuildGrid(20, 3);
    PLAYER_SLOT* a = AddCar(1, {0, kBody, 128});
    PLAYER_SLOT* b = AddCar(2, {128, kBody, 128});
    Plan(a);
    Plan(b);
    EXPECT_EQ(gBotStats.plans, 1u);
    EXPECT_EQ(gBotStats.deferredPlans, 1u);
    EXPECT_FALSE(gBotStates[1].path.empty());
    EXPECT_TRUE(gBotStates[2].path.empty());
    EXPECT_TRUE(gBotStates[2].queued);
    EXPECT_EQ(gLastPlanFrame, 100);
    Plan(b);   // still the same frame
    EXPECT_EQ(gBotStats.plans, 1u);
    EXPECT_EQ(gBotStats.deferredPlans, 2u);
    EXPECT_EQ(gBotPlanQueue.size(), 1u);   // queued once
    ++gFrameCounter;
    Plan(b);
    EXPECT_EQ(gBotStats.plans, 2u);
    EXPECT_FALSE(gBotStates[2].path.empty());
    EXPECT_FALSE(gBotStates[2].queued);
    EXPECT_TRUE(gBotPlanQueue.empty());
    EXPECT_EQ(gBotStats.peakPlansPerFrame, 1u);
    EXPECT_FLOAT_EQ(gBotStates[1].repathTime, 1.075f);   // staggered by slot
    EXPECT_FLOAT_EQ(gBotStates[2].repathTime, 1.15f);
}

TEST_F(BotPaths, TheCarriersRequestOvertakes)
{
    BuildGrid(40, 3);
    PLAYER_SLOT* first = AddCar(0, {0, kBody, 128});
    PLAYER_SLOT* a = AddCar(1, {128, kBody, 128});
    PLAYER_SLOT* carrier = AddCar(2, {2560, kBody, 128});
    GiveStar(carrier);
    Plan(first);     // this frame's search
    Plan(a);         // waits
    Plan(carrier);   // goes ahead of it
    ASSERT_EQ(gBotPlanQueue.size(), 2u);
    EXPECT_EQ(gBotPlanQueue[0], 2);
    EXPECT_EQ(gBotPlanQueue[1], 1);
    ++gFrameCounter;
    Plan(a);
    EXPECT_TRUE(gBotStates[1].path.empty());
    Plan(carrier);
    EXPECT_EQ(gBotStats.fleePlans, 1u);
    EXPECT_FALSE(gBotStates[2].queued);
    ++gFrameCounter;
    Plan(a);
    EXPECT_EQ(gBotStats.chasePlans, 2u);
    EXPECT_EQ(gBotStates[1].targetSlot, 2);
}

TEST_F(BotPaths, StaleHeadsAreDropped)
{
    struct Case {
        const char* name;
        void (*spoil)(PLAYER_SLOT*);
    };
    const Case cases[] = {
        {"recovering", [](PLAYER_SLOT* p) { gBotStates[p->index].recoverTime = 0.5f; }},
        {"finished", [](PLAYER_SLOT* p) { p->finishTimeMs = 30000; }},
        {"no longer an AI driver", [](PLAYER_SLOT* p) { p->type = PLAYER_LOCAL; }},
        {"not colliding", [](PLAYER_SLOT* p) { p->body->body.bodyCollide = 0; }},
        {"no body", [](PLAYER_SLOT* p) { p->body = nullptr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++gFrameCounter;
        gNavNodes.clear();
        gBotPlanQueue.clear();
        BuildGrid(20, 3);
        for (BOT_STATE& s : gBotStates) ResetBotState(s);
        gBotStats = BOT_STATS{};
        gPlayerList = nullptr;
        PLAYER_SLOT* first = AddCar(0, {0, kBody, 128});
        PLAYER_SLOT* stale = AddCar(1, {128, kBody, 128});
        PLAYER_SLOT* next = AddCar(2, {256, kBody, 128});
        Plan(first);
        Plan(stale);
        Plan(next);
        ASSERT_EQ(gBotPlanQueue.size(), 2u);
        c.spoil(stale);
        ++gFrameCounter;
        Plan(next);
        EXPECT_EQ(gBotStats.plans, 2u);
        EXPECT_FALSE(gBotStates[1].queued);
        EXPECT_TRUE(gBotStates[1].path.empty());
        EXPECT_FALSE(gBotStates[2].path.empty());
        EXPECT_TRUE(gBotPlanQueue.empty());
    }
}

TEST_F(BotPaths, RequestQueueIsARingThatKeepsItsOrder)
{
    BOT_PLAN_QUEUE q;
    for (int32_t round = 0; round < 40; ++round) {   // goes round the ring's end many times
        q.push_back(round % 30);
        q.push_front(29 - round % 30);
        EXPECT_EQ(q.front(), 29 - round % 30);
        q.pop_front();
        EXPECT_EQ(q.front(), round % 30);
        q.pop_front();
        EXPECT_TRUE(q.empty());
    }
    q = {4, 7, 9, 11};
    q.push_front(2);
    q.erase(9);
    ASSERT_EQ(q.size(), 4u);
    const int32_t order[] = {2, 4, 7, 11};
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(q[i], order[i]);
    q.erase(5);   // not waiting
    EXPECT_EQ(q.size(), 4u);
    q.clear();
    for (int32_t i = 0; i < 31; ++i) q.push_back(i);
    EXPECT_EQ(q.size(), 30u);   // the ring holds every slot once
    q.pop_front();
    q.pop_front();
    q.push_front(40);
    EXPECT_EQ(q.front(), 40);
    EXPECT_EQ(q[1], 2);
    EXPECT_EQ(q[28], 29);
}

// --- Keeping a path ---------------------------------------------------------------------

TEST_F(BotPaths, KeepRules)
{
    enum Holder { NONE, SELF, OTHER };
    struct Case {
        const char* name;
        Holder holder;
        int32_t pickup;
        int32_t pathEnd;       // the path runs along the middle row from x 0 to this column
        float pathAge;
        float holderMoved;     // the carrier's distance from plannedRef
        int32_t star;          // 0 none, else a ready star this far from plannedRef
        bool replanned;        // replanCount moved on since the plan
        bool otherHolder;      // planned under another carrier
        bool kept;
    };
    const Case cases[] = {
        {"pickup, 256 to go", NONE, 3, 2, 0, 0, 0, false, false, true},
        {"pickup, 131 to go", NONE, 3, 1, 0, 0, 0, false, false, false},
        {"carrier, 771 left", SELF, -1, 6, 5, 0, 0, false, false, true},
        {"carrier, 643 left", SELF, -1, 5, 0, 0, 0, false, false, false},
        {"chaser, young path", OTHER, -1, 4, 1.0f, 900, 0, false, false, true},
        {"chaser, young path but near its end", OTHER, -1, 3, 0.5f, 0, 0, false, false, false},
        {"chaser, old path, carrier moved 599", OTHER, -1, 4, 2.0f, 599, 0, false, false, true},
        {"chaser, old path, carrier moved 601", OTHER, -1, 4, 2.0f, 601, 0, false, false, false},
        {"star still where it was", NONE, -1, 2, 5, 0, 170, false, false, true},
        {"star moved", NONE, -1, 2, 5, 0, 190, false, false, false},
        {"star, 131 to go", NONE, -1, 1, 5, 0, 10, false, false, false},
        {"no star", NONE, -1, 2, 5, 0, 0, false, false, false},
        {"recovered since", OTHER, -1, 4, 1.0f, 0, 0, true, false, false},
        {"another carrier", OTHER, -1, 4, 1.0f, 0, 0, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++gFrameCounter;
        gNavNodes.clear();
        gBotPlanQueue.clear();
        BuildGrid(40, 3);
        for (BOT_STATE& s : gBotStates) ResetBotState(s);
        gBotStats = BOT_STATS{};
        gPlayerList = nullptr;
        gBattleStarObject = nullptr;
        gObjectList = nullptr;
        PLAYER_SLOT* bot = AddCar(3, {0, kBody, 128});
        const VECTOR3 ref{3000, kBody, 128};
        int32_t holderIndex = -1;
        if (c.holder == SELF) {
            GiveStar(bot);
            holderIndex = 3;
        } else if (c.holder == OTHER) {
            GiveStar(AddCar(5, {ref.x + c.holderMoved, kBody, 128}));
            holderIndex = 5;
        }
        if (c.star) PlaceReadyStar({ref.x, ref.y, ref.z + float(c.star)});
        BOT_STATE& s = gBotStates[3];
        for (int32_t col = 0; col <= c.pathEnd; ++col) s.path.push_back(40 + col);
        const std::vector<int32_t> path = s.path;
        s.pathCursor = 1;
        s.pickupTarget = c.pickup;
        s.pathAge = c.pathAge;
        s.plannedHolder = c.otherHolder ? 7 : holderIndex;
        s.replanCount = 2;
        s.plannedReplanCount = c.replanned ? 1 : 2;
        s.plannedRef = ref;
        s.queued = true;
        gBotPlanQueue.push_back(3);
        Plan(bot);
        EXPECT_EQ(gBotStats.retainedRoutes, c.kept ? 1u : 0u);
        EXPECT_EQ(gBotStats.plans, c.kept ? 0u : 1u);
        EXPECT_FALSE(s.queued);
        EXPECT_TRUE(gBotPlanQueue.empty());
        if (c.kept) {
            EXPECT_EQ(s.path, path);
            EXPECT_FLOAT_EQ(s.repathTime, 0.35f);
            EXPECT_EQ(s.pickupTarget, c.pickup);
        }
    }
}

// --- The intercept point ----------------------------------------------------------------

TEST_F(BotPaths, InterceptPoint)
{
    struct Case {
        const char* name;
        VECTOR3 target, velocity;
        float topSpeed;
        int32_t crowd;   // other cars nearer the target than the chaser
        VECTOR3 expected;
    };
    const float closing = 800.0f / 2200.0f * (620.0f / 650.0f) * 1000.0f;   // head-on: t = 800 / (1200 + 1000)
    const float slower = (400.0f / 600.0f) * (220.0f / 650.0f) * 600.0f;
    const Case cases[] = {
        {"crossing, held to 0.55 s", {0, 0, 2000}, {1000, 0, 0}, 0, 0, {550, 0, 2000}},
        {"head-on", {0, 0, 800}, {0, 0, -1000}, 0, 0, {0, 0, 800 - closing}},
        {"head-on, faster chaser", {0, 0, 800}, {0, 0, -1000}, 2000, 0,
         {0, 0, 800 - 800.0f / 2800.0f * (620.0f / 650.0f) * 1000.0f}},
        {"slower target, crowd 0", {0, 0, 1000}, {0, 0, 600}, 0, 0, {0, 0, 1000 + 0.55f * 600}},
        {"slower target, crowd 1", {0, 0, 1000}, {0, 0, 600}, 0, 1, {0, 0, 1000 + 0.55f * 600}},
        {"slower target, crowd 2", {0, 0, 1000}, {0, 0, 600}, 0, 2, {0, 0, 1000 + 1.15f * 600}},
        {"slower target close by, crowd 2", {0, 0, 400}, {0, 0, 600}, 0, 2, {0, 0, 400 + slower}},
        {"within the ramp's start", {0, 0, 170}, {0, 0, 600}, 0, 0, {0, 0, 170}},
        {"as fast as the chaser", {0, 0, 1000}, {0, 0, 1200}, 0, 0, {0, 0, 1000 + 0.55f * 1200}},
        {"vertical speed ignored", {0, 0, 1000}, {0, 900, 0}, 0, 0, {0, 0, 1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gPlayerList = nullptr;
        PLAYER_SLOT* self = AddCar(0, {0, 0, 0});
        PLAYER_SLOT* target = AddCar(1, c.target);
        self->car.topSpeed = c.topSpeed;
        target->body->body.vel = c.velocity;
        for (int32_t i = 0; i < 3; ++i) {
            // Crowding cars beside the target; the others far behind the chaser.
            const bool near = i < c.crowd;
            AddCar(2 + i, near ? VECTOR3{c.target.x + 50, 0, c.target.z} : VECTOR3{0, 0, -5000});
        }
        const VECTOR3 at = PredictInterceptPoint(*self, *target);
        EXPECT_NEAR(at.x, c.expected.x, 0.5f);
        EXPECT_NEAR(at.y, c.expected.y, 0.5f);
        EXPECT_NEAR(at.z, c.expected.z, 0.5f);
    }
}

TEST_F(BotPaths, ChaseGoalIsTheInterceptNodeOrTheNodeUnderTheCarrier)
{
    BuildGrid(30, 3);
    PLAYER_SLOT* bot = AddCar(0, {0, kBody, 128});
    PLAYER_SLOT* carrier = AddCar(1, {2560, kBody, 128});
    GiveStar(carrier);
    bot->ammo = 1;   // no pickup detour
    carrier->body->body.vel = {0, 0, 300};   // the intercept stays on the road
    Plan(bot);
    const VECTOR3 intercept = PredictInterceptPoint(*bot, *carrier);
    EXPECT_EQ(Goal(bot), FindNearestNavNode(intercept, 0));
    EXPECT_EQ(At(Goal(bot)).z, 256.0f);

    carrier->body->body.vel = {0, 0, -2000};   // 1100 off the road's side
    ++gFrameCounter;
    ResetBotState(gBotStates[0]);
    Plan(bot);
    EXPECT_EQ(Goal(bot), 1 * 30 + 20);   // under the carrier
    EXPECT_EQ(gBotStats.chasePlans, 2u);
    EXPECT_EQ(gBotStates[0].targetSlot, 1);
    EXPECT_EQ(gBotStates[0].plannedHolder, 1);
    EXPECT_EQ(gBotStates[0].plannedRef.x, 2560.0f);
}

// --- Pickup detours ---------------------------------------------------------------------

// A road of 40 nodes along x with side nodes off it at x 1088, one per case;
// the carrier stands at the far end.
class BotPickupDetours : public BotPaths {
protected:
    int32_t AddSideNode(float z)
    {
        AddNode({1088, 0, z});
        const int32_t n = int32_t(gNavNodes.size()) - 1;
        Link(n, 8);
        Link(n, 9);
        return n;
    }
    void BuildRoad()
    {
        for (int i = 0; i < 40; ++i) AddNode({float(i) * 128, 0, 0});
        for (int i = 1; i < 40; ++i) Link(i - 1, i);
    }
};

TEST_F(BotPickupDetours, TakenWithin150AndMarked)
{
    struct Case {
        const char* name;
        float side;               // the side node's offset; the detour grows with it (195: 146, 205: 156)
        VECTOR3 botAt;
        int32_t ammo;
        float roulette;
        float carrierX;
        int32_t reserved;
        bool taken;
    };
    const Case cases[] = {
        {"detour 56", 100, {0, kBody, 0}, 0, 0, 4992, 0, true},
        {"detour 146", 195, {0, kBody, 0}, 0, 0, 4992, 0, true},
        {"detour 156", 205, {0, kBody, 0}, 0, 0, 4992, 0, false},
        {"holding ammunition", 100, {0, kBody, 0}, 2, 0, 4992, 0, false},
        {"roulette running", 100, {0, kBody, 0}, 0, 1.5f, 4992, 0, false},
        {"carrier within 2200", 100, {0, kBody, 0}, 0, 0, 2100, 0, false},
        {"a trap, not a level pickup", 100, {0, kBody, 0}, 0, 0, 4992, 1, false},
        {"behind the car", 100, {1408, kBody, 0}, 0, 0, 4992, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gNavNodes.clear();
        for (BOT_STATE& s : gBotStates) ResetBotState(s);
        gBotStats = BOT_STATS{};
        gPlayerList = nullptr;
        for (PICKUP_SLOT& p : gPickups) p.state = PICKUP_WAITING;
        BuildRoad();
        const int32_t side = AddSideNode(c.side);
        ComputeNavClearance();
        LabelNavComponents();
        PLAYER_SLOT* bot = AddCar(0, c.botAt);
        bot->ammo = c.ammo;
        bot->rouletteTime = c.roulette;
        GiveStar(AddCar(1, {c.carrierX, kBody, 0}));
        MakePickup(17, {1088, kBody, c.side}, c.reserved);
        ++gFrameCounter;
        Plan(bot);
        EXPECT_EQ(gBotStats.pickupRoutes, c.taken ? 1u : 0u);
        EXPECT_EQ(gBotStates[0].pickupTarget, c.taken ? 17 : -1);
        EXPECT_EQ(Goal(bot) == side, c.taken);
        EXPECT_EQ(gBotStates[0].targetSlot, 1);
    }
}

TEST_F(BotPickupDetours, ASecondBotPays600ForAMarkedPickup)
{
    BuildRoad();
    const int32_t nearSide = AddSideNode(100);    // detour 56
    const int32_t farSide = AddSideNode(-180);    // detour 131
    ComputeNavClearance();
    LabelNavComponents();
    PLAYER_SLOT* first = AddCar(0, {0, kBody, 0});
    PLAYER_SLOT* second = AddCar(2, {0, kBody, 0});
    GiveStar(AddCar(1, {4992, kBody, 0}));
    MakePickup(3, {1088, kBody, 100});
    MakePickup(4, {1088, kBody, -180});
    Plan(first);
    EXPECT_EQ(Goal(first), nearSide);
    EXPECT_EQ(gBotStates[0].pickupTarget, 3);
    ++gFrameCounter;
    Plan(second);
    EXPECT_EQ(Goal(second), farSide);
    EXPECT_EQ(gBotStates[2].pickupTarget, 4);

    // Unmarked, the second bot would have taken the cheaper one too.
    gBotStates[0].pickupTarget = -1;
    ResetBotState(gBotStates[2]);
    ++gFrameCounter;
    Plan(second);
    EXPECT_EQ(gBotStates[2].pickupTarget, 3);
    EXPECT_EQ(gBotStats.pickupRoutes, 3u);
}

// --- Fleeing and wandering --------------------------------------------------------------

TEST_F(BotPaths, CarrierOnADeadEndRoadFleesWhereTheRoadGoesOn)
{
    BuildGrid(60, 3);   // x 0 .. 7552, middle row off the border
    PLAYER_SLOT* carrier = AddCar(0, {0, kBody, 128});
    GiveStar(carrier);
    Plan(carrier);
    EXPECT_EQ(gBotStats.fleePlans, 1u);
    EXPECT_EQ(gBotStats.escapeLoops, 0u);
    const int32_t goal = Goal(carrier);
    ASSERT_GE(goal, 0);
    EXPECT_EQ(gBotStates[0].lastFleeGoal, goal);
    EXPECT_GE(At(goal).x, 3000.0f);
    EXPECT_LE(At(goal).x, 7552.0f - 1200.0f);   // the road goes on 1200 past it
    EXPECT_FLOAT_EQ(gBotStates[0].repathTime, 1.5f);
    EXPECT_EQ(gBotStats.escapeRoutes, 1u);
    EXPECT_NEAR(gBotStats.escapeLengthSum, At(goal).x, 200.0f);
    EXPECT_EQ(gBotStates[0].plannedHolder, 0);
}

TEST_F(BotPaths, CarrierWithNoOnwardRoadTakesTheFarthestNodeBelow5500)
{
    BuildGrid(30, 3);   // x 0 .. 3712: no candidate has 1200 of road beyond it
    PLAYER_SLOT* carrier = AddCar(0, {0, kBody, 128});
    GiveStar(carrier);
    Plan(carrier);
    EXPECT_EQ(gBotStats.fleePlans, 1u);
    EXPECT_EQ(gBotStates[0].lastFleeGoal, -1);
    EXPECT_EQ(Goal(carrier), 30 + 28);   // x 3584: the last node off the border
}

TEST_F(BotPaths, CarrierOnALoopClosesAnEscapeCircuit)
{
    // A square ring road three nodes wide, 20 nodes a side: its middle line
    // runs 9216 round.
    const int32_t side = 20;
    for (int32_t r = 0; r < side; ++r)
        for (int32_t c = 0; c < side; ++c) {
            const bool ring = r < 3 || c < 3 || r >= side - 3 || c >= side - 3;
            gNavNodes.push_back(NAV_NODE{{float(c) * 128, 0, float(r) * 128}, {}, -1, 0});
            if (!ring) gNavNodes.back().position.y = 1e6f;   // a hole, never linked
        }
    for (int32_t r = 0; r < side; ++r)
        for (int32_t c = 0; c < side; ++c)
            for (int32_t dr = -1; dr <= 1; ++dr)
                for (int32_t dc = -1; dc <= 1; ++dc) {
                    const int32_t nr = r + dr, nc = c + dc;
                    if ((!dr && !dc) || nr < 0 || nc < 0 || nr >= side || nc >= side) continue;
                    if (gNavNodes[size_t(r * side + c)].position.y != 0 || gNavNodes[size_t(nr * side + nc)].position.y != 0)
                        continue;
                    gNavNodes[size_t(r * side + c)].links.push_back(nr * side + nc);
                }
    ComputeNavClearance();
    LabelNavComponents();
    PLAYER_SLOT* carrier = AddCar(0, {1280, kBody, 128});
    GiveStar(carrier);
    AddCar(1, {600, kBody, 128});   // a chaser behind
    Plan(carrier);
    EXPECT_EQ(gBotStats.escapeLoops, 1u);
    const int32_t goal = Goal(carrier);
    ASSERT_GE(goal, 0);
    EXPECT_GE(gNavNodes[size_t(goal)].clearance, 1);
}

TEST_F(BotPaths, WanderGoalIsTheFarthestNodeBelow1800)
{
    BuildGrid(30, 3);
    PLAYER_SLOT* bot = AddCar(0, {0, kBody, 128});
    Plan(bot);
    EXPECT_EQ(Goal(bot), 30 + 14);   // x 1792 on the middle row: cost 1792
    EXPECT_EQ(gBotStats.chasePlans + gBotStats.fleePlans, 0u);
    EXPECT_EQ(gBotStates[0].pathCursor, 1u);
    EXPECT_EQ(gBotStates[0].path.front(), 30);

    // Equal farthest costs: the lower index.
    gNavNodes.clear();
    AddNode({0, 0, 0});
    for (int i = 1; i <= 10; ++i) AddNode({float(i) * 128, 0, 0});
    for (int i = 1; i <= 10; ++i) AddNode({-float(i) * 128, 0, 0});
    Link(0, 1);
    Link(0, 11);
    for (int i = 1; i < 10; ++i) {
        Link(i, i + 1);
        Link(10 + i, 11 + i);
    }
    ResetBotState(gBotStates[0]);
    bot->body->body.pos = {0, kBody, 0};
    ++gFrameCounter;
    Plan(bot);
    EXPECT_EQ(Goal(bot), 10);
}

TEST_F(BotPaths, ReadyStarIsTheGoal)
{
    BuildGrid(30, 3);
    PLAYER_SLOT* bot = AddCar(0, {0, kBody, 128});
    PlaceReadyStar({2560, kBody, 256});
    Plan(bot);
    EXPECT_EQ(Goal(bot), 2 * 30 + 20);
    EXPECT_EQ(gBotStates[0].plannedRef.x, 2560.0f);
    EXPECT_EQ(gBotStates[0].plannedHolder, -1);
}

TEST_F(BotPaths, NoNodeUnderTheBotLeavesThePathEmpty)
{
    PLAYER_SLOT* bot = AddCar(0, {0, kBody, 128});
    gBotStates[0].path = {1, 2};
    Plan(bot);
    EXPECT_TRUE(gBotStates[0].path.empty());
    EXPECT_EQ(gBotStats.plans, 1u);
    EXPECT_EQ(gBotStats.peakPlansPerFrame, 1u);
}

// Four bots and a carrier asking whenever their timers run out, for 60 s of
// 16 ms frames, while the star changes hands every 5 s.
TEST_F(BotPaths, ALongRunNeverSearchesTwiceInAFrame)
{
    BuildGrid(30, 12);
    PLAYER_SLOT* cars[5];
    for (int32_t i = 0; i < 5; ++i) cars[i] = AddCar(i, {float(i) * 700, kBody, float(i % 3) * 512});
    uint32_t lastPlans = 0;
    for (int32_t frame = 0; frame < 3750; ++frame) {
        ++gFrameCounter;
        if (frame % 312 == 0) GiveStar(cars[(frame / 312) % 5]);
        for (PLAYER_SLOT* p : cars) {
            BOT_STATE& s = gBotStates[p->index];
            s.repathTime -= 0.016f;
            s.pathAge += 0.016f;
            // Cars drift along the rows, so kept paths run out.
            p->body->body.pos.x = std::fmod(p->body->body.pos.x + 6.0f, 3700.0f);
            if (s.repathTime <= 0) Plan(p);
        }
        ASSERT_LE(gBotStats.plans - lastPlans, 1u) << "frame " << frame;
        lastPlans = gBotStats.plans;
    }
    EXPECT_EQ(gBotStats.peakPlansPerFrame, 1u);
    EXPECT_GT(gBotStats.plans, 100u);
    EXPECT_GT(gBotStats.deferredPlans, 0u);
    EXPECT_GT(gBotStats.fleePlans, 0u);
    EXPECT_GT(gBotStats.chasePlans, 0u);
}

TEST_F(BotPaths, PlanTimingKeepsPerFramePeaks)
{
    const auto now = std::chrono::steady_clock::now();
    RecordPlanTiming(now - std::chrono::milliseconds(3));
    EXPECT_EQ(gPlanTimingFrame, 100);
    EXPECT_EQ(gPlanFrameCount, 1u);
    RecordPlanTiming(now - std::chrono::milliseconds(2));   // a second search in the frame: a broken rule shows
    EXPECT_EQ(gBotStats.peakPlansPerFrame, 2u);
    EXPECT_GE(gBotStats.peakFrameMs, 5.0f);
    EXPECT_GE(gBotStats.peakPlanMs, 3.0f);
    EXPECT_LT(gBotStats.peakPlanMs, gBotStats.peakFrameMs);
    ++gFrameCounter;
    RecordPlanTiming(std::chrono::steady_clock::now());
    EXPECT_EQ(gPlanFrameCount, 1u);
    EXPECT_LT(gPlanFrameMs, 1.0f);
    EXPECT_EQ(gBotStats.peakPlansPerFrame, 2u);
}

// --- Escape circuits, onward roads and their self-checks ---------------------------------

TEST_F(BotPaths, SelfChecksPassAndABrokenFixtureThrowsItsMessage)
{
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(TestEscapeContinuation());
    EXPECT_NO_THROW(TestEscapeCircuits());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "PASS Battle navigation: onward road, blind end and cyclic blind courtyard\n"
              "PASS Battle escape circuits: large loop, narrow sidewalk, blind road\n");
    EXPECT_TRUE(gNavNodes.empty());

    struct Case {
        const NAV_GRAPH_CHECK* table;
        size_t broken;
        void (*build)();   // the broken copy of that check's graph
    };
    const Case cases[] = {
        // The onward road ends two nodes past 5.
        {kEscapeContinuationChecks, 0, [] { for (int i = 0; i < 8; ++i) AddNode({float(i) * 128, 0, 0}); for (int i = 1; i < 8; ++i) Link(i - 1, i); }},
        // The blind end goes on past 17.
        {kEscapeContinuationChecks, 1, [] { for (int i = 0; i < 30; ++i) AddNode({float(i) * 128, 0, 0}); for (int i = 1; i < 30; ++i) Link(i - 1, i); }},
        // A road leaves the courtyard.
        {kEscapeContinuationChecks, 2, [] {
             kEscapeContinuationChecks[2].build();
             for (int i = 1; i <= 12; ++i) AddNode({512.0f + float(i) * 128, 0, 256});
             Link(22, 25);
             for (int i = 26; i < 37; ++i) Link(i - 1, i);
         }},
        // The loop broken at one corner.
        {kEscapeCircuitChecks, 0, [] {
             kEscapeCircuitChecks[0].build();
             for (int32_t n : {47, 48}) std::erase_if(gNavNodes[size_t(n)].links, [](int32_t l) { return l == 47 || l == 48; });
         }},
        // The sidewalk wide after all.
        {kEscapeCircuitChecks, 1, [] { kEscapeCircuitChecks[0].build(); }},
        // The road closed into a loop round the far side.
        {kEscapeCircuitChecks, 2, [] {
             kEscapeCircuitChecks[2].build();
             const int32_t base = int32_t(gNavNodes.size());
             for (int i = 1; i <= 16; ++i) AddNode({3968, 0, float(i) * 128});
             for (int i = 1; i <= 31; ++i) AddNode({3968 - float(i) * 128, 0, 2048});
             for (int i = 1; i <= 15; ++i) AddNode({0, 0, 2048 - float(i) * 128});
             Link(31, base);
             for (int32_t n = base + 1; n < int32_t(gNavNodes.size()); ++n) Link(n - 1, n);
             Link(int32_t(gNavNodes.size()) - 1, 0);
         }},
    };
    for (const Case& c : cases) {
        NAV_GRAPH_CHECK copy[3] = {c.table[0], c.table[1], c.table[2]};
        copy[c.broken].build = c.build;
        SCOPED_TRACE(copy[c.broken].message);
        testing::internal::CaptureStderr();
        try {
            RunNavGraphChecks(copy, 3, "PASS\n");
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), copy[c.broken].message);
        }
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_TRUE(gNavNodes.empty());
    }
}

} // namespace
