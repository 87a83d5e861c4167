// The Battle Tag bot controller on small fixture meshes with hand-made cars:
// who is driven, the steering byte, the throttle rule, aiming behind,
// passing a car in the way, reversing out when stuck, righting, the weapon
// decision, the wall check and the route assistance's gates.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ai/ai_services.h"
#include "ai/battle_bot_controller.h"
#include "ai/battle_paths.h"
#include "level/track_instances.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/collision_test_world.h"
#include "physics/player_list_fixture.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/race_clock.h"
#include "race/race_frame.h"
#include "race/session_state.h"

namespace {

using namespace coltest;

// Up is negative y in these levels, so this is the height of a car body resting over a floor at y
// = 0.
constexpr float kBody = -NAV_BODY_HEIGHT;
// Seconds per controller step. The step counts below are turned into times with it, for example
// 250 steps for 2 s.
constexpr float kStep = 0.008f;

// Saves the globals the bot code reads, builds a flat level and puts the globals back afterwards.
// Tests place cars by hand with AddCar, give them a path with SetPath and then call the controller
// directly, so the only changes to a car between steps are those of the test and of the
// controller.
class BattleBot : public ::testing::Test {
protected:
    void SetUp() override
    {
        // These resets come before the saves, so TearDown puts back the values as they stand after
        // them.
        ResetPhysicsGlobals();
        InitObjectPool();
        saved_.mode = gSession.gameMode;
        saved_.split = gSplitRaceActive;
        saved_.online = gOnlineSessionActive;
        saved_.host = gOnlineIsHost;
        saved_.started = gRaceStarted;
        saved_.dt = gFrameDt;
        saved_.list = gPlayerList;
        saved_.star = gBattleStarObject;
        saved_.role = gOnlineTestRole;
        saved_.frame = gFrameCounter;
        // The whole pickup table is copied out before the loop below overwrites the state of each
        // slot.
        std::memcpy(savedPickups_.get(), gPickups, sizeof gPickups);
        for (PICKUP_SLOT& p : gPickups) p.state = PICKUP_WAITING;
        gInstanceCollPolys.clear();
        gOnlineTestRole.clear();
        gPlayerList = nullptr;
        gBattleStarObject = nullptr;
        gOnlineSessionActive = false;
        gOnlineIsHost = false;
        gRaceStarted = true;
        gFrameDt = kStep;
        // Build overwrites the game mode and the split-screen flag, so it has to come after both
        // have been saved.
        Build({Floor(-600, 3000, -800, 800, 0)});
    }
    void TearDown() override
    {
        // The slots point into bodies_, which dies with the fixture, so they are cleared here and
        // no later test finds a dangling body pointer.
        for (int32_t i : used_) gPlayerSlots[i] = PLAYER_SLOT{};
        // The bots are reset with no game mode set, not as at a Battle Tag start. The saved mode
        // can only go back after that call.
        gSession.gameMode = GAME_MODE_NONE;
        ResetBattleBots();
        gSession.gameMode = saved_.mode;
        gSplitRaceActive = saved_.split;
        gOnlineSessionActive = saved_.online;
        gOnlineIsHost = saved_.host;
        gRaceStarted = saved_.started;
        gFrameDt = saved_.dt;
        gPlayerList = saved_.list;
        // This may still point at carried_, a member of the fixture, so it must not outlive the
        // test.
        gBattleStarObject = saved_.star;
        gOnlineTestRole = saved_.role;
        gFrameCounter = saved_.frame;
        std::memcpy(gPickups, savedPickups_.get(), sizeof gPickups);
        DestroyAllObjects();
        FreeCollisionGrid();
        FreeWorldPolys();
    }

    // The level and its graph, as a split-screen Battle Tag start builds it.
    static void Build(const std::vector<COLL_POLY_RECORD>& polys)
    {
        // The level is loaded and the mode and split flag are set before ResetBattleBots, which
        // builds the graph from them.
        LoadLevel(polys, 256);
        gSession.gameMode = GAME_MODE_BATTLE_TAG;
        gSplitRaceActive = 1;
        // Whatever the reset prints is captured and dropped to keep the test log short. Googletest
        // allows one stderr capture at a time, so this one has to end before a test starts its
        // own.
        testing::internal::CaptureStderr();
        ResetBattleBots();
        testing::internal::GetCapturedStderr();
    }

