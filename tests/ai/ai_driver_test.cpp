// The CPU driver's steps on small roads: catch-up, branch choice, the steering
// target, the slide and edge corrections, the node speed limits, the driving
// states and the weapon rules.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

#include "ai/ai_driver_fixture.h"
#include "physics/car_wheels.h"

using namespace aitest;

namespace {

// ---- catch-up ---------------------------------------------------------------------------

struct CATCH_UP_CASE {
    const char* name;
    // Profile row given to SelectAiProfile; it decides both thresholds and the score allowance per
    // place.
    int32_t row;
    int32_t referenceScore, ownScore;
    int32_t referencePlace, ownPlace;
    uint16_t bits;      // the speed request among the think's buttons
    // Expected direction of the request: 1 for a boost, -1 for slowing down, 0 for none.
    int32_t catchUp;
};

class AiDriverCatchUp : public AiDriverFixture {};

// Slot 0 is the reference car. The lead is its score minus the CPU car's own, and a CPU car more
// than one place ahead gets one spread added for each further place, with the sum held at 0 at
// most. Two places ahead in row 0 with 1300 points more gives -1300 + 600 = -700, which is
// slow-down level 1; three places ahead with 1000 more gives -1000 + 1200, held at 0, so nothing
// is asked.
TEST_F(AiDriverCatchUp, RequestsFollowTheLeadPerProfileRow)
{
    // Bit 0x8000 marks a boost and the two bits of 0x6000 hold a level from 0 to 3, the lead
    // divided by the threshold. A lead of 4000 against 2000 is level 2, so 0x8000 + 0x4000 =
    // 0xC000; being 1800 ahead against 600 is level 3 without the boost bit, 0x6000. A lead equal
    // to the threshold asks for nothing.
    const CATCH_UP_CASE cases[] = {
        // row 0: boost above 2000, slow down below -600, 600 a place
        {"just above the boost threshold", 0, 2001, 0, 5, 5, 0xA000, 1},
        {"equal to the boost threshold", 0, 2000, 0, 5, 5, 0, 0},
        {"twice the boost threshold", 0, 4000, 0, 5, 5, 0xC000, 1},
        {"far above: level 3 at most", 0, 90000, 0, 5, 5, 0xE000, 1},
        {"just past the slow-down threshold", 0, 0, 601, 5, 4, 0x2000, -1},
        {"equal to the slow-down threshold", 0, 0, 600, 5, 4, 0, 0},
        {"three times the slow-down threshold", 0, 0, 1800, 5, 4, 0x6000, -1},
        {"far ahead: level 3 at most", 0, 0, 90000, 5, 4, 0x6000, -1},
        {"two places ahead adds one spread", 0, 0, 1300, 5, 3, 0x2000, -1},
        {"three places ahead: clamped at 0", 0, 0, 1000, 5, 2, 0, 0},
        {"five places ahead never asks for speed", 0, 0, 0, 7, 2, 0, 0},
        {"one place ahead adds nothing", 0, 0, 1300, 5, 4, 0x4000, -1},
        // row 2: boost above 1400, slow down below -2000
        {"row 2 just above its boost threshold", 2, 1401, 0, 5, 5, 0xA000, 1},
        {"row 2 inside its slow-down band", 2, 0, 1900, 5, 4, 0, 0},
        {"row 2 two places ahead: spread 1000", 2, 0, 4100, 5, 3, 0x2000, -1},
        // row 3: boost above 1000, slow down below -2600
        {"row 3 three times its boost threshold", 3, 3000, 0, 5, 5, 0xE000, 1},
        {"row 3 just past its slow-down threshold", 3, 0, 2601, 5, 4, 0x2000, -1},
        // row 1: boost above 2000, slow down below -1400
        {"row 1 twice its slow-down threshold", 1, 0, 2800, 5, 4, 0x4000, -1},
    };
    for (const CATCH_UP_CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // AddCar picks the slot from carCount_ and appends to the active list, so the list and the
        // counter must be reset together. Otherwise the human of the next case would not land in
        // slot 0 and would not be the reference.
        InitPlayerSlots();
        carCount_ = 0;
        SelectAiProfile(c.row);
        PLAYER_SLOT* human = AddCar(PLAYER_LOCAL, {0, 0, 0});
        PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 100});
        human->progress.raceScore = c.referenceScore;
        human->progress.racePlace = c.referencePlace;
        cpu->progress.raceScore = c.ownScore;
        cpu->progress.racePlace = c.ownPlace;
        DecideAi(cpu);
        // The mask leaves just the three request bits, so other buttons pressed during the think
        // do not disturb the comparison.
        EXPECT_EQ(cpu->ai.aiButtons & 0xE000, c.bits);
        EXPECT_EQ(cpu->ai.aiCatchUp, c.catchUp);
    }
}

// The ghost's lead of 90000 would give a level 3 boost in row 0, the row that SetUp selects, if a
// ghost were accepted as the reference.
TEST_F(AiDriverCatchUp, NothingAgainstAGhostOrForSlotZero)
{
    PLAYER_SLOT* ghost = AddCar(PLAYER_GHOST, {0, 0, 0});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 100});
    ghost->progress.raceScore = 90000;
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiButtons & 0xE000, 0);
    EXPECT_EQ(cpu->ai.aiCatchUp, 0);

    // A CPU car in slot 0 is its own reference: no request however the scores lie.
    ghost->type = PLAYER_CPU;
    ghost->progress.raceScore = -90000;
    DecideAi(ghost);
    EXPECT_EQ(ghost->ai.aiButtons & 0xE000, 0);
    EXPECT_EQ(ghost->ai.aiCatchUp, 0);
}

// Two thinks on the same car: the first raises a request from a large lead, the second sees a lead
// of 0, which on its own asks for nothing. What remains is what the profile row keeps from the
// state left by the first think.
TEST_F(AiDriverCatchUp, KeepBoostAndKeepSlowingInsideTheBand)
{
    struct CASE {
        const char* name;
        int32_t row;
        int32_t firstLead;  // score of slot 0 - own score at the first think
        uint16_t keptBits;  // at the second think, lead 0
        int32_t keptCatchUp;
    };
    // The kept level differs by direction: a kept slow-down still carries level 1 (0x2000), while
    // a kept boost is the bare 0x8000 with level 0.
    const CASE cases[] = {
        {"row 0 does not keep a boost", 0, 2500, 0, 0},
        {"row 0 keeps slowing at level 1", 0, -1300, 0x2000, -1},
        {"row 2 keeps a boost at level 0", 2, 3000, 0x8000, 1},
        {"row 2 does not keep slowing", 2, -4500, 0, 0},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        InitPlayerSlots();
        carCount_ = 0;
        SelectAiProfile(c.row);
        PLAYER_SLOT* human = AddCar(PLAYER_LOCAL, {0, 0, 0});
        PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 100});
        // Equal places keep the allowance per place out of the sum, so the lead is the score
        // difference alone.
        human->progress.racePlace = cpu->progress.racePlace = 3;
        human->progress.raceScore = c.firstLead;
        DecideAi(cpu);
        // Without this check the two cases that expect 0 afterwards would also pass if the first
        // think had raised no request.
        EXPECT_NE(cpu->ai.aiCatchUp, 0);
        human->progress.raceScore = 0;
        DecideAi(cpu);
        EXPECT_EQ(cpu->ai.aiButtons & 0xE000, c.keptBits);
        EXPECT_EQ(cpu->ai.aiCatchUp, c.keptCatchUp);
    }
}

// ---- branch choice ----------------------------------------------------------------------

class AiDriverBranch : public AiDriverFixture {};

