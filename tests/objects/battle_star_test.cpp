// The Battle Tag star (row 51): the shell made from the carrier's body, the
// hand-over by distance, sight and list order, the 3 s protection, the
// holding time and the finish, the bolt, and a carrier whose slot empties.
#include "objects/battle_star.h"

#include <gtest/gtest.h>

#include <cmath>

#include "physics/collision_test_world.h"
#include "star_fixture.h"

namespace {

// Checks the Battle Tag star by handing it to hand-placed cars, stepping its update directly and
// reading back the global star object, the holder flags and the timers. Each test adds its slots
// first, gives the star, then calls the update once per frame it wants to simulate. Giving the
// star arms a protection time, which the helper here clears so that the very next update may hand
// it over. A hand-over destroys the object and makes another, so a star pointer taken before such
// an update must not be used after it; the global is read again instead.
class BattleStar : public StarFixture {
protected:
    void SetUp() override {
        StarFixture::SetUp();
        gSession.gameMode = GAME_MODE_BATTLE_TAG;
        gSession.levelIndex = 16;
    }
    void TearDown() override {
        // The wall case loads level polygons and a grid; both are freed here so that the next test
        // starts with open space.
        FreeCollisionGrid();
        FreeWorldPolys();
        StarFixture::TearDown();
    }
    // The star handed to `carrier` with its protection already run out.
    static WORLD_OBJECT* Carried(PLAYER_SLOT* carrier, PLAYER_SLOT* previous = nullptr) {
        // Giving sets the timers of the new and the previous carrier to 3 s, so both have to be
        // cleared after this call, not before it.
        GiveBattleStar(nullptr, previous, carrier);
        carrier->car.starTimer = 0.0f;
        if (previous) previous->car.starTimer = 0.0f;
        return gBattleStarObject;
    }
    // Looks the owner up through the global each time, so the answer stays right when a hand-over
    // has replaced the object. Null means that no star exists.
    static PLAYER_SLOT* Carrier() { return gBattleStarObject ? gBattleStarObject->owner : nullptr; }
};

TEST_F(BattleStar, ShellIsTheCarriersBodyTwoUnitsLargerOnTheEffectPage)
{
    PLAYER_SLOT* p = AddSlot(0, PLAYER_LOCAL, {100, -20, 300});
    // Both states are taken before the star is made, because the shell draws its random numbers
    // during creation. The twin stream gets the same seed and can then replay those draws one by
    // one.
    const uint32_t gameplay = ks::gGameplayRandom.state;
    ks::gPresentationRandom.Seed(77);
    ks::RandomStream expected;
    expected.Seed(77);
    WORLD_OBJECT* star = Carried(p);
    ASSERT_NE(star, nullptr);
    EXPECT_EQ(star->type, OBJECT_TYPE_BATTLE_STAR);
    EXPECT_EQ(star->owner, p);
    EXPECT_EQ(star->renderFlags & 0x229u, 0u);
    EXPECT_EQ(star->body.bodyCollide, 0);
    const auto* d = static_cast<const BATTLE_STAR_DATA*>(star->data);
    const MODEL& body = *p->modelSet.bodyModel;
    const MODEL& shell = d->shell.model;
    // The counts are asserted, not merely expected, because the loops below index the body's
    // arrays with the shell's counts.
    ASSERT_EQ(shell.polyCount, body.polyCount);
    ASSERT_EQ(shell.vertexCount, body.vertexCount);
    const auto* begin = static_cast<const uint8_t*>(star->data);
    // Each shell vertex must lie wholly inside the star's own data block, so the shell has its own
    // copy and does not point into the carrier's model.
    const auto* end = begin + BattleStarBlockSize(body.polyCount, body.vertexCount);
    for (int32_t i = 0; i < shell.vertexCount; ++i) {
        const MODEL_VERTEX& v = shell.vertices[i];
        EXPECT_TRUE(reinterpret_cast<const uint8_t*>(&v) >= begin && reinterpret_cast<const uint8_t*>(&v + 1) <= end);
        // The body is a cube reaching 20 along each axis, so a corner is 20 * sqrt(3) = 34.64 from
        // the centre and the shell's corner 36.64.
        const float before = std::sqrt(3.0f) * 20.0f;
        EXPECT_NEAR(std::sqrt(v.pos[0] * v.pos[0] + v.pos[1] * v.pos[1] + v.pos[2] * v.pos[2]), before + 2.0f, 1e-4f);
        // Three presentation draws a vertex: phase, speed and its sign.
        const float phase = expected.Unit() * kTwoPi;
        // Speed starts as 1 plus up to 5, so a draw of 0.5 gives 3.5, and an odd third draw makes
        // it negative. The draws must stay in this order, or every later vertex compares against
        // the wrong numbers.
        float speed = expected.Unit() * 5.0f + 1.0f;
        if (expected.Next() & 1) speed = -speed;
        EXPECT_FLOAT_EQ(d->shell.spins[i].angle, phase);
        EXPECT_FLOAT_EQ(d->shell.spins[i].speed, speed);
    }
    // Equal end states show that creation took three draws a vertex from this stream and nothing
    // more.
    EXPECT_EQ(ks::gPresentationRandom.state, expected.state);
    EXPECT_EQ(ks::gGameplayRandom.state, gameplay);   // the simulation draws nothing
    for (int32_t i = 0; i < shell.polyCount; ++i) {
        const MODEL_POLY& poly = shell.polys[i];
        EXPECT_EQ(poly.flags & 0x104, 0x104);
        EXPECT_EQ(poly.texture, 85);
        for (int k = 0; k < 4; ++k) {
            // Compares vertex indices, not pointers: each corner must refer to the same vertex
            // number as in the body, but within the shell's own array.
            EXPECT_EQ(poly.v[k] - shell.vertices, body.polys[i].v[k] - body.vertices);
            // Corner colours are 0 until the first update, which sets them to 0x00ffffff as
            // checked further down.
            EXPECT_EQ(shell.colours[i][k], 0u);
        }
    }
    LIGHT* light = star->lights[0];
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->reach, 2048.0f);
    EXPECT_EQ(light->green, 128);
    EXPECT_EQ(light->red + light->blue, 0);
    EXPECT_EQ(light->position.z, 300.0f);

