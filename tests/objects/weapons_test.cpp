// Weapons: firing and the ammunition rules, the remote placeholder, the
// target-lock marker, object types 26 and 29, the "clone" trap placement and
// the global pulse.
#include "objects/weapons.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "objects/pickup_placement.h"
#include "physics/collision_test_world.h"
#include "physics/segment_queries.h"
#include "race/race_services.h"
#include "scene/effect_fixture.h"
#include "weapon_fixture.h"

namespace {

class Weapons : public WeaponFixture {};

TEST_F(Weapons, FireworksFireThreeTimesThenClearTheLock)
{
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL);
    GivePickup(p, WEAPON_FIREWORKS, 0);
    p->lockTarget = p->body;
    p->lockTime = 0.7f;
    for (int shot = 0; shot < 3; ++shot) UseWeapon(p->body);
    ASSERT_EQ(created_.size(), 3u);
    for (const Creation& c : created_) {
        EXPECT_EQ(c.type, 19);
        EXPECT_EQ(c.player, p);
        EXPECT_EQ(c.word, 0);
    }
    EXPECT_EQ(p->heldWeapon, WEAPON_NONE);
    EXPECT_EQ(p->ammo, 0);
    EXPECT_EQ(p->needsLock, 0);
    EXPECT_EQ(p->lockTarget, nullptr);
    EXPECT_EQ(p->lockTime, 0.0f);
}

TEST_F(Weapons, EveryWeaponFiresItsTypeAndARefusedShotIsStillSpent)
{
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL);
    const int32_t expected[WEAPON_COUNT] = {18, 19, 19, 20, 21, 22, 24, 25, 27, 30, 62};
    for (int32_t w = 0; w < WEAPON_COUNT; ++w) {
        const int32_t type = gWeaponObjectTypes[w];
        EXPECT_EQ(type, expected[w]) << gPickupNames[w];
        RegisterObjectType(type, CountCreation, 0);   // refuses, as a full pool or a second bomb would
        created_.clear();
        GivePickup(p, w, 2);
        UseWeapon(p->body);
        ASSERT_EQ(created_.size(), 1u) << gPickupNames[w];
        EXPECT_EQ(created_[0].type, type);
        EXPECT_EQ(p->ammo, 1) << gPickupNames[w];
    }
    EXPECT_STREQ(gPickupNames[WEAPON_GLOBAL], "global");
    EXPECT_STREQ(gPickupNames[WEAPON_ELECTROPULSE], "electropulse");
}

TEST_F(Weapons, TheRemotePlaceholderOnlyClears)
{
    PLAYER_SLOT* p = AddPlayer(PLAYER_REMOTE);
    GivePickup(p, WEAPON_REMOTE, 0);
    const int32_t objects = gObjectCount;
    UseWeapon(p->body);
    EXPECT_TRUE(created_.empty());
    EXPECT_EQ(gObjectCount, objects);
    EXPECT_EQ(p->heldWeapon, WEAPON_NONE);
    EXPECT_EQ(p->ammo, 0);
    // Nothing held: nothing happens, no index -1 is read.
    UseWeapon(p->body);
    UseWeapon(nullptr);
    EXPECT_TRUE(created_.empty());
}

TEST_F(Weapons, InertAndShoveObjects)
{
    const VECTOR3 at{0, 0, 0};
    const OBJECT_INIT_RECORD none{};
    WORLD_OBJECT* inert = CreateObject(&at, &gIdentityMatrix, 26, &none);
    ASSERT_NE(inert, nullptr);
    EXPECT_EQ(inert->body.worldCollide, 0);
    EXPECT_EQ(inert->body.bodyCollide, 0);
    EXPECT_EQ(inert->collisionClass, OBJECT_COLLIDE_NONE);

    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL);
    const OBJECT_INIT_RECORD record = PlayerObjectRecord(p, 0);
    WORLD_OBJECT* shove = CreateObject(&at, &gIdentityMatrix, 29, &record);
    ASSERT_NE(shove, nullptr);
    const int32_t before = gObjectCount;
    RunObjectFramePass();
    // mass 2 x 1000 x (look - up) = (0, -2000, 2000) with +Y down.
    EXPECT_EQ(p->body->body.impulse.x, 0.0f);
    EXPECT_EQ(p->body->body.impulse.y, -2000.0f);
    EXPECT_EQ(p->body->body.impulse.z, 2000.0f);
    EXPECT_EQ(gObjectCount, before - 1);
    // A shove without a player is refused.
    const OBJECT_INIT_RECORD nobody = PlayerObjectRecord(nullptr, 0);
    EXPECT_EQ(CreateObject(&at, &gIdentityMatrix, 29, &nobody), nullptr);
}