// ChooseBranch returns the index into next[] of the better side. The nodes are plain local records
// linked by hand, because the choice needs just their types, the two random numbers and the two
// biases of the slot; no route is loaded.
TEST_F(AiDriverBranch, ByTheTypesOfTheNextNodes)
{
    struct CASE {
        const char* name;
        int type0, type1;   // -1: no such next node
        // One number per side, set by hand in place of the driver's own draws so that the outcome
        // is fixed.
        int32_t random0, random1;
        int32_t pickupBias, suspension;
        int32_t branch;
    };
    // Pickup and rough-road sides score the bias minus the random number of their side, and the
    // higher score wins. With bias 250 and random numbers 300 and 100 the sides score -50 and 150,
    // so branch 1 is taken. Against a type-0 node, suspension 11000 loses with random number 12000
    // (-1000) and wins with 1000 (10000).
    const CASE cases[] = {
        {"10 beats 2", 2, 10, 0, 0, 0, 0, 1},
        {"10 beats 2 on the first side too", 10, 2, 0, 0, 0, 0, 0},
        {"12 on both sides keeps next[0]", 12, 12, 0, 0, 0, 0, 0},
        {"a tie keeps next[0]", 0, 0, 0, 0, 0, 0, 0},
        {"6 beats 11", 11, 6, 0, 0, 0, 0, 1},
        {"15 loses to 0", 15, 0, 0, 0, 0, 0, 1},
        {"an absent next[0] is never taken", -1, 12, 0, 0, 0, 0, 0},
        {"an absent next[0] loses to a type-0 node", -1, 0, 0, 0, 0, 0, 1},
        {"pickups: bias less the smaller random wins", 1, 9, 300, 100, 250, 0, 1},
        {"pickups: the other random number", 1, 9, 100, 300, 250, 0, 0},
        {"rough road by suspension", 3, 5, 20000, 10, 11000, 0, 1},
        {"rough road by suspension, swapped", 3, 5, 10, 20000, 0, 11000, 0},
        {"suspension less random against a type-0 node", 0, 5, 0, 12000, 0, 11000, 0},
        {"suspension above the random number", 0, 5, 0, 1000, 0, 11000, 1},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        AI_NODE node{}, a{}, b{};
        // A missing side has type -1 in the table, which does not fit the unsigned type field. The
        // node gets type 0 instead and stays unlinked, because next[0] is null below.
        a.type = uint8_t(c.type0 < 0 ? 0 : c.type0);
        b.type = uint8_t(c.type1);
        node.next[0] = c.type0 < 0 ? nullptr : &a;
        node.next[1] = &b;
        PLAYER_SLOT slot{};
        slot.ai.aiBranchRandom[0] = c.random0;
        slot.ai.aiBranchRandom[1] = c.random1;
        slot.ai.aiPickupBias = c.pickupBias;
        slot.ai.aiSuspension = c.suspension;
        EXPECT_EQ(ChooseBranch(&slot, &node), c.branch);
    }
}

// With next[1] null the answer must be 0 whatever the type of the one next node.
TEST_F(AiDriverBranch, NoBranchAtANodeWithoutOne)
{
    AI_NODE node{}, a{};
    a.type = 2;
    node.next[0] = &a;
    PLAYER_SLOT slot{};
    EXPECT_EQ(ChooseBranch(&slot, &node), 0);
}

// Biases come from car files and may be any i32: the difference with the
// random number must not wrap.
TEST_F(AiDriverBranch, ExtremeBiasesDoNotWrap)
{
    AI_NODE node{}, a{}, b{};
    a.type = 1;
    b.type = 0;
    node.next[0] = &a;
    node.next[1] = &b;
    PLAYER_SLOT slot{};
    // In 32 bits INT32_MIN - 32767 would wrap to about +2147450881 and make this side the best.
    // Computed without wrapping it is hugely negative, so the type-0 side wins.
    slot.ai.aiPickupBias = INT32_MIN;
    slot.ai.aiBranchRandom[0] = 32767;
    EXPECT_EQ(ChooseBranch(&slot, &node), 1);

    // The other end of the range: INT32_MAX - 0 is the largest possible score and must beat the
    // type-0 side.
    slot.ai.aiPickupBias = INT32_MAX;
    slot.ai.aiBranchRandom[0] = 0;
    EXPECT_EQ(ChooseBranch(&slot, &node), 0);
}

// ---- the steering target ----------------------------------------------------------------

class AiDriverTarget : public AiDriverFixture {};

TEST_F(AiDriverTarget, AggressionMovesTheTargetFromRacingToAttackLine)
{
    // Racing line at 0.2 of the width (x = -300), attack line at 0.8 (x = 300).
    LoadRoute(StraightRoad(10, 1000, 1000, 0.2f, 0.8f), {BigZone()});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 100});
    // Sets the racing state directly. A fresh car is in the start state, which looks less far
    // ahead, and the distance of 600 expected below would not come out.
    Racing(cpu);
    // Perception has to run before the target is computed, since it finds the node under the car.
    // The assertion on aiNode stops the test here if that fails, so a wrong target below cannot be
    // mistaken for a blending error.
    UpdateAiPerception(cpu);
    ASSERT_EQ(cpu->ai.aiNode, &gAiNodes[0]);

    // The aggression blends linearly between the two lines: -300 + 0.5 x 600 = 0 for the middle
    // case. The z of 700 is the car's 100 plus the look distance of 600.
    const struct {
        float aggression;
        float x;
    } cases[] = {{0.0f, -300.0f}, {1.0f, 300.0f}, {0.5f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.aggression);
        cpu->ai.aiAggression = c.aggression;
        ComputeSteeringTarget(cpu);
        // 600 ahead of the car (at rest), measured from node 0's line.
        EXPECT_TRUE(Near(cpu->ai.aiTarget, {c.x, 0, 700}, 0.05f))
            << cpu->ai.aiTarget.x << " " << cpu->ai.aiTarget.z;
        EXPECT_EQ(cpu->ai.aiTargetNode, &gAiNodes[0]);
        EXPECT_FLOAT_EQ(cpu->ai.aiLookDistance, 600.0f);
    }
}

// The same car at the same speed of 1000 looks 200 ahead in the start state and 700 when racing.
// With the 600 seen at rest, the racing figures agree with 600 plus a tenth of the speed.
TEST_F(AiDriverTarget, LookDistanceByStateAndSpeed)
{
    LoadRoute(StraightRoad(10, 1000, 1000), {BigZone()});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 100});
    cpu->body->body.vel = {0, 0, 1000};
    UpdateAiPerception(cpu);
    ComputeSteeringTarget(cpu);   // state 1
    EXPECT_FLOAT_EQ(cpu->ai.aiLookDistance, 200.0f);
    EXPECT_TRUE(Near(cpu->ai.aiTarget, {0, 0, 300}, 0.05f));
    Racing(cpu);
    ComputeSteeringTarget(cpu);
    EXPECT_FLOAT_EQ(cpu->ai.aiLookDistance, 700.0f);
    EXPECT_TRUE(Near(cpu->ai.aiTarget, {0, 0, 800}, 0.05f));
    // Straight at the target: aligned.
    EXPECT_FLOAT_EQ(ComputeSteeringTarget(cpu), 1.0f);
}

