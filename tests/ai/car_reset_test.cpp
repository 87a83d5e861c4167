// Car reset: when the frame check asks for a car to be put back or righted,
// and where the respawn puts it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "ai/ai_driver_fixture.h"
#include "level/level_table.h"
#include "physics/car_grid.h"
#include "race/race_clock.h"

namespace {

using namespace aitest;

// The length of one simulated frame; FirstPress turns seconds into frame counts with it and frame
// counts back into seconds.
constexpr float kFrame = 1.0f / 60.0f;
// Two past the stock levels, which makes it row 2 of the custom level table.
constexpr int32_t kVelmorin = LEVEL_STOCK_COUNT + 2;

// Puts a car on a straight road of ten nodes, 1000 units apart along z and 1000 wide, inside one
// big zone, with the countdown over and a stock level selected. Tests then spoil one thing about
// the car and run the check or the respawn by hand. The countdown, start point, start angle and
// grid type are saved because tests overwrite them.
class AiResetFixture : public AiDriverFixture {
protected:
    void SetUp() override
    {
        AiDriverFixture::SetUp();
        savedCountdown_ = gCountdownMs;
        savedStartPos_ = gStartPos;
        savedStartAngle_ = gStartAngle;
        savedStartGrid_ = gStartGridType;
        ResetLevelTable();
        gCountdownMs = 0;
        gFrameDt = kFrame;
        gSession.levelIndex = 0;   // a stock race track
        LoadRoute(StraightRoad(10, 1000, 1000), {BigZone()});
    }
    void TearDown() override
    {
        ResetLevelTable();
        gCountdownMs = savedCountdown_;
        gStartPos = savedStartPos_;
        gStartAngle = savedStartAngle_;
        gStartGridType = savedStartGrid_;
        AiDriverFixture::TearDown();
    }

    static void UseVelmorin()
    {
        LEVEL_ENTRY& row = gCustomLevelBase[kVelmorin - LEVEL_STOCK_COUNT];
        row = LEVEL_ENTRY{};
        std::snprintf(row.folder, sizeof row.folder, "velmorin");
        row.kind = LEVEL_KIND_CUSTOM_RACE;
        // The count has to reach past the new row for its index to be a listed level; taking the
        // larger value never shortens a table that is already longer.
        gLevelCount = std::max(gLevelCount, kVelmorin + 1);
        gSession.levelIndex = kVelmorin;
    }

    // Lying on its roof: no wheel carries it, the body rests on the world.
    static void Overturn(PLAYER_SLOT* car)
    {
        car->car.groundContacts = 0;
        car->body->body.worldContacts = 2;
        car->body->body.timeOffGround = 0.0f;
    }

