// Speed-up pads: the boost across the gate in and against the pad's
// direction, the push out of the gate, the posts' skin, crossing against only
// touching, the alternation and the post tint.
#include "objects/speedup_pads.h"

#include <gtest/gtest.h>

#include "level/models.h"
#include "objects/objects_services.h"
#include "weapon_fixture.h"

namespace {

// A pad at the origin, upright and facing +z: posts at x = -100 and 100, the
// gate from y = 0 up to y = -120 (+y is down), the plane z = 0.
class SpeedupPads : public WeaponFixture {
protected:
    void SetUp() override {
        WeaponFixture::SetUp();
        gFrameDt = 0.008f;
    }
    void TearDown() override {
        ReleaseObjectModels();
        WeaponFixture::TearDown();
    }
    static WORLD_OBJECT* MakePad(int32_t p1 = 10, int32_t p2 = 20, int32_t p3 = 0) {
        const OBJECT_INIT_RECORD record = LevelObjectRecord(20, p1, p2, p3);
        const VECTOR3 at{0, 0, 0};
        return CreateObject(&at, &gIdentityMatrix, 9, &record);
    }
    static SPEEDUP_PAD* Pad(WORLD_OBJECT* o) { return static_cast<SPEEDUP_PAD*>(o->data); }

    // A car body of mass 2 heading along `look` (+z or -z) that moved from
    // `from` to `to` in this step at velocity `vel`.
    PLAYER_SLOT* Car(VECTOR3 from, VECTOR3 to, VECTOR3 vel, float look = 1.0f) {
        PLAYER_SLOT* p = AddPlayer(PLAYER_CPU, to);
        RIGID_BODY& b = p->body->body;
        b.invMass = 0.5f;
        b.matrix = {{{look, 0, 0}, {0, 1, 0}, {0, 0, look}}};
        b.prevPos = from;
        b.pos = to;
        b.vel = vel;
        b.impulse = b.posCorrection = {0, 0, 0};
        return p;
    }
    // The forward speed the next integration gives the body.
    static float NextForwardSpeed(const RIGID_BODY& b) {
        const VECTOR3 v = b.vel + b.impulse * b.invMass;
        return DotProduct(v, MatrixRow(b.matrix, 2));
    }
};

TEST_F(SpeedupPads, TheGateSetsTheForwardSpeedInThePadsDirection)
{
    WORLD_OBJECT* pad = MakePad(10, 20);
    ASSERT_NE(pad, nullptr);
    EXPECT_FLOAT_EQ(Pad(pad)->speed, 894.454345703125f);

    struct Case { const char* what; float look; VECTOR3 vel; float forward; };
    const Case cases[] = {
        {"driving through", 1.0f, {0, 0, 100}, 894.454345703125f},
        {"reversing through", -1.0f, {0, 0, 100}, -894.454345703125f},   // still moving along +z
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLAYER_SLOT* p = Car({0, -50, -0.5f}, {0, -50, 0.3f}, c.vel, c.look);
        ApplySpeedupPads(&p->car);
        const RIGID_BODY& b = p->body->body;
        EXPECT_NEAR(NextForwardSpeed(b), c.forward, 1e-2f);
        const VECTOR3 v = b.vel + b.impulse * b.invMass;
        EXPECT_NEAR(v.x, 0.0f, 1e-4f);
        EXPECT_NEAR(v.y, 0.0f, 1e-4f);
        EXPECT_GT(v.z, 0.0f);
        EXPECT_EQ(VectorLength(b.posCorrection), 0.0f) << "it ended in front of the plane";
    }
}

TEST_F(SpeedupPads, HeadOnTheCarIsThrownBackAtSpeedAAndPushedOutOfTheGate)
{
    WORLD_OBJECT* pad = MakePad(10, 20);
    ASSERT_NE(pad, nullptr);
    Pad(pad)->speed = Pad(pad)->speedB;
    // Heading -z and moving -z, its centre ends 1.5 behind the plane.
    PLAYER_SLOT* p = Car({0, -50, 0.9f}, {0, -50, -1.5f}, {0, 0, -300}, -1.0f);
    ApplySpeedupPads(&p->car);
    const RIGID_BODY& b = p->body->body;
    EXPECT_NEAR(NextForwardSpeed(b), -Pad(pad)->speedA, 1e-2f);
    EXPECT_NEAR((b.vel + b.impulse * b.invMass).z, Pad(pad)->speedA, 1e-2f) << "thrown back along +z";
    // e = -1.5: 2 (2 - e) = 7 along the pad's look.
    EXPECT_NEAR(b.posCorrection.z, 7.0f, 1e-4f);
    EXPECT_EQ(b.posCorrection.x, 0.0f);
}

TEST_F(SpeedupPads, OnlyACentreCrossingBetweenThePostsWithinTheSkinIsBoosted)
{
    WORLD_OBJECT* pad = MakePad(10, 20);
    ASSERT_NE(pad, nullptr);
    struct Case { const char* what; VECTOR3 from, to; bool boosted; };
    const Case cases[] = {
        // Slanting paths that start inside the gate's box and cross the plane
        // beyond a side.
        {"3 outside the right post", {99, -50, -4}, {107, -50, 4}, false},
        {"1.5 outside the right post", {99, -50, -4}, {104, -50, 4}, true},
        {"3 outside the left post", {-99, -50, -4}, {-107, -50, 4}, false},
        {"1.5 outside the left post", {-99, -50, -4}, {-104, -50, 4}, true},
        {"3 above the top", {0, -119, -4}, {0, -127, 4}, false},
        {"1.5 below the base", {0, -1, -4}, {0, 4, 4}, true},
        {"touching the box, centre short of the plane", {0, -50, -12}, {0, -50, -4}, false},
        {"standing astride the plane", {0, -50, 0}, {0, -50, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PLAYER_SLOT* p = Car(c.from, c.to, {0, 0, 0});
        WeaponFixture::PlaceCarBox(p, c.to);
        ApplySpeedupPads(&p->car);
        EXPECT_EQ(VectorLength(p->body->body.impulse) > 0.0f, c.boosted);
    }
    // Astride the plane the push comes every step.
    PLAYER_SLOT* p = Car({0, -50, 0}, {0, -50, 0}, {0, 0, 0});
    for (int step = 0; step < 3; ++step) {
        p->body->body.impulse = {0, 0, 0};
        ApplySpeedupPads(&p->car);
        EXPECT_NEAR(NextForwardSpeed(p->body->body), Pad(pad)->speedA, 1e-2f) << step;
    }
}

TEST_F(SpeedupPads, APadWithAPeriodSwitchesAfterMoreThanItAndStartsItsTimerAgain)
{
    WORLD_OBJECT* alternating = MakePad(10, 20, 2);
    WORLD_OBJECT* steady = MakePad(10, 20, 0);
    ASSERT_NE(alternating, nullptr);
    ASSERT_NE(steady, nullptr);
    SPEEDUP_PAD* a = Pad(alternating);
    gFrameDt = 0.5f;
    for (int frame = 1; frame <= 4; ++frame) {
        alternating->onFrame(alternating);
        steady->onFrame(steady);
        EXPECT_EQ(a->speed, a->speedA) << "2 s is not more than 2 s";
    }
    alternating->onFrame(alternating);
    EXPECT_EQ(a->speed, a->speedB);
    EXPECT_EQ(a->timer, 0.0f) << "from 0, not from the remainder";
    for (int frame = 0; frame < 5; ++frame) alternating->onFrame(alternating);
    EXPECT_EQ(a->speed, a->speedA);
    EXPECT_EQ(Pad(steady)->speed, Pad(steady)->speedA);
    EXPECT_EQ(Pad(steady)->timer, 0.0f);
}

TEST_F(SpeedupPads, ThePostsAreTintedByTheSpeedTheyGive)
{
    WORLD_OBJECT* pad = MakePad(10, 20);
    ASSERT_NE(pad, nullptr);
    SPEEDUP_PAD* p = Pad(pad);
    EXPECT_EQ(SpeedupPadTint(p), 0xC44000u);   // (196, 64, 0)
    p->speed = p->speedB;
    EXPECT_EQ(SpeedupPadTint(p), 0x47BD00u);   // (71, 189, 0)
    WORLD_OBJECT* same = MakePad(10, 10);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(SpeedupPadTint(Pad(same)), 0xC44000u);
}

TEST_F(SpeedupPads, ThePadIsAGateWithoutPhysicsOfItsOwn)
{
    WORLD_OBJECT* pad = MakePad(10, 20);
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->collisionClass, OBJECT_COLLIDE_NONE);
    EXPECT_EQ(pad->onMove, nullptr);
    EXPECT_EQ(pad->onDraw, DrawSpeedupPad);
    const SPEEDUP_PAD* p = Pad(pad);
    EXPECT_EQ(p->halfWidth, 100.0f);
    EXPECT_EQ(p->box.xmin, -100.0f);
    EXPECT_EQ(p->box.xmax, 100.0f);
    EXPECT_EQ(p->box.ymin, -120.0f);
    EXPECT_EQ(p->box.ymax, 0.0f);
}

// The cars skip the walk of the object list only while no pad is alive: a
// pad made after another was destroyed, or one of two left standing, still
// boosts; a destroyed pad does not.
TEST_F(SpeedupPads, APadBoostsWhileAliveWhateverPadsWereDestroyedBefore)
{
    struct Case { const char* what; int made; int destroyed; bool boosted; };
    const Case cases[] = {
        {"one pad", 1, 0, true},
        {"the only pad destroyed", 1, 1, false},
        {"one of two destroyed", 2, 1, true},
        {"both destroyed", 2, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WORLD_OBJECT* pads[2] = {};
        for (int i = 0; i < c.made; ++i) ASSERT_NE(pads[i] = MakePad(10, 20), nullptr);
        for (int i = 0; i < c.destroyed; ++i) DestroyObject(pads[i]);
        PLAYER_SLOT* p = Car({0, -50, -0.5f}, {0, -50, 0.3f}, {0, 0, 100});
        ApplySpeedupPads(&p->car);
        const RIGID_BODY& b = p->body->body;
        if (c.boosted) EXPECT_NEAR(NextForwardSpeed(b), 894.454345703125f, 1e-2f);
        else EXPECT_EQ(NextForwardSpeed(b), 100.0f);
        for (int i = c.destroyed; i < c.made; ++i) DestroyObject(pads[i]);
    }
    // After the cases no pad is alive, and a new one boosts again.
    ASSERT_NE(MakePad(10, 20), nullptr);
    PLAYER_SLOT* p = Car({0, -50, -0.5f}, {0, -50, 0.3f}, {0, 0, 100});
    ApplySpeedupPads(&p->car);
    EXPECT_NEAR(NextForwardSpeed(p->body->body), 894.454345703125f, 1e-2f);
}

} // namespace