// Fixes the sign convention that the other steering tests build on: a negative error means that
// the target lies to the right, and a positive steer value turns right, so the two have opposite
// signs.
TEST_F(AiDriverTarget, ErrorSignFollowsTheSideOfTheTarget)
{
    LoadRoute(StraightRoad(10, 1000, 1000), {BigZone()});
    // Left of the line (toward A) and heading straight: the target lies to the right.
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {-200, 0, 100});
    Racing(cpu);
    UpdateAiPerception(cpu);
    ComputeSteeringTarget(cpu);
    EXPECT_LT(cpu->ai.aiSteerError, 0.0f);
    float steer = 0.0f;
    // An alignment of 1 makes SteerToTarget return 0, which would hide the sign. A value of 0.5
    // guarantees a visible lock.
    cpu->ai.aiAbsAlignment = 0.5f;
    SteerToTarget(cpu, &steer);
    EXPECT_GT(steer, 0.0f);

    Face(cpu, {0, 0, 1});
    cpu->body->body.pos = {200, 0, 100};
    UpdateAiPerception(cpu);
    ComputeSteeringTarget(cpu);
    EXPECT_GT(cpu->ai.aiSteerError, 0.0f);
    SteerToTarget(cpu, &steer);
    EXPECT_LT(steer, 0.0f);
}

TEST_F(AiDriverTarget, SteeringScalesWithTheFactorAndTheMisalignment)
{
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 0});
    // The size of the lock is 127 x half the factor x sqrt(1 - absAlignment), with the product
    // before the 127 held to 0..1. For factor 1 and alignment 0.75 that is 127 x 0.5 x 0.5 =
    // 31.75; for factor 3.5 and alignment 0 the product 1.75 is cut to 1. A factor of -1 gives
    // -0.5, cut to 0.
    const struct {
        float error, absAlignment, factor, steer;
    } cases[] = {
        {10, 0.0f, 3.5f, -127.0f},                           // 0.5 x 3.5 > 1: full lock
        {-10, 0.75f, 1.0f, 127.0f * 0.5f * 0.5f},            // sqrt(0.25) = 0.5
        {0, 0.75f, 1.0f, -127.0f * 0.25f},                   // zero error steers negative
        {10, 1.0f, 3.5f, 0.0f},                              // aligned: straight
        {10, 0.0f, -1.0f, 0.0f},                             // a negative factor steers nothing
    };
    for (const auto& c : cases) {
        cpu->ai.aiSteerError = c.error;
        cpu->ai.aiAbsAlignment = c.absAlignment;
        cpu->car.steerScale = c.factor;
        // Starting from 99 shows that SteerToTarget replaces the value rather than adding to it;
        // the two rows expecting 0 would fail otherwise.
        float steer = 99.0f;
        SteerToTarget(cpu, &steer);
        EXPECT_NEAR(steer, c.steer, 0.01f) << c.error << " " << c.absAlignment;
    }
}

// Distance to a neighbour counts the part along the heading in full and the sideways part at a
// quarter. The same figure decides whether a car with the bomb aims at the neighbour itself or
// follows the route like other cars.
TEST_F(AiDriverTarget, BombCarrierAimsAtACarWithin600)
{
    LoadRoute(StraightRoad(10, 1000, 1000), {BigZone()});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 100});
    PLAYER_SLOT* other = AddCar(PLAYER_CPU, {300, 0, 550});
    Racing(cpu);
    cpu->car.bombCarried = 1;
    UpdateAiPerception(cpu);
    ASSERT_EQ(cpu->ai.aiCarAhead, other);   // 450 + 300 / 4 = 525 away
    const float alignment = ComputeSteeringTarget(cpu);
    EXPECT_TRUE(Near(cpu->ai.aiTarget, Pos(other)));
    // The alignment is the cosine of the angle to the target: 450 forward over a straight distance
    // of about 540.8 gives roughly 0.83.
    EXPECT_NEAR(alignment, 450.0f / std::sqrt(300.0f * 300.0f + 450.0f * 450.0f), 1e-4f);
    EXPECT_LT(cpu->ai.aiSteerError, 0.0f);   // to the right of the heading

    // Further than 600: back to the route.
    other->body->body.pos = {300, 0, 700};
    // The other car is now 600 ahead and 300 aside, which counts as 600 + 300 / 4 = 675. Moving a
    // body does not by itself refresh what the driver last perceived, so perception runs again
    // before the target does.
    UpdateAiPerception(cpu);
    ComputeSteeringTarget(cpu);
    EXPECT_TRUE(Near(cpu->ai.aiTarget, {0, 0, 700}, 0.05f));

    // Without the bomb the near car is not a target either.
    other->body->body.pos = {300, 0, 550};
    cpu->car.bombCarried = 0;
    UpdateAiPerception(cpu);
    ComputeSteeringTarget(cpu);
    EXPECT_TRUE(Near(cpu->ai.aiTarget, {0, 0, 700}, 0.05f));
}

// With zones but no nodes there is nothing to aim at. The target falls back to the car's own
// position with alignment 1 and error 0, so no division by a zero distance can leak into the
// steering.
TEST_F(AiDriverTarget, WithoutNodesTheTargetIsTheCar)
{
    LoadRoute({}, {BigZone()});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {10, 0, 20});
    Racing(cpu);
    UpdateAiPerception(cpu);
    EXPECT_EQ(ComputeSteeringTarget(cpu), 1.0f);
    EXPECT_TRUE(Near(cpu->ai.aiTarget, {10, 0, 20}));
    EXPECT_EQ(cpu->ai.aiTargetNode, nullptr);
    EXPECT_EQ(cpu->ai.aiSteerError, 0.0f);
}

TEST_F(AiDriverTarget, NeighboursAheadAndBehindInNearbyZones)
{
    // Four boxes end to end along z, each 1000 long: zone 0 covers 0 to 1000, zone 1 covers 1000
    // to 2000, and so on. The ids run along the road, which is what makes a difference of ids a
    // measure of nearness.
    LoadRoute({}, {ZoneBox(0, {0, 0, 500}, {1000, 1000, 500}), ZoneBox(1, {0, 0, 1500}, {1000, 1000, 500}),
                   ZoneBox(2, {0, 0, 2500}, {1000, 1000, 500}), ZoneBox(3, {0, 0, 3500}, {1000, 1000, 500})});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 1100});      // zone 1
    PLAYER_SLOT* far = AddCar(PLAYER_CPU, {0, 0, 1500});      // zone 1, 400 ahead
    // Added after the car that is 400 ahead, so a search that kept the first match in the list
    // instead of the nearest one would fail.
    PLAYER_SLOT* near = AddCar(PLAYER_CPU, {0, 0, 1300});     // zone 1, 200 ahead
    PLAYER_SLOT* behind = AddCar(PLAYER_LOCAL, {100, 0, 800}); // zone 0: 300 + 25
    AddCar(PLAYER_CPU, {0, 0, 3100});                         // zone 3: too far in ids
    PLAYER_SLOT* ghost = AddCar(PLAYER_GHOST, {0, 0, 1050});  // ghosts never count
    // The ghost is 50 behind and the local player counts as 300 + 100 / 4 = 325 behind. If ghosts
    // were counted, the ghost would be taken as the car behind.
    UpdateAiPerception(cpu);
    EXPECT_EQ(cpu->ai.aiCarAhead, near);
    EXPECT_FLOAT_EQ(cpu->ai.aiDistAhead, 200.0f);
    EXPECT_EQ(cpu->ai.aiCarBehind, behind);
    EXPECT_FLOAT_EQ(cpu->ai.aiDistBehind, 325.0f);
    (void)far;
    (void)ghost;
}

// ---- slide correction -------------------------------------------------------------------

