// Rigid-body props: the impact sounds (threshold, volume, the kept impact),
// the rows each game mode makes and tolerates refusing, online replication,
// the road cone's and packet's level models, the shapes and the bottle's
// settling.
#include "objects/rigid_props.h"

#include <gtest/gtest.h>

#include "level/models.h"
#include "objects/object_frame.h"
#include "physics/physics_services.h"
#include "weapon_fixture.h"

namespace {

// Each test builds real props through the game's object creation, then reads the new object's
// fields or calls its handlers by hand, so no race loop runs. The fixture fixes the shared state
// the props read: level 2, no network role and a step of 8 ms. Tests change the level, mode or
// role before they call Make, because those choices are taken when the object is created. Sounds
// are judged from the shared event log, which keeps growing until it is reset.
constexpr int32_t kPropRows[] = {1, 15, 36, 37, 43, 52, 57, 58, 59, 60, 61, 66, 67};

class Props : public WeaponFixture {
protected:
    void SetUp() override {
        WeaponFixture::SetUp();
        savedLevel_ = gSession.levelIndex;
        gSession.levelIndex = 2;
        gSession.networkRole = 0;
        gFrameDt = 0.008f;
    }
    // The props' models are released before the base fixture takes down what it set up.
    void TearDown() override {
        ReleaseObjectModels();
        WeaponFixture::TearDown();
    }
    // Every prop stands at y = -50 with no rotation, and only the first parameter varies. The
    // result is null when the row refuses to be created, so callers must check it before use.
    static WORLD_OBJECT* Make(int32_t type, int32_t p0 = 0) {
        const OBJECT_INIT_RECORD record = LevelObjectRecord(p0, 0, 0, 0);
        const VECTOR3 at{0, -50, 0};
        return CreateObject(&at, &gIdentityMatrix, type, &record);
    }
    // Gives the volume of the first logged event of that sound, or -1 when it was not played;
    // later events of the same sound are not seen.
    static int32_t LoggedVolume(uint32_t sound) {
        for (const SoundEventRecord& e : gSoundEventLog)
            if (e.sound == sound) return e.volume;
        return -1;
    }
    int32_t savedLevel_ = 0;
};

// Row 43 has no volume bias, so an impact of 301 gives 301 / 10 = 30 in whole numbers. The 250 and
// 301 used here lie either side of its threshold.
TEST_F(Props, ImpactsSoundOnlyAboveTheThresholdAndStartAgainFromZero)
{
    WORLD_OBJECT* ball = Make(43);
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->onFrame, PlayObjectImpactSound);
    RIGID_BODY& b = ball->body;
    // The strength is written afresh each time, so this shows that repeated weak impacts do not
    // add up to a sound.
    for (int bounce = 0; bounce < 5; ++bounce) {
        b.impactStrength = 250.0f;
        b.impactFlag = 1;
        PlayObjectImpactSound(ball);
    }
    EXPECT_EQ(SoundCount(444), 0) << "impacts of 250 stay silent however often";
    EXPECT_EQ(b.impactStrength, 250.0f) << "the impact is kept until it sounds";
    b.impactStrength = 301.0f;
    PlayObjectImpactSound(ball);
    EXPECT_EQ(SoundCount(444), 1);
    EXPECT_EQ(LoggedVolume(444), 30);
    EXPECT_EQ(b.impactStrength, 0.0f);
    EXPECT_EQ(b.impactFlag, 0);
    // No new impact is set before this call: with the strength back at 0 the same hit must not
    // sound twice.
    PlayObjectImpactSound(ball);
    EXPECT_EQ(SoundCount(444), 1) << "the value started again from 0";
}

