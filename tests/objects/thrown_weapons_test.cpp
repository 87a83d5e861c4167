// The water bomb and the ball: launch, impacts, the burst's push and splash,
// the ball's size over its life and its sounds.
#include "objects/thrown_weapons.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/sound_bank.h"
#include "objects/object_types.h"
#include "objects/water_objects.h"
#include "physics/collision_test_world.h"
#include "physics/rigid_body.h"
#include "weapon_fixture.h"

namespace {

// Fires bombs through CreateObject and then stands in for the collision code: a test writes impact
// strength, plane and body contacts straight into the bomb's body and calls UpdateWaterBomb or
// BurstWaterBomb itself. Results are read from the bomb's data, the object list, the sound log and
// the gameplay random stream.
class WaterBomb : public WeaponFixture {
protected:
    // A bomb fired by the player's car, standing upright at the origin.
    WORLD_OBJECT* Fire(PLAYER_SLOT* p)
    {
        const OBJECT_INIT_RECORD record = PlayerObjectRecord(p, 0);
        WORLD_OBJECT* bomb = CreateObject(&p->body->body.pos, &p->body->body.matrix, 21, &record);
        // A fatal assertion cannot be used in a function that returns a value, so each caller
        // asserts on the pointer again before using it.
        EXPECT_NE(bomb, nullptr);
        return bomb;
    }
    static WATER_BOMB& Data(WORLD_OBJECT* bomb) { return *static_cast<WATER_BOMB*>(bomb->data); }
    // Asked after updates that may have destroyed the bomb, so destruction has to change onFrame
    // and leave the object's storage readable.
    static bool Alive(WORLD_OBJECT* bomb) { return bomb->onFrame == UpdateWaterBomb; }
    static int32_t CountType(int32_t type)
    {
        int32_t n = 0;
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next) n += o->type == type;
        return n;
    }
};

TEST_F(WaterBomb, LeavesTheNoseForwardAndUpWithTheCarsGroundSpeed)
{
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL, {100, 0, 0});
    // Three different speeds show where each ends up: x passes through as 30, z becomes 40 + 4000,
    // and y is dropped for a fixed -500, which is upward because y points down.
    p->body->body.vel = {30, 70, 40};
    const uint32_t before = ks::gGameplayRandom.state;
    WORLD_OBJECT* bomb = Fire(p);
    ASSERT_NE(bomb, nullptr);
    EXPECT_NE(ks::gGameplayRandom.state, before) << "its life is a gameplay draw";
    // A second stream started from the saved state repeats the draw, so the random life can be
    // checked exactly. This holds only while the life is the first draw made in firing.
    ks::RandomStream replay{before};
    EXPECT_FLOAT_EQ(Data(bomb).life, 500.0f + 2000.0f * replay.Unit());
    EXPECT_EQ(bomb->owner, p);
    EXPECT_EQ(bomb->body.pos.x, 100.0f);
    EXPECT_EQ(bomb->body.pos.y, -16.0f);
    EXPECT_EQ(bomb->body.pos.z, 80.0f);
    EXPECT_EQ(bomb->body.vel.x, 30.0f);
    EXPECT_EQ(bomb->body.vel.y, -500.0f) << "not the car's vertical speed";
    EXPECT_EQ(bomb->body.vel.z, 4040.0f);
    EXPECT_EQ(bomb->body.angVel.x, -15.0f);
    EXPECT_EQ(bomb->collisionClass, OBJECT_COLLIDE_BODY);
    EXPECT_EQ(bomb->body.shapeKind, 1);
    EXPECT_FLOAT_EQ(bomb->body.mass, 0.6f);
    ASSERT_NE(bomb->body.shape.worldSpheres, nullptr);
    EXPECT_EQ(bomb->body.shape.worldSpheres[0].radius, 45.0f);
    // The sphere's centre sits 32 above the body's position: -16 - 32 = -48.
    EXPECT_EQ(bomb->body.shape.worldSpheres[0].y, -16.0f - 32.0f);
    EXPECT_EQ(bomb->renderFlags & 0x8, 0u) << "no dynamic lights";
    EXPECT_EQ(SoundCount(41), 1);
}