class AiDriverSlide : public AiDriverFixture {
protected:
    // Wheel 0 in front and wheel 2 behind the body's centre, their side axis
    // +x, the body moving so that they slide sideways at u and v.
    void Slide(PLAYER_SLOT* cpu, float u, float v)
    {
        CAR& car = cpu->car;
        for (WHEEL& w : car.wheels) SetMatrixRow(w.matrix, 0, {1, 0, 0});
        RIGID_BODY& body = cpu->body->body;
        car.wheels[0].centre = body.pos + VECTOR3{0, 0, 100};
        car.wheels[2].centre = body.pos + VECTOR3{0, 0, -100};
        // The sideways speed of a point is the body's own plus the spin times its z offset. At
        // +100 this gives (u + v) / 2 + (u - v) / 2 = u and at -100 it gives v. For u = 100 and v
        // = 1500 the body moves at 800 and spins at -7, so the wheels slide at 800 - 700 and 800 +
        // 700.
        body.vel = {(u + v) / 2, 0, 0};
        body.angVel = {0, (u - v) / 200, 0};
    }
};

// CorrectSlide compares the sideways speeds of the front wheel (u) and the rear wheel (v). A large
// difference is oversteer, with a correction that carries the direction of the slide; a large sum
// is understeer, with a negative correction that adds lock in the direction already steered.
// Negative throttle drives forward and positive throttle brakes or reverses.
TEST_F(AiDriverSlide, SignsOfTheCorrection)
{
    // Tuning: under 250 / 1500 / 400 / 350 / 0.6, over 1200 / 1400 / 0.8, over-acc 200 / 500.
    struct CASE {
        const char* name;
        float u, v;
        float steerIn, carSteer;
        float w, steer, throttle;
    };
    // Oversteer is the part of the difference above 1200, divided by 1400: |100 - 1500| = 1400
    // leaves 200 / 1400.
    const float over = 200.0f / 1400.0f;
    // Understeer is the part of the sum above 250, divided by 1500 and limited to 0.6: 500 + 300 =
    // 800 leaves 550 / 1500. The throttle is eased by the same share when the rear slides at 300,
    // but stays full at 400, on the other side of the tuning value 350.
    const float under = 550.0f / 1500.0f;
    const CASE cases[] = {
        {"oversteer, sliding right", 100, 1500, 0, 0.1f, over, (0.1f + over) * 127, 63.5f},
        {"oversteer, sliding left", -100, -1500, 0, 0.1f, over, (0.1f - over) * 127, 63.5f},
        {"oversteer, opposite signs", 1000, -600, 0, 0.0f, 400.0f / 1400.0f, 400.0f / 1400.0f * 127,
         -127.0f * (1 - 1.5f)},
        {"understeer steering right", 500, 300, 50, 0, -under, 50 + under * 127, -127.0f * (1 - under)},
        {"understeer steering left", 500, 300, -50, 0, -under, -50 - under * 127, -127.0f * (1 - under)},
        {"understeer, both ends fast keeps the throttle", 500, 400, 50, 0, -650.0f / 1500.0f,
         50 + 650.0f / 1500.0f * 127, -127.0f},
        {"understeer at most the maximum", 3000, 2000, 120, 0, -0.6f, 127.0f, -127.0f},
        {"gripping", 50, 60, 30, 0, 0, 30, -127},
    };
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 0});
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        Slide(cpu, c.u, c.v);
        // The oversteer answer starts from the car's present steering, not from the requested one:
        // 0.1 here plus or minus the correction, times 127.
        cpu->car.steer = c.carSteer;
        float steer = c.steerIn, throttle = -127.0f;
        CorrectSlide(cpu, &steer, &throttle);
        EXPECT_NEAR(cpu->ai.aiSlideCorrection, c.w, 1e-4f);
        EXPECT_NEAR(steer, c.steer, 0.01f);
        EXPECT_NEAR(throttle, c.throttle, 0.01f);
    }
}

TEST_F(AiDriverSlide, NothingWithFewerThanThreeUprightContacts)
{
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 0});
    // These speeds are the first oversteer case of the table above, so the unchanged steer and
    // throttle can come from nothing but the two upright contacts.
    Slide(cpu, 100, 1500);
    cpu->car.groundContacts = 2;
    float steer = 10.0f, throttle = -127.0f;
    CorrectSlide(cpu, &steer, &throttle);
    EXPECT_EQ(steer, 10.0f);
    EXPECT_EQ(throttle, -127.0f);
}

// ---- edges ahead ------------------------------------------------------------------------

class AiDriverEdges : public AiDriverFixture {};

// AvoidEdges looks at a point ahead of the car and pushes the steering away from an edge that is
// too near. Ten units from an edge the push is half lock, 63.5. Steering beyond full lock is cut
// to 127 and the excess goes to the throttle: 100 + 63.5 = 163.5 leaves 36.5, which turns -127
// into -90.5.
TEST_F(AiDriverEdges, SteersOffEachEdge)
{
    // 1000 wide: edge A at x = -500, edge B at 500.
    LoadRoute(StraightRoad(10, 1000, 1000), {BigZone()});
    struct CASE {
        const char* name;
        float x;
        float steerIn;
        float steer, throttle;
    };
    const CASE cases[] = {
        {"10 from edge A", -490, 0, 63.5f, -127},
        {"10 from edge B", 490, 0, -63.5f, -127},
        {"edge A past full lock brakes with the excess", -490, 100, 127, -127 + 36.5f},
        {"edge B past full lock brakes with the excess", 490, -100, -127, -127 + 36.5f},
        {"clear of both edges", -470, 5, 5, -127},
    };
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 100});
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        cpu->body->body.pos = {c.x, 0, 100};
        cpu->body->body.vel = {0, 0, 1000};   // look point 350 further on
        UpdateAiPerception(cpu);
        float steer = c.steerIn, throttle = -127.0f;
        AvoidEdges(cpu, &steer, &throttle);
        EXPECT_EQ(cpu->ai.aiLookNode, &gAiNodes[0]);
        EXPECT_NEAR(steer, c.steer, 0.01f);
        EXPECT_NEAR(throttle, c.throttle, 0.01f);
        // Both side distances are measured on the 1000-wide road and so add up to its width: at x
        // = -490 they are 10 and 990.
        EXPECT_NEAR(cpu->ai.aiSideDist[0], c.x + 500, 0.01f);
        EXPECT_NEAR(cpu->ai.aiSideDist[1], 500 - c.x, 0.01f);
    }
}

TEST_F(AiDriverEdges, LooksTenNodesAheadAtMost)
{
    // Nodes 50 apart: the current node and nine more cover 500 of road.
    LoadRoute(StraightRoad(20, 50, 1000), {BigZone()});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {-490, 0, 20});
    // The look point is the position plus 0.35 of the velocity: 20 + 455 = 475, inside the tenth
    // node, which covers 450 to 500. The car keeps x = -490, so it meets edge A there just as in
    // the previous test.
    cpu->body->body.vel = {0, 0, 1300};   // look point at 475: node 9
    UpdateAiPerception(cpu);
    float steer = 0.0f, throttle = -127.0f;
    AvoidEdges(cpu, &steer, &throttle);
    EXPECT_EQ(cpu->ai.aiLookNode, &gAiNodes[9]);
    EXPECT_NEAR(steer, 63.5f, 0.01f);

    cpu->body->body.vel = {0, 0, 1450};   // look point at 527.5: node 10, not looked at
    UpdateAiPerception(cpu);
    steer = 0.0f;
    AvoidEdges(cpu, &steer, &throttle);
    EXPECT_EQ(cpu->ai.aiLookNode, nullptr);
    EXPECT_EQ(steer, 0.0f);
    EXPECT_EQ(throttle, -127.0f);   // too slow to brake for it
}

