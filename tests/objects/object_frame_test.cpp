// The common frame of the level-object types: rates per tick, turns about the
// object's own axes, re-orthonormalising, exclusions by game mode, online
// replication and the looping sound an object owns.
#include "objects/object_frame.h"

#include <gtest/gtest.h>

#include <cmath>

#include "audio/audio_services.h"
#include "audio/game_sound_system.h"
#include "audio/sound_events.h"
#include "level/models.h"
#include "online/online_services.h"
#include "platform/frame_clock.h"
#include "race/race_services.h"
#include "replay/replay_sounds.h"

namespace {

// Each test starts with a fresh pool and may overwrite the session, the frame step and the online
// flags. The session and the step are saved and put back, but the online flags are simply set to
// offline values, so a value they held before the test is not kept.
class ObjectFrame : public testing::Test {
protected:
    void SetUp() override {
        savedSession_ = gSession;
        savedDt_ = gFrameDt;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test goes on to
        // allocate objects without a pool. TearDown still runs.
        ASSERT_EQ(InitObjectPool(), 1);
    }
    void TearDown() override {
        DestroyAllObjects();
        gSession = savedSession_;
        gFrameDt = savedDt_;
        gInOnlineRace = false;
        gOnlineMode = 0;
    }
    SESSION_STATE savedSession_;
    float savedDt_;
};

void ExpectMatrixNear(const MATRIX3& a, const MATRIX3& b, float tolerance)
{
    // The tolerance is absolute and applies to each element on its own. The failure message names
    // the row and column, which tells a wrong sign from a transposed matrix.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], tolerance) << r << "," << c;
}

TEST_F(ObjectFrame, RotationsByTurns)
{
    // A quarter turn has cosine 0 and sine 1, so what these three lines pin is where the sines go
    // and which of them is negative. Swapping the two signs would turn the other way.
    ExpectMatrixNear(TurnsRotationX(0.25f), {{{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}}, 1e-6f);
    ExpectMatrixNear(TurnsRotationY(0.25f), {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}}, 1e-6f);
    ExpectMatrixNear(TurnsRotationZ(0.25f), {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}}, 1e-6f);
    // A whole turn has to come back to the identity. This tells turns from radians or degrees,
    // where an argument of 1 would leave a visible rotation.
    ExpectMatrixNear(TurnsRotationY(1.0f), gIdentityMatrix, 1e-6f);
}

TEST_F(ObjectFrame, TurnsAreAboutTheObjectsOwnAxes)
{
    // An object facing along world x (rows right, up, look) pitched by a quarter
    // turn about its own right axis: its look row becomes its old up row.
    MATRIX3 m = TurnsRotationY(0.25f);
    const VECTOR3 up = MatrixRow(m, 1);
    const VECTOR3 look = MatrixRow(m, 2);
    // The turn is applied on the object's side of the matrix, so the new rows are mixes of the old
    // rows. With a quarter turn about x, the new up row is 0 * up - 1 * look, which is -(-1, 0, 0)
    // = (1, 0, 0).
    TurnMatrix(&m, TurnsRotationX(0.25f));
    const VECTOR3 newUp = MatrixRow(m, 1), newLook = MatrixRow(m, 2);
    EXPECT_NEAR(newLook.x, up.x, 1e-6f);
    EXPECT_NEAR(newLook.y, up.y, 1e-6f);
    EXPECT_NEAR(newUp.x, -look.x, 1e-6f);
    EXPECT_NEAR(newUp.z, -look.z, 1e-6f);
    // The right row is only multiplied by 1 and by zeros, so the comparison can be exact. A turn
    // about the world x axis would have moved this row from (0, 0, 1) to (0, 1, 0) and failed
    // here.
    EXPECT_EQ(MatrixRow(m, 0).z, 1.0f);   // the right row stays

    WORLD_OBJECT* o = AllocObject();
    o->body.pos = {100, 0, 0};
    o->body.matrix = TurnsRotationY(0.25f);
    // The three offsets scale the matrix rows and the sum is added to the body position: x = 100 +
    // 3 * (-1) = 97, y = 2 * 1 = 2, z = 1 * 1 = 1. Unequal offsets make a mix-up of two rows show.
    const VECTOR3 p = ObjectOffsetPoint(o, 1, 2, 3);   // + right (0, 0, 1) + 2 up + 3 look (-1, 0, 0)
    EXPECT_NEAR(p.x, 100 - 3, 1e-5f);
    EXPECT_NEAR(p.y, 2, 1e-5f);
    EXPECT_NEAR(p.z, 1, 1e-5f);
}

