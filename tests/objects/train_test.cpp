// The train: its path from the tags and the start offset, the move along the
// path and without one, the loop's wrap, the fade at the path's ends, the
// horn, and the wheels and chimney at offsets that turn with it.
#include "objects/train.h"

#include <gtest/gtest.h>

#include "level/models.h"
#include "objects/object_frame.h"
#include "objects/sparks.h"
#include "spark_fixture.h"
#include "weapon_fixture.h"

namespace {

class Train : public WeaponFixture {
protected:
    void SetUp() override {
        WeaponFixture::SetUp();
        kstest::ResetSparkGlobals();
        gFrameDt = 0.008f;
    }
    void TearDown() override {
        ResetSparks();
        ReleaseObjectModels();
        WeaponFixture::TearDown();
    }
    static WORLD_OBJECT* MakeTrain(int32_t p0, int32_t p1, int32_t p3, VECTOR3 at = {1000, -20, 500},
                                   const MATRIX3& m = gIdentityMatrix) {
        const OBJECT_INIT_RECORD record = LevelObjectRecord(p0, p1, 0, p3);
        return CreateObject(&at, &m, 13, &record);
    }
    static TRAIN* Data(WORLD_OBJECT* o) { return static_cast<TRAIN*>(o->data); }
    // The last spark of a kind made.
    static const SPARK* LastSpark(int32_t type) {
        const SPARK* found = nullptr;
        for (int32_t i = 0; i < SPARK_LIMIT; ++i)
            if (gSparks[i].type == &gSparkTypes[type]) found = &gSparks[i];
        return found;
    }
};

TEST_F(Train, ThePathStartsAheadOfThePlacementByTheLeadAndTheOffset)
{
    struct Case { int32_t p0, p1, p3; float lead; bool path; };
    const Case cases[] = {
        {10000, 3000, TRAIN_PATH_TAG, 4600, true},          // the offset needs its own tag
        {10000, 3000, TRAIN_OFFSET_PATH_TAG, 7600, true},
        {10000, 2000000, TRAIN_OFFSET_PATH_TAG, 4600, true},   // an offset too long is dropped
        {10000, -5, TRAIN_OFFSET_PATH_TAG, 4600, true},        // negative is too long, unsigned
        {2000000, 0, TRAIN_PATH_TAG, 0, false},
        {10000, 0, 0, 0, false},
    };
    const MATRIX3 m = TurnsRotationY(0.125f);
    const VECTOR3 at{1000, -20, 500};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p0 << ", " << c.p1 << ", " << c.p3);
        WORLD_OBJECT* o = MakeTrain(c.p0, c.p1, c.p3, at, m);
        ASSERT_NE(o, nullptr);
        const TRAIN* t = Data(o);
        if (c.path) {
            EXPECT_FLOAT_EQ(t->distance, c.lead);
            EXPECT_FLOAT_EQ(t->pathLength, float(c.p0) + c.lead);
            EXPECT_LT(VectorLength(t->pathStart - (at + MatrixRow(m, 2) * c.lead)), 1e-2f);
            EXPECT_LT(VectorLength(o->body.vel - MatrixRow(m, 2) * -200.0f), 1e-3f);
        } else {
            EXPECT_EQ(t->pathLength, 0.0f);
            EXPECT_EQ(t->distance, 0.0f);
            EXPECT_LT(VectorLength(o->body.vel - VECTOR3{0, 0, -200}), 1e-6f);
        }
        EXPECT_EQ(o->body.invMass, 0.0f);
        EXPECT_EQ(o->body.shapeKind, 2);
        DestroyObject(o);
    }
}

TEST_F(Train, EachTrainTakesTheNextNegativeIdAndItIsAbsentInTimeTrial)
{
    WORLD_OBJECT* first = MakeTrain(10000, 0, TRAIN_PATH_TAG);
    WORLD_OBJECT* second = MakeTrain(10000, 0, TRAIN_PATH_TAG);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->id, -1);
    EXPECT_EQ(second->id, -2);
    EXPECT_NE(first->loopSound, nullptr);
    gSession.gameMode = GAME_MODE_TIME_TRIAL;
    EXPECT_EQ(MakeTrain(10000, 0, TRAIN_PATH_TAG), nullptr);
    EXPECT_TRUE(IsObjectRefusalTolerated(13));
}

TEST_F(Train, WithoutAPathItRunsAlongMinusZAndWrapsWhateverItsOrientation)
{
    WORLD_OBJECT* o = MakeTrain(0, 0, 0, {300, -10, -11400}, TurnsRotationY(0.25f));
    ASSERT_NE(o, nullptr);
    gFrameDt = 0.3f;
    MoveTrain(o);
    EXPECT_EQ(o->body.pos.z, -11460.0f);
    EXPECT_EQ(o->body.pos.x, 300.0f);
    MoveTrain(o);
    EXPECT_EQ(o->body.pos.z, -400.0f) << "below -11500 it comes back at -400";
    EXPECT_EQ(o->body.pos.y, -10.0f);
    EXPECT_EQ(o->body.prevPos.z, -11460.0f);
    EXPECT_FALSE(IsTrainFading(Data(o)));

    // Smoke every 0.1 s: six puffs in nine frames of 0.07 s.
    gFrameDt = 0.07f;
    const int32_t before = gSparkTypeCounts[11];
    for (int frame = 0; frame < 9; ++frame) TrainFrame(o);
    EXPECT_EQ(gSparkTypeCounts[11] - before, 6);
}