TEST_F(AiDriverEdges, OffTheRoadAheadBrakesBySpeed)
{
    LoadRoute(StraightRoad(20, 50, 1000), {BigZone()});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 20});
    // At these speeds the look point lies beyond the ten nodes that are searched; even 1700 gives
    // 20 + 595 = 615, past 500. With no node there, speed alone decides: 1700 changes nothing,
    // 1900 brakes fully, and 2700 also lets go of the steering.
    const struct {
        float speed, steer, throttle;
    } cases[] = {{1700, 40, -127}, {1900, 40, 127}, {2700, 0, 127}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.speed);
        cpu->body->body.vel = {0, 0, c.speed};
        UpdateAiPerception(cpu);
        float steer = 40.0f, throttle = -127.0f;
        AvoidEdges(cpu, &steer, &throttle);
        EXPECT_EQ(cpu->ai.aiLookNode, nullptr);
        EXPECT_EQ(steer, c.steer);
        EXPECT_EQ(throttle, c.throttle);
    }
}

// ---- node speed limits ------------------------------------------------------------------

class AiDriverSpeedLimit : public AiDriverFixture {};

// Each limit scales from the car's top speed of 2500, and the pairs of speeds sit 10 apart on
// either side of it. Type 7, for example, brakes at 630 and leaves the throttle alone at 620.
TEST_F(AiDriverSpeedLimit, EachNodeType)
{
    LoadRoute(StraightRoad(10, 1000, 1000), {BigZone()});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 100});   // top speed 2500
    struct CASE {
        int type;
        int32_t carClass;
        float speed, throttle;
    };
    // Types 13 and 14 ease off instead of braking: throttle 0 above the limit and half throttle,
    // -63, below it. Type 14 does so just for car class 1; classes 0 and 2 keep full throttle.
    // Types 0 and 10 leave even 9000 alone.
    const CASE cases[] = {
        {4, 0, 2240, 127},  {4, 0, 2230, -127},  {7, 0, 630, 127},    {7, 0, 620, -127},
        {13, 0, 1790, 0},   {13, 0, 1780, -63},  {14, 1, 1790, 0},    {14, 1, 1780, -63},
        {14, 0, 1790, -127}, {14, 2, 1780, -127}, {16, 0, 1345, 127},  {16, 0, 1335, -127},
        {17, 0, 1790, 127}, {17, 0, 1780, -127}, {18, 0, 2690, 127},  {18, 0, 2680, -127},
        {0, 0, 9000, -127}, {10, 0, 9000, -127},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " class " << c.carClass << " speed " << c.speed);
        // The loaded node is changed in place. The car stays at z = 100 inside node 0, so one
        // route serves the whole table.
        gAiNodes[0].type = uint8_t(c.type);
        cpu->car.carClass = c.carClass;
        cpu->body->body.vel = {0, 0, c.speed};
        UpdateAiPerception(cpu);
        ASSERT_EQ(cpu->ai.aiNode, &gAiNodes[0]);
        float throttle = -127.0f;
        ApplyNodeSpeedLimit(cpu, &throttle);
        EXPECT_EQ(throttle, c.throttle);
    }
}

// ---- driving states ---------------------------------------------------------------------

class AiDriverStates : public AiDriverFixture {};

// One think per step: the first leaves the start state with both controls at 0, the second moves
// on to racing, and the third is the first one spent racing and gives full forward throttle.
TEST_F(AiDriverStates, StartThenRace)
{
    LoadRoute(StraightRoad(10, 1000, 1000), {BigZone()});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 100});
    EXPECT_EQ(cpu->ai.aiState, AI_STATE_START);
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiState, AI_STATE_LAUNCH);
    EXPECT_EQ(cpu->ai.aiSteer, 0);
    EXPECT_EQ(cpu->ai.aiThrottle, 0);
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiState, AI_STATE_RACE);
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiState, AI_STATE_RACE);
    EXPECT_EQ(cpu->ai.aiThrottle, -127);
}

// Stuck against the road's A side and turned across it: out by a forward run
// on full lock, a wall ahead turns it into a reverse run, and once the car
// points along the route again it races.
TEST_F(AiDriverStates, StuckRecoveryRunsAndBackToRace)
{
    LoadRoute(StraightRoad(10, 1000, 1000), {BigZone()});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {-400, 0, 100});
    Racing(cpu);
    DecideAi(cpu);   // a race think measures the sides: nearer A
    ASSERT_EQ(cpu->ai.aiState, AI_STATE_RACE);
    ASSERT_GT(cpu->ai.aiSideDist[1], cpu->ai.aiSideDist[0]);

    // Facing across the road at rest keeps the car from counting as back on the route, so the
    // recovery runs can be followed one think at a time.
    Face(cpu, {-1, 0, 0});         // across the road, toward the near edge
    cpu->car.groundContacts = 3;   // one wheel not upright, and at rest
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiState, AI_STATE_STUCK);
    // All four contacts are back, yet the car does not return to racing: once stuck, the next
    // think picks a run because of the heading.
    cpu->car.groundContacts = 4;
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiState, AI_STATE_FORWARD_LEFT);
    EXPECT_EQ(cpu->ai.aiSteer, -127);
    EXPECT_EQ(cpu->ai.aiThrottle, -127);
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiState, AI_STATE_FORWARD_LEFT);
    EXPECT_EQ(cpu->ai.aiSteer, -127);
    EXPECT_EQ(cpu->ai.aiThrottle, -64);
    // The think that enters the run sets the timer to 3 s without using any of it. The following
    // one takes off a single frame of 1/30 s and also drops the throttle from -127 to -64.
    EXPECT_NEAR(cpu->ai.aiStateTimer, 3.0f - 1.0f / 30.0f, 1e-4f);

    cpu->car.wheels[1].flags |= WHEEL_ON_STEEP;   // a front wheel meets a wall
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiState, AI_STATE_REVERSE_RIGHT);
    // The flags are set by hand and stay until cleared. Clearing them lets the next think show the
    // reverse run by itself, with the opposite lock and positive throttle.
    cpu->car.wheels[1].flags = 0;
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiSteer, 127);
    EXPECT_EQ(cpu->ai.aiThrottle, 63);
    cpu->body->body.vel = {0, 0, -1800};   // reversing fast: gently
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiThrottle, 7);
    cpu->body->body.vel = {0, 0, 0};

    Face(cpu, {0, 0, 1});   // along the route again
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiState, AI_STATE_RACE);
}

// The mirror of the previous test from the B side. It also enters the stuck state by the other
// trigger, a contact of the body, and closes the circle: a front wheel at a wall turns a forward
// run into a reverse one, and a rear wheel turns it back.
TEST_F(AiDriverStates, StuckNearerBGoesRightAndRunsSwap)
{
    LoadRoute(StraightRoad(10, 1000, 1000), {BigZone()});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {400, 0, 100});
    Racing(cpu);
    DecideAi(cpu);
    Face(cpu, {1, 0, 0});   // toward the near edge
    cpu->body->body.contactCount = 1;   // upright wheels but the body touches something
    DecideAi(cpu);
    ASSERT_EQ(cpu->ai.aiState, AI_STATE_STUCK);
    cpu->body->body.contactCount = 0;
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiState, AI_STATE_FORWARD_RIGHT);
    EXPECT_EQ(cpu->ai.aiSteer, 127);
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiSteer, 127);
    cpu->car.wheels[0].flags |= WHEEL_ON_STEEP;
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiState, AI_STATE_REVERSE_LEFT);
    cpu->car.wheels[0].flags = 0;
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiSteer, -127);
    EXPECT_EQ(cpu->ai.aiThrottle, 63);
    cpu->car.wheels[3].flags |= WHEEL_ON_STEEP;   // a rear wheel meets a wall
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiState, AI_STATE_FORWARD_RIGHT);
}