TEST_F(ObjectFrame, RatesPerTickTurnAlikeAtAnyFrameRate)
{
    // The expected total uses 72 ticks to a second. This rate is about 0.0916 turns a tick, so
    // 6.592 turns a second. One frame at 30 fps covers 2.4 ticks and one at 144 fps covers half a
    // tick.
    const float rate = 3000.0f / 32768.0f;   // turns per tick, as a level record gives them
    auto turnOneSecond = [&](int fps) {
        // PerTickStep takes its time step from this global, so it must be set before the loop.
        gFrameDt = 1.0f / float(fps);
        MATRIX3 m = gIdentityMatrix;
        float angle = 0;
        for (int frame = 0; frame < fps; ++frame) {
            // The angle is summed next to the matrix because a matrix cannot show whole turns:
            // 6.592 turns and 0.592 turns give the same rows. The sum is what catches a rate that
            // is off by a whole turn.
            angle += PerTickStep(rate);
            TurnMatrix(&m, TurnsRotationY(PerTickStep(rate)));
            ReorthonormaliseMatrix(&m);
        }
        EXPECT_NEAR(angle, rate * 72.0f, 1e-4f) << fps;
        return m;
    };
    const MATRIX3 at30 = turnOneSecond(30);
    const MATRIX3 at144 = turnOneSecond(144);
    // The tolerance is wider than for a single rotation because the rounding of up to 144 matrix
    // products adds up.
    ExpectMatrixNear(at30, at144, 2e-4f);
    ExpectMatrixNear(at30, TurnsRotationY(rate * 72.0f), 2e-4f);
}

TEST_F(ObjectFrame, RowsStayOrthonormalOverTenThousandTurns)
{
    MATRIX3 m = gIdentityMatrix;
    const MATRIX3 r = TurnsRotationX(0.0123f);
    const MATRIX3 s = TurnsRotationZ(-0.0071f);
    for (int i = 0; i < 10000; ++i) {
        // The first turn and then each third one is about z, the others about x. Turns about
        // different axes do not commute, so the rounding errors spread over all three rows instead
        // of staying in one plane.
        TurnMatrix(&m, i % 3 ? r : s);
        ReorthonormaliseMatrix(&m);
    }
    const VECTOR3 right = MatrixRow(m, 0), up = MatrixRow(m, 1), look = MatrixRow(m, 2);
    for (const VECTOR3& row : {right, up, look}) EXPECT_NEAR(DotProduct(row, row), 1.0f, 1e-5f);
    EXPECT_NEAR(DotProduct(right, up), 0.0f, 1e-5f);
    EXPECT_NEAR(DotProduct(up, look), 0.0f, 1e-5f);
    EXPECT_NEAR(DotProduct(look, right), 0.0f, 1e-5f);
    const VECTOR3 upCrossLook = CrossProduct(up, look);   // right-handed: right = up x look
    // Unit lengths and right angles also hold for a mirrored matrix. Only the sign of this product
    // tells them apart: it is 1 for a right-handed frame and -1 for a mirrored one.
    EXPECT_NEAR(DotProduct(upCrossLook, right), 1.0f, 1e-5f);

    // A skewed matrix: the look row keeps its direction, the up row is made
    // perpendicular to it and the right row to both (the old right row is dropped).
    MATRIX3 skew = {{{5, 5, 5}, {0, 2, 0.2f}, {0, 0, 3}}};
    // Look (0, 0, 3) is scaled to (0, 0, 1). Up (0, 2, 0.2) loses its part along look and becomes
    // (0, 1, 0). Right is then up x look = (1, 0, 0), with nothing left of the old (5, 5, 5).
    ReorthonormaliseMatrix(&skew);
    EXPECT_EQ(MatrixRow(skew, 2).z, 1.0f);
    EXPECT_NEAR(MatrixRow(skew, 1).z, 0.0f, 1e-6f);
    EXPECT_GT(MatrixRow(skew, 1).y, 0.99f);
    EXPECT_NEAR(MatrixRow(skew, 0).y, 0.0f, 1e-6f);
    EXPECT_GT(MatrixRow(skew, 0).x, 0.99f);
}