TEST_F(Train, OneStepOverTwoLoopsAndSeventeenLeavesItSeventeenFromTheStart)
{
    for (const float turn : {0.0f, 0.25f, 0.6f}) {
        SCOPED_TRACE(turn);
        const MATRIX3 m = TurnsRotationY(turn);
        WORLD_OBJECT* o = MakeTrain(10000, 0, TRAIN_PATH_TAG, {0, 0, 0}, m);
        ASSERT_NE(o, nullptr);
        TRAIN* t = Data(o);
        t->distance = 0.0f;
        gFrameDt = (2.0f * (10000 + 4600 + 4600) + 17.0f) / 200.0f;
        MoveTrain(o);
        EXPECT_NEAR(t->distance, 17.0f, 0.05f);
        EXPECT_LT(VectorLength(o->body.pos - (t->pathStart - MatrixRow(m, 2) * 17.0f)), 0.05f);
        DestroyObject(o);
    }
}

TEST_F(Train, ItFadesNearTheEndsOfItsLoop)
{
    WORLD_OBJECT* o = MakeTrain(10000, 0, TRAIN_PATH_TAG);
    ASSERT_NE(o, nullptr);
    TRAIN* t = Data(o);
    struct Case { float distance; bool fading; };
    const Case cases[] = {{0, true}, {2099, true}, {2101, false}, {4600, false}, {12600, false},
                          {17099, false}, {17101, true}, {19199, true}};
    for (const Case& c : cases) {
        t->distance = c.distance;
        EXPECT_EQ(IsTrainFading(t), c.fading) << c.distance;
    }
    // The loop is pathLength + 4600 long: from 19190 one step of 0.1 s comes back near the start.
    t->distance = 19190.0f;
    gFrameDt = 0.1f;
    MoveTrain(o);
    EXPECT_NEAR(t->distance, 10.0f, 1e-2f);
}

TEST_F(Train, TheHornSoundsOncePerApproach)
{
    WORLD_OBJECT* o = MakeTrain(0, 0, 0, {0, 0, 0});
    ASSERT_NE(o, nullptr);
    PLAYER_SLOT* waiting = AddPlayer(PLAYER_CPU, {5000, 0, 0});
    PLAYER_SLOT* aside = AddPlayer(PLAYER_CPU, {450, 0, 0});
    gFrameDt = 1.0f / 60.0f;
    auto frames = [&](int n) { for (int i = 0; i < n; ++i) TrainFrame(o); };
    frames(3);
    EXPECT_EQ(SoundCount(TRAIN_HORN_SOUND), 0);
    // 450 aside never hears it, whatever its z.
    for (float z : {-390.0f, 0.0f, 300.0f, 790.0f}) {
        aside->body->body.pos = {450, 0, z};
        frames(1);
    }
    EXPECT_EQ(SoundCount(TRAIN_HORN_SOUND), 0);

    waiting->body->body.pos = {100, 0, -700};   // 700 ahead of the train, which runs along -z
    frames(30);
    EXPECT_EQ(SoundCount(TRAIN_HORN_SOUND), 1);
    waiting->body->body.pos = {100, 0, 390};    // still in range behind it
    frames(5);
    EXPECT_EQ(SoundCount(TRAIN_HORN_SOUND), 1);
    waiting->body->body.pos = {100, 0, 401};    // out of range: armed again
    frames(1);
    waiting->body->body.pos = {-399, 0, 0};
    frames(1);
    EXPECT_EQ(SoundCount(TRAIN_HORN_SOUND), 2);
}

TEST_F(Train, WheelsAndSmokeTurnWithATrainOnAPath)
{
    const VECTOR3 at{1000, -20, 500};
    WORLD_OBJECT* o = MakeTrain(10000, 0, TRAIN_PATH_TAG, at, TurnsRotationY(0.25f));
    ASSERT_NE(o, nullptr);
    TRAIN* t = Data(o);
    t->distance = 8000.0f;   // clear of the fades, so the smoke comes
    gFrameDt = 0.11f;
    TrainFrame(o);
    // Turned a quarter about the vertical: right is +z, look is -x.
    EXPECT_LT(VectorLength(t->frontWheelPos[0] - (at + VECTOR3{-330, -136, 98})), 1e-2f);
    EXPECT_LT(VectorLength(t->rearWheelPos[1] - (at + VECTOR3{204, -92, -98})), 1e-2f);
    const SPARK* smoke = LastSpark(11);
    ASSERT_NE(smoke, nullptr);
    EXPECT_LT(VectorLength(smoke->position - (at + VECTOR3{196, -550, 0})), 1.0f);
    // Both wheel angles run backwards and stay within a turn.
    EXPECT_NEAR(t->rearWheelTurn, 1.0f - 0.055f, 1e-5f);
    EXPECT_NEAR(t->frontWheelTurn, 1.0f - 0.033f, 1e-5f);
}

} // namespace
