// The firework: the launch with its aim, the dud set-up of a blocked launch
// and of a rocket without a player, the proximity burst, the blast on the
// cars, the afterglow and the end, the rocket view, and a locked car that
// goes away while the rocket flies.
#include "objects/firework.h"

#include <gtest/gtest.h>

#include <cmath>

#include "frontend/player_settings_values.h"
#include "level/models.h"
#include "objects/sparks.h"
#include "objects/trails.h"
#include "physics/collision_test_world.h"
#include "race/cameras.h"
#include "race/rocket_view.h"
#include "race/session_state.h"
#include "weapon_fixture.h"

namespace {

class Firework : public WeaponFixture {
protected:
    void SetUp() override
    {
        WeaponFixture::SetUp();
        InstallObjectTypeTable();   // the fixture counts row 19; these tests fly the real rocket
        ResetSparks();
        ResetCameras();
        savedSettings_ = gPlayerSettings;
        savedSplit_ = gSplitRaceActive;
        savedBackground_ = gBackgroundRaceActive;
        gSplitRaceActive = 0;
        gBackgroundRaceActive = 0;
        gFrameDt = 0.008f;
    }
    void TearDown() override
    {
        FreeCollisionGrid();
        FreeWorldPolys();
        ResetCameras();
        ResetSparks();
        gPlayerSettings = savedSettings_;
        gSplitRaceActive = savedSplit_;
        gBackgroundRaceActive = savedBackground_;
        WeaponFixture::TearDown();
        ReleaseObjectModels();
    }

    // A car whose body's world box lies round its position.
    PLAYER_SLOT* Car(int32_t type, VECTOR3 at)
    {
        PLAYER_SLOT* p = AddPlayer(type, at);
        Box(p);
        p->body->body.shape.modelBox = BOUND_BOX{-40, 40, -30, 10, -60, 60};
        p->car.weapons = {0, 0, 10};
        // Any value but 0 will do: a hit sets the timer to 0, so a car that still has 5 was left
        // alone.
        p->car.upTimer = 5.0f;
        return p;
    }
    static void Box(PLAYER_SLOT* p)
    {
        const VECTOR3 c = p->body->body.pos;
        // The box is worked out from the position here because these tests step only the rocket.
        // With +Y down, y - 30 is the roof and y + 10 the underside.
        p->body->body.shape.worldBox = BOUND_BOX{c.x - 40, c.x + 40, c.y - 30, c.y + 10, c.z - 60, c.z + 60};
    }
    static WORLD_OBJECT* Fire(PLAYER_SLOT* p)
    {
        const OBJECT_INIT_RECORD record = PlayerObjectRecord(p, 0);
        return CreateObject(&p->body->body.pos, &p->body->body.matrix, OBJECT_TYPE_FIREWORK, &record);
    }
    // A rocket made without a player, as the podium makes its bursts.
    static WORLD_OBJECT* Dud(VECTOR3 at)
    {
        const OBJECT_INIT_RECORD record = PlayerObjectRecord(nullptr, 0);
        return CreateObject(&at, &gIdentityMatrix, OBJECT_TYPE_FIREWORK, &record);
    }
    static FIREWORK& Data(WORLD_OBJECT* o) { return *static_cast<FIREWORK*>(o->data); }
    // An object is alive while its neighbour in the list, or the list's head, still points to it.
    // The record stays readable after DestroyObject, but a new object may take it over, so ask
    // before creating another.
    static bool Alive(WORLD_OBJECT* o) { return o->prev ? o->prev->next == o : gObjectList == o; }
    static void ClearImpulses()
    {
        for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) {
            p->body->body.impulse = {0, 0, 0};
            p->body->body.angImpulse = {0, 0, 0};
        }
    }

private:
    PLAYER_SETTINGS_VALUES savedSettings_;
    uint8_t savedSplit_ = 0;
    int32_t savedBackground_ = 0;
};