TEST_F(Props, EachRowPlaysItsOwnSoundWithItsVolumeBias)
{
    // The volume is (bias + impact) / 10 in whole numbers. Row 67 with an impact of 150 has a bias
    // of 200 and gives 350 / 10 = 35.
    struct Case { int32_t type; float impact; int32_t sound; int32_t volume; };   // volume -1: silent
    const Case cases[] = {
        {59, 400.0f, 453, 25},    // (-150 + 400) / 10
        {59, 151.0f, 453, -1},    // below the road cone's 300
        {1, 305.0f, 3, 30},       // the beach ball's effect sound, no bank offset
        {57, 101.0f, 4, 30},      // the bottle: (200 + 101) / 10
        {67, 150.0f, 441, 35},
        {66, 120.0f, 403, 32},
        {52, 99.0f, 420, -1},
        {15, 5000.0f, -1, -1},    // the football has no row: never a sound
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The log is cleared for each row, so the size check below counts this row's sound alone.
        ResetSoundEventLog();
        WORLD_OBJECT* o = Make(c.type);
        ASSERT_NE(o, nullptr);
        o->body.impactStrength = c.impact;
        PlayObjectImpactSound(o);
        if (c.volume < 0) {
            EXPECT_TRUE(gSoundEventLog.empty());
            // A silent call must leave the strength as it was, also for a row that has no sound at
            // all.
            EXPECT_EQ(o->body.impactStrength, c.impact);
        } else {
            ASSERT_EQ(gSoundEventLog.size(), 1u);
            EXPECT_EQ(int32_t(gSoundEventLog[0].sound), c.sound);
            EXPECT_EQ(gSoundEventLog[0].volume, c.volume);
        }
        DestroyObject(o);
    }
}

TEST_F(Props, GameModesDecideWhichRowsExistAndTheRefusalsAreTolerated)
{
    // Lists the rows that must be refused in a mode; every other row of kPropRows must be created.
    // Time trial thus keeps only 37, 59 and 61.
    struct Case { int32_t mode; std::initializer_list<int32_t> absent; };
    const Case cases[] = {
        {GAME_MODE_TIME_TRIAL, {1, 15, 36, 43, 52, 57, 58, 60, 66, 67}},
        {GAME_MODE_MULTIPLAYER, {57, 60, 66, 67}},
        {GAME_MODE_BATTLE_TAG, {57, 60, 66, 67}},
        {GAME_MODE_SINGLE_RACE, {}},
    };
    for (const Case& c : cases) {
        gSession.gameMode = c.mode;
        for (int32_t type : kPropRows) {
            SCOPED_TRACE(testing::Message() << "mode " << c.mode << ", row " << type);
            bool absent = false;
            for (int32_t t : c.absent) absent |= t == type;
            WORLD_OBJECT* o = Make(type);
            EXPECT_EQ(o == nullptr, absent);
            // A refusal that is part of the rules must also be reported as tolerated, so that a
            // null result for these rows is not taken for an error.
            if (absent) { EXPECT_TRUE(IsObjectRefusalTolerated(type)); }
            if (o) DestroyObject(o);
        }
    }
}

// The mark depends on three things together: the row, the game mode and the network role. Role 1
// is the host and role 2 a client; the host's prop carries a callback in onSpare, the client's
// carries followsHost instead.
TEST_F(Props, ReplicatedPropsAreMarkedOnTheHostAndFollowItOnAClient)
{
    gSession.gameMode = GAME_MODE_MULTIPLAYER;
    gSession.networkRole = 1;
    WORLD_OBJECT* host = Make(43);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->onSpare, EmptyCallback);
    EXPECT_EQ(host->followsHost, 0u);
    WORLD_OBJECT* cone = Make(36);   // never replicated
    ASSERT_NE(cone, nullptr);
    EXPECT_EQ(cone->onSpare, nullptr);

    gSession.networkRole = 2;
    WORLD_OBJECT* client = Make(43);
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(client->followsHost, 1u);
    EXPECT_EQ(client->onSpare, nullptr);

    // The role is left at 2 on purpose, so only the change of mode can clear followsHost.
    gSession.gameMode = GAME_MODE_SINGLE_RACE;   // offline nothing is replicated
    WORLD_OBJECT* offline = Make(43);
    ASSERT_NE(offline, nullptr);
    EXPECT_EQ(offline->followsHost, 0u);
}