    // A car in `index` on the player list at `at` (body height), looking along +x.
    PLAYER_SLOT* AddCar(int32_t index, VECTOR3 at, int32_t type = PLAYER_CPU)
    {
        // Slot and body are cleared completely, so a test can use the same index for case after
        // case. Two things are left to the caller: emptying gPlayerList first, so that the slot is
        // not appended to a list that still holds it, and calling ResetBotState after the case,
        // since only two fields of the bot state are set here.
        PLAYER_SLOT* p = &gPlayerSlots[index];
        *p = PLAYER_SLOT{};
        p->index = index;
        p->type = type;
        p->heldWeapon = WEAPON_NONE;
        WORLD_OBJECT* body = &bodies_[size_t(index)];
        *body = WORLD_OBJECT{};
        body->owner = p;
        // With this at 0 the controller parks the car, as the "not colliding" case of WhoIsDriven
        // shows.
        body->body.bodyCollide = 1;
        body->body.pos = at;
        // A point one unit along +x at the same height gives a level matrix facing +x.
        const VECTOR3 ahead{at.x + 1, at.y, at.z};
        BuildLookMatrix(&at, &ahead, &body->body.matrix);
        p->body = body;
        p->car.body = body;
        p->car.topSpeed = 1500;
        p->car.wheels[0].steerRatio = 0.5f;
        AppendToPlayerList(p);
        used_.push_back(index);
        BOT_STATE& s = gBotStates[index];
        s.seenHolder = -1;   // no carrier, as last seen: no plan is forced
        // Far longer than the longest loop below, 400 steps or 3.2 s, so no timed re-plan replaces
        // a path laid by SetPath.
        s.repathTime = 100;
        return p;
    }
    // The bot's path through the nodes under the ground points, planned as if now.
    static void SetPath(PLAYER_SLOT* p, const std::vector<VECTOR3>& points)
    {
        BOT_STATE& s = gBotStates[p->index];
        s.path.clear();
        for (VECTOR3 q : points) {
            // The points lie on the ground and the lookup gets body height, hence the subtraction,
            // which moves the point up.
            const int32_t n = FindNearestNavNode({q.x, q.y - NAV_BODY_HEIGHT, q.z}, -1);
            // A failed ASSERT leaves only this helper, not the test that called it, so the path
            // then stays cut short at the point that had no node.
            ASSERT_GE(n, 0);
            // Neighbouring points can share a nearest node. It is stored once, so the path has no
            // step from a node to itself.
            if (s.path.empty() || s.path.back() != n) s.path.push_back(n);
        }
        // Node 0 is taken to be the one under the car, so the bot heads for node 1. A path of a
        // single node keeps the cursor at 0, inside the vector.
        s.pathCursor = s.path.size() > 1 ? 1 : 0;
    }
    static void StraightPath(PLAYER_SLOT* p)
    {
        // 21 points from x = 0 to 2560, which stays on the fixture floor ending at 3000. It suits
        // a car standing at the origin.
        std::vector<VECTOR3> points;
        for (float x = 0; x <= 2560; x += 128) points.push_back({x, 0, 0});
        SetPath(p, points);
    }
    // The first row of the body matrix. Tests take the right-hand direction from here, so they
    // hold whichever sign of z that is.
    static VECTOR3 Right(const PLAYER_SLOT* p)
    {
        const auto& m = p->body->body.matrix.m;
        return {m[0][0], m[0][1], m[0][2]};
    }
    // Runs the controller once and no physics: a car given a velocity does not travel, and a car
    // left at rest counts as stuck after a while.
    static bool Step(PLAYER_SLOT* p) { return ControlBattleBot(p); }