TEST_F(Firework, TheBlastImpulseFallsWithDistanceAndIsCappedAtSeventyFive)
{
    // Both parts grow as the distance shrinks: 200 across and 50 up at 500 units are multiplied by
    // 500/d. Below 75 units d is held at 75, so at 50 the push across is 200 * (500/75) * (50/75)
    // = 888.9 and the lift is 50 * (500/75) = 333.3. The limit also keeps a car at the very centre
    // from dividing by zero. At (300, 0, 400) the distance is 500, so x gets 200 * 300/500 = 120.
    const struct {
        VECTOR3 offset;
        VECTOR3 impulse;
    } cases[] = {
        {{500, 0, 0}, {200, -50, 0}},      // at the reach: 200 across, 50 up
        {{0, 0, -500}, {0, -50, -200}},
        {{0, -500, 0}, {0, -50, 0}},       // straight above: up only
        {{50, 0, 0}, {888.889f, -333.333f, 0}},   // as at 75 units
        {{0, 0, 0}, {0, -333.333f, 0}},
        {{501, 0, 0}, {0, 0, 0}},          // beyond
        {{300, 0, 400}, {120, -50, 160}},
    };
    for (const auto& c : cases) {
        const VECTOR3 j = FireworkBlastImpulse(c.offset);
        EXPECT_NEAR(j.x, c.impulse.x, 1e-2f) << c.offset.x << " " << c.offset.z;
        EXPECT_NEAR(j.y, c.impulse.y, 1e-2f) << c.offset.x << " " << c.offset.z;
        EXPECT_NEAR(j.z, c.impulse.z, 1e-2f) << c.offset.x << " " << c.offset.z;
    }
}

TEST_F(Firework, TheBurstThrowsTheCarsAroundItButGhostsAndNotInTheFrontEndWorld)
{
    // Two cars are within reach, one of them exactly on its edge. The ghost is near enough but
    // exempt, and the last car is too far away.
    PLAYER_SLOT* near = Car(PLAYER_CPU, {50, 0, 0});
    PLAYER_SLOT* edge = Car(PLAYER_CPU, {500, 0, 0});
    PLAYER_SLOT* ghost = Car(PLAYER_GHOST, {0, 0, 100});
    PLAYER_SLOT* far = Car(PLAYER_CPU, {0, 0, 600});

    ks::gGameplayRandom.Seed(1234);
    // This copy of the freshly seeded stream replays the draws the blast makes, so the random
    // lever arms can be predicted exactly.
    ks::RandomStream levers = ks::gGameplayRandom;
    WORLD_OBJECT* o = Dud({0, 0, 0});
    ASSERT_NE(o, nullptr);
    // The timer starts where the flight would end, which is why the first step bursts a dud.
    EXPECT_EQ(Data(o).timer, 1.2f);
    EXPECT_EQ(o->model, -1);
    MoveFirework(o);   // a dud bursts in its first step
    EXPECT_EQ(Data(o).exploded, 1);

    // The cars must be taken in the order in which the blast visits them, since each uses the next
    // three numbers of the stream.
    for (PLAYER_SLOT* p : {near, edge}) {
        const RIGID_BODY& b = p->body->body;
        // The burst is at the origin, so a car's position is also its offset from it.
        const VECTOR3 j = FireworkBlastImpulse(b.pos);
        EXPECT_NEAR(b.impulse.x, j.x, 1e-3f);
        EXPECT_NEAR(b.impulse.y, j.y, 1e-3f);
        // The lever arm: three gameplay draws in -50..50, x, y, z.
        VECTOR3 r;
        // Each component has its own statement to fix the order of the draws as x, y, z.
        r.x = -50.0f + 100.0f * levers.Unit();
        r.y = -50.0f + 100.0f * levers.Unit();
        r.z = -50.0f + 100.0f * levers.Unit();
        const VECTOR3 turn = CrossProduct(r, j);
        EXPECT_NEAR(b.angImpulse.x, turn.x, 1e-2f);
        EXPECT_NEAR(b.angImpulse.y, turn.y, 1e-2f);
        EXPECT_NEAR(b.angImpulse.z, turn.z, 1e-2f);
        EXPECT_EQ(p->car.upTimer, 0.0f);   // just hit
    }
    // Equal states mean that the burst took exactly six numbers, three for each car it threw. The
    // sparks and the spared cars must not draw from the gameplay stream, or later draws would
    // shift.
    EXPECT_EQ(ks::gGameplayRandom.state, levers.state);
    EXPECT_NEAR(edge->body->body.impulse.x, 200.0f, 1e-2f);
    EXPECT_NEAR(near->body->body.impulse.y, -333.333f, 1e-2f);
    for (PLAYER_SLOT* p : {ghost, far}) {
        EXPECT_EQ(p->body->body.impulse.x, 0.0f);
        EXPECT_EQ(p->body->body.impulse.y, 0.0f);
        EXPECT_EQ(p->car.upTimer, 5.0f);
    }

    // The burst itself: sparks, the flash of light, the sound; nothing more drawn.
    EXPECT_EQ(gSparkTypeCounts[17], 1);
    EXPECT_EQ(gSparkTypeCounts[11], 3);
    EXPECT_EQ(gSparkTypeCounts[15], 30);
    EXPECT_EQ(gSparkTypeCounts[16], 30);
    ASSERT_NE(o->lights[0], nullptr);
    EXPECT_EQ(o->lights[0]->flags, LIGHT_WORLD);
    EXPECT_EQ(o->lights[0]->red, 128);
    EXPECT_EQ(o->lights[0]->green, 32);
    EXPECT_EQ(o->lights[0]->blue, 64);
    EXPECT_EQ(SoundCount(10), 1);
    EXPECT_EQ(o->onDraw, nullptr);
    EXPECT_EQ(o->collisionClass, OBJECT_COLLIDE_NONE);
    EXPECT_EQ(o->onPostCollision, nullptr);

    // The podium's rockets in the front-end world push no car.
    ClearImpulses();
    // The mode is changed only now, after the impulses of the first burst were cleared, so
    // anything found on the cars below would come from the second one.
    gSession.gameMode = GAME_MODE_FRONTEND;
    WORLD_OBJECT* podium = Dud({0, 0, 0});
    ASSERT_NE(podium, nullptr);
    MoveFirework(podium);
    EXPECT_EQ(Data(podium).exploded, 1);
    EXPECT_EQ(near->body->body.impulse.x, 0.0f);
    EXPECT_EQ(edge->body->body.impulse.x, 0.0f);
    // The counts add up over both bursts: the front-end world loses the push on the cars but not
    // the sparks.
    EXPECT_EQ(gSparkTypeCounts[15], 60);
}