TEST_F(WaterBomb, LaunchedIntoAWallItStartsInTheCarWithNoLifeLeft)
{
    // The wall at z = 50 stands between the car at z = 0 and the usual launch point 80 ahead, so
    // the launch is blocked.
    coltest::LoadLevel({coltest::Floor(-500, 500, -500, 500, 100),
                        coltest::Face({{-100, 50, 40}, {100, 50, 40}, {100, -200, 40}, {-100, -200, 40}}, {0, 0, -1})},
                       256.0f);
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL, {0, 0, 0});
    WORLD_OBJECT* bomb = Fire(p);
    // The level is needed only for the launch. Freeing it before the assertion means a failure
    // there does not leave it behind for later tests.
    FreeCollisionGrid();
    FreeWorldPolys();
    ASSERT_NE(bomb, nullptr);
    // A blocked launch puts the bomb at the car's own position, spends its whole life and records
    // the wall as its last impact.
    EXPECT_EQ(Data(bomb).life, 0.0f);
    EXPECT_EQ(bomb->body.impactStrength, 1.0f);
    EXPECT_EQ(bomb->body.pos.z, 0.0f);
    EXPECT_EQ(bomb->body.impactPlane.nz, -1.0f);
    gFrameDt = 0.01f;
    UpdateWaterBomb(bomb);
    // Having no life left is not enough to burst; that takes a floor landing, a body contact or
    // the age limit.
    ASSERT_TRUE(Alive(bomb)) << "the wall it met only wears it";
    EXPECT_EQ(Data(bomb).life, 0.0f);
    bomb->body.impactStrength = 0.5f;
    // With a body contact even a strength of 0.5 bursts the bomb.
    bomb->body.bodyContacts = 1;   // the firing car
    UpdateWaterBomb(bomb);
    EXPECT_EQ(CountType(21), 0);
}

TEST_F(WaterBomb, BurstsOnlyOnAHardFloorLandingATouchOrAtThirty)
{
    // What one contact leaves in the bomb's body before an update.
    struct Impact {
        float speed;
        PLANE plane;
        int32_t bodyContacts;
    };
    // With y pointing down, a floor's normal is (0, -1, 0). The slope's y of -0.66 is still
    // treated as a wall, so it wears the bomb without bursting it.
    const PLANE wall{1, 0, 0, 0}, ceiling{0, 1, 0, 0}, slope{0.75f, -0.66f, 0, 0}, floor{0, -1, 0, 0};
    struct Case {
        const char* what;
        std::vector<Impact> impacts;
        float age;               // before the last update
        bool bursts;
        float lifeAfter;         // when it does not
    };
    // Each impact takes its speed from a life of 1000, which stops at zero. A floor landing at 100
    // leaves 900, while one at 1001 uses it up and bursts. After a wall hit of 3000 the life is 0,
    // so a landing at speed 1 is enough. For age, 29.995 + 0.01 passes 30 and 29.98 + 0.01 does
    // not.
    const Case cases[] = {
        {"walls only, however hard", {{3000, wall, 0}, {3000, ceiling, 0}, {5000, slope, 0}}, 1, false, 0},
        {"a soft floor landing", {{100, floor, 0}}, 1, false, 900},
        {"a hard floor landing", {{1001, floor, 0}}, 1, true, 0},
        {"worn by walls, then a soft floor landing", {{3000, wall, 0}, {1, floor, 0}}, 1, true, 0},
        {"a touch of a body", {{1, wall, 1}}, 1, true, 0},
        {"the age limit", {}, 29.995f, true, 0},
        {"just below the age limit", {}, 29.98f, false, 1000},
    };
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL, {0, 0, 0});
    gFrameDt = 0.01f;
    for (const Case& c : cases) {
        WORLD_OBJECT* bomb = Fire(p);
        ASSERT_NE(bomb, nullptr);
        // Replaces the random life so that the table's numbers hold.
        Data(bomb).life = 1000.0f;
        Data(bomb).age = c.age;
        bool alive = true;
        for (const Impact& i : c.impacts) {
            // A burst before the last impact would leave the next update working on a destroyed
            // bomb.
            ASSERT_TRUE(alive) << c.what;
            bomb->body.impactStrength = i.speed;
            bomb->body.impactPlane = i.plane;
            bomb->body.bodyContacts = i.bodyContacts;
            UpdateWaterBomb(bomb);
            alive = Alive(bomb);
        }
        // Cases without impacts still need one update for the age to advance.
        if (c.impacts.empty()) {
            UpdateWaterBomb(bomb);
            alive = Alive(bomb);
        }
        EXPECT_EQ(!alive, c.bursts) << c.what;
        if (alive) {
            EXPECT_FLOAT_EQ(Data(bomb).life, c.lifeAfter) << c.what;
            // The update clears the strength, so the same impact is not charged again on the next
            // frame.
            EXPECT_EQ(bomb->body.impactStrength, 0.0f) << c.what;
            DestroyObject(bomb);
        }
    }
}