TEST_F(AiDriverStates, RunsSwapWhenTheTimeIsOutAtACrawl)
{
    LoadRoute(StraightRoad(10, 1000, 1000), {BigZone()});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 100});
    Face(cpu, {1, 0, 0});
    cpu->ai.aiState = AI_STATE_FORWARD_LEFT;
    int thinks = 0;
    // The bound of 200 ends the loop if the state does not change, and the expectation below then
    // reports it.
    while (cpu->ai.aiState == AI_STATE_FORWARD_LEFT && thinks < 200) {
        DecideAi(cpu);
        ++thinks;
    }
    EXPECT_EQ(cpu->ai.aiState, AI_STATE_REVERSE_RIGHT);
    // At 1/30 s a think, 3 s take 90 thinks. The tolerance of 1 allows for rounding in the
    // repeated subtraction.
    EXPECT_NEAR(thinks, 91, 1);   // 3 s of thinks, then one to see the timer below 0

    // Not at a crawl: the run goes on.
    cpu->ai.aiState = AI_STATE_FORWARD_LEFT;
    cpu->body->body.vel = {300, 0, 0};
    // 120 thinks are 4 s, longer than the 3 s timer, so an expired timer alone does not end a run
    // while the car moves at 300.
    for (int i = 0; i < 120; ++i) DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiState, AI_STATE_FORWARD_LEFT);
}

TEST_F(AiDriverStates, WallsAlongOneSide)
{
    LoadRoute(StraightRoad(10, 1000, 1000), {BigZone()});
    struct CASE {
        const char* name;
        int wheelA, wheelB;
        VECTOR3 look;
        int8_t steer;
    };
    // A wall on the left asks for positive steer and one on the right for negative, away from the
    // wall. Along the route about half lock is enough, 63 or -64; against it the car gets full
    // lock and so turns round as well.
    const CASE cases[] = {
        {"left side, along the route", 0, 2, {0, 0, 1}, 63},
        {"left side, against the route", 0, 2, {0, 0, -1}, 127},
        {"right side, along the route", 1, 3, {0, 0, 1}, -64},
        {"right side, against the route", 1, 3, {0, 0, -1}, -127},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        InitPlayerSlots();
        carCount_ = 0;
        PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 100}, c.look);
        // Setting the previous state too makes the think treat the car as already stuck, not as
        // having just entered the state.
        cpu->ai.aiState = cpu->ai.aiPrevState = AI_STATE_STUCK;
        // Wheels 0 and 2 are the left side, 1 and 3 the right. Both wheels of a side are flagged
        // together, which is how a wall alongside differs from one met by a single front or rear
        // wheel.
        cpu->car.wheels[c.wheelA].flags = cpu->car.wheels[c.wheelB].flags = WHEEL_ON_SIDE;
        UpdateAiPerception(cpu);   // the route sign comes from the heading of the last think
        DecideAi(cpu);
        EXPECT_EQ(cpu->ai.aiState, AI_STATE_STUCK);
        EXPECT_EQ(cpu->ai.aiSteer, c.steer);
        EXPECT_EQ(cpu->ai.aiThrottle, -127);
    }
}

TEST_F(AiDriverStates, AirborneAndBack)
{
    LoadRoute(StraightRoad(10, 1000, 1000), {BigZone()});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 100});
    Racing(cpu);
    cpu->car.groundContacts = 0;
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiState, AI_STATE_AIRBORNE);
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiSteer, 0);
    EXPECT_EQ(cpu->ai.aiThrottle, -127);
    EXPECT_EQ(cpu->ai.aiState, AI_STATE_AIRBORNE);
    // One upright contact is enough to leave the airborne state; the car does not wait for all
    // four wheels.
    cpu->car.groundContacts = 1;
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiState, AI_STATE_RACE);
}

// The race-state tests in order, a later one replacing an earlier: no upright
// contact wins over facing the wrong way and over being stuck.
TEST_F(AiDriverStates, RaceStateTestsInOrder)
{
    LoadRoute(StraightRoad(10, 1000, 1000), {BigZone()});
    struct CASE {
        const char* name;
        VECTOR3 look;
        int32_t groundContacts, bodyContacts;
        float speed;
        int32_t state;
    };
    // Body contacts or a missing wheel contact mean stuck at a speed of 100 but not at 1000.
    // Facing against the route means stuck even at 1000. The last two rows meet two conditions at
    // once, and the airborne test must win because it comes last.
    const CASE cases[] = {
        {"racing", {0, 0, 1}, 4, 0, 1000, AI_STATE_RACE},
        {"scraping fast is racing", {0, 0, 1}, 4, 2, 1000, AI_STATE_RACE},
        {"scraping at a crawl", {0, 0, 1}, 4, 2, 100, AI_STATE_STUCK},
        {"a wheel off the ground at a crawl", {0, 0, 1}, 3, 0, 100, AI_STATE_STUCK},
        {"against the route", {0, 0, -1}, 4, 0, 1000, AI_STATE_STUCK},
        {"against the route without upright wheels", {0, 0, -1}, 0, 0, 1000, AI_STATE_AIRBORNE},
        {"stuck without upright wheels", {0, 0, 1}, 0, 2, 100, AI_STATE_AIRBORNE},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        InitPlayerSlots();
        carCount_ = 0;
        PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 100}, c.look);
        Racing(cpu);
        cpu->car.groundContacts = c.groundContacts;
        cpu->body->body.contactCount = c.bodyContacts;
        cpu->body->body.vel = c.look * c.speed;
        // The first call records the heading and the second turns it into the route sign. After a
        // single call the rows that face backwards would still be judged without it.
        UpdateAiPerception(cpu);
        UpdateAiPerception(cpu);   // the route sign from the heading
        float steer = 0, throttle = 0;
        CheckRaceState(cpu, &steer, &throttle);
        EXPECT_EQ(cpu->ai.aiState, c.state);
        if (c.state == AI_STATE_RACE) {
            EXPECT_EQ(throttle, -127.0f);
        }
    }
}

TEST_F(AiDriverStates, AttackTheCarJustAhead)
{
    LoadRoute(StraightRoad(10, 1000, 1000), {BigZone()});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 100});
    PLAYER_SLOT* ahead = AddCar(PLAYER_CPU, {0, 0, 400});
    Racing(cpu);
    cpu->body->body.vel = {0, 0, 1000};
    cpu->progress.raceScore = 1000;
    // The difference is 499, just inside the limit. Later in the test 1500 makes it 500, which no
    // longer counts as close enough to start or renew an attack.
    ahead->progress.raceScore = 1499;
    UpdateAiPerception(cpu);
    float steer = 0, throttle = 0;
    CheckRaceState(cpu, &steer, &throttle);
    EXPECT_EQ(cpu->ai.aiAttack, 1);
    EXPECT_EQ(cpu->ai.aiAttackTimer, 4.0f);

    // The car ahead attacking itself is left alone.
    ahead->ai.aiAttack = 1;
    CheckRaceState(cpu, &steer, &throttle);
    EXPECT_EQ(cpu->ai.aiAttack, 0);

    // Too far ahead in the race: the attack lasts out its timer.
    ahead->ai.aiAttack = 0;
    // Starts a new attack, so the timer stands at its full 4 s before the score changes.
    CheckRaceState(cpu, &steer, &throttle);
    ahead->progress.raceScore = 1500;
    // 119 calls use 3.97 s of the 4 s, so the attack is still on. Two more reach 121 frames, which
    // passes zero even if the repeated 1/30 steps leave a small rest at 120.
    for (int i = 0; i < 119; ++i) CheckRaceState(cpu, &steer, &throttle);
    EXPECT_EQ(cpu->ai.aiAttack, 1);
    for (int i = 0; i < 2; ++i) CheckRaceState(cpu, &steer, &throttle);
    EXPECT_EQ(cpu->ai.aiAttack, 0);
}