TEST_F(Firework, TheAfterglowFlickersAndFadesThenTheRocketGoes)
{
    WORLD_OBJECT* o = Dud({0, 0, 0});
    ASSERT_NE(o, nullptr);
    MoveFirework(o);
    LIGHT* light = o->lights[0];
    ASSERT_NE(light, nullptr);
    // The count begins at 1 for the burst step just made.
    int steps = 1;
    while (Alive(o) && steps < 400) {
        // The step adds the frame time before it sets the colours, so the expected timer is worked
        // out beforehand, while the rocket certainly still exists.
        const float timer = Data(o).timer + gFrameDt;
        MoveFirework(o);
        ++steps;
        if (!Alive(o)) break;
        // s runs from 0 at the burst to 1 at the end. At a timer of 1.6 it is 0.5, which gives
        // green 16, blue 32 and a red between 64 and 96, as the flicker adds up to 32 on top of
        // the fading red.
        const float s = (timer - 1.2f) / 0.8f;
        EXPECT_EQ(light->green, 32 - int32_t(32.0f * s)) << steps;
        EXPECT_EQ(light->blue, 64 - int32_t(64.0f * s)) << steps;
        EXPECT_GE(light->red, 128 - int32_t(128.0f * s)) << steps;
        EXPECT_LE(light->red, 160 - int32_t(128.0f * s)) << steps;
    }
    // 0.8 s of afterglow in 8 ms steps.
    EXPECT_NEAR(steps, 101, 1);
    EXPECT_FALSE(Alive(o));
    // The light outlasts the rocket as a record, so its flags can show that it was switched off
    // with the rocket.
    EXPECT_EQ(light->flags, 0);
}