TEST_F(WaterBomb, TheBurstPushesEveryCarWithinSevenHundredTheFiringCarToo)
{
    PLAYER_SLOT* firer = AddPlayer(PLAYER_LOCAL, {0, 0, 0});
    PLAYER_SLOT* near = AddPlayer(PLAYER_CPU, {1030, 0, 1040});    // 50 units away
    PLAYER_SLOT* closer = AddPlayer(PLAYER_CPU, {1010, 0, 1000});  // 10 units: held at 50
    PLAYER_SLOT* edge = AddPlayer(PLAYER_CPU, {1000, 0, 1700});    // exactly 700
    PLAYER_SLOT* beyond = AddPlayer(PLAYER_CPU, {1000, 0, 1701});
    PLAYER_SLOT* ghost = AddPlayer(PLAYER_GHOST, {1000, 0, 1020});
    WORLD_OBJECT* bomb = Fire(firer);
    ASSERT_NE(bomb, nullptr);
    // The bomb lies in the middle of the others, 20 units from the firing car's spot.
    bomb->body.pos = {1000, 0, 1000};
    // The firing car is moved only after the launch, and its box is then placed to match the new
    // position.
    firer->body->body.pos = {1000, 0, 980};
    WeaponFixture::PlaceCarBox(firer, firer->body->body.pos);
    // Put to sleep with some rest time so the test can show that the push wakes a car and restarts
    // its rest timer.
    near->body->body.asleep = 1;
    near->body->body.restTime = 0.15f;
    // Saved after Fire, which makes a draw of its own, so the replay starts at the burst's first
    // draw.
    const uint32_t before = ks::gGameplayRandom.state;
    BurstWaterBomb(bomb);

    const VECTOR3 j50 = near->body->body.impulse;
    // The push is the offset from the bomb times 100000 / distance squared. At 50 units that is
    // 100000 / 2500 = 40, so the offset (30, 0, 40) gives 1200 and 1600. The upward part is 8
    // times the same factor: 320 here, and about 1.63 at 700 units.
    EXPECT_FLOAT_EQ(j50.x, 30 * 40.0f);
    EXPECT_FLOAT_EQ(j50.y, -320.0f);
    EXPECT_FLOAT_EQ(j50.z, 40 * 40.0f);
    EXPECT_EQ(near->body->body.asleep, 0);
    EXPECT_EQ(near->body->body.restTime, 0.0f);
    // At 10 units the factor would be 1000, but the distance is held at 50 and the factor stays
    // 40.
    EXPECT_FLOAT_EQ(closer->body->body.impulse.x, 10 * 40.0f);
    EXPECT_FLOAT_EQ(closer->body->body.impulse.y, -320.0f);
    EXPECT_FLOAT_EQ(firer->body->body.impulse.y, -320.0f) << "the firing car";
    EXPECT_FLOAT_EQ(firer->body->body.impulse.z, -20 * 40.0f);
    const VECTOR3 j700 = edge->body->body.impulse;
    EXPECT_NEAR(j700.y, -1.63f, 0.005f);
    EXPECT_FLOAT_EQ(j700.z, 700 * 100000.0f / 490000.0f);
    EXPECT_EQ(beyond->body->body.impulse.y, 0.0f);
    // The ghost is only 20 units away, so it is left out for its kind and not for its distance.
    EXPECT_EQ(ghost->body->body.impulse.y, 0.0f);

    // Three lever draws per pushed car, on the gameplay stream, in list order.
    ks::RandomStream replay{before};
    VECTOR3 lever;
    // Each part of the lever lies within 25 of zero. The draws are separate statements because
    // their order, x then y then z, decides which value goes where.
    lever.x = replay.Unit() * 50 - 25;
    lever.y = replay.Unit() * 50 - 25;
    lever.z = replay.Unit() * 50 - 25;
    const VECTOR3 spin = CrossProduct(lever, firer->body->body.impulse);
    EXPECT_FLOAT_EQ(firer->body->body.angImpulse.x, spin.x);
    EXPECT_FLOAT_EQ(firer->body->body.angImpulse.z, spin.z);
    // The firing car's three draws are used up above and nine remain. Equal states at the end
    // prove that the car out of range and the ghost took none.
    for (int i = 0; i < 3 * 3; ++i) replay.Next();   // near, closer, edge
    EXPECT_EQ(ks::gGameplayRandom.state, replay.state);

    EXPECT_EQ(SoundCount(0), 1);
    EXPECT_EQ(CountType(21), 0);
    EXPECT_EQ(CountType(OBJECT_TYPE_SPLASH), 1);
}