TEST_F(AiDriverStates, AggressionFollowsTheAttack)
{
    LoadRoute(StraightRoad(10, 1000, 1000), {BigZone()});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 100});
    Racing(cpu);
    DecideAi(cpu);   // the attack changed from "none yet" to 0: target 0
    EXPECT_EQ(cpu->ai.aiAggressionTarget, 0.0f);
    // Aggression starts at 0.5 and moves toward its target by 0.1 a second, so one think takes off
    // 0.1 / 30. The next think, with target 1, adds the same amount and is back at 0.5.
    EXPECT_NEAR(cpu->ai.aiAggression, 0.5f - 0.1f / 30.0f, 1e-6f);
    cpu->ai.aiAttack = 1;
    DecideAi(cpu);
    EXPECT_EQ(cpu->ai.aiAggressionTarget, 1.0f);
    EXPECT_NEAR(cpu->ai.aiAggression, 0.5f, 1e-6f);
}

// ---- weapons ----------------------------------------------------------------------------

class AiDriverWeapon : public AiDriverFixture {};

// UseAiWeapon decides from the held weapon and from what perception found: distances ahead and
// behind, the homing target, the road's width and hints, speed and alignment. Each row builds a
// fresh route and four cars, so nothing is carried over from the row before.
TEST_F(AiDriverWeapon, FiresByTheWeaponsRules)
{
    struct CASE {
        const char* name;
        int32_t weapon;
        float ahead, behind;    // distances of the CPU car ahead and behind; 0 none near
        bool homing;
        float width;            // of the road
        uint8_t hints;
        float speed;
        float alignment;
        bool fire;
    };
    // Oil, ball and clone share one rule. At 900 on a road 400 wide they drop at once, and on one
    // 800 wide they need a node hint; there a car behind does not help. On a road 1000 wide, or
    // when slower, they wait for a car within 600 behind.
    const CASE cases[] = {
        {"shockwave, car ahead within 4000", 0, 3900, 0, false, 1000, 0, 0, 0, true},
        {"shockwave, car ahead too far", 0, 4100, 0, false, 1000, 0, 0, 0, false},
        {"firework with a lock", 1, 1000, 0, true, 1000, 0, 0, 0, true},
        {"firework without a lock", 1, 1000, 0, false, 1000, 0, 0, 0, false},
        {"fireworks, locked target too near", 2, 250, 0, true, 1000, 0, 0, 0, false},
        {"bomb never", 3, 100, 100, true, 1000, 0, 0, 1, false},
        {"waterbomb between 200 and 4000", 4, 250, 0, false, 1000, 0, 0, 0, true},
        {"waterbomb too near", 4, 150, 0, false, 1000, 0, 0, 0, false},
        {"electropulse ahead within 500", 5, 450, 0, false, 1000, 0, 0, 0, true},
        {"electropulse behind within 600", 5, 0, 550, false, 1000, 0, 0, 0, true},
        {"electropulse nothing near", 5, 550, 650, false, 1000, 0, 0, 0, false},
        {"oil on a very narrow road at speed", 6, 0, 0, false, 400, 0, 900, 0, true},
        {"ball on a narrow road with hints", 7, 0, 0, false, 800, 1, 900, 0, true},
        {"clone on a narrow road without hints", 9, 0, 0, false, 800, 0, 900, 0, false},
        {"oil on a narrow road without hints, car behind", 6, 0, 550, false, 800, 0, 900, 0, false},
        {"oil too slow, car behind", 6, 0, 550, false, 400, 0, 800, 0, true},
        {"oil on a wide road, car behind", 6, 0, 550, false, 1000, 0, 900, 0, true},
        {"oil on a wide road, nothing behind", 6, 0, 650, false, 1000, 0, 900, 0, false},
        {"turbo aligned", 8, 0, 0, false, 1000, 0, 0, 0.9f, true},
        {"turbo misaligned", 8, 0, 0, false, 1000, 0, 0, 0.85f, false},
        {"global at once", 10, 0, 0, false, 1000, 0, 0, 0, true},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        InitPlayerSlots();
        carCount_ = 0;
        LoadRoute(StraightRoad(12, 1000, c.width), {BigZone()});
        for (int32_t i = 0; i < gAiNodeCount; ++i) gAiNodes[i].weaponHints = c.hints;
        // The human takes slot 0 but stays out of range, and its clock of 20 is past the ten
        // seconds during which humans are spared. Neither can influence the rows.
        PLAYER_SLOT* human = AddCar(PLAYER_LOCAL, {0, 0, 90000});   // far away
        human->car.upTimer = 20.0f;
        PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 5100});
        // A distance of 0 in the table becomes 50000, far outside the ranges of 4000, 500 and 600,
        // so the car exists but is not near.
        AddCar(PLAYER_CPU, {0, 0, 5100 + (c.ahead > 0 ? c.ahead : 50000)});
        AddCar(PLAYER_CPU, {0, 0, 5100 - (c.behind > 0 ? c.behind : 50000)});
        Racing(cpu);
        cpu->heldWeapon = c.weapon;
        cpu->body->body.vel = {0, 0, c.speed};
        WORLD_OBJECT target{};
        cpu->ai.aiHomingTarget = c.homing ? &target : nullptr;
        UpdateAiPerception(cpu);
        cpu->ai.aiAlignment = c.alignment;
        // One button is already pressed. Firing must add 0x10 to it and give 0x90, not overwrite
        // it.
        uint16_t buttons = 0x80;
        UseAiWeapon(cpu, &buttons);
        EXPECT_EQ(buttons, c.fire ? 0x90 : 0x80);
        // The weapon timer advances by one frame whether or not the weapon fires.
        EXPECT_FLOAT_EQ(cpu->ai.aiWeaponTimer, 1.0f / 30.0f);
    }
}

TEST_F(AiDriverWeapon, HumansSparedForTenSeconds)
{
    LoadRoute(StraightRoad(12, 1000, 1000), {BigZone()});
    PLAYER_SLOT* human = AddCar(PLAYER_LOCAL, {0, 0, 6000});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 5000});
    PLAYER_SLOT* other = AddCar(PLAYER_CPU, {0, 0, 3000});
    Racing(cpu);
    cpu->heldWeapon = 0;   // shockwave: a car ahead within 4000
    UpdateAiPerception(cpu);
    ASSERT_EQ(cpu->ai.aiCarAhead, human);
    ASSERT_EQ(cpu->ai.aiCarBehind, other);

    // The limit itself still spares the human: 10.0 does not fire and 10.01 does. The distance of
    // 1000 ahead is in range for the shockwave throughout, so the clock alone decides.
    const struct {
        float clock;
        bool fire;
    } cases[] = {{0.0f, false}, {10.0f, false}, {10.01f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clock);
        human->car.upTimer = c.clock;
        uint16_t buttons = 0;
        UseAiWeapon(cpu, &buttons);
        EXPECT_EQ(buttons, c.fire ? CONTROL_FIRE : 0);
    }

    // Electropulse: the human near ahead is spared, the CPU car behind is not.
    human->car.upTimer = 0.0f;
    cpu->heldWeapon = 5;
    // The human is 400 ahead, inside the electropulse's 500, and the CPU car is 500 behind, inside
    // its 600. Firing is thus due to the car behind.
    human->body->body.pos = {0, 0, 5400};
    other->body->body.pos = {0, 0, 4500};
    UpdateAiPerception(cpu);
    uint16_t buttons = 0;
    UseAiWeapon(cpu, &buttons);
    EXPECT_EQ(buttons, CONTROL_FIRE);
    // Now 700 behind and out of range. The spared human is the one car left in range, so nothing
    // fires.
    other->body->body.pos = {0, 0, 4300};
    UpdateAiPerception(cpu);
    buttons = 0;
    UseAiWeapon(cpu, &buttons);
    EXPECT_EQ(buttons, 0);
}