TEST_F(Props, TheRoadConeAndThePacketTakeTheirOwnModelOnOneLevel)
{
    struct Case { int32_t type, level, stockModel; };
    // Row 59 changes to model 75 on level 7, and row 66 to model 80 on level 1. Rows 1 and 57 are
    // tried on those same levels to show that the exception does not spread to them.
    const Case cases[] = {{59, 7, 75}, {59, 1, 74}, {59, 2, 74}, {66, 1, 80}, {66, 7, 79}, {1, 7, 1}, {57, 1, 67}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.type << " on level " << c.level);
        gSession.levelIndex = c.level;
        EXPECT_EQ(PropStockModel(c.type), c.stockModel);
        WORLD_OBJECT* o = Make(c.type);
        ASSERT_NE(o, nullptr);
        // The index must be valid before the next line uses it to read gObjectModels.
        ASSERT_GE(o->model, 0);
        EXPECT_EQ(gObjectModels[o->model].id, c.stockModel);
        DestroyObject(o);
    }
    // A row that is not one of these props has no stock model and gives -1.
    EXPECT_EQ(PropStockModel(9), -1);
}

TEST_F(Props, SphereRowsOwnOneSphereAndHullRowsPairAndSettle)
{
    // A shapeKind of 1 means one sphere of the given radius; the rows with 0 have no radius to
    // check, so theirs stays 0.
    struct Case { int32_t type; int32_t shapeKind; float radius; int32_t hullPriority; int32_t asleep; };
    const Case cases[] = {
        {1, 1, 100, 1, 0}, {15, 1, 30, 1, 0}, {43, 1, 48, 1, 0}, {52, 1, 70, 1, 0},
        {36, 0, 0, 1, 0},  {37, 0, 0, 1, 0},  {58, 0, 0, 2, 0},  {59, 0, 0, 2, 0},
        {60, 0, 0, 2, 1},  {61, 0, 0, 2, 0},  {66, 0, 0, 2, 1},  {67, 0, 0, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        WORLD_OBJECT* o = Make(c.type);
        ASSERT_NE(o, nullptr);
        const RIGID_BODY& b = o->body;
        EXPECT_EQ(o->collisionClass, OBJECT_COLLIDE_BODY);
        EXPECT_EQ(o->onPostCollision, UpdateBodyPhysics);
        EXPECT_EQ(b.shapeKind, c.shapeKind);
        EXPECT_EQ(b.hullPriority, c.hullPriority);
        EXPECT_EQ(b.asleep, c.asleep);
        if (c.shapeKind == 1) {
            ASSERT_EQ(b.shape.sphereCount, 1);
            EXPECT_EQ(b.shape.modelSpheres[0].radius, c.radius);
            // The world copy of the sphere must exist and be placed at creation, before any step
            // has run; -50 is the height Make uses.
            ASSERT_NE(b.shape.worldSpheres, nullptr);
            EXPECT_EQ(b.shape.worldSpheres[0].y, -50.0f) << "placed at the object";
        }
        // The two masses are stored separately and must stay reciprocal.
        EXPECT_NEAR(b.invMass * b.mass, 1.0f, 1e-6f);
        DestroyObject(o);
    }
    // The display model is held: it never slides or spins about its up axis.
    WORLD_OBJECT* display = Make(37);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(display->onMove, MoveObjectHeld);
    // Of the two lowest flag bits, the second must be set and the first clear.
    EXPECT_EQ(display->renderFlags & 0x3u, 0x2u);
    EXPECT_EQ(display->envColour, 0xFFFFFFu);
}

// The first parameter decides: 1 puts the bottle to sleep in its first step, 0 makes it rest for a
// while first. Falling asleep clears onMove, so a caller must test the handler before each call.
TEST_F(Props, ABottleSleepsAtItsFirstRestingStepOnlyWhenAskedTo)
{
    WORLD_OBJECT* settled = Make(57, 1);
    WORLD_OBJECT* plain = Make(57, 0);
    ASSERT_NE(settled, nullptr);
    ASSERT_NE(plain, nullptr);
    settled->onMove(settled);
    EXPECT_EQ(settled->body.asleep, 1);
    EXPECT_EQ(settled->onMove, nullptr);

    int steps = 0;
    // The limit of 100 ends the loop should the bottle never fall asleep; the count check below
    // would then fail.
    while (plain->onMove && steps < 100) {
        plain->onMove(plain);
        ++steps;
    }
    EXPECT_EQ(plain->body.asleep, 1);
    // Its rest time first passes 0.2 s in its 25th step of 8 ms.
    EXPECT_EQ(steps, 25);
}

} // namespace