TEST_F(WaterBomb, TheSplashStandsOnTheLastContactPlane)
{
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL, {0, 0, 0});
    WORLD_OBJECT* bomb = Fire(p);
    ASSERT_NE(bomb, nullptr);
    bomb->body.pos = {500, 30, 500};
    // A plane holds the points where normal · p + d = 0, here x - 520 = 0. The bomb at x = 500 is
    // therefore projected to x = 520 with its y unchanged.
    bomb->body.impactPlane = {1, 0, 0, -520};   // the wall x = 520
    BurstWaterBomb(bomb);
    WORLD_OBJECT* splash = gObjectList;
    while (splash && splash->type != OBJECT_TYPE_SPLASH) splash = splash->next;
    ASSERT_NE(splash, nullptr);
    EXPECT_FLOAT_EQ(splash->body.pos.x, 520.0f);
    EXPECT_FLOAT_EQ(splash->body.pos.y, 30.0f);
    EXPECT_FLOAT_EQ(splash->body.matrix.m[1][0], -1.0f) << "its up row leaves the wall";
}

// Builds on the bomb fixture for CountType and the weapon helpers. Drop makes object type 25,
// while the inherited Fire would still make a bomb.
class Ball : public WaterBomb {
protected:
    WORLD_OBJECT* Drop(PLAYER_SLOT* p)
    {
        const OBJECT_INIT_RECORD record = PlayerObjectRecord(p, 0);
        WORLD_OBJECT* ball = CreateObject(&p->body->body.pos, &p->body->body.matrix, 25, &record);
        EXPECT_NE(ball, nullptr);
        return ball;
    }
    // Hides the bomb's Data, so in these tests the object's data is read as a BALL.
    static BALL& Data(WORLD_OBJECT* ball) { return *static_cast<BALL*>(ball->data); }
};