    // Runs the frame check every 1/60 s for up to `seconds`, clearing the
    // buttons before each frame as the controls pass does, and calling
    // `each` first; the time at which `button` was first asked for, or -1.
    static float FirstPress(PLAYER_SLOT* car, uint16_t button, float seconds,
                            const std::function<void(int)>& each = {})
    {
        // Rounded rather than cut off, so that 15 s gives 900 frames even if the division lands
        // just below it. The car's timers are not touched here, so a second call carries on from
        // where the first one stopped.
        const int frames = int(std::lround(seconds / kFrame));
        for (int f = 1; f <= frames; ++f) {
            // A press left over from the frame before would otherwise be taken for a new one.
            car->controls.buttons = 0;
            if (each) each(f);
            CheckCarNeedsReset(car);
            if (car->controls.buttons & button) return float(f) * kFrame;
        }
        return -1.0f;
    }

private:
    int32_t savedCountdown_ = 0;
    VECTOR3 savedStartPos_{};
    float savedStartAngle_ = 0.0f;
    int32_t savedStartGrid_ = 0;
};

// ---- when a car asks for help ---------------------------------------------------------

using AiResetTimers = AiResetFixture;

TEST_F(AiResetTimers, LostOverturnedAndStuckCarsAskInTime)
{
    // One way of spoiling a healthy car, the button it should lead to and the window in seconds in
    // which the first press must fall. A negative `from` means that no press may come.
    struct Case {
        const char* name;
        int32_t profile;
        int32_t carIndex;
        std::function<void(PLAYER_SLOT*)> make;
        uint16_t button;
        float from, to;   // -1, -1: never within 15 s
        bool still = false;   // else the car keeps moving, so that it is not stuck
    };
    const std::vector<Case> cases = {
        {"outside every zone", 0, 0, [](PLAYER_SLOT* c) { c->ai.aiInZone = 0; }, CONTROL_REPOSITION, 1.0f, 1.1f},
        {"without a node", 0, 0, [](PLAYER_SLOT* c) { c->ai.aiNode = nullptr; }, CONTROL_REPOSITION, 10.0f,
         10.1f},
        {"overturned, row 0", 0, 0, Overturn, CONTROL_FLIP, 3.0f, 3.1f},
        {"overturned, row 3", 3, 0, Overturn, CONTROL_FLIP, 1.0f, 1.1f},
        {"overturned car 22", 0, 22, Overturn, CONTROL_FLIP, -1.0f, -1.0f},
        {"just off the world on its roof", 0, 0,
         [](PLAYER_SLOT* c) {
             // Loses contact with the world for only 0.05 s, which still counts as lying on the
             // roof; the flying case below, at 0.5 s, does not.
             Overturn(c);
             c->body->body.worldContacts = 0;
             c->body->body.timeOffGround = 0.05f;
         },
         CONTROL_FLIP, 3.0f, 3.1f},
        {"a wheel touching, body in the air", 0, 0,
         [](PLAYER_SLOT* c) {
             Overturn(c);
             c->body->body.worldContacts = 0;
             c->body->body.timeOffGround = 1.0f;
             // The flag on one wheel is enough to keep the overturn time running, although the
             // body has been off the ground for a full second.
             c->car.wheels[2].flags |= 0x200;
         },
         CONTROL_FLIP, 3.0f, 3.1f},
        {"flying", 0, 0,
         [](PLAYER_SLOT* c) {
             Overturn(c);
             c->body->body.worldContacts = 0;
             c->body->body.timeOffGround = 0.5f;
         },
         CONTROL_FLIP, -1.0f, -1.0f},
        {"being righted", 0, 0,
         [](PLAYER_SLOT* c) {
             Overturn(c);
             c->car.righting = 1;
         },
         CONTROL_FLIP, -1.0f, -1.0f},
        {"on its wheels", 0, 0, [](PLAYER_SLOT* c) { c->body->body.worldContacts = 2; }, CONTROL_FLIP, -1.0f, -1.0f},
        {"standing still, row 0", 0, 0, [](PLAYER_SLOT*) {}, CONTROL_REPOSITION, 5.0f, 5.1f, true},
        {"standing still, row 3", 3, 0, [](PLAYER_SLOT*) {}, CONTROL_REPOSITION, 1.0f, 1.1f, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitPlayerSlots();
        carCount_ = 0;
        SelectAiProfile(c.profile);
        PLAYER_SLOT* car = AddCar(PLAYER_CPU, {0, -40, 1500});
        car->car.carInfoIndex = c.carIndex;
        // Any state but racing will do: the check further down then proves that the righting press
        // is what set it back.
        car->ai.aiState = AI_STATE_FORWARD_LEFT;
        // The car must start out healthy, in a zone and on a node, or a press could come from
        // something other than the fault the case makes.
        ASSERT_EQ(car->ai.aiInZone, 1);
        ASSERT_NE(car->ai.aiNode, nullptr);
        c.make(car);
        const auto move = [car, still = c.still](int) {
            // 2 units a frame is 120 a second: 600 in the 5 s interval of row 0 and 120 in the 1 s
            // interval of row 3, well beyond both stuck distances.
            if (!still) car->body->body.pos.x += 2.0f;
        };
        const float at = FirstPress(car, c.button, 15.0f, move);
        if (c.from < 0) {
            EXPECT_EQ(at, -1.0f);
            continue;
        }
        // The small allowance below is for rounding in the frame times; the upper bound leaves
        // about six frames for the press to come.
        EXPECT_GE(at, c.from - 1e-3f);
        EXPECT_LE(at, c.to);
        EXPECT_EQ(car->progress.resetChecked, 1);
        if (c.button == CONTROL_FLIP) {
            EXPECT_EQ(car->ai.aiState, AI_STATE_RACE);
            EXPECT_EQ(car->progress.overturnTimer, 0.0f) << "the timer starts again";
            // ... and the next press comes a whole overturn time later.
            const float again = FirstPress(car, c.button, 15.0f, move);
            EXPECT_GE(again, c.from - 1e-3f);
            EXPECT_LE(again, c.to);
        }
    }
}

TEST_F(AiResetTimers, TheTimersStartAgainWhenTheCarIsBackOnTheRoad)
{
    PLAYER_SLOT* car = AddCar(PLAYER_CPU, {0, -40, 1500});
    // 0.9 s out, 0.1 s in, 0.9 s out: never a whole second outside.
    const float at = FirstPress(car, CONTROL_REPOSITION, 1.9f, [car](int f) { car->ai.aiInZone = f > 54 && f <= 60; });
    EXPECT_EQ(at, -1.0f);
    // 2.9 s on the roof, a moment on the wheels, 2.9 s again: no righting.
    car->ai.aiInZone = 1;
    const float flip = FirstPress(car, CONTROL_FLIP, 5.9f, [car](int f) {
        // The same pattern for the roof: 174 frames upside down, 6 on the wheels and 174 more
        // upside down, each stretch just short of the 3 s that profile row 0 takes.
        if (f > 174 && f <= 180) car->car.groundContacts = 4;
        else Overturn(car);
        car->body->body.pos.z += 20.0f;   // and moving, so it is not stuck
    });
    EXPECT_EQ(flip, -1.0f);
}

TEST_F(AiResetTimers, DemoCarsAreNeverPutBackForLeavingTheRoad)
{
    PLAYER_SLOT* car = AddCar(PLAYER_DEMO, {0, -40, 1500});
    car->ai.aiInZone = 0;
    car->ai.aiNode = nullptr;
    // The car is outside the zone, without a node and motionless all at once, so this one run
    // rules out all three reasons for putting it back.
    EXPECT_EQ(FirstPress(car, CONTROL_REPOSITION, 15.0f), -1.0f) << "nor for standing still";
    Overturn(car);
    const float at = FirstPress(car, CONTROL_FLIP, 5.0f);
    // The bound also fails when there was no press, since FirstPress then returns -1.
    EXPECT_GT(at, 3.0f) << "but they are righted";
}

// ---- humans -------------------------------------------------------------------------------

using AiResetHumans = AiResetFixture;

TEST_F(AiResetHumans, NeverPutBackOnAStockTrackRightedOnACustomOne)
{
    for (const int32_t type : {int32_t(PLAYER_LOCAL), int32_t(PLAYER_SAMPLED)}) {
        SCOPED_TRACE(type);
        InitPlayerSlots();
        carCount_ = 0;
        ResetLevelTable();
        gSession.levelIndex = 0;
        PLAYER_SLOT* car = AddCar(type, {0, -40, 1500});
        car->ai.aiInZone = 0;
        car->ai.aiNode = nullptr;
        Overturn(car);
        car->progress.resetChecked = 0;
        // FirstPress stops at either bit of the mask, so one run shows that the car is neither put
        // back nor righted.
        EXPECT_EQ(FirstPress(car, CONTROL_REPOSITION | CONTROL_FLIP, 15.0f), -1.0f);
        EXPECT_EQ(car->progress.resetChecked, 1) << "the check ran all the same";

        // A level index without an entry counts as another kind.
        gSession.levelIndex = 200;
        EXPECT_EQ(FirstPress(car, CONTROL_REPOSITION | CONTROL_FLIP, 15.0f), -1.0f);

        UseVelmorin();
        // The car has already spent 30 s on its roof in the two runs above. A press no sooner than
        // 3 s from here shows that none of that time was counted.
        const float flip = FirstPress(car, CONTROL_FLIP, 5.0f);
        EXPECT_GE(flip, 3.0f - 1e-3f);
        EXPECT_LE(flip, 3.1f);
        car->car.groundContacts = 4;
        // The car was outside its zone during the wait for the righting as well, so the timer is
        // cleared to measure a whole second from here.
        car->progress.offZoneTimer = 0.0f;
        const float lost = FirstPress(car, CONTROL_REPOSITION, 2.0f);
        EXPECT_GE(lost, 1.0f - 1e-3f);
        EXPECT_LE(lost, 1.1f);
    }
}

TEST_F(AiResetHumans, OnlySampleDrivenHumansAreCheckedForBeingStuck)
{
    UseVelmorin();
    PLAYER_SLOT* local = AddCar(PLAYER_LOCAL, {0, -40, 1500});
    PLAYER_SLOT* sampled = AddCar(PLAYER_SAMPLED, {0, -40, 2500});
    // FirstPress checks only the car it is given, so the sampled car's interval does not run down
    // during these 15 s.
    EXPECT_EQ(FirstPress(local, CONTROL_REPOSITION, 15.0f), -1.0f);
    const float at = FirstPress(sampled, CONTROL_REPOSITION, 15.0f);
    EXPECT_GE(at, 5.0f - 1e-3f);
    EXPECT_LE(at, 5.1f);
}

TEST_F(AiResetHumans, BattleTagBotsOfASplitOrHostedRaceAreLeftAlone)
{
    gSession.gameMode = GAME_MODE_BATTLE_TAG;
    struct Case {
        uint8_t split;
        int32_t role;
        bool checked;
    };
    const uint8_t savedSplit = gSplitRaceActive;
    // The bot is left alone in a split race and with network role 1; with role 2, or with neither,
    // it is checked as usual. The trace number holds both values: 10 is split with role 0, and 2
    // is role 2 without split.
    for (const Case c : {Case{1, 0, false}, Case{0, 1, false}, Case{0, 2, true}, Case{0, 0, true}}) {
        SCOPED_TRACE(int(c.split) * 10 + c.role);
        InitPlayerSlots();
        carCount_ = 0;
        gSplitRaceActive = c.split;
        gSession.networkRole = c.role;
        PLAYER_SLOT* car = AddCar(PLAYER_CPU, {0, -40, 1500});
        car->ai.aiInZone = 0;
        car->progress.resetChecked = 0;
        const float at = FirstPress(car, CONTROL_REPOSITION, 2.0f);
        EXPECT_EQ(at > 0.0f, c.checked);
        // Tells a check that was skipped altogether from one that ran and found nothing to do.
        EXPECT_EQ(car->progress.resetChecked, c.checked ? 1 : 0);
    }
    // Put back by hand, since this fixture's own teardown restores neither the split flag nor the
    // network role.
    gSplitRaceActive = savedSplit;
    gSession.networkRole = 0;
}

// ---- the stuck check ------------------------------------------------------------------------

using AiResetStuck = AiResetFixture;

TEST_F(AiResetStuck, RunsOnlyBetweenTheCountdownAndTheFinish)
{
    PLAYER_SLOT* car = AddCar(PLAYER_CPU, {0, -40, 1500});
    // Standing on the grid through a 20 s countdown: the interval keeps being restarted.
    gCountdownMs = 20000;
    EXPECT_EQ(FirstPress(car, CONTROL_REPOSITION, 20.0f), -1.0f);
    // The timer counts down from the interval. Finding it full after 20 s shows that it is
    // reloaded during the countdown rather than stopped partway.
    EXPECT_EQ(car->progress.stuckCheckTimer, gAiProfile->stuckInterval);
    // Racing: a whole interval after the start.
    gCountdownMs = 0;
    const float at = FirstPress(car, CONTROL_REPOSITION, 15.0f);
    EXPECT_GE(at, 5.0f - 1e-3f);
    EXPECT_LE(at, 5.1f);
    // Finished: never again.
    car->finishTimeMs = 90000;
    EXPECT_EQ(FirstPress(car, CONTROL_REPOSITION, 15.0f), -1.0f);
}

TEST_F(AiResetStuck, ACarThatMovesFurtherThanTheStuckDistanceIsLeftAlone)
{
    struct Case {
        int32_t profile;
        float perInterval;   // distance covered in one interval
        bool stuck;
    };
    // Each row is tried just below and just above its stuck distance: 190 and 215 units for row 0,
    // and 19 and 21.5 for row 3.
    for (const Case c : {Case{0, 190.0f, true}, Case{0, 215.0f, false}, Case{3, 19.0f, true}, Case{3, 21.5f, false}}) {
        SCOPED_TRACE(c.perInterval);
        InitPlayerSlots();
        carCount_ = 0;
        SelectAiProfile(c.profile);
        PLAYER_SLOT* car = AddCar(PLAYER_CPU, {0, -40, 1500});
        // Spreads the distance evenly over the interval. For row 0, 190 units in 5 s is 190 / 60 /
        // 5, about 0.63 units a frame, and 300 such frames add up to 190 again.
        const float perFrame = c.perInterval * kFrame / gAiProfile->stuckInterval;
        // Three intervals give the check several chances, so a car that is fast enough has to pass
        // each time and not just the first.
        const float at = FirstPress(car, CONTROL_REPOSITION, 3.0f * gAiProfile->stuckInterval,
                                    [car, perFrame](int) { car->body->body.pos.x += perFrame; });
        EXPECT_EQ(at > 0.0f, c.stuck);
    }
}

TEST_F(AiResetStuck, AnOverturnedCarIsNotAlsoPutBackForStandingStill)
{
    PLAYER_SLOT* car = AddCar(PLAYER_CPU, {0, -40, 1500});
    car->car.carInfoIndex = 22;   // never righted: it lies there for good
    Overturn(car);
    EXPECT_EQ(FirstPress(car, CONTROL_REPOSITION, 15.0f), -1.0f);
    // The overturn time does run for this car, even though it never leads to a press, and
    // meanwhile the stuck check keeps quiet.
    EXPECT_GT(car->progress.overturnTimer, 0.0f);
    // Back on its wheels the overturn time is forgotten.
    car->car.groundContacts = 4;
    // Set close to the 3 s limit, so that the single check below has something to clear.
    car->progress.overturnTimer = 2.5f;
    CheckCarNeedsReset(car);
    EXPECT_EQ(car->progress.overturnTimer, 0.0f);
}

// ---- where a car is put back ----------------------------------------------------------------

using AiResetPlacement = AiResetFixture;

// Checks the rows of the body matrix: row 2 is the forward axis, row 1 has to be exactly vertical
// and row 0, the right axis, must not tilt. A car put back like this stands level whatever its
// attitude was before.
void ExpectLevelFacing(const PLAYER_SLOT* car, VECTOR3 look)
{
    const MATRIX3& m = car->body->body.matrix;
    EXPECT_TRUE(Near(MatrixRow(m, 2), look, 1e-4f));
    EXPECT_TRUE(Near(MatrixRow(m, 1), {0, 1, 0}, 1e-4f));
    EXPECT_NEAR(MatrixRow(m, 0).y, 0.0f, 1e-5f) << "the right axis is level";
}

TEST_F(AiResetPlacement, OnTheRacingLineAheadOfTheNodeAndLifted)
{
    // Racing line at 0.25 of the road, edge A at x = -500: line points at x = -250.
    LoadRoute(StraightRoad(10, 1000, 1000, 0.25f), {BigZone()});
    // Starts off the line, 400 units past node 3 and turned sideways, so position and heading both
    // have to be worked out from the node and not kept from the car.
    PLAYER_SLOT* car = AddCar(PLAYER_CPU, {300, -40, 3400}, {1, 0, 0});
    ASSERT_EQ(car->ai.aiNode, &gAiNodes[3]);
    car->ai.aiState = AI_STATE_REVERSE_LEFT;
    car->progress.stuckCheckTimer = 0.5f;
    car->body->body.vel = {100, 200, 300};
    RepositionCarOnTrack(car);
    // x is edge A plus a quarter of the width, -500 + 0.25 * 1000 = -250. z is node 3 at 3000 plus
    // 100 along the road. Up is negative y, so -100 is 100 units above the road.
    EXPECT_TRUE(Near(Pos(car), {-250, -100, 3100}, 1e-3f));
    ExpectLevelFacing(car, {0, 0, 1});
    EXPECT_TRUE(Near(car->body->body.vel, {0, 0, 0}));
    EXPECT_EQ(car->ai.aiState, AI_STATE_RACE);
    EXPECT_EQ(car->progress.stuckCheckTimer, gAiProfile->stuckInterval);
    EXPECT_EQ(car->ai.aiNode, &gAiNodes[3]);
    EXPECT_EQ(car->ai.aiLastNode, &gAiNodes[3]);

    // Lost: from the last node it was found on.
    car->ai.aiNode = nullptr;
    car->ai.aiLastNode = &gAiNodes[6];
    RepositionCarOnTrack(car);
    EXPECT_TRUE(Near(Pos(car), {-250, -100, 6100}, 1e-3f));
    EXPECT_EQ(car->ai.aiNode, &gAiNodes[6]);
    // Both respawns so far are counted under the car's slot; TestCpuField reads the same counter.
    EXPECT_EQ(gCarPutBacks[car->index], 2);

    // No node at all: nothing happens.
    car->ai.aiNode = car->ai.aiLastNode = nullptr;
    car->body->body.pos = {1, 2, 3};
    RepositionCarOnTrack(car);
    EXPECT_TRUE(Near(Pos(car), {1, 2, 3}));
    EXPECT_EQ(car->ai.aiState, AI_STATE_RACE);
}

TEST_F(AiResetPlacement, TheHeadingFollowsATurningRoad)
{
    // A road bending from +z toward +x: node 1's forward is diagonal.
    std::vector<AI_NODE_RECORD> nodes = StraightRoad(3, 1000, 400);
    // The new edge has its middle at (1000, 0, 2000), while node 1 is centred on (0, 0, 1000). The
    // way between them runs equally along x and z, which gives a forward of (0.707, 0, 0.707).
    nodes[2] = NodeRecord({800, 0, 2000}, {1200, 0, 2000});
    // The fresh record replaced the one StraightRoad had linked, so the link back to node 1 is set
    // again.
    nodes[2].prev[0] = 1;
    LoadRoute(nodes, {BigZone()});
    PLAYER_SLOT* car = AddCar(PLAYER_CPU, {0, -40, 1100});
    car->ai.aiNode = &gAiNodes[1];
    RepositionCarOnTrack(car);
    const float s = std::sqrt(0.5f);
    // 100 units along the diagonal is about 70.7 on each axis, so the car stands near (70.7, -100,
    // 1070.7).
    EXPECT_TRUE(Near(Pos(car), {100 * s, -100, 1000 + 100 * s}, 1e-2f));
    ExpectLevelFacing(car, {s, 0, s});
}

TEST_F(AiResetPlacement, NodesLeadingIntoTypeSixAreSkipped)
{
    std::vector<AI_NODE_RECORD> nodes = StraightRoad(10, 1000, 1000);
    nodes[4].type = nodes[5].type = 6;
    LoadRoute(nodes, {BigZone()});
    PLAYER_SLOT* car = AddCar(PLAYER_CPU, {0, -40, 3500});
    ASSERT_EQ(car->ai.aiNode, &gAiNodes[3]);
    RepositionCarOnTrack(car);
    // Node 3 leads into node 4 and node 4 into node 5, both of type 6, so both are passed over.
    // Node 5 leads into node 6, which is not, and so it is taken although it is of type 6 itself:
    // what counts is the next node's type.
    EXPECT_EQ(car->ai.aiNode, &gAiNodes[5]);
    EXPECT_EQ(car->ai.aiLastNode, &gAiNodes[5]);
    EXPECT_TRUE(Near(Pos(car), {0, -100, 5100}, 1e-3f));
}

TEST_F(AiResetPlacement, ALoopOfTypeSixNodesEnds)
{
    // Every node of a closed loop leads into a node of type 6.
    std::vector<AI_NODE_RECORD> nodes = StraightRoad(6, 1000, 1000, 0.5f, 0.5f, true);
    for (AI_NODE_RECORD& n : nodes) n.type = 6;
    LoadRoute(nodes, {BigZone()});
    PLAYER_SLOT* car = AddCar(PLAYER_CPU, {0, -40, 2500});
    ASSERT_NE(car->ai.aiNode, nullptr);
    // No node of this loop can satisfy the search, so it has to give up by itself; without a limit
    // this call would never return. Which node it ends on is left open: only a finite place at the
    // usual height is asked for.
    RepositionCarOnTrack(car);
    ASSERT_NE(car->ai.aiNode, nullptr);
    EXPECT_TRUE(std::isfinite(Pos(car).x) && std::isfinite(Pos(car).z));
    EXPECT_EQ(Pos(car).y, -100.0f);
}

TEST_F(AiResetPlacement, ANodeOfLengthZeroPutsTheCarOnItsLinePoint)
{
    // The last node of an open road has no next node and length 0.
    LoadRoute(StraightRoad(4, 1000, 1000), {BigZone()});
    PLAYER_SLOT* car = AddCar(PLAYER_CPU, {0, -40, 2500});
    ASSERT_EQ(gAiNodes[3].length, 0.0f);
    car->ai.aiNode = &gAiNodes[3];
    RepositionCarOnTrack(car);
    // With no length there is no direction to go 100 units along, so z stays at the node's own
    // 3000 instead of 3100.
    EXPECT_TRUE(Near(Pos(car), {0, -100, 3000}, 1e-3f));

    // Two nodes on the same spot: a next node, but no way ahead.
    std::vector<AI_NODE_RECORD> nodes = StraightRoad(4, 1000, 1000);
    nodes[2] = nodes[1];
    // The copy also took over the links of node 1, so they are set again to keep the chain running
    // 1, 2, 3.
    nodes[2].prev[0] = 1;
    nodes[2].next[0] = 3;
    LoadRoute(nodes, {BigZone()});
    ASSERT_EQ(gAiNodes[1].length, 0.0f);
    // LoadRoute has just replaced the route, so the car is put on the node of the new one by hand.
    car->ai.aiNode = &gAiNodes[1];
    RepositionCarOnTrack(car);
    EXPECT_TRUE(Near(Pos(car), {0, -100, 1000}, 1e-3f));
    // Scaling a direction of length zero to unit length would divide by zero and leave a matrix
    // that is not finite.
    EXPECT_TRUE(std::isfinite(car->body->body.matrix.m[2][2]));
}

TEST_F(AiResetPlacement, TimeTrialGoesBackToGridFiveAsANewCar)
{
    gSession.gameMode = GAME_MODE_TIME_TRIAL;
    gStartPos = {500, -20, 700};
    gStartAngle = 0.25f;
    gStartGridType = 0;
    PLAYER_SLOT* car = AddCar(PLAYER_LOCAL, {0, -40, 6500});
    // Everything from here to the previous zone gets a value other than the one expected after the
    // respawn, so that each check below proves a reset and not a leftover.
    car->car.splitIndex = 4;
    car->car.hintIndex = 2;
    car->progress.backwardCrossing = car->progress.timingPending = 0;
    car->progress.lapFraction = 0.6f;
    car->progress.progressZone = 0;
    car->ai.aiPrevZoneFileIndex = 7;
    RepositionCarOnTrack(car);
    VECTOR3 grid;
    MATRIX3 m;
    // The expected place comes from the grid code itself, so the test follows the start point and
    // angle set above rather than fixed coordinates.
    GetGridPosition(5, &grid, &m);
    EXPECT_TRUE(Near(Pos(car), grid, 1e-3f));
    EXPECT_TRUE(Near(MatrixRow(car->body->body.matrix, 2), MatrixRow(m, 2), 1e-5f));
    EXPECT_EQ(car->car.splitIndex, 0);
    EXPECT_EQ(car->car.hintIndex, 0);
    EXPECT_EQ(car->progress.backwardCrossing, 1);
    EXPECT_EQ(car->progress.timingPending, 1);
    EXPECT_EQ(car->progress.lapFraction, 0.0f);
    EXPECT_EQ(car->ai.aiZoneFileIndex, 0) << "found in the zone at the grid";
    EXPECT_EQ(car->ai.aiPrevZoneFileIndex, 0);
    EXPECT_EQ(car->ai.aiState, AI_STATE_RACE);
    EXPECT_EQ(car->progress.stuckCheckTimer, gAiProfile->stuckInterval);
}

TEST_F(AiResetPlacement, StuntArenaGoesBackToTheStartPoint)
{
    gSession.gameMode = GAME_MODE_STUNT_ARENA;
    gStartPos = {8900, 400, 5550};
    gStartAngle = 0.25f;
    PLAYER_SLOT* car = AddCar(PLAYER_LOCAL, {0, -40, 6500});
    RepositionCarOnTrack(car);
    // The start point is used as it stands: neither the lift of 100 nor the step ahead that a race
    // track adds.
    EXPECT_TRUE(Near(Pos(car), {8900, 400, 5550}, 1e-3f));
    // A quarter turn: the yaw times -2 pi about the vertical axis.
    MATRIX3 m;
    RotationMatrixY(&m, -0.25f);
    EXPECT_TRUE(Near(MatrixRow(car->body->body.matrix, 2), MatrixRow(m, 2), 1e-5f));
    // The plain numbers hold the direction of the turn even if RotationMatrixY itself were to
    // change sign, which the comparison above could not notice.
    EXPECT_TRUE(Near(MatrixRow(car->body->body.matrix, 2), {1, 0, 0}, 1e-5f));
    EXPECT_EQ(car->ai.aiState, AI_STATE_RACE);
}

} // namespace

namespace {

using namespace aitest;

// ---- the CPU field check of the race regressions ----------------------------------------------

using AiResetCpuFieldCheck = AiResetFixture;

// Gives three CPU cars made-up finish times and put-back counts and runs TestCpuField on them. It
// reports a failure by throwing and a success by one line on stdout, so both are caught and
// compared.
TEST_F(AiResetCpuFieldCheck, EveryCpuCarFinishedWithAtMostOnePutBackPerLap)
{
    struct Case {
        const char* name;
        int32_t putBacks[3];
        bool secondFinished;
        const char* error;   // null: passes
    };
    const Case cases[] = {
        {"clean", {0, 0, 0}, true, nullptr},
        {"one a lap", {3, 1, 0}, true, nullptr},
        {"one too many", {0, 4, 0}, true, "A CPU car was put back more than once a lap"},
        {"one still racing", {0, 0, 0}, false, "A CPU car did not finish the race"},
    };
    gSession.laps = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InitPlayerSlots();
        carCount_ = 0;
        // Has no finish time, and the passing cases show that this does not count against the
        // field.
        AddCar(PLAYER_LOCAL, {0, -40, 500});   // the human, still on the grid
        for (int i = 0; i < 3; ++i) {
            PLAYER_SLOT* car = AddCar(PLAYER_CPU, {0, -40, 1500.0f + 500.0f * float(i)});
            // A finish time of 0 means still racing. Otherwise the cars finish at 60, 61 and 62 s.
            car->finishTimeMs = i == 1 && !c.secondFinished ? 0 : 60000 + 1000 * uint32_t(i);
            // Counted by slot index and not by i, since the human was added first and has a slot
            // too.
            gCarPutBacks[car->index] = c.putBacks[i];
        }
        testing::internal::CaptureStdout();
        std::string error;
        try {
            TestCpuField();
        } catch (const std::runtime_error& e) {
            // Caught here so that the stdout capture is always ended below; a capture left open
            // would spoil the next case.
            error = e.what();
        }
        const std::string out = testing::internal::GetCapturedStdout();
        if (c.error) {
            EXPECT_EQ(error, c.error);
            EXPECT_EQ(out, "");
        } else {
            EXPECT_EQ(error, "");
            const int32_t total = c.putBacks[0] + c.putBacks[1] + c.putBacks[2];
            EXPECT_EQ(out, "PASS CPU field: 3 CPU cars finished 3 laps, " + std::to_string(total) + " put-backs\n");
        }
    }
    InitPlayerSlots();
    carCount_ = 0;
    AddCar(PLAYER_LOCAL, {0, -40, 500});
    // An empty field would otherwise meet both conditions without a single car having been looked
    // at.
    EXPECT_THROW(TestCpuField(), std::runtime_error) << "a race without CPU cars";
}

} // namespace