TEST_F(Weapons, CloneTrapsLieBehindTheCarOrShortOfAWall)
{
    PLAYER_SLOT* p = AddPlayer(PLAYER_LOCAL);
    p->body->body.shape.modelBox = BOUND_BOX{-40, 40, -30, 10, -60, 60};
    GivePickup(p, WEAPON_CLONE, 1);
    UseWeapon(p->body);
    const PICKUP_SLOT& open = gPickups[PICKUP_LEVEL_SLOTS];
    EXPECT_EQ(open.state, PICKUP_WAITING);
    EXPECT_EQ(open.reserved, 1);
    EXPECT_EQ(open.timer, 0.0f);
    // 128 behind the rear (z -60) and 40 up (+Y is down).
    EXPECT_NEAR(open.home.x, 0.0f, 1e-4f);
    EXPECT_NEAR(open.home.y, -40.0f, 1e-4f);
    EXPECT_NEAR(open.home.z, -188.0f, 1e-4f);
    EXPECT_EQ(open.position.z, open.home.z);
    EXPECT_EQ(gObjectCount, 1);   // only the car body: the placer is gone

    // Something behind the car: the trap lies on the way to it, 30 back.
    const auto ball = coltest::SphereModel(20);
    coltest::AddBody(*ball, 1, {0, -20, -100});
    const VECTOR3 from{0, 0, 0}, target{0, -40, -188};
    float f = 1.0f;
    ASSERT_EQ(SweepAgainstObjects(&from, &target, &f, p->body), 0);
    GivePickup(p, WEAPON_CLONE, 1);
    UseWeapon(p->body);
    const PICKUP_SLOT& walled = gPickups[PICKUP_LEVEL_SLOTS + 1];
    EXPECT_NEAR(walled.home.y, -40.0f * f, 1e-3f);
    EXPECT_NEAR(walled.home.z, -188.0f * f + 30.0f, 1e-3f);

    // A wall of the level behind the car, nearer than the spot: the trap lies
    // where the way to the spot meets the wall (z -120, a fraction 120/188 of
    // the way), 30 back toward the car.
    coltest::LoadLevel({coltest::Floor(-500, 500, -500, 500, 100),
                        coltest::Face({{-100, 50, -120}, {100, 50, -120}, {100, -200, -120}, {-100, -200, -120}},
                                      {0, 0, 1})},
                       256.0f);
    GivePickup(p, WEAPON_CLONE, 1);
    UseWeapon(p->body);
    FreeCollisionGrid();
    FreeWorldPolys();
    const PICKUP_SLOT& short_ = gPickups[PICKUP_LEVEL_SLOTS + 2];
    EXPECT_EQ(short_.state, PICKUP_WAITING);
    EXPECT_NEAR(short_.home.x, 0.0f, 1e-3f);
    EXPECT_NEAR(short_.home.y, -40.0f * 120.0f / 188.0f, 1e-3f);
    EXPECT_NEAR(short_.home.z, -120.0f + 30.0f, 1e-3f);

    // 64 traps fill their range; the 65th places nothing.
    GivePickup(p, WEAPON_CLONE, 99);
    for (int i = 3; i < 64; ++i) UseWeapon(p->body);
    EXPECT_EQ(gPickupCount, 64);
    UseWeapon(p->body);
    EXPECT_EQ(gPickupCount, 64);
    EXPECT_EQ(p->ammo, 99 - 62);   // the shot is spent all the same
}