TEST_F(Ball, SwellsShrinksAndGoesAtThirty)
{
    struct Case {
        float age;
        float radius;
    };
    // The radius grows from 4 to 64 over the first half second and shrinks back over the whole
    // last second: 4 + 60 * 0.25 / 0.5 = 34 on the way up, and 4 + 60 * (30 - 29.5) = 34 on the
    // way down.
    const Case cases[] = {{0, 4}, {0.25f, 34}, {0.5f, 64}, {10, 64}, {29, 64}, {29.5f, 34}, {30, 4}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(BallRadiusAt(c.age), c.radius) << c.age;

    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL, {0, 0, 0});
    WORLD_OBJECT* ball = Drop(p);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(Data(ball).radius, 4.0f);
    ASSERT_NE(ball->body.shape.worldSpheres, nullptr);
    EXPECT_EQ(ball->body.shape.worldSpheres[0].radius, 4.0f);
    // The bounds are those of the full size from the start, though the collision sphere begins at
    // 4.
    EXPECT_EQ(ball->body.shape.modelBox.xmax, 64.0f) << "the full sphere gives the bounds";
    EXPECT_FLOAT_EQ(ball->body.mass, 3.0f);
    EXPECT_EQ(ball->renderFlags & 0x1, 0u);

    gFrameDt = 0.25f;
    UpdateBall(ball);
    EXPECT_FLOAT_EQ(Data(ball).radius, 34.0f);
    // The radius is held in the world, previous world and model spheres, and all three must follow
    // the swelling.
    EXPECT_FLOAT_EQ(ball->body.shape.worldSpheres[0].radius, 34.0f);
    EXPECT_FLOAT_EQ(ball->body.shape.prevWorldSpheres[0].radius, 34.0f);
    EXPECT_FLOAT_EQ(ball->body.shape.modelSpheres[0].radius, 34.0f);
    // 29.75 + 0.25 is exactly 30, so the limit itself already destroys the ball.
    Data(ball).age = 29.75f;
    UpdateBall(ball);
    EXPECT_EQ(CountType(25), 0) << "destroyed at 30 s";
}

TEST_F(Ball, DropsBehindTheCar)
{
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL, {0, 0, 0});
    p->body->body.vel = {0, 0, 100};
    WORLD_OBJECT* ball = Drop(p);
    ASSERT_NE(ball, nullptr);
    EXPECT_LT(ball->body.pos.z, -63.0f);
    // The ball keeps the car's speed and is thrown back at 512 relative to it.
    EXPECT_EQ(ball->body.vel.z, 100.0f - 512.0f);
}

TEST_F(Ball, RollingSoundFollowsTheSpeedAndHardHitsAreCapped)
{
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL, {0, 0, 0});
    WORLD_OBJECT* ball = Drop(p);
    ASSERT_NE(ball, nullptr);
    ASSERT_NE(ball->loopSound, nullptr);
    SoundInstance* roll = GetSoundInstance(ball->loopSound);
    ASSERT_NE(roll, nullptr);
    // Pitch is a ratio to the sample's own rate; multiplying by that rate gives the playback
    // frequency in hertz.
    const float rate = float(GetSoundSampleRate(gAudio, uint32_t(roll->soundId)));
    struct Case {
        float speed;
        float gain;
        int32_t hz;
    };
    // The frequency is 5000 + 4 * speed with no cap in this range. The gain is half the speed in
    // whole steps over 127: speed 1 gives 0, 127 gives 63 / 127, 254 gives 1, and 900 is held at
    // 1.
    const Case cases[] = {{0, 0, 5000}, {1, 0, 5004}, {127, 63.0f / 127.0f, 5508}, {254, 1, 6016}, {900, 1, 8600}};
    gFrameDt = 0.01f;
    for (const Case& c : cases) {
        ball->body.vel = {0, 0, c.speed};
        UpdateBall(ball);
        EXPECT_FLOAT_EQ(roll->volume, c.gain) << c.speed;
        EXPECT_FLOAT_EQ(roll->pitch * rate, float(c.hz)) << c.speed;
    }

    struct Hit {
        float impact;
        int32_t sounds;
        int32_t volume;
    };
    // A hit sounds only above 500. Its volume is a tenth of the impact, cut to a whole number and
    // held at 100: 501 gives 50, 999 gives 99 and 2000 gives 100.
    const Hit hits[] = {{500, 0, 0}, {501, 1, 50}, {999, 1, 99}, {2000, 1, 100}};
    for (const Hit& h : hits) {
        // Cleared for each hit so the count covers that hit alone.
        gSoundEventLog.clear();
        ball->body.impactStrength = h.impact;
        ball->body.impactFlag = 1;
        UpdateBall(ball);
        EXPECT_EQ(SoundCount(2), h.sounds) << h.impact;
        for (const SoundEventRecord& e : gSoundEventLog)
            if (e.sound == 2) {
                EXPECT_EQ(e.volume, h.volume) << h.impact;
            }
        if (h.sounds) {
            // A hit that sounded is used up, so it cannot sound again on the next frame.
            EXPECT_EQ(ball->body.impactStrength, 0.0f);
        }
    }
}

} // namespace
