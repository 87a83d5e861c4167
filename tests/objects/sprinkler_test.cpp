// The sprinkler, its hose and the spray jet: pressure under a car on the
// hose, the swing's rate and width, one click per swing, two hoses of one
// link, a hose that outlives its sprinkler, the refused sprinkler without a
// base model, and the jet's one spark per step while seen.
#include "objects/sprinkler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "objects/object_frame.h"
#include "objects/objects_services.h"
#include "physics/body_collision.h"
#include "weather_fixture.h"

namespace {

class Sprinkler : public kstest::ObjectWorldTest {
protected:
    void SetUp() override
    {
        ObjectWorldTest::SetUp();
        gFrameDt = 0.008f;
    }
    static WORLD_OBJECT* MakeSprinkler(int32_t link, VECTOR3 at = {0, 0, 0})
    {
        return Make(OBJECT_TYPE_SPRINKLER, at, LevelObjectRecord(link, 0, 0, 0));
    }
    static WORLD_OBJECT* MakeHose(int32_t link, VECTOR3 at = {200, 0, 0})
    {
        return Make(OBJECT_TYPE_SPRINKLER_HOSE, at, LevelObjectRecord(link, 0, 0, 0));
    }
    static SPRINKLER_DATA* Data(WORLD_OBJECT* o) { return static_cast<SPRINKLER_DATA*>(o->data); }
    // One physics step of the objects' move handlers, with the hoses touched
    // as the collision pass does when a body rests on them.
    static void Step(std::initializer_list<WORLD_OBJECT*> touched = {})
    {
        for (WORLD_OBJECT* o = gObjectList; o; o = o->next)
            if (o->onMove) o->onMove(o);
        for (WORLD_OBJECT* h : touched) TouchSprinklerHose(h);
    }
};

TEST_F(Sprinkler, ACarRestingOnTheHoseLowersThePressureToAFifthAndItClimbsAfterward)
{
    WORLD_OBJECT* s = MakeSprinkler(7);
    WORLD_OBJECT* hose = MakeHose(7);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(hose, nullptr);
    EXPECT_EQ(s->body.invMass, 0.0f);
    EXPECT_EQ(s->body.shapeKind, 2);
    EXPECT_EQ(s->collisionClass, OBJECT_COLLIDE_BODY);
    EXPECT_LT(s->id, 0);
    SPRINKLER_DATA* d = Data(s);
    EXPECT_EQ(d->pressure, 1.0f);
    EXPECT_LT(VectorLength(d->headPosition - VECTOR3{0, -38, 0}), 1e-4f) << "the head sits 38 above the base";

    // 1 s on the hose: 0.5 a second down.
    for (int i = 0; i < 125; ++i) Step({hose});
    EXPECT_NEAR(d->pressure, 0.5f, 0.01f);
    for (int i = 0; i < 250; ++i) Step({hose});
    EXPECT_NEAR(d->pressure, 0.2f, 0.005f) << "it stays at the low pressure";
    const float low = d->pressure;
    // Off the hose: 0.2 s more of falling, then up again at 0.5 a second.
    for (int i = 0; i < 24; ++i) Step();
    EXPECT_LE(d->pressure, low + 1e-6f);
    for (int i = 0; i < 126; ++i) Step();
    EXPECT_NEAR(d->pressure, low + 0.5f, 0.01f);
    for (int i = 0; i < 250; ++i) Step();
    EXPECT_EQ(d->pressure, 1.0f);
}

TEST_F(Sprinkler, TheSwingRunsFasterAndNarrowerAtLowPressure)
{
    struct Case { float pressure; float rate; float amplitude; };
    const Case cases[] = {{1.0f, 14.285f, 0.04f}, {0.2f, 14.285f * 2.6f, 0.008f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pressure);
        WORLD_OBJECT* s = MakeSprinkler(1);
        WORLD_OBJECT* hose = MakeHose(1);
        ASSERT_NE(s, nullptr);
        SPRINKLER_DATA* d = Data(s);
        d->pressure = c.pressure;
        const bool held = c.pressure < 1.0f;
        d->pressureTimer = held ? 0.0f : 1.0f;
        const float start = d->swingPhase;
        float widest = 0.0f;
        for (int i = 0; i < 250; ++i) {   // 2 s
            Step();
            if (held) TouchSprinklerHose(hose);
            widest = std::max(widest, std::fabs(d->previousSwing));
        }
        EXPECT_NEAR((d->swingPhase - start) / 2.0f, c.rate, c.rate * 0.002f);
        EXPECT_NEAR(widest, c.amplitude, c.amplitude * 0.01f);
        DestroyObject(hose);
        DestroyObject(s);
    }
}

TEST_F(Sprinkler, TheClickSoundsOncePerSwingAtThePressuresVolume)
{
    WORLD_OBJECT* s = MakeSprinkler(1);
    ASSERT_NE(s, nullptr);
    ResetSoundEventLog();
    const int steps = 500;   // 4 s at pressure 1: 14.285 x 4 / 2 pi swings
    for (int i = 0; i < steps; ++i) Step();
    const float swings = 14.285f * 4.0f / kTwoPi;
    EXPECT_NEAR(float(CountSoundEvents(SPRINKLER_CLICK_SOUND)), swings, 1.0f);
    ASSERT_FALSE(gSoundEventLog.empty());
    EXPECT_EQ(gSoundEventLog[0].volume, 127);
    EXPECT_EQ(gSoundEventLog[0].rateHz, 22050);
    EXPECT_EQ(gSoundEventLog[0].loop, 0);
}

TEST_F(Sprinkler, ItSpraysAsItSwingsBackOnlyWhenItWasDrawn)
{
    WORLD_OBJECT* s = MakeSprinkler(1);
    ASSERT_NE(s, nullptr);
    SPRINKLER_DATA* d = Data(s);
    for (const bool drawn : {false, true}) {
        SCOPED_TRACE(drawn);
        ResetSparks();
        d->previousSwing = 1.0f;   // the head turns back this step
        if (drawn) s->renderFlags |= OBJECT_RENDER_DRAWN;
        else s->renderFlags &= ~OBJECT_RENDER_DRAWN;
        MoveSprinkler(s);
        EXPECT_EQ(gSparkTypeCounts[21], drawn ? 3 : 0);
        EXPECT_EQ(gSparkTypeCounts[22], drawn ? 3 : 0);
    }
}

TEST_F(Sprinkler, TwoHosesOfOneLinkBothLowerItAndOtherLinksDoNot)
{
    WORLD_OBJECT* first = MakeHose(3);   // before its sprinkler: it finds it later
    WORLD_OBJECT* other = MakeSprinkler(4);
    WORLD_OBJECT* s = MakeSprinkler(3);
    WORLD_OBJECT* second = MakeHose(3);
    WORLD_OBJECT* stray = MakeHose(9);
    ASSERT_TRUE(first && other && s && second && stray);
    Step();
    EXPECT_EQ(FindHoseSprinkler(first), s);
    EXPECT_EQ(FindHoseSprinkler(second), s);
    EXPECT_EQ(FindHoseSprinkler(stray), nullptr);
    for (WORLD_OBJECT* hose : {first, second}) {
        Data(s)->pressureTimer = 1.0f;
        Data(other)->pressureTimer = 1.0f;
        TouchSprinklerHose(hose);
        EXPECT_EQ(Data(s)->pressureTimer, 0.0f);
        EXPECT_EQ(Data(other)->pressureTimer, 1.0f);
    }
    Data(s)->pressureTimer = 1.0f;
    TouchSprinklerHose(stray);   // linked to nothing: nothing changes
    EXPECT_EQ(Data(s)->pressureTimer, 1.0f);
    EXPECT_EQ(Data(other)->pressureTimer, 1.0f);
}

TEST_F(Sprinkler, AHoseTouchedAfterItsSprinklerIsGoneChangesNothing)
{
    WORLD_OBJECT* s = MakeSprinkler(5);
    WORLD_OBJECT* hose = MakeHose(5);
    ASSERT_TRUE(s && hose);
    Step();
    ASSERT_EQ(FindHoseSprinkler(hose), s);
    DestroyObject(s);
    // The next sprinkler takes the freed record (and a fresh private block).
    WORLD_OBJECT* next = MakeSprinkler(6);
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next, s) << "the pool hands the freed record out again";
    Data(next)->pressureTimer = 1.0f;
    Step({hose});
    EXPECT_EQ(FindHoseSprinkler(hose), nullptr);
    EXPECT_EQ(Data(next)->pressureTimer, 1.0f);
    EXPECT_EQ(Data(next)->pressure, 1.0f);
}