TEST_F(Firework, ALaunchBlockedByAWallBurstsAtOnceAndThrowsTheFiringCar)
{
    PLAYER_SLOT* shooter = Car(PLAYER_LOCAL, {0, 0, 0});
    // Clear ahead: the rocket flies, with its model, smoke and loop.
    WORLD_OBJECT* free = Fire(shooter);
    ASSERT_NE(free, nullptr);
    EXPECT_GE(free->model, 0);
    EXPECT_NE(Data(free).trail, nullptr);
    EXPECT_NE(free->loopSound, nullptr);
    // The launch height is the top of the car's box, y = -30 with +Y down.
    EXPECT_NEAR(free->body.pos.y, -30.0f, 1e-4f);   // on the roof
    // The firing car is well within the 100 units that set off a burst, so without the exemption
    // each launch would explode on the roof.
    MoveFirework(free);
    EXPECT_EQ(Data(free).exploded, 0);   // its own car does not set it off
    EXPECT_EQ(shooter->body->body.impulse.y, 0.0f);
    DestroyObject(free);

    // A wall 20 in front of the car, inside the 35 units: a dud at the car.
    coltest::LoadLevel({coltest::Floor(-500, 500, -500, 500, 100),
                        coltest::Face({{-100, 50, 20}, {100, 50, 20}, {100, -200, 20}, {-100, -200, 20}}, {0, 0, -1})},
                       256.0f);
    WORLD_OBJECT* blocked = Fire(shooter);
    ASSERT_NE(blocked, nullptr);
    EXPECT_EQ(blocked->model, -1);
    EXPECT_EQ(Data(blocked).trail, nullptr);
    MoveFirework(blocked);
    EXPECT_EQ(Data(blocked).exploded, 1);
    // The rocket sits about 32 units from the car's centre, inside the 75 where the push is
    // capped, so the lift is the full 333.
    EXPECT_LT(shooter->body->body.impulse.y, -300.0f);   // thrown up, +Y down
    EXPECT_NEAR(blocked->body.pos.z, 10.0f, 1e-3f);      // where it was launched

    // A wall 50 ahead leaves the launch free.
    FreeCollisionGrid();
    FreeWorldPolys();
    coltest::LoadLevel({coltest::Floor(-500, 500, -500, 500, 100),
                        coltest::Face({{-100, 50, 50}, {100, 50, 50}, {100, -200, 50}, {-100, -200, 50}}, {0, 0, -1})},
                       256.0f);
    WORLD_OBJECT* clear = Fire(shooter);
    ASSERT_NE(clear, nullptr);
    EXPECT_GE(clear->model, 0);
}

TEST_F(Firework, BurstsWithinAHundredOfAnotherCar)
{
    // The distances lie a little to either side of the limit of 100, leaving room for the short
    // way the rocket flies in its one step. A ghost does not set it off even at 50, while a car
    // driven from another machine does.
    const struct {
        const char* what;
        int32_t type;
        float distance;
        bool bursts;
    } cases[] = {
        {"CPU car at 95", PLAYER_CPU, 95.0f, true},
        {"CPU car at 110", PLAYER_CPU, 110.0f, false},
        {"ghost at 50", PLAYER_GHOST, 50.0f, false},
        {"remote car at 90", PLAYER_REMOTE, 90.0f, true},
    };
    // The firing car is put 5000 units away so that it plays no part in the distances tested.
    PLAYER_SLOT* shooter = Car(PLAYER_LOCAL, {0, 0, -5000});
    for (const auto& c : cases) {
        PLAYER_SLOT* other = Car(c.type, {3000, 0, 0});
        WORLD_OBJECT* o = Fire(shooter);
        ASSERT_NE(o, nullptr);
        // Beside the other car, across the rocket's flight: the rocket's
        // nose (-up) runs along z, the car lies along x.
        MATRIX3 m = gIdentityMatrix;
        SetMatrixRow(m, 0, {0, 1, 0});
        SetMatrixRow(m, 1, {0, 0, -1});
        SetMatrixRow(m, 2, {1, 0, 0});
        const VECTOR3 at{3000.0f - c.distance, 0, 0};
        // The rocket is set down beside the car after the launch, so the aim and the start
        // position from Fire have no influence on the case.
        SetBodyPosition(&o->body, &at, &m);
        MoveFirework(o);
        EXPECT_EQ(Data(o).exploded, c.bursts ? 1 : 0) << c.what;
        DestroyObject(o);
        // Without this, the car of one case would stand at the same place in the next and could
        // set off that rocket too.
        other->type = PLAYER_NONE;   // out of the next case
    }
}