TEST_F(AiDriverWeapon, NothingWhileStunnedOrUnarmed)
{
    LoadRoute(StraightRoad(12, 1000, 1000), {BigZone()});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 5000});
    cpu->heldWeapon = 10;
    // Weapon 10 fires at once when nothing stops it, so the missing shot comes from the stun. The
    // weapon timer stands still meanwhile, and a stun time of exactly 0 already counts as
    // recovered.
    cpu->car.stunTime = 0.5f;
    uint16_t buttons = 0;
    UseAiWeapon(cpu, &buttons);
    EXPECT_EQ(buttons, 0);
    EXPECT_EQ(cpu->ai.aiWeaponTimer, 0.0f);
    cpu->car.stunTime = 0.0f;
    UseAiWeapon(cpu, &buttons);
    EXPECT_EQ(buttons, CONTROL_FIRE);
    cpu->heldWeapon = -1;
    buttons = 0;
    UseAiWeapon(cpu, &buttons);
    EXPECT_EQ(buttons, 0);
}

// ---- faults in the old rules ------------------------------------------------------------

class AiDriverFaults : public AiDriverFixture {};

// The last node has no next node and no length: the target is its line point.
TEST_F(AiDriverFaults, TargetAtTheEndOfTheRoad)
{
    LoadRoute(StraightRoad(2, 1000, 1000, 0.25f, 0.25f), {BigZone()});
    ASSERT_EQ(gAiNodes[1].length, 0.0f);
    // The look distance of 600 reaches z = 1500, past the end of the road at 1000. The walk
    // therefore ends on node 1, where dividing by its length of 0 would give a target that is not
    // finite.
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 900});
    Racing(cpu);
    UpdateAiPerception(cpu);
    const float alignment = ComputeSteeringTarget(cpu);
    EXPECT_TRUE(std::isfinite(alignment));
    EXPECT_TRUE(Near(cpu->ai.aiTarget, gAiNodes[1].linePoint)) << cpu->ai.aiTarget.x << " " << cpu->ai.aiTarget.z;
    EXPECT_EQ(cpu->ai.aiTargetNode, &gAiNodes[1]);
    EXPECT_TRUE(std::isfinite(cpu->ai.aiSteerError));
}

// Three nodes on one spot, linked in a loop: no walk uses up any distance.
TEST_F(AiDriverFaults, WalksEndOnALoopOfZeroLengthNodes)
{
    std::vector<AI_NODE_RECORD> nodes;
    // Node i links on to i + 1 and back to i + 2, both modulo 3: node 0 has next 1 and previous 2.
    for (int i = 0; i < 3; ++i) {
        nodes.push_back(NodeRecord({-500, 0, 0}, {500, 0, 0}));
        nodes.back().next[0] = (i + 1) % 3;
        nodes.back().prev[0] = (i + 2) % 3;
    }
    LoadRoute(nodes, {BigZone()});
    for (int32_t i = 0; i < gAiNodeCount; ++i) ASSERT_EQ(gAiNodes[i].length, 0.0f);
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 100});
    Racing(cpu);
    // The node is set by hand so that the walks start inside the loop, whatever the tracking would
    // have found.
    cpu->ai.aiNode = cpu->ai.aiLastNode = &gAiNodes[0];
    // Zero-length nodes never reduce the 2000 to go, so a walk that waited for the distance to run
    // out would circle for ever. Returning null shows that the number of steps is bounded.
    EXPECT_EQ(FindNodeAlongRoute(cpu, &gAiNodes[0], 0, 2000.0f), nullptr);
    UpdateAiTracking(cpu);
    EXPECT_EQ(cpu->ai.aiNode, nullptr);
    // Tracking has just given up the current node. Restoring the last one gives the steering
    // target a starting point on the loop again.
    cpu->ai.aiLastNode = &gAiNodes[0];
    EXPECT_TRUE(std::isfinite(ComputeSteeringTarget(cpu)));
    for (int i = 0; i < 3; ++i) DecideAi(cpu);
    SUCCEED();
}

TEST_F(AiDriverFaults, ControlBytesAreClamped)
{
    // AiControlByte cuts to -127..127, not -128, and drops the fraction toward zero: 126.9 gives
    // 126 and -63.5 gives -63. NaN becomes 0, and infinity is cut like any large number.
    const struct {
        float in;
        int8_t out;
    } cases[] = {{200.0f, 127},   {-300.0f, -127}, {std::numeric_limits<float>::quiet_NaN(), 0},
                 {126.9f, 126},   {-0.5f, 0},      {std::numeric_limits<float>::infinity(), 127},
                 {-1e30f, -127},  {-63.5f, -63}};
    for (const auto& c : cases) EXPECT_EQ(AiControlByte(c.in), c.out) << c.in;
}

// Both random draws of the driver come from the gameplay stream.
TEST_F(AiDriverFaults, RandomDrawsUseTheGameplayStream)
{
    gSession.gameMode = GAME_MODE_CHAMPIONSHIP;
    gChampionship.cup = 1;
    // A fork right ahead: the steering target lands on the branching node.
    std::vector<AI_NODE_RECORD> nodes = StraightRoad(6, 1000, 1000);
    // Node 6 is a side road next to node 1. Linking it as the second next of node 0 makes node 0 a
    // fork, and the car at z = 100 looks 600 ahead to 700, still inside node 0.
    nodes.push_back(NodeRecord({1500, 0, 1000}, {2500, 0, 1000}));
    nodes[0].next[1] = 6;
    nodes[6].prev[0] = 0;
    LoadRoute(nodes, {BigZone()});
    PLAYER_SLOT* cpu = AddCar(PLAYER_CPU, {0, 0, 100});
    Racing(cpu);

    ks::gGameplayRandom.Seed(1234);
    ks::gPresentationRandom.Seed(99);
    // A copy of the stream replays the draws that the driver should make. Advancing it in the same
    // order checks the number and the sequence of draws, not just their values.
    ks::RandomStream expected = ks::gGameplayRandom;
    const ks::RandomStream presentation = ks::gPresentationRandom;

    cpu->body->body.pos = {0, 0, 100};
    DecideAi(cpu);   // aggression target drawn: the attack went from none yet to 0
    // With cup 1 of a championship the target is a draw from 0 up to 0.25, where the single race
    // in the earlier test gave a plain 0.
    const float draw = expected.Unit() * 0.25f;
    EXPECT_FLOAT_EQ(cpu->ai.aiAggressionTarget, draw);
    ASSERT_EQ(cpu->ai.aiTargetNode, &gAiNodes[0]);
    // The next think sees the new branching target node and re-rolls.
    DecideAi(cpu);
    // The mask keeps 15 bits, so each side gets a number from 0 to 32767. Side 0 is drawn before
    // side 1.
    const int32_t first = expected.Next() & 0x7FFF;
    const int32_t second = expected.Next() & 0x7FFF;
    EXPECT_EQ(cpu->ai.aiBranchRandom[0], first);
    EXPECT_EQ(cpu->ai.aiBranchRandom[1], second);
    // Equal states mean that the driver took exactly three draws from the gameplay stream over the
    // two thinks, and the next line shows that it left the presentation stream alone.
    EXPECT_EQ(ks::gGameplayRandom.state, expected.state);
    EXPECT_EQ(ks::gPresentationRandom.state, presentation.state);
}

} // namespace