    // A frame: the light follows the car, the shell's co-ordinates turn.
    MoveCar(p, {400, -20, 300});
    UpdateCarriedStar(star);
    EXPECT_EQ(light->position.x, 400.0f);
    for (int32_t i = 0; i < shell.polyCount; ++i)
        for (int k = 0; k < 4; ++k) {
            // The angle is read after the update, so the co-ordinates are checked against the
            // phase they were made from. They circle 0.625 with radius 0.09375, staying between
            // 0.53125 and 0.71875; phase 0 gives 0.625 and 0.71875.
            const float phase = d->shell.spins[shell.polys[i].v[k] - shell.vertices].angle;
            EXPECT_FLOAT_EQ(shell.polys[i].uv[k][0], 0.625f + 0.09375f * std::sin(phase));
            EXPECT_FLOAT_EQ(shell.polys[i].uv[k][1], 0.625f + 0.09375f * std::cos(phase));
            EXPECT_EQ(shell.colours[i][k], 0x00ffffffu);
        }
}

// Offline single view: a CPU carrier loses the star to the local player.
TEST_F(BattleStar, TakerMustBeWithinReachAndInSight)
{
    struct Case {
        const char* name;
        float distance;
        bool wall;
        bool taken;
    };
    // The reach includes 384 itself. The last two rows differ in the wall alone, so the blocked
    // row can't be explained by distance.
    const Case cases[] = {
        {"384 away", 384.0f, false, true},
        {"384.01 away", 384.01f, false, false},
        {"behind a wall", 200.0f, true, false},
        {"200 away without the wall", 200.0f, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        FreeCollisionGrid();
        FreeWorldPolys();
        if (c.wall) {
            // The wall stands at x = 100, between the CPU car at x = 0 and the human at x = 200.
            // It spans y from -200 to 0, so it crosses the line between the cars at y = -100.
            coltest::LoadLevel({coltest::Floor(-1000, 1000, -1000, 1000, 0),
                                coltest::Face({{100, 0, -500}, {100, 0, 500}, {100, -200, 500}, {100, -200, -500}},
                                              {-1, 0, 0})},
                               128);
        }
        // The list is emptied for each case, since AddSlot adds to it and the cars of the case
        // before would otherwise still be candidates.
        gPlayerList = nullptr;
        PLAYER_SLOT* human = AddSlot(0, PLAYER_LOCAL, {c.distance, -100, 0});
        PLAYER_SLOT* cpu = AddSlot(1, PLAYER_CPU, {0, -100, 0});
        gViewPlayer = human;
        ASSERT_NE(Carried(cpu), nullptr);
        UpdateCarriedStar(gBattleStarObject);
        EXPECT_EQ(Carrier(), c.taken ? human : cpu);
        EXPECT_EQ(human->starHolder, c.taken ? 1 : 0);
        EXPECT_EQ(cpu->starHolder, c.taken ? 0 : 1);
    }
}

TEST_F(BattleStar, OfflineSingleViewHumanCarrierKeepsTheStarFromCpuCars)
{
    PLAYER_SLOT* human = AddSlot(0, PLAYER_LOCAL, {0, -100, 0});
    // At 50 units, with the timers cleared, this car meets the conditions for taking the star, so
    // what stops it is that the carrier is the local human.
    AddSlot(1, PLAYER_CPU, {50, -100, 0});
    gViewPlayer = human;
    WORLD_OBJECT* star = Carried(human);
    UpdateCarriedStar(star);
    EXPECT_EQ(gBattleStarObject, star);
    EXPECT_EQ(Carrier(), human);
}

// Split screen decides every hand-over and any player may take the star.
TEST_F(BattleStar, NearestTakerWinsAndEqualDistancesGoToTheHeadOfTheList)
{
    struct Case {
        const char* name;
        // These are signed x positions with the carrier at 0, so 300 and -300 are equally far. All
        // values are within the 384 reach, which leaves nearness and list order to decide.
        float first, second;   // distances of the first and second car of the list
        int32_t winner;        // 0 first, 1 second
    };
    const Case cases[] = {
        {"equal distances", 300.0f, -300.0f, 0},
        {"second nearer", 300.0f, -200.0f, 1},
        {"first nearer", -100.0f, 250.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        gPlayerList = nullptr;
        gSplitRaceActive = 1;
        // The list's head is slot 3: list order, not slot order, breaks the tie.
        PLAYER_SLOT* first = AddSlot(3, PLAYER_LOCAL, {c.first, -100, 0});
        PLAYER_SLOT* second = AddSlot(1, PLAYER_LOCAL, {c.second, -100, 0});
        PLAYER_SLOT* carrier = AddSlot(2, PLAYER_LOCAL, {0, -100, 0});
        ASSERT_NE(Carried(carrier), nullptr);
        UpdateCarriedStar(gBattleStarObject);
        EXPECT_EQ(Carrier(), c.winner == 0 ? first : second);
    }
}

TEST_F(BattleStar, NeitherSideCanTakeTheStarForThreeSecondsAfterAHandOver)
{
    gSplitRaceActive = 1;
    PLAYER_SLOT* a = AddSlot(0, PLAYER_LOCAL, {0, -100, 0});
    PLAYER_SLOT* b = AddSlot(1, PLAYER_LOCAL, {100, -100, 0});
    WORLD_OBJECT* first = Carried(a);
    // The id is saved now because the update destroys this object; the lookup by id below then
    // proves that it is gone without touching the old pointer.
    const int32_t firstId = first->id;
    UpdateCarriedStar(first);   // b takes it: the old object goes, a new one is made
    WORLD_OBJECT* second = gBattleStarObject;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(FindObjectById(firstId), nullptr);
    EXPECT_EQ(CountType(OBJECT_TYPE_BATTLE_STAR), 1);
    EXPECT_EQ(static_cast<BATTLE_STAR_DATA*>(second->data)->age, 0.0f);
    EXPECT_EQ(second->owner, b);
    EXPECT_EQ(a->starHolder, 0);
    EXPECT_EQ(b->starHolder, 1);
    EXPECT_EQ(a->car.starTimer, 3.0f);
    EXPECT_EQ(b->car.starTimer, 3.0f);
    EXPECT_EQ(static_cast<BATTLE_STAR_DATA*>(second->data)->previous, a);

    struct Case {
        float carrierTimer, giverTimer;
        bool handedBack;
    };
    // b carries and a is the giver, 100 apart, so the timers alone decide. As little as 0.01 s
    // left on either side blocks the hand-over. The row that succeeds has to come last, because it
    // swaps the two roles.
    const Case cases[] = {{0.01f, 0.0f, false}, {0.0f, 0.01f, false}, {0.0f, 0.0f, true}};
    for (const Case& c : cases) {
        b->car.starTimer = c.carrierTimer;
        a->car.starTimer = c.giverTimer;
        UpdateCarriedStar(gBattleStarObject);
        EXPECT_EQ(Carrier(), c.handedBack ? a : b) << c.carrierTimer << " " << c.giverTimer;
    }
}

TEST_F(BattleStar, GivingWithoutAPreviousCarrierRespectsALowerSlot)
{
    PLAYER_SLOT* low = AddSlot(0, PLAYER_CPU, {0, -100, 0});
    PLAYER_SLOT* middle = AddSlot(2, PLAYER_CPU, {2000, -100, 0});
    PLAYER_SLOT* high = AddSlot(5, PLAYER_CPU, {4000, -100, 0});
    WORLD_OBJECT* star = Carried(middle);
    // With no previous carrier named, slot numbers settle a second give: slot 5 is above slot 2,
    // so nothing changes, and slot 0 below it wins the later call.
    GiveBattleStar(nullptr, nullptr, high);   // a higher slot: the star stays
    EXPECT_EQ(gBattleStarObject, star);
    EXPECT_EQ(Carrier(), middle);
    EXPECT_EQ(high->starHolder, 0);
    EXPECT_EQ(CountType(OBJECT_TYPE_BATTLE_STAR), 1);

    // A non-zero timer is set so that the check after the takeover can show that the displaced
    // carrier's protection is cleared along with its holder flag.
    middle->car.starTimer = 2.0f;
    const int32_t id = star->id;
    GiveBattleStar(nullptr, nullptr, low);    // a lower slot takes it over
    EXPECT_EQ(FindObjectById(id), nullptr);
    EXPECT_EQ(Carrier(), low);
    EXPECT_EQ(middle->starHolder, 0);
    EXPECT_EQ(middle->car.starTimer, 0.0f);
    EXPECT_EQ(low->starHolder, 1);
    EXPECT_EQ(CountType(OBJECT_TYPE_BATTLE_STAR), 1);
}

TEST_F(BattleStar, HoldingTimeRunsDownAndFinishesTheCarrierOnce)
{
    PLAYER_SLOT* p = AddSlot(0, PLAYER_LOCAL, {0, -100, 0});
    AddSlot(1, PLAYER_CPU, {5000, -100, 0});
    gViewPlayer = p;
    WORLD_OBJECT* star = Carried(p);
    // The first update takes 16 from 20 and leaves 4. The second has less than a frame left and
    // must stop at 0 instead of going below it, and that is the update that finishes the carrier.
    p->battleTimeLeftMs = 20;
    gRealFrameMs = 16;
    UpdateCarriedStar(star);
    EXPECT_EQ(p->battleTimeLeftMs, 4u);
    EXPECT_EQ(p->finishTimeMs, 0u);
    gRaceTimeMs = 61000;
    UpdateCarriedStar(star);
    EXPECT_EQ(p->battleTimeLeftMs, 0u);   // stops at 0
    EXPECT_EQ(p->finishTimeMs, 61000u);
    // The race clock moves on while the counter is already 0, so a second finish would show up as
    // 62000 or as another row in the finish table.
    gRaceTimeMs = 62000;
    UpdateCarriedStar(star);
    EXPECT_EQ(p->finishTimeMs, 61000u);   // not finished again
    EXPECT_EQ(gFinishTable[0].player, p);
    EXPECT_EQ(gFinishTable[1].timeMs, 0u);
}

TEST_F(BattleStar, CounterStopsWhilePausedOfflineAndOnOnlineClients)
{
    struct Case {
        const char* name;
        bool paused, online, host;
        uint32_t left;
    };
    // 984 is 1000 less one 16 ms frame; the frame length comes from the fixture's setup, as this
    // test sets none. Pausing stops the count offline but not on an online host, and a client
    // leaves its counter alone.
    const Case cases[] = {
        {"running", false, false, false, 984},
        {"paused offline", true, false, false, 1000},
        {"paused online host", true, true, true, 984},
        {"online client", false, true, false, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        gPlayerList = nullptr;
        // Cleared before the star is given, so that the online flag of the case before doesn't
        // apply to the hand-over. This case's own flags are set after it and affect just the
        // update.
        gOnlineSessionActive = false;
        PLAYER_SLOT* p = AddSlot(0, PLAYER_LOCAL, {0, -100, 0});
        gViewPlayer = p;
        WORLD_OBJECT* star = Carried(p);
        p->battleTimeLeftMs = 1000;
        gSession.paused = c.paused;
        gOnlineSessionActive = c.online;
        gOnlineIsHost = c.host;
        UpdateCarriedStar(star);
        EXPECT_EQ(p->battleTimeLeftMs, c.left);
    }
}

TEST_F(BattleStar, BoltJoinsTheCarsWithin512DuringTheFirstSecond)
{
    struct Case {
        const char* name;
        float distance;
        float dt;
        int frames;
        bool on;
    };
    // 512 itself is out of range. With frames of 0.5 s the age is 0.5 after the first update and
    // 1.0 after the second, when the bolt is already off: the age is advanced before it is
    // compared, and one full second no longer counts.
    const Case cases[] = {
        {"near, first frame", 300.0f, 0.016f, 1, true},
        {"511 away", 511.0f, 0.016f, 1, true},
        {"512 away", 512.0f, 0.016f, 1, false},
        {"near, half a second", 300.0f, 0.5f, 1, true},
        {"near, at one second", 300.0f, 0.5f, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DestroyAllObjects();
        ASSERT_EQ(InitObjectPool(), 1);
        gPlayerList = nullptr;
        PLAYER_SLOT* giver = AddSlot(0, PLAYER_CPU, {0, -100, 0});
        PLAYER_SLOT* carrier = AddSlot(1, PLAYER_LOCAL, {c.distance, -100, 0});
        gViewPlayer = carrier;   // a human carrier keeps the star: no hand-over
        WORLD_OBJECT* star = Carried(carrier, giver);
        gFrameDt = c.dt;
        for (int i = 0; i < c.frames; ++i) UpdateCarriedStar(star);
        const auto* d = static_cast<const BATTLE_STAR_DATA*>(star->data);
        EXPECT_EQ(d->boltOn, c.on ? 1 : 0);
        if (!c.on) continue;
        // From the giver's corner nearest the carrier to the shell's corner
        // nearest the giver (the first such vertex of each).
        EXPECT_FLOAT_EQ(d->boltStart.x, 20.0f);
        EXPECT_FLOAT_EQ(d->boltStart.y, -120.0f);
        // Pushing a corner out by 2 along the diagonal scales each axis by 36.64 / 34.64, so 20
        // becomes about 21.155. For a carrier at 300 the bolt ends near x = 278.845, y = -121.155.
        const float shell = 20.0f * (2.0f / (20.0f * std::sqrt(3.0f)) + 1.0f);
        EXPECT_NEAR(d->boltEnd.x, c.distance - shell, 1e-3f);
        EXPECT_NEAR(d->boltEnd.y, -100.0f - shell, 1e-3f);
    }
}

// A carrier that leaves mid-race (its slot empties) takes the star with it:
// the object goes and nobody carries; the match goes on without a star.
TEST_F(BattleStar, CarrierWhoseSlotEmptiesTakesTheStarAway)
{
    gSplitRaceActive = 1;
    PLAYER_SLOT* giver = AddSlot(0, PLAYER_LOCAL, {0, -100, 0});
    PLAYER_SLOT* carrier = AddSlot(1, PLAYER_LOCAL, {2000, -100, 0});
    WORLD_OBJECT* star = Carried(carrier, giver);
    giver->type = PLAYER_NONE;   // the previous carrier left: no bolt to it
    UpdateCarriedStar(star);
    ASSERT_TRUE(IsAlive(star));
    EXPECT_EQ(static_cast<BATTLE_STAR_DATA*>(star->data)->boltOn, 0);

    // The light is fetched while the star still exists, since the pointer can't be read from the
    // object once it is removed. Its flags must then be 0, showing that the light went with the
    // star.
    LIGHT* light = star->lights[0];
    carrier->type = PLAYER_NONE;
    UpdateCarriedStar(star);
    EXPECT_FALSE(IsAlive(star));
    EXPECT_EQ(gBattleStarObject, nullptr);
    EXPECT_EQ(GetBattleStarCarrierSlot(), -1);
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->flags, 0);
}

TEST_F(BattleStar, FullPoolLeavesTheHolderWithoutAStarObject)
{
    PLAYER_SLOT* p = AddSlot(0, PLAYER_CPU, {0, -100, 0});
    // Takes objects until the pool has none left, so the give that follows can't get one.
    while (AllocObject()) {}
    GiveBattleStar(nullptr, nullptr, p);
    EXPECT_EQ(p->starHolder, 1);
    EXPECT_EQ(gBattleStarObject, nullptr);
    // The slot comes from the star object and not from the holder flag: the flag is 1 here, yet
    // the answer is -1. Code that needs the object must allow for a holder without one.
    EXPECT_EQ(GetBattleStarCarrierSlot(), -1);
}

} // namespace