TEST_F(ObjectFrame, ExclusionsByGameMode)
{
    struct Case { int32_t mode; bool onlineStunts; uint32_t exclusions; bool excluded; };
    const uint32_t props = EXCLUDE_TIME_TRIAL | EXCLUDE_MULTIPLAYER | EXCLUDE_BATTLE_TAG | EXCLUDE_ONLINE_STUNT_ARENA;
    // Mode 9 is excluded by the stunt arena bit only while the online stunt race is on, and a
    // local one keeps its props. A mode with no bit in the mask, such as 7, excludes nothing, and
    // neither do -1 and 40, so a mode outside the known range must not be used unchecked as a
    // shift or an index.
    const Case cases[] = {
        {1, false, EXCLUDE_TIME_TRIAL, true},  {2, false, EXCLUDE_TIME_TRIAL, false},
        {4, false, props, true},               {6, false, props, true},
        {9, false, props, false},              {9, true, props, true},
        {9, true, EXCLUDE_TIME_TRIAL, false},  {8, false, EXCLUDE_PRACTICE, true},
        {7, false, props, false},              {1, false, 0, false},
        {-1, false, props, false},             {40, false, props, false},
    };
    for (const Case& c : cases) {
        gSession.gameMode = c.mode;
        gInOnlineRace = c.onlineStunts;
        gOnlineMode = c.onlineStunts ? ONLINE_MODE_STUNT_ARENA : 1;
        EXPECT_EQ(IsObjectExcluded(c.exclusions), c.excluded) << "mode " << c.mode << " online " << c.onlineStunts;
    }
}

TEST_F(ObjectFrame, ReplicationOnHostAndClient)
{
    // The role is 0 offline, 1 on the host and 2 on a client. The last three fields are the
    // expected outcome: whether the samples were reset, whether the spare handler was installed
    // and the value of followsHost.
    struct Case { int32_t mode; int32_t role; bool onlineStunts; bool samplesReset; bool spare; uint32_t follows; };
    const Case cases[] = {
        {2, 0, false, false, false, 0},   // offline: nothing
        {4, 1, false, true, true, 0},     // Multiplayer host
        {4, 2, false, true, false, 1},    // Multiplayer client
        {6, 1, false, true, true, 0},     // Battle Tag host
        {6, 2, false, true, false, 1},
        {9, 2, true, true, false, 1},     // online Stunt Arena client
        {9, 2, false, false, false, 0},   // a local Stunt Arena race
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode << " role " << c.role);
        gSession.gameMode = c.mode;
        gSession.networkRole = c.role;
        gInOnlineRace = c.onlineStunts;
        gOnlineMode = c.onlineStunts ? ONLINE_MODE_STUNT_ARENA : 0;
        WORLD_OBJECT* o = AllocObject();
        o->body.pos = {5, 6, 7};
        // The count and the first order entry are made 2 beforehand, so a reset (both 0) and an
        // untouched object (both 2) can be told apart.
        o->netSampleCount = 2;
        o->netSampleOrder[0] = 2;
        SetupObjectReplication(o);
        EXPECT_EQ(o->netSampleCount, c.samplesReset ? 0 : 2);
        EXPECT_EQ(o->netSampleOrder[0], c.samplesReset ? 0 : 2);
        if (c.samplesReset) {
            // The reset fills the samples from the body pose, and the last of the three is
            // checked, so a loop that stops early would show.
            EXPECT_EQ(o->netSamples[2].position.z, 7.0f);
        }
        // The two roles are exclusive in these cases: a host gets the spare handler and does not
        // follow, while a client follows and gets no handler.
        EXPECT_EQ(o->onSpare, c.spare ? &EmptyCallback : nullptr);
        EXPECT_EQ(o->followsHost, c.follows);
        // The next round's allocation takes this same record again, so the null handler expected
        // there also relies on allocation clearing it.
        DestroyObject(o);
    }
}

TEST_F(ObjectFrame, NoCollisionAndStockModels)
{
    WORLD_OBJECT* o = AllocObject();
    InitRigidBody(&o->body);
    o->collisionClass = OBJECT_COLLIDE_BODY;
    // Three things have to agree for an object nothing can hit: its collision class and both
    // collide flags of its body.
    SetObjectNoCollision(o);
    EXPECT_EQ(o->collisionClass, OBJECT_COLLIDE_NONE);
    EXPECT_EQ(o->body.bodyCollide, 0);
    EXPECT_EQ(o->body.worldCollide, 0);

    // A valid-looking model is set first, so the -1 below must have been written by the refusal.
    // STOCK_MODEL_COUNT is the first index past the end of the rows and -1 lies just before the
    // start.
    o->model = 5;
    EXPECT_EQ(TakeObjectStockModel(o, STOCK_MODEL_COUNT), -1);   // not a stock row: the init refuses
    EXPECT_EQ(o->model, -1);
    EXPECT_EQ(TakeObjectStockModel(o, -1), -1);
    // Only bit 7 decides: 0x80 alone is drawn, while 0x7F, with all seven bits below it set, is
    // not.
    o->renderFlags = 0x80;
    EXPECT_TRUE(IsObjectDrawn(o));
    o->renderFlags = 0x7F;
    EXPECT_FALSE(IsObjectDrawn(o));
}