TEST_F(Sprinkler, WithoutItsBaseModelTheSprinklerIsRefused)
{
    // Every model slot taken: the base cannot be had.
    for (int i = 0; i < OBJECT_MODEL_SLOTS; ++i) gObjectModels[i].id = 1000 + i;
    EXPECT_EQ(MakeSprinkler(1), nullptr);
    EXPECT_EQ(MakeHose(1), nullptr);
    EXPECT_FALSE(IsObjectRefusalTolerated(OBJECT_TYPE_SPRINKLER));
    EXPECT_EQ(gObjectCount, 0);
    MarkObjectModelsFree();
}

TEST_F(Sprinkler, TheJetThrowsAtMostOneSparkPerStepAndNoneUnseen)
{
    WORLD_OBJECT* jet = Make(OBJECT_TYPE_SPRAY_JET, {0, 0, 1000}, LevelObjectRecord(0, 0, 0, 0));
    ASSERT_NE(jet, nullptr);
    auto jetSparks = [] { return gSparkTypeCounts[23] + gSparkTypeCounts[24]; };
    struct Case { const char* what; uint64_t hidden; VECTOR3 at; int expected; };
    const Case cases[] = {
        {"in view", 0, {0, 0, 1000}, 10},
        {"its zone hidden", ~0ull, {0, 0, 1000}, 0},
        {"out of view", 0, {0, 0, -5000}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetSparks();
        jet->body.pos = c.at;
        static_cast<JET_DATA*>(jet->data)->zoneMask = c.hidden ? 1u : 0u;
        gCameraVisiboxMask = c.hidden;
        for (int step = 0; step < 10; ++step) {
            jet->renderFlags &= ~OBJECT_RENDER_DRAWN;
            DrawSprayJet(jet);
            gFrameDt = 0.05f;   // a long step still makes one spark
            MoveSprayJet(jet);
        }
        EXPECT_EQ(jetSparks(), c.expected);
        gCameraVisiboxMask = 0;
    }
    // Every spark leaves up and toward -z, whatever the jet's orientation.
    ResetSparks();
    jet->body.pos = {0, 0, 1000};
    jet->body.matrix = TurnsRotationY(0.5f);
    for (int step = 0; step < 40; ++step) {
        jet->renderFlags |= OBJECT_RENDER_DRAWN;
        gFrameDt = 0.01f;
        MoveSprayJet(jet);
    }
    int checked = 0;
    for (int32_t i = 0; i < SPARK_LIMIT; ++i) {
        const SPARK& p = gSparks[i];
        if (p.free || (p.type != &gSparkTypes[23] && p.type != &gSparkTypes[24])) continue;
        ++checked;
        EXPECT_LT(p.velocity.y, 0.0f);
        EXPECT_LT(p.velocity.z, 0.0f);
        EXPECT_LT(std::fabs(p.velocity.x), -p.velocity.z * 0.25f);
    }
    EXPECT_GT(checked, 30);
}

} // namespace