TEST_F(Firework, AGuidedRocketAimsItsNoseAtTheLockedCar)
{
    PLAYER_SLOT* shooter = Car(PLAYER_LOCAL, {0, 0, 0});
    PLAYER_SLOT* target = Car(PLAYER_CPU, {0, 0, 3000});
    shooter->lockTarget = target->body;
    shooter->body->body.vel = {0, 0, 500};
    WORLD_OBJECT* o = Fire(shooter);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(Data(o).target, target->body);
    const VECTOR3 start{0, -30, 10};
    // The vector runs from the target to the rocket, because the body's up axis points away from
    // where the nose goes.
    const VECTOR3 d = start - target->body->body.pos;
    const float len = VectorLength(d);
    // The added +Y grows with the distance, here 2990 / 12000 = 0.25 units. As +Y is down, it tips
    // the up axis down and so raises the nose slightly.
    const VECTOR3 aim = NormalizeVector(d + VECTOR3{0, 1, 0} * (len / 12000.0f));
    const VECTOR3 up = MatrixRow(o->body.matrix, 1);
    EXPECT_NEAR(up.x, aim.x, 1e-5f);
    EXPECT_NEAR(up.y, aim.y, 1e-5f);
    EXPECT_NEAR(up.z, aim.z, 1e-5f);
    EXPECT_LT(up.z, -0.99f);   // the nose, -up, at the target
    const float x = (len * 0.5f - 100.0f) / 5900.0f;
    // The launch speed rises with the fourth power of the distance. Here x = (1495 - 100) / 5900 =
    // 0.236 and k = 0.00039, so only 0.59 is taken from the 500 along z that the rocket inherits
    // from its car.
    const float k = x * x * x * x * 0.125f;
    EXPECT_NEAR(o->body.vel.z, 1500.0f * k * aim.z + 500.0f, 1e-3f);
    EXPECT_NEAR(o->body.vel.y, 1500.0f * k * aim.y, 1e-3f);
    EXPECT_EQ(o->body.mass, 0.1f);
    EXPECT_EQ(o->collisionClass, OBJECT_COLLIDE_BODY);
    EXPECT_EQ(o->body.bodyCollide, 1);

    // It flies to the car and bursts there within its 1.2 s.
    int steps = 0;
    while (!Data(o).exploded && steps < 200) {
        MoveFirework(o);
        ++steps;
    }
    // The flight time of 1.2 s is 150 steps of 8 ms. Fewer steps mean that the nearness of the car
    // set off the burst and not the timer.
    EXPECT_LT(steps, 150);
    EXPECT_LT(VectorLength(o->body.pos - target->body->body.pos), 100.0f);
}

TEST_F(Firework, TheRocketViewGoesWithItsRocketAndASecondRocketGetsNone)
{
    gPlayerSettings.rocket_camera = 1;
    PLAYER_SLOT* shooter = Car(PLAYER_LOCAL, {0, 0, 0});
    PLAYER_SLOT* target = Car(PLAYER_CPU, {0, 0, 8000});
    // The view is opened for the player being watched, with the setting on and a target locked.
    // The test meets all three, and later takes away the target alone.
    gViewPlayer = shooter;
    shooter->lockTarget = target->body;
    WORLD_OBJECT* first = Fire(shooter);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(gRocketCamera, nullptr);
    CAMERA* camera = gRocketCamera;
    EXPECT_EQ(camera->target, first);
    EXPECT_EQ(camera->inUse, 2);
    EXPECT_EQ(camera->viewX, 504.0f);
    EXPECT_EQ(camera->viewY, 192.0f);
    EXPECT_EQ(camera->viewWidth, 120.0f);
    EXPECT_EQ(camera->viewHeight, 90.0f);
    EXPECT_EQ(camera->subType, FOLLOW_ROW_ROCKET);

    WORLD_OBJECT* second = Fire(shooter);
    ASSERT_NE(second, nullptr);
    // One rocket view exists at a time, and the rocket that opened it keeps it.
    EXPECT_EQ(gRocketCamera, camera);
    EXPECT_EQ(camera->target, first);

    // An unguided rocket never opens one.
    DestroyObject(second);
    // The first rocket still flies and owns the view, so it is released by hand; otherwise the
    // pointer would not be null below, whatever the unguided rocket did.
    ReleaseRocketView();
    shooter->lockTarget = nullptr;
    WORLD_OBJECT* plain = Fire(shooter);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(gRocketCamera, nullptr);
    DestroyObject(plain);

    shooter->lockTarget = target->body;
    first = Fire(shooter);
    ASSERT_NE(gRocketCamera, nullptr);
    camera = gRocketCamera;
    // Flight and afterglow take at most 1.2 + 0.8 s, or 250 steps, so 400 are enough to reach the
    // end.
    for (int step = 0; step < 400 && Alive(first); ++step) MoveFirework(first);
    EXPECT_FALSE(Alive(first));
    EXPECT_EQ(gRocketCamera, nullptr);
    // The camera pointer saved earlier shows that its slot is free again, besides the global being
    // cleared.
    EXPECT_EQ(camera->inUse, 0);
}