// A game sound system with the event log on and a replay recording running.
class ScopedSoundRecording {
public:
    ScopedSoundRecording() {
        // The sound_ member is built before this body runs and destroyed after the destructor's
        // body, so the recording flag is on only while the sound system exists.
        gReplayRecording = true;
        gReplaySoundEvents.clear();
    }
    ~ScopedSoundRecording() {
        gReplayRecording = false;
        gReplaySoundEvents.clear();
    }
private:
    kstest::ScopedGameSound sound_;
};

TEST_F(ObjectFrame, LoopingSoundPlaysUnrecordedFollowsTheObjectAndStopsWithIt)
{
    ScopedSoundRecording recording;
    gFrameDt = 1.0f / 60.0f;
    WORLD_OBJECT* o = AllocObject();
    o->body.pos = {10, -20, 30};
    o->body.vel = {1, 2, 3};
    StartObjectLoopSound(o, 440);

    ASSERT_NE(o->loopSound, nullptr);
    SOUND_SLOT* slot = o->loopSound;
    EXPECT_EQ(slot->soundType, 440);
    // The flags are compared as a whole, so a further flag on the slot would fail too.
    EXPECT_EQ(slot->flags, SOUND_SLOT_USED | SOUND_SLOT_HELD);
    EXPECT_EQ(slot->owner, o);
    const SoundInstance* inst = GetSoundInstance(slot);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->owner, o);
    EXPECT_EQ(inst->loop, 1);
    EXPECT_EQ(inst->positioned, 1);
    EXPECT_EQ(inst->position[2], 30.0f);
    EXPECT_EQ(inst->velocity[1], 2.0f);
    ASSERT_EQ(gSoundEventLog.size(), 1u);
    EXPECT_EQ(gSoundEventLog[0].sound, 440u);
    EXPECT_EQ(gSoundEventLog[0].rateHz, 22050);
    EXPECT_EQ(gSoundEventLog[0].volume, 127);
    EXPECT_EQ(gSoundEventLog[0].loop, 1);
    // The loop was played, as the event log shows, yet it must not enter the replay. The depth is
    // back at 0, so the suppression covers just this one call.
    EXPECT_TRUE(gReplaySoundEvents.empty());
    EXPECT_EQ(gSoundRecordDepth, 0);

    // The recorder itself is listening: a one-shot at the object is recorded.
    PlaySound3D(3, 0, 1, 2, 3, nullptr, 22050, 90);
    ASSERT_EQ(gReplaySoundEvents.size(), 1u);
    EXPECT_EQ(gReplaySoundEvents[0].sound, 3);
    EXPECT_EQ(gReplaySoundEvents[0].positioned, 1);

    DestroyObject(o);
    // The slot pointer was copied before the destruction, because that clears the object's own.
    // The slot outlives the object and must come back free, with no instance behind it.
    EXPECT_EQ(GetSoundInstance(slot), nullptr);
    EXPECT_EQ(slot->flags & (SOUND_SLOT_USED | SOUND_SLOT_HELD), 0u);
}

TEST_F(ObjectFrame, LoopingSoundWithoutAnAudioSystem)
{
    ScopedSoundRecording recording;
    DestroyAudioSystem(gAudio);
    gAudio = nullptr;
    WORLD_OBJECT* o = AllocObject();
    StartObjectLoopSound(o, 129);
    EXPECT_EQ(o->loopSound, nullptr);
    // The path without a system must leave the recording depth balanced as well, or later sounds
    // would be affected by a start that never happened.
    EXPECT_EQ(gSoundRecordDepth, 0);
    EXPECT_TRUE(gSoundEventLog.empty());
    DestroyObject(o);
    // The recording helper still owns a ScopedGameSound, which is destroyed at the end of this
    // scope. A system is put back first so that gAudio is not null by then.
    gAudio = kstest::CreateGameSoundSystem();
}

} // namespace