TEST_F(Weapons, GlobalPulseSparesTheSenderAndGhosts)
{
    PLAYER_SLOT* sender = AddPlayer(PLAYER_LOCAL);
    PLAYER_SLOT* cpu = AddPlayer(PLAYER_CPU);
    PLAYER_SLOT* remote = AddPlayer(PLAYER_REMOTE);
    PLAYER_SLOT* ghost = AddPlayer(PLAYER_GHOST);
    PLAYER_SLOT* demo = AddPlayer(PLAYER_DEMO);
    CAMERA camera{};
    gCurrentCamera = &camera;
    GivePickup(sender, WEAPON_GLOBAL, 0);
    UseWeapon(sender->body);
    EXPECT_EQ(sender->car.stunTime, 0.0f);
    EXPECT_EQ(cpu->car.stunTime, 3.0f);
    EXPECT_EQ(remote->car.stunTime, 3.0f);
    EXPECT_EQ(ghost->car.stunTime, 0.0f);
    EXPECT_EQ(demo->car.stunTime, 0.0f);
    ASSERT_EQ(created_.size(), 2u);   // the zaps
    EXPECT_EQ(created_[0].type, 28);
    EXPECT_EQ(created_[0].player, cpu);
    EXPECT_EQ(created_[1].player, remote);
    EXPECT_EQ(gPulseFlashTime, 0.5f);
    EXPECT_EQ(camera.shake, 0.5f);
    EXPECT_EQ(SoundCount(35), 1);
    EXPECT_EQ(gObjectCount, 5);   // the pulse object itself does not stay

    // No camera at all: nothing to shake, nothing broken. A remote player's
    // pulse is not fired here.
    gCurrentCamera = nullptr;
    cpu->car.stunTime = 0.0f;
    TriggerGlobalPulse(remote->index);
    EXPECT_EQ(cpu->car.stunTime, 3.0f);
    cpu->car.stunTime = 0.0f;
    GivePickup(remote, WEAPON_GLOBAL, 0);
    UseWeapon(remote->body);
    EXPECT_EQ(cpu->car.stunTime, 0.0f);

    // Only a player record names who fired: a pulse object made with any
    // other kind of record, whatever its player field holds, fires nothing.
    cpu->car.stunTime = 0.0f;
    for (OBJECT_RECORD_KIND kind : {OBJECT_RECORD_NONE, OBJECT_RECORD_LEVEL, OBJECT_RECORD_MODEL}) {
        OBJECT_INIT_RECORD record = PlayerObjectRecord(sender, 0);
        record.kind = kind;
        EXPECT_EQ(InitGlobalPulse(nullptr, &record), 0);
        EXPECT_EQ(cpu->car.stunTime, 0.0f) << kind;
    }
    OBJECT_INIT_RECORD fired = PlayerObjectRecord(sender, 0);
    EXPECT_EQ(InitGlobalPulse(nullptr, &fired), 0);
    EXPECT_EQ(cpu->car.stunTime, 3.0f);

    // A split-screen race shakes every view's camera that exists.
    CAMERA views[2] = {};
    gSplitRaceActive = 1;
    gSplitListenerCameras[0] = &views[0];
    gSplitListenerCameras[1] = &views[1];
    TriggerGlobalPulse(sender->index);
    gSplitRaceActive = 0;
    gSplitListenerCameras[0] = gSplitListenerCameras[1] = nullptr;
    EXPECT_EQ(views[0].shake, 0.5f);
    EXPECT_EQ(views[1].shake, 0.5f);
}

class LockMarker : public WeaponFixture {
protected:
    void SetUp() override {
        WeaponFixture::SetUp();
        kstest::ResetEffectGlobals();
    }
    void TearDown() override {
        kstest::ResetEffectGlobals();
        WeaponFixture::TearDown();
    }
    // Screen extent of the queued marker along x, and its corner colour; 0 when none.
    static float MarkerWidth(uint32_t* colour) {
        if (gEffectPolyCount == 0) return 0.0f;
        float minX = 1e9f, maxX = -1e9f;
        for (int p = 0; p < gEffectPolyCount; ++p)
            for (int k = 0; k < 3; ++k) {
                minX = std::min(minX, gEffectPolys[p].vertices[k].x);
                maxX = std::max(maxX, gEffectPolys[p].vertices[k].x);
            }
        *colour = gEffectPolys[0].vertices[0].colour;
        return maxX - minX;
    }
};

TEST_F(LockMarker, ClosesInBlinksAndTurnsGreenForTheViewersOwnLock)
{
    PLAYER_SLOT* viewer = AddPlayer(PLAYER_LOCAL);
    PLAYER_SLOT* other = AddPlayer(PLAYER_CPU);
    PLAYER_SLOT* target = AddPlayer(PLAYER_CPU, {0, 0, 200});
    gViewPlayer = viewer;
    const float scale = 512.0f / 200.0f;
    struct Case {
        PLAYER_SLOT* player;
        float t;
        float halfSize, angle;   // 0 half size: not drawn
        uint32_t colour;
    };
    const float pi = 3.14159265f;
    const Case cases[] = {
        {viewer, 0.25f, 60.0f, pi, 127u << 8},
        {viewer, 1.0f, 30.0f, pi, 255u << 8},
        {other, 1.0f, 30.0f, pi, 255u << 16},
        {other, 0.05f, 84.0f, 0.2f * pi, 25u << 16},
        {viewer, 0.15f, 0.0f, 0.0f, 0},   // the off tenth
        {viewer, 0.75f, 30.0f, 0.75f * pi, 255u << 8},
    };
    for (const Case& c : cases) {
        ClearEffectQueues();
        c.player->lockTarget = target->body;
        c.player->lockTime = c.t;
        DrawTargetLockMarker(c.player);
        uint32_t colour = 0;
        const float width = MarkerWidth(&colour);
        const float expected =
            2.0f * c.halfSize * (std::fabs(std::cos(c.angle)) + std::fabs(std::sin(c.angle))) * scale;
        EXPECT_NEAR(width, expected, 0.05f) << "t " << c.t;
        if (c.halfSize > 0) {
            EXPECT_EQ(colour & 0xffffffu, c.colour) << "t " << c.t;
        }
        EXPECT_EQ(gDrawState.fogEnable, 0);
    }
}

} // namespace