    // One body for each slot index, so the pointers AddCar hands out stay valid until the fixture
    // is destroyed.
    std::unique_ptr<WORLD_OBJECT[]> bodies_ = std::make_unique<WORLD_OBJECT[]>(PLAYER_SLOT_COUNT);
    // Stands in for the battle star. Its owner is the carrier, and it counts only while
    // gBattleStarObject points to it.
    WORLD_OBJECT carried_{};
    // An index used in several cases appears several times, which only means that TearDown clears
    // that slot again.
    std::vector<int32_t> used_;

private:
    struct {
        int32_t mode;
        uint8_t split;
        bool online, host, started;
        float dt;
        PLAYER_SLOT* list;
        WORLD_OBJECT* star;
        std::string role;
        uint32_t frame;
    } saved_{};
    // Copied with memcpy over sizeof gPickups, so the element count here has to match that array
    // and PICKUP_SLOT has to stay trivially copyable.
    std::unique_ptr<PICKUP_SLOT[]> savedPickups_ = std::make_unique<PICKUP_SLOT[]>(PICKUP_SLOT_COUNT);
};

TEST_F(BattleBot, WhoIsDriven)
{
    // `result` is what the controller returns, `touched` whether it wrote the controls, and
    // `isBot` what IsBattleBot says afterwards. They are separate because an online client gets
    // true for an AI car although its controls are left alone.
    struct Case {
        const char* name;
        int32_t mode;
        uint8_t split;
        bool online, host;
        int32_t type;
        bool finishedCarrier, noCollide, beforeStart;
        bool result, touched, isBot;
    };
    const int32_t tag = GAME_MODE_BATTLE_TAG;
    const Case cases[] = {
        {"not Battle Tag", GAME_MODE_SINGLE_RACE, 1, false, false, PLAYER_CPU, false, false, false, false, false, false},
        {"online client, AI car", tag, 0, true, false, PLAYER_CPU, false, false, false, true, false, false},
        {"online client, its own car", tag, 0, true, false, PLAYER_LOCAL, false, false, false, false, false, false},
        {"single view offline", tag, 0, false, false, PLAYER_CPU, false, false, false, false, false, false},
        {"split, a human", tag, 1, false, false, PLAYER_LOCAL, false, false, false, false, false, false},
        {"split, finished carrier", tag, 1, false, false, PLAYER_CPU, true, false, false, true, true, true},
        {"split, not colliding", tag, 1, false, false, PLAYER_CPU, false, true, false, true, true, true},
        {"split, before the start", tag, 1, false, false, PLAYER_CPU, false, false, true, true, true, true},
        {"split, driving", tag, 1, false, false, PLAYER_CPU, false, false, false, true, true, true},
        {"online host, driving", tag, 0, true, true, PLAYER_CPU, false, false, false, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gPlayerList = nullptr;
        gBattleStarObject = nullptr;
        PLAYER_SLOT* p = AddCar(2, {0, kBody, 0}, c.type);
        StraightPath(p);
        // The case's mode and flags are set only now, after the path has been laid under the
        // fixture's normal split-screen Battle Tag.
        gSession.gameMode = c.mode;
        gSplitRaceActive = c.split;
        gOnlineSessionActive = c.online;
        gOnlineIsHost = c.host;
        gRaceStarted = !c.beforeStart;
        // A finished carrier needs both parts: a finish time in the slot and a star object owned
        // by that slot.
        if (c.finishedCarrier) {
            p->finishTimeMs = 20000;
            carried_ = WORLD_OBJECT{};
            carried_.owner = p;
            gBattleStarObject = &carried_;
        }
        if (c.noCollide) p->body->body.bodyCollide = 0;
        // Marker values that none of the expected outcomes produce as a set. If all three survive
        // the step, the controller has not written the controls.
        p->controls.steer = 55;
        p->controls.throttle = 55;
        p->controls.buttons = 0x4;
        EXPECT_EQ(Step(p), c.result);
        EXPECT_EQ(IsBattleBot(*p), c.isBot);
        const bool untouched = p->controls.steer == 55 && p->controls.throttle == 55 && p->controls.buttons == 0x4;
        EXPECT_EQ(!untouched, c.touched);
        // A bot that may not drive is still written to: its controls are zeroed, so input from an
        // earlier step does not keep acting.
        if (c.touched && (c.finishedCarrier || c.noCollide || c.beforeStart)) {
            EXPECT_EQ(p->controls.steer, 0);
            EXPECT_EQ(p->controls.throttle, 0);
            EXPECT_EQ(p->controls.buttons, 0);
        }
        if (c.touched && !c.finishedCarrier && !c.noCollide && !c.beforeStart) {
            EXPECT_EQ(p->controls.throttle, BOT_THROTTLE_GAS);   // standing on a straight path
        }
        // Back to the fixture's usual state, because the next case adds its car and lays its path
        // before it sets its own mode.
        gSession.gameMode = tag;
        gSplitRaceActive = 1;
        gOnlineSessionActive = gOnlineIsHost = false;
        gRaceStarted = true;
        ResetBotState(gBotStates[2]);
    }
}

TEST_F(BattleBot, SteeringByteAndThrottleRule)
{
    // The byte reaches its limit well before a steer of 1: 0.125 gives 63, which fits 0.125 * 4 *
    // 127 = 63.5 cut towards zero, on both sides alike. Steers of 1 and 2 both end at 127.
    const struct {
        float steer;
        int8_t byte;
    } bytes[] = {{0.125f, 63}, {-0.125f, -63}, {1, 127}, {-1, -127}, {0, 0}, {2, 127}};
    for (const auto& b : bytes) EXPECT_EQ(BotSteeringByte(b.steer), b.byte) << b.steer;

    // Each rule gives the present throttle, the speed in excess of the target and the next
    // throttle. The thresholds differ by direction, so the throttle does not flicker: gas turns to
    // coasting above 100 but returns only at -70 or below, and braking starts above 300 but holds
    // until 120. Even at -500 braking goes to coasting first, not straight to gas.
    const struct {
        int32_t from;
        float excess;
        int32_t to;
    } rules[] = {
        {BOT_THROTTLE_GAS, 100, BOT_THROTTLE_GAS},     {BOT_THROTTLE_GAS, 101, BOT_THROTTLE_COAST},
        {BOT_THROTTLE_GAS, 300, BOT_THROTTLE_COAST},   {BOT_THROTTLE_GAS, 301, BOT_THROTTLE_BRAKE},
        {BOT_THROTTLE_COAST, -69, BOT_THROTTLE_COAST}, {BOT_THROTTLE_COAST, -70, BOT_THROTTLE_GAS},
        {BOT_THROTTLE_COAST, 301, BOT_THROTTLE_BRAKE}, {BOT_THROTTLE_BRAKE, 121, BOT_THROTTLE_BRAKE},
        {BOT_THROTTLE_BRAKE, 120, BOT_THROTTLE_COAST}, {BOT_THROTTLE_BRAKE, -500, BOT_THROTTLE_COAST},
    };
    for (const auto& r : rules) EXPECT_EQ(ChooseBotThrottle(r.from, r.excess), r.to) << r.from << " " << r.excess;

    // The self-test reports on stderr, and its whole output has to match this one line, newline
    // included.
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(TestBotThrottle());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "PASS Battle throttle: stable cruising, coasting and braking transitions\n");
}

TEST_F(BattleBot, AnAimBehindGivesFullLockAndSlowsDown)
{
    struct Case {
        const char* name;
        VECTOR3 to;    // the path's second point
        bool behind;
    };
    const Case cases[] = {
        {"behind, one side", {-640, 0, 384}, true},
        {"behind, other side", {-640, 0, -384}, true},
        {"ahead", {1280, 0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gPlayerList = nullptr;
        PLAYER_SLOT* p = AddCar(1, {0, kBody, 0});
        // SetPath leaves the cursor on the second node, so the case's point is what the bot aims
        // for.
        SetPath(p, {{0, 0, 0}, c.to});
        // Against a target of at most 700 this is an excess of at least 400, past the 300 at which
        // braking starts. On the straight path, with a top speed of 1500, the same speed still
        // calls for gas.
        p->body->body.vel = {1100, 0, 0};
        ASSERT_TRUE(Step(p));
        // The car stands at the origin, so the point is also the offset to it. Its dot product
        // with the right axis is positive for a point on the right, which should give steering of
        // +127.
        const float lateral = (c.to.x) * Right(p).x + c.to.z * Right(p).z;
        if (c.behind) {
            EXPECT_EQ(p->controls.steer, lateral >= 0 ? 127 : -127);
            EXPECT_EQ(p->controls.throttle, BOT_THROTTLE_BRAKE);   // 1100 against at most 700
        } else {
            EXPECT_EQ(p->controls.steer, 0);
            EXPECT_EQ(p->controls.throttle, BOT_THROTTLE_GAS);
        }
        ResetBotState(gBotStates[1]);
    }
}

// The side is chosen when a pass begins and kept until its time has run out, even if the other car
// moves across in between.
TEST_F(BattleBot, PassesACarInTheWayOnOneSideForTheWholePass)
{
    PLAYER_SLOT* bot = AddCar(1, {0, kBody, 0});
    PLAYER_SLOT* other = AddCar(4, {200, kBody, 0});
    StraightPath(bot);
    bot->body->body.vel = {1000, 0, 0};
    const VECTOR3 right = Right(bot);
    // Signed distance of the aim point from the bot along its right axis: positive on the right,
    // about 0 when it aims along the path.
    const auto aimSide = [&] {
        const BOT_STATE& s = gBotStates[1];
        return (s.aim.x - bot->body->body.pos.x) * right.x + (s.aim.z - bot->body->body.pos.z) * right.z;
    };
    Step(bot);   // dead ahead: passed on the right
    EXPECT_EQ(gBotStates[1].sidestepSlot, 4);
    EXPECT_EQ(gBotStates[1].sidestepOffset, 180.0f);
    EXPECT_FLOAT_EQ(gBotStates[1].sidestepTime, 0.7f);
    EXPECT_NEAR(aimSide(), 180.0f, 1.0f);

    // A fresh choice would now go left, as the last part of the test shows, so an offset still at
    // +180 proves that the running pass was kept.
    other->body->body.pos = {200 + 50 * right.x, kBody, 50 * right.z};   // now to the right, pass still on
    Step(bot);
    EXPECT_EQ(gBotStates[1].sidestepOffset, 180.0f);

    other->body->body.pos = {2000, kBody, 700};   // out of the way for longer than the pass lasts
    // 90 steps make 0.72 s, just over the 0.7 s of a pass, so its time has run down to 0 and the
    // aim is back on the path.
    for (int i = 0; i < 90; ++i) Step(bot);
    EXPECT_EQ(gBotStates[1].sidestepTime, 0.0f);
    EXPECT_NEAR(aimSide(), 0.0f, 1.0f);
    other->body->body.pos = {200 + 50 * right.x, kBody, 50 * right.z};   // to the right: passed on the left
    Step(bot);
    EXPECT_EQ(gBotStates[1].sidestepOffset, -180.0f);
    EXPECT_NEAR(aimSide(), -180.0f, 1.0f);
}

// The car never moves, so each case runs into the stuck timer. The bot then reverses with full
// lock opposite to its last steering. When it was going straight, the parity of the re-plan count
// picks the side, so repeated attempts alternate.
TEST_F(BattleBot, StuckReversesAgainstTheLastSteering)
{
    struct Case {
        const char* name;
        float side;            // the path bends this far along the right axis
        int32_t replanCount;
        int32_t reverseSteer;
    };
    const Case cases[] = {
        {"steering right", 400, 0, -1},
        {"steering left", -400, 0, 1},
        {"straight, even count", 0, 0, -1},
        {"straight, odd count", 0, 3, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gPlayerList = nullptr;
        // Cleared for each case, so that the recovery count and the reversing time below belong to
        // this case alone.
        gBotStats = BOT_STATS{};
        PLAYER_SLOT* p = AddCar(1, {0, kBody, 0});
        const VECTOR3 right = Right(p);
        // The bend is laid along the right axis: with side = 400 the second point is 640 ahead and
        // 400 to the right.
        SetPath(p, {{0, 0, 0}, {640 + c.side * right.x, 0, c.side * right.z}});
        BOT_STATE& s = gBotStates[1];
        s.replanCount = c.replanCount;
        // Noted before the loop, since the recovery counts as a re-plan and the path may be
        // different afterwards.
        const int32_t heading = s.path[1];
        int steps = 0;
        // Ends on the step that starts the recovery, expected after about 1.1 s or 138 steps. The
        // limit of 200 steps keeps a bot that never recovers from hanging the test.
        while (s.recoverTime <= 0 && steps < 200) {
            Step(p);
            ++steps;
        }
        EXPECT_NEAR(steps * kStep, 1.1f, 0.02f);
        EXPECT_FLOAT_EQ(s.recoverTime, 0.75f);
        EXPECT_EQ(s.recoverSteer, c.reverseSteer);
        // The node it failed to reach is shunned for 5 s, so that the new plan does not lead
        // straight back to the same obstacle.
        EXPECT_EQ(s.avoidNode, heading);
        EXPECT_FLOAT_EQ(s.avoidTime, 5.0f);
        EXPECT_EQ(s.replanCount, c.replanCount + 1);
        EXPECT_EQ(gBotStats.recoveries, 1u);
        int reversing = 0;
        // 120 steps are 0.96 s, longer than the 0.75 s of reversing, so the count also shows that
        // it stops in time: about 94 steps match, and the tolerance leaves room for roughly one
        // step.
        for (int i = 0; i < 120; ++i) {
            Step(p);
            if (p->controls.throttle == BOT_THROTTLE_BRAKE && p->controls.steer == c.reverseSteer * 127) ++reversing;
        }
        EXPECT_NEAR(reversing * kStep, 0.75f, 0.01f);
        EXPECT_NEAR(gBotStats.reversingSeconds, 0.75f, 0.01f);
        ResetBotState(s);
    }
}

// With no wheel on the ground the flip button goes down at about step 250, which is 2 s, and for
// one step only. The loop runs on to 3.2 s to catch a second press. With two wheels down it must
// not be pressed at all.
TEST_F(BattleBot, TwoSecondsUnsupportedPressesAutoRightOnce)
{
    for (const int32_t contacts : {0, 2}) {
        SCOPED_TRACE(contacts);
        gPlayerList = nullptr;
        PLAYER_SLOT* p = AddCar(1, {0, kBody, 0});
        StraightPath(p);
        p->car.groundContacts = contacts;
        std::vector<int> presses;
        for (int i = 1; i <= 400; ++i) {
            Step(p);
            if (p->controls.buttons & CONTROL_FLIP) presses.push_back(i);
        }
        if (contacts == 0) {
            ASSERT_EQ(presses.size(), 1u);
            EXPECT_NEAR(presses[0] * kStep, 2.0f, 0.02f);
        } else {
            EXPECT_TRUE(presses.empty());
        }
        ResetBotState(gBotStates[1]);
    }
}

TEST_F(BattleBot, WeaponUse)
{
    // NONE still leaves the other car in the level, but behind and to the side at (-500, 700).
    // NEAR is 500 away, ahead and off to one side.
    enum Where { NONE, AHEAD, BEHIND, NEAR };
    struct Case {
        const char* name;
        int32_t weapon;
        Where other;
        int32_t carrier;   // -1 none, 1 the bot, 4 the other car, 5 a third car far off
        bool lockOnOther, lockOnThird;
        int8_t steer;
        float cooldown, roulette, stun;
        bool fire;
    };
    // Cases come in pairs that differ in the one thing that decides. While another car carries the
    // star, only the carrier is worth a shot: a car ahead or a lock on a different car does not
    // fire. Turbo wants little steering, 10 but not 30, and a cooldown, a turning roulette or a
    // stun each hold fire by themselves.
    const Case cases[] = {
        {"shockwave, car ahead", WEAPON_SHOCKWAVE, AHEAD, -1, false, false, 0, 0, 0, 0, true},
        {"shockwave, nobody ahead", WEAPON_SHOCKWAVE, BEHIND, -1, false, false, 0, 0, 0, 0, false},
        {"shockwave, car ahead but a third carries", WEAPON_SHOCKWAVE, AHEAD, 5, false, false, 0, 0, 0, 0, false},
        {"waterbomb, the carrier ahead", WEAPON_WATERBOMB, AHEAD, 4, false, false, 0, 0, 0, 0, true},
        {"firework, locked on", WEAPON_FIREWORK, AHEAD, -1, true, false, 0, 0, 0, 0, true},
        {"firework, no lock", WEAPON_FIREWORK, AHEAD, -1, false, false, 0, 0, 0, 0, false},
        {"fireworks, lock not on the carrier", WEAPON_FIREWORKS, AHEAD, 4, false, true, 0, 0, 0, 0, false},
        {"fireworks, lock on the carrier", WEAPON_FIREWORKS, AHEAD, 4, true, false, 0, 0, 0, 0, true},
        {"bomb", WEAPON_BOMB, NEAR, -1, false, false, 0, 0, 0, 0, false},
        {"electropulse, car near", WEAPON_ELECTROPULSE, NEAR, -1, false, false, 0, 0, 0, 0, true},
        {"electropulse, car ahead", WEAPON_ELECTROPULSE, AHEAD, -1, false, false, 0, 0, 0, 0, false},
        {"oil, car behind", WEAPON_OIL, BEHIND, -1, false, false, 0, 0, 0, 0, true},
        {"ball, car ahead", WEAPON_BALL, AHEAD, -1, false, false, 0, 0, 0, 0, false},
        {"clone, car behind", WEAPON_CLONE, BEHIND, -1, false, false, 0, 0, 0, 0, true},
        {"turbo, straight and clear", WEAPON_TURBO, NONE, -1, false, false, 10, 0, 0, 0, true},
        {"turbo, steering", WEAPON_TURBO, NONE, -1, false, false, 30, 0, 0, 0, false},
        {"global", WEAPON_GLOBAL, NONE, -1, false, false, 0, 0, 0, 0, true},
        {"global, cooling down", WEAPON_GLOBAL, NONE, -1, false, false, 0, 0.5f, 0, 0, false},
        {"global, roulette turning", WEAPON_GLOBAL, NONE, -1, false, false, 0, 0, 1, 0, false},
        {"global, stunned", WEAPON_GLOBAL, NONE, -1, false, false, 0, 0, 0, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gPlayerList = nullptr;
        gBattleStarObject = nullptr;
        PLAYER_SLOT* bot = AddCar(1, {0, kBody, 0});
        const VECTOR3 at = c.other == AHEAD ? VECTOR3{1000, kBody, 0}
                           : c.other == BEHIND ? VECTOR3{-800, kBody, 0}
                                               : VECTOR3{400, kBody, 300};
        PLAYER_SLOT* other = AddCar(4, c.other == NONE ? VECTOR3{-500, kBody, 700} : at, PLAYER_LOCAL);
        PLAYER_SLOT* third = AddCar(5, {5000, kBody, 0}, PLAYER_LOCAL);   // out of range
        if (c.carrier >= 0) {
            carried_ = WORLD_OBJECT{};
            carried_.owner = &gPlayerSlots[c.carrier];
            gBattleStarObject = &carried_;
        }
        bot->heldWeapon = c.weapon;
        bot->ammo = 2;
        bot->rouletteTime = c.roulette;
        bot->car.stunTime = c.stun;
        bot->lockTarget = c.lockOnOther ? other->body : c.lockOnThird ? third->body : nullptr;
        bot->controls.steer = c.steer;
        bot->controls.buttons = 0;
        BOT_STATE& s = gBotStates[1];
        // One step is added because the call below counts its own step down first, so the full 0.5
        // s is still left when the decision is made. A case without a cooldown stays at exactly 0.
        s.fireCooldown = c.cooldown + (c.cooldown > 0 ? 0.008f : 0.0f);
        // Called directly and not through the controller, so the steering set above is what the
        // turbo rule sees.
        UseBotWeapon(*bot, s, 0.008f);
        EXPECT_EQ((bot->controls.buttons & CONTROL_FIRE) != 0, c.fire);
        if (c.fire) {
            EXPECT_FLOAT_EQ(s.fireCooldown, 0.8f);
        }
        ResetBotState(s);
    }
}

// Pickups and shots are read from changes in the ammo between calls: the first sight of a weapon
// counts as a pickup, a drop as a use and a rise as another pickup. The counters are expected to
// start at 0 from SetUp.
TEST_F(BattleBot, WeaponCountersSeePickupsAndShots)
{
    PLAYER_SLOT* bot = AddCar(1, {0, kBody, 0});
    BOT_STATE& s = gBotStates[1];
    bot->heldWeapon = WEAPON_GLOBAL;
    bot->ammo = 2;
    UseBotWeapon(*bot, s, kStep);   // collected, and fired
    EXPECT_EQ(gBotStats.pickupsCollected, 1u);
    EXPECT_TRUE(bot->controls.buttons & CONTROL_FIRE);
    bot->ammo = 1;   // the shot left
    UseBotWeapon(*bot, s, kStep);
    EXPECT_EQ(gBotStats.weaponUses, 1u);
    EXPECT_EQ(gBotStats.pickupsCollected, 1u);
    bot->ammo = 0;
    // 1.6 s with no ammo, twice the 0.8 s cooldown after a shot. The held weapon stays the same
    // throughout, so the second pickup is recognised by the ammo alone.
    for (int i = 0; i < 200; ++i) UseBotWeapon(*bot, s, kStep);
    bot->ammo = 3;
    UseBotWeapon(*bot, s, kStep);
    EXPECT_EQ(gBotStats.pickupsCollected, 2u);
}

// The wall check on a level with a wall or a ramp 200 ahead of a car at 800.
TEST_F(BattleBot, AWallAheadStartsTheHeadingSearchARampDoesNot)
{
    struct Case {
        const char* name;
        bool wall;
    };
    for (const Case c : {Case{"wall", true}, Case{"ramp", false}}) {
        SCOPED_TRACE(c.name);
        gPlayerList = nullptr;
        // The near floor ends at x = 200, where the wall face or the foot of the ramp begins.
        std::vector<COLL_POLY_RECORD> polys{Floor(-600, 200, -800, 800, 0)};
        if (c.wall) {
            polys.push_back(Floor(200, 1400, -800, 800, 0));
            // A face 600 wide and 200 high, turned towards the car, with floor continuing behind
            // it, so the wall alone blocks the way.
            polys.push_back(Face({{200, 0, -300}, {200, 0, 300}, {200, -200, 300}, {200, -200, -300}}, {-1, 0, 0}));
        } else {
            // The ramp rises 100 over 400, one in four, and ends on a raised floor. Ground this
            // gentle must not be taken for a wall.
            polys.push_back(Face({{200, 0, -800}, {600, -100, -800}, {600, -100, 800}, {200, 0, 800}}, kUp));
            polys.push_back(Floor(600, 1400, -800, 800, -100));
        }
        Build(polys);
        PLAYER_SLOT* p = AddCar(1, {0, kBody, 0});
        RIGID_BODY& body = p->body->body;
        // 800 * 800 / 4400 + 400 is about 545, so a wall 200 ahead is well within the ray.
        const float rayLength = 800.0f * 800.0f / 4400.0f + 400.0f;
        const float fwd = MeasureBotClearance(body, body.pos, rayLength, 0.0f);
        // The clearance is a fraction of the ray length: about 0.37 for the wall, 200 of 545, and
        // exactly 1 when nothing blocks the ray.
        if (c.wall) EXPECT_NEAR(fwd * rayLength, 200.0f, 1.0f);
        else EXPECT_EQ(fwd, 1.0f);

        // Filled by hand as for a car at 800 aiming straight ahead, so the assists run without the
        // rest of the controller.
        BOT_STEP step{};
        step.position = body.pos;
        step.groundPos = {0, 0, 0};
        step.look = {1, 0, 0};
        step.right = Right(p);
        step.speed = 800;
        step.aim = {1000, 0, 0};
        step.r = 1000;
        step.targetSpeed = step.cap = 1500;
        step.steerScale = 0.5f;
        step.wheelbase = 30;
        step.speedFactor = 1.64f;
        step.rayLength = rayLength;
        step.dt = kStep;
        // Read after the clearance measured above, so those rays are not counted as the assists'
        // own.
        const uint64_t before = gNavRayCasts;
        RunBotAssists(*p, gBotStates[1], step);
        const uint64_t rays = gNavRayCasts - before;
        // The allowed speed follows the braking rule v * v = 6800 * d, with 65 of the distance
        // kept in reserve: 200 - 65 = 135 gives about 958, well below the 1500 that was asked for.
        if (c.wall) {
            EXPECT_GT(rays, 6u);   // the two wall-check clearances and then the headings
            // Straight on is still the best heading; the speed before the wall is held down.
            EXPECT_NEAR(step.targetSpeed, std::sqrt((200.0f - 65.0f) * 6800.0f), 5.0f);
        } else {
            // Exactly the rays of the wall check and no more, so the heading search did not start
            // and both steering and target speed stay as they were given.
            EXPECT_EQ(rays, 6u);
            EXPECT_EQ(step.steer, 0.0f);
            EXPECT_EQ(step.targetSpeed, 1500.0f);
        }
        ResetBotState(gBotStates[1]);
    }
}

TEST_F(BattleBot, RouteAssistanceGates)
{
    // `spoil` breaks one condition on a car that otherwise qualifies, so a failing case names the
    // gate at fault. It is a plain function pointer, so the lambdas cannot capture.
    struct Case {
        const char* name;
        void (*spoil)(PLAYER_SLOT*, BOT_STATE&, BOT_STEP&);
        bool assists;
    };
    const Case cases[] = {
        {"free on its wheels", [](PLAYER_SLOT*, BOT_STATE&, BOT_STEP&) {}, true},
        {"reversing", [](PLAYER_SLOT*, BOT_STATE& s, BOT_STEP&) { s.recoverTime = 0.3f; }, false},
        {"one wheel down", [](PLAYER_SLOT* p, BOT_STATE&, BOT_STEP&) { p->car.groundContacts = 1; }, false},
        {"touching the world", [](PLAYER_SLOT* p, BOT_STATE&, BOT_STEP&) { p->body->body.worldContacts = 1; }, false},
        {"touching a body", [](PLAYER_SLOT* p, BOT_STATE&, BOT_STEP&) { p->body->body.bodyContacts = 1; }, false},
        {"contacts solved", [](PLAYER_SLOT* p, BOT_STATE&, BOT_STEP&) { p->body->body.impactFlag = 1; }, false},
        {"speed 80", [](PLAYER_SLOT* p, BOT_STATE&, BOT_STEP& s) { s.speed = 80; p->body->body.vel = {80, 5, 0}; }, false},
        {"tilted", [](PLAYER_SLOT* p, BOT_STATE&, BOT_STEP&) { p->body->body.matrix.m[1][1] = 0.65f; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gPlayerList = nullptr;
        gBotStats = BOT_STATS{};
        PLAYER_SLOT* p = AddCar(1, {0, kBody, 0});
        RIGID_BODY& body = p->body->body;
        // Two wheels down are enough for the assistance, while the "one wheel down" case shows
        // that one is not.
        p->car.groundContacts = 2;
        // The 5 upwards or downwards lets the test see that vertical speed is left alone, and the
        // 40 sideways is the drift to be taken out.
        body.vel = {500, 5, 40};   // drifting a little
        const VECTOR3 right = Right(p);
        BOT_STEP step{};
        step.position = body.pos;
        step.groundPos = {0, 0, 0};
        step.look = {1, 0, 0};
        step.right = right;
        step.speed = 500;
        // 800 ahead and 200 to the right: an angle of about 0.245 rad and a distance of about 825,
        // which the fields below repeat.
        step.aim = {800 + 200 * right.x, 0, 200 * right.z};
        step.aimAngle = std::atan2(200.0f, 800.0f);
        step.r = 825;
        step.lateral = 200;
        step.targetSpeed = step.cap = 1500;
        step.steerScale = 0.5f;
        step.wheelbase = 30;
        step.speedFactor = 1.25f;
        step.rayLength = 500 * 500 / 4400.0f + 250;
        step.dt = kStep;
        c.spoil(p, gBotStates[1], step);
        // Copied after `spoil`, because the "speed 80" case changes the velocity itself.
        const VECTOR3 vel = body.vel;
        RunBotAssists(*p, gBotStates[1], step);
        EXPECT_EQ(gBotStats.routeAssistSeconds > 0, c.assists);
        EXPECT_EQ(body.vel.y, vel.y);
        if (c.assists) {
            EXPECT_NE(body.angVel.y, 0.0f);   // turned towards the aim
            // The velocity along the straightened heading at the step's speed.
            EXPECT_NEAR(std::sqrt(body.vel.x * body.vel.x + body.vel.z * body.vel.z), 500.0f, 0.01f);
            // The drift was 40 to 500, or 0.08, and has to shrink. Total speed becomes the step's
            // 500 and not the 501.6 the body had with its drift.
            EXPECT_LT(std::fabs(body.vel.z / body.vel.x), 40.0f / 500.0f);
        } else {
            // With any gate closed, neither the turn rate nor the velocity may change.
            EXPECT_EQ(body.angVel.y, 0.0f);
            EXPECT_EQ(body.vel.x, vel.x);
            EXPECT_EQ(body.vel.z, vel.z);
        }
        ResetBotState(gBotStates[1]);
    }
}

} // namespace