TEST_F(Firework, ALockedCarThatGoesAwayLeavesTheRocketFlyingUnguided)
{
    // Each case takes the target away in a different manner. In the first, the body stays but its
    // slot has no player. In the second, the body is destroyed. In the third, the same address
    // holds another object, so comparing pointers cannot reveal the change.
    const struct {
        const char* what;
        void (*remove)(PLAYER_SLOT* target);
    } cases[] = {
        {"its slot emptied", [](PLAYER_SLOT* t) { t->type = PLAYER_NONE; }},
        {"its body freed", [](PLAYER_SLOT* t) {
             // As RemovePlayer does: off the player list, the body destroyed.
             if (t->prev) t->prev->next = t->next;
             if (t->next) t->next->prev = t->prev;
             t->prev = t->next = nullptr;
             DestroyObject(t->body);
             t->body = nullptr;
         }},
        {"its body record reused", [](PLAYER_SLOT* t) {
             WORLD_OBJECT* old = t->body;
             t->type = PLAYER_NONE;
             if (t->prev) t->prev->next = t->next;
             if (t->next) t->next->prev = t->prev;
             t->prev = t->next = nullptr;
             DestroyObject(old);
             t->body = nullptr;
             const OBJECT_INIT_RECORD none{};
             const VECTOR3 at{2000, 0, 3000};
             // The case depends on the pool handing out the record just freed, so that is checked
             // here rather than assumed.
             EXPECT_EQ(CreateObject(&at, &gIdentityMatrix, 26, &none), old);   // the same record, now a prop
         }},
    };
    for (const auto& c : cases) {
        PLAYER_SLOT* shooter = Car(PLAYER_LOCAL, {0, 0, 0});
        PLAYER_SLOT* target = Car(PLAYER_CPU, {2000, 0, 3000});
        shooter->lockTarget = target->body;
        WORLD_OBJECT* guided = Fire(shooter);
        ASSERT_NE(guided, nullptr) << c.what;
        // Ten steps under guidance give the rocket a motion of its own before the target goes.
        for (int i = 0; i < 10; ++i) MoveFirework(guided);
        ASSERT_EQ(Data(guided).target, target->body) << c.what;

        // A rocket with the same motion that never had a target.
        shooter->lockTarget = nullptr;
        // The comparison rocket is made before the target is removed, so it cannot take over the
        // freed record that the last case needs for its prop.
        WORLD_OBJECT* plain = Fire(shooter);
        ASSERT_NE(plain, nullptr);
        RIGID_BODY& g = guided->body;
        RIGID_BODY& u = plain->body;
        SetBodyPosition(&u, &g.pos, &g.matrix);
        u.vel = g.vel;
        u.angVel = g.angVel;
        // Position, orientation, both velocities and the timer are copied, so the steering is the
        // only thing that could part the two rockets in the next step.
        Data(plain).timer = Data(guided).timer;

        c.remove(target);
        MoveFirework(guided);
        MoveFirework(plain);
        // The rocket has to drop its target in the very step after the loss. Any steering towards
        // the old body would show up as a difference from the unguided rocket.
        EXPECT_EQ(Data(guided).target, nullptr) << c.what;
        EXPECT_EQ(Data(guided).exploded, 0) << c.what;
        EXPECT_NEAR(g.pos.x, u.pos.x, 1e-3f) << c.what;
        EXPECT_NEAR(g.pos.y, u.pos.y, 1e-3f) << c.what;
        EXPECT_NEAR(g.pos.z, u.pos.z, 1e-3f) << c.what;
        EXPECT_NEAR(g.vel.z, u.vel.z, 1e-3f) << c.what;
        DestroyObject(guided);
        DestroyObject(plain);
        // Both cars are retired, since the next case places new ones at the same positions.
        shooter->type = target->type = PLAYER_NONE;   // out of the next case
    }
}

} // namespace
