// The scenery fixtures: the moving platform's travel on the wall clock, its
// end sounds and the velocity that carries cars; the flame's flicker range;
// the sound emitter's sounds, modes and refusals; the hanging lamp along the
// wobbling gravity; the marker and the refused row.
#include "objects/scenery_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "level/models.h"
#include "objects/object_frame.h"
#include "physics/force_fields.h"
#include "physics/physics_step.h"
#include "scene/scene_services.h"
#include "weapon_fixture.h"

namespace {

// Objects are created at a chosen place and parameters, and their handlers are then called
// directly while the test sets the clocks they read. The platform takes its place from gWallTimeMs
// and gStepsThisFrame, while the flame and the random emitter advance by gFrameDt, so each test
// must set the right one before a call. The lamp reads only the gravity direction given to it.
// Because these are globals shared with other tests, the fixture saves the step count, the gravity
// and the presentation random state and puts them back at the end.
class Fixtures : public WeaponFixture {
protected:
    void SetUp() override {
        WeaponFixture::SetUp();
        savedGravity_ = gWobbledGravityDir;
        savedPresentation_ = ks::gPresentationRandom.state;
        savedSteps_ = gStepsThisFrame;
        gStepsThisFrame = 1;   // one step a frame: each step sees the frame's wall clock
        gFrameDt = 0.008f;
    }
    void TearDown() override {
        gStepsThisFrame = savedSteps_;
        gWobbledGravityDir = savedGravity_;
        ks::gPresentationRandom.state = savedPresentation_;
        ReleaseObjectModels();
        WeaponFixture::TearDown();
    }
    // Parameters left out are 0. The list may hold at most four values, since they are copied into
    // an array of four. A null result means that the init refused.
    static WORLD_OBJECT* Make(int32_t type, std::initializer_list<int32_t> params = {}, VECTOR3 at = {300, -40, 700},
                              const MATRIX3& m = gIdentityMatrix) {
        int32_t p[4] = {};
        int k = 0;
        for (int32_t v : params) p[k++] = v;
        const OBJECT_INIT_RECORD record = LevelObjectRecord(p[0], p[1], p[2], p[3]);
        return CreateObject(&at, &m, type, &record);
    }
    // The cast is unchecked: T must be the data type that belongs to this object's row.
    template <typename T> static T* Data(WORLD_OBJECT* o) { return static_cast<T*>(o->data); }
    // The platform's offset from home along its right axis.
    static float Along(WORLD_OBJECT* o) {
        const PLATFORM_DATA* p = Data<PLATFORM_DATA>(o);
        return DotProduct(o->body.pos - p->home, MatrixRow(o->body.matrix, 0));
    }
    // Sets the clock before the move, because the platform works out its place from it. With one
    // step a frame, the step lands exactly on wallMs.
    static void StepAt(WORLD_OBJECT* o, uint32_t wallMs) {
        gWallTimeMs = wallMs;
        MovePlatform(o);
    }
    VECTOR3 savedGravity_{};
    uint32_t savedPresentation_ = 0;
    uint32_t savedSteps_ = 0;
};

// The offset rises from 0 to 400 in 1500 ms and falls back in the next 1500. At 375 ms it is 400 *
// 375 / 1500 = 100; at 2999 ms one millisecond of the way back is left, 400 / 1500 = 0.27.
TEST_F(Fixtures, ThePlatformSlidesFourHundredUnitsOnAThreeSecondCycle)
{
    struct Case { uint32_t ms; float offset; };
    const Case cases[] = {{0, 0}, {750, 200}, {1500, 400}, {2250, 200}, {3000, 0}, {3750, 200}, {4500, 400},
                          {375, 100}, {2999, 400.0f / 1500.0f}};
    // A turned platform shows that the travel follows its own right axis and not the world's x.
    const MATRIX3 m = TurnsRotationY(0.3f);
    // Any direction other than 0 goes along the right axis, so 7 acts like 1; 0 mirrors the
    // travel.
    for (int32_t direction : {1, 0, 7}) {
        WORLD_OBJECT* o = Make(OBJECT_TYPE_MOVING_PLATFORM, {direction}, {300, -40, 700}, m);
        ASSERT_NE(o, nullptr);
        // An inverse mass of 0 stands for a body that no impact can push.
        EXPECT_EQ(o->body.invMass, 0.0f);
        EXPECT_EQ(o->collisionClass, OBJECT_COLLIDE_BODY);
        EXPECT_EQ(o->body.shapeKind, 2);
        EXPECT_EQ(o->onMove, MovePlatform);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "direction " << direction << " at " << c.ms << " ms");
            StepAt(o, c.ms);
            const float expected = direction ? c.offset : -c.offset;
            EXPECT_NEAR(Along(o), expected, 1e-2f);
            // The pure function and the moved body must agree, since both are worked out from the
            // same time.
            EXPECT_NEAR(PlatformOffset(Data<PLATFORM_DATA>(o), c.ms), expected, 1e-2f);
            EXPECT_NEAR(o->body.pos.y, -40.0f, 1e-3f) << "only along right";
        }
        DestroyObject(o);
    }
}

TEST_F(Fixtures, ThePlatformSoundsAtEachEndOnceAndCarriesAtItsSpeed)
{
    WORLD_OBJECT* o = Make(OBJECT_TYPE_MOVING_PLATFORM, {1});
    ASSERT_NE(o, nullptr);
    // The velocity is distance over step time, so the frame time must match the 8 ms by which the
    // loop moves the clock.
    gFrameDt = 0.008f;
    // Steps of 8 ms from 1 s to 3.2 s of the wall clock.
    int far = -1, home = -1;
    for (uint32_t ms = 1000; ms <= 3200; ms += 8) {
        // The counts are taken before the step, so a rise shows in which step the sound came.
        const int32_t farBefore = SoundCount(PLATFORM_FAR_END_SOUND), homeBefore = SoundCount(PLATFORM_HOME_SOUND);
        StepAt(o, ms);
        if (SoundCount(PLATFORM_FAR_END_SOUND) > farBefore) far = int(ms);
        if (SoundCount(PLATFORM_HOME_SOUND) > homeBefore) home = int(ms);
        const uint32_t inCycle = ms % 3000;
        // Away from the turns a step moves it 400 / 1500 units a millisecond.
        if (ms > 1000 && inCycle > 8 && inCycle < 1492) {
            EXPECT_NEAR(o->body.vel.x, 266.67f, 0.01f) << ms;
        }
        if (inCycle > 1508 && inCycle < 2992) {
            EXPECT_NEAR(o->body.vel.x, -266.67f, 0.01f) << ms;
        }
        EXPECT_NEAR(o->body.vel.y, 0.0f, 1e-4f);
    }
    EXPECT_EQ(SoundCount(PLATFORM_FAR_END_SOUND), 1);
    EXPECT_EQ(SoundCount(PLATFORM_HOME_SOUND), 1);
    // The steps fall on 1000 + 8k, so 1496 is still before the turn and 1504 is the first one past
    // it.
    EXPECT_EQ(far, 1504) << "the step that crosses 1500 ms";
    // 1000 + 250 * 8 is exactly 3000, so reaching the end already counts as crossing it.
    EXPECT_EQ(home, 3000) << "the step that crosses 3000 ms";
    // The place is the wall clock's alone: a pause of the steps jumps it.
    StepAt(o, 3000 + 750);
    EXPECT_NEAR(Along(o), 200.0f, 1e-2f);
}

// The wall clock moves once a frame but the platform several times, so each step must use its own
// share of the time. In the frame at 456 ms with three steps, they stand for 440, 448 and 456 ms.
TEST_F(Fixtures, TheStepsOfAFrameMoveThePlatformEvenly)
{
    WORLD_OBJECT* o = Make(OBJECT_TYPE_MOVING_PLATFORM, {1});
    ASSERT_NE(o, nullptr);
    gFrameDt = 0.008f;
    // Frames of 16 ms, two steps each, then one of 24 ms with three.
    struct Frame { uint32_t wallMs, steps; };
    const Frame frames[] = {{400, 2}, {416, 2}, {432, 2}, {456, 3}};
    // Starts 16 ms before the first frame, so that the first of its two steps at 392 ms is also 8
    // ms on from the last place.
    StepAt(o, 384);
    float last = Along(o);
    for (const Frame& f : frames) {
        gStepsThisFrame = f.steps;
        gWallTimeMs = f.wallMs;
        for (uint32_t k = 0; k < f.steps; ++k) {
            SCOPED_TRACE(testing::Message() << f.wallMs << " ms, step " << k);
            MovePlatform(o);
            // Each step must cover 400 * 8 / 1500 = 2.13 units, also across the border between two
            // frames.
            EXPECT_NEAR(Along(o) - last, 400.0f * 8 / 1500, 1e-3f);
            EXPECT_NEAR(o->body.vel.x, 266.67f, 0.05f);
            last = Along(o);
        }
        EXPECT_NEAR(Along(o), 400.0f * float(f.wallMs) / 1500.0f, 1e-2f) << "the last step is at the frame's clock";
    }
    // Extra steps past the frame's count stay at its clock.
    MovePlatform(o);
    // The place no longer changes, so the velocity worked out from it drops to 0.
    EXPECT_NEAR(o->body.vel.x, 0.0f, 1e-3f);
}

TEST_F(Fixtures, ThePlatformNeedsItsModel)
{
    // Every slot taken: the model cannot be had and the init refuses.
    for (OBJECT_MODEL& slot : gObjectModels) slot.id = 1000;
    EXPECT_EQ(Make(OBJECT_TYPE_MOVING_PLATFORM, {1}), nullptr);
    EXPECT_EQ(Make(OBJECT_TYPE_FLAME_LIGHT), nullptr);
    EXPECT_EQ(Make(OBJECT_TYPE_HANGING_LAMP), nullptr);
    // Takes the made-up ids out again, so that nothing later finds the slots occupied.
    MarkObjectModelsFree();
}

TEST_F(Fixtures, TheFlameFlickersWithinItsRangeOfReachAndColour)
{
    WORLD_OBJECT* o = Make(OBJECT_TYPE_FLAME_LIGHT);
    ASSERT_NE(o, nullptr);
    LIGHT* light = o->lights[0];
    ASSERT_NE(light, nullptr);
    EXPECT_EQ(light->reach, 1000.0f);
    // This is the light's value at creation, not one of the flicker: halfway between 150 and 450
    // would be 300. The flicker's colours first appear with an update.
    EXPECT_EQ(light->red, 363);
    EXPECT_EQ(light->flags, LIGHT_WORLD | LIGHT_MODELS);
    EXPECT_EQ(light->kind, LIGHT_OMNI_FACING);
    EXPECT_EQ(Data<FLAME_DATA>(o)->intensity, 0.5f);
    EXPECT_EQ(o->renderFlags & 0x1u, 0u);

    // The ends of the range, with no time to move the intensity.
    gFrameDt = 0.0f;
    struct End { float intensity, reach; int32_t r, g, b; };
    // At full intensity each colour is three times its lowest value, 150 to 450, 123 to 369 and 72
    // to 216, so the hue stays the same while the brightness changes.
    for (const End& e : {End{0, 600, 150, 123, 72}, End{1, 1400, 450, 369, 216}}) {
        Data<FLAME_DATA>(o)->intensity = e.intensity;
        UpdateFlameLight(o);
        EXPECT_EQ(light->reach, e.reach);
        EXPECT_EQ(light->red, e.r);
        EXPECT_EQ(light->green, e.g);
        EXPECT_EQ(light->blue, e.b);
    }
    // Long frames push the flicker to both ends; it never leaves them.
    gFrameDt = 0.5f;
    float lo = 1, hi = 0;
    // Kept to show that the flicker does not draw from the gameplay random numbers, which would
    // change the course of the game.
    const uint32_t gameplay = ks::gGameplayRandom.state;
    for (int frame = 0; frame < 400; ++frame) {
        UpdateFlameLight(o);
        const float i = Data<FLAME_DATA>(o)->intensity;
        lo = std::min(lo, i), hi = std::max(hi, i);
        ASSERT_TRUE(light->reach >= 600.0f && light->reach <= 1400.0f) << light->reach;
        ASSERT_TRUE(light->red >= 150 && light->red <= 450);
        ASSERT_TRUE(light->green >= 123 && light->green <= 369);
        ASSERT_TRUE(light->blue >= 72 && light->blue <= 216);
    }
    // Exact equality is meant: the intensity stops at 0 and 1 themselves and not merely near them.
    EXPECT_EQ(lo, 0.0f);
    EXPECT_EQ(hi, 1.0f);
    EXPECT_EQ(ks::gGameplayRandom.state, gameplay) << "the flicker is only looks";
}

TEST_F(Fixtures, AFlameWithoutALightKeepsItsIntensity)
{
    // Any flag marks a light as taken, so the flame finds none free. It must still be created,
    // only without a light.
    for (LIGHT& l : gLights) l.flags = LIGHT_WORLD;   // the table is full
    WORLD_OBJECT* o = Make(OBJECT_TYPE_FLAME_LIGHT);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->lights[0], nullptr);
    gFrameDt = 0.5f;
    for (int frame = 0; frame < 10; ++frame) UpdateFlameLight(o);
    EXPECT_EQ(Data<FLAME_DATA>(o)->intensity, 0.5f);
}

TEST_F(Fixtures, TheEmitterPlaysItsLevelSoundOrIsRefused)
{
    struct Case { int32_t level, n, sound; };
    // On level 0 the numbers 0 to 39 give a sound by no simple rule, and 40 is refused. On levels
    // 20 and 25 the sound is 200 + n, with 47 the last one accepted, so 39 gives 239. Negative
    // numbers are refused on both kinds of level.
    const Case cases[] = {
        {0, 0, 445}, {0, 5, 449}, {0, 38, 448}, {0, 39, 419}, {0, 40, -1}, {0, -1, -1}, {19, 47, -1},
        {20, 0, 200}, {20, 47, 247}, {20, 48, -1}, {25, 39, 239}, {20, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << c.level << ", n " << c.n);
        gSession.levelIndex = c.level;
        EXPECT_EQ(SoundEmitterSound(c.n, c.level), c.sound);
        gSoundEventLog.clear();
        WORLD_OBJECT* o = Make(OBJECT_TYPE_SOUND_EMITTER, {c.n, 0, 0});
        if (c.sound < 0) {
            EXPECT_EQ(o, nullptr);
            EXPECT_TRUE(gSoundEventLog.empty());
            // There is no object to check or destroy after a refusal.
            continue;
        }
        ASSERT_NE(o, nullptr);
        // Looping at the object from the start, the default draw kept, no handler.
        ASSERT_EQ(gSoundEventLog.size(), 1u);
        EXPECT_EQ(gSoundEventLog[0].sound, uint32_t(c.sound));
        EXPECT_EQ(gSoundEventLog[0].loop, 1);
        EXPECT_EQ(gSoundEventLog[0].volume, 127);
        EXPECT_EQ(gSoundEventLog[0].rateHz, 22050);
        ASSERT_NE(o->loopSound, nullptr);
        // The sound slot and the object must point at each other.
        EXPECT_EQ(o->loopSound->owner, o);
        EXPECT_EQ(o->onFrame, nullptr);
        EXPECT_NE(o->onDraw, nullptr);
        DestroyObject(o);
    }
}

TEST_F(Fixtures, TheRandomEmitterWaitsPlaysOnceToTheEndAndWaitsAgain)
{
    gSession.levelIndex = 0;
    const uint32_t gameplay = ks::gGameplayRandom.state;
    // The third parameter chooses the random mode, which has a frame handler and no draw handler,
    // unlike the looping one.
    WORLD_OBJECT* o = Make(OBJECT_TYPE_SOUND_EMITTER, {3, 0, 1});
    ASSERT_NE(o, nullptr);
    SOUND_EMITTER_DATA* e = Data<SOUND_EMITTER_DATA>(o);
    EXPECT_EQ(o->onFrame, UpdateSoundEmitter);
    EXPECT_EQ(o->onDraw, nullptr);
    EXPECT_EQ(e->sound, 414 + 42);
    EXPECT_EQ(SoundCount(456), 0);
    EXPECT_TRUE(e->delay >= 0.0f && e->delay <= 20.0f) << e->delay;

    gFrameDt = 0.1f;
    const float first = e->delay;
    int frames = 0;
    // The first delay is at most 20 s, or about 200 frames of 0.1 s, so the limit of 1000 is
    // reached only if the sound never starts.
    while (!e->playing && frames < 1000) {
        UpdateSoundEmitter(o);
        ++frames;
    }
    // A delay of 5.25 s takes 52 + 1 = 53 frames. The margin covers the rounding in the repeated
    // subtraction of 0.1.
    EXPECT_NEAR(float(frames), std::floor(first / 0.1f) + 1.0f, 1.5f);
    ASSERT_EQ(SoundCount(456), 1);
    EXPECT_EQ(gSoundEventLog.back().loop, 0);
    ASSERT_NE(o->loopSound, nullptr);
    for (int k = 0; k < 5; ++k) UpdateSoundEmitter(o);   // still playing: nothing
    EXPECT_EQ(e->playing, 1);
    EXPECT_EQ(SoundCount(456), 1);

    // Clearing the used flag stands in for the end of playback. The next update then lets go of
    // the slot and draws a new delay.
    o->loopSound->flags &= ~SOUND_SLOT_USED;   // its voice ended
    UpdateSoundEmitter(o);
    EXPECT_EQ(e->playing, 0);
    EXPECT_EQ(o->loopSound, nullptr);
    // The waits between sounds lie between 10 and 30 s, while the first one after creation may be
    // as short as 0.
    EXPECT_TRUE(e->delay >= 10.0f && e->delay <= 30.0f) << e->delay;
    EXPECT_EQ(ks::gGameplayRandom.state, gameplay) << "the delays are only looks";

    // A sound that could not start counts as finished at the next frame.
    e->delay = -1.0f;
    e->playing = 0;
    AudioSystem* audio = gAudio;
    gAudio = nullptr;   // nothing can play
    UpdateSoundEmitter(o);
    // The audio system is put back before the checks, as a failing one must not leave the pointer
    // null for later tests.
    gAudio = audio;
    EXPECT_EQ(e->playing, 1);
    EXPECT_EQ(o->loopSound, nullptr);
    UpdateSoundEmitter(o);
    EXPECT_EQ(e->playing, 0);
    EXPECT_GE(e->delay, 10.0f);
}

// The lamp's matrix is built from the gravity direction alone: row 1 is the gravity itself, row 2
// is kept at a right angle to it, and row 0 is their cross product. The glow point hangs 80 units
// along the gravity from the lamp's place.
TEST_F(Fixtures, TheHangingLampHangsAlongTheWobblingGravity)
{
    WORLD_OBJECT* o = Make(OBJECT_TYPE_HANGING_LAMP);
    ASSERT_NE(o, nullptr);
    ASSERT_NE(o->lights[0], nullptr);
    EXPECT_EQ(o->lights[0]->reach, 1500.0f);
    const VECTOR3 at = o->body.pos;
    // The directions are of unit length, which the checks of the rows rely on.
    for (VECTOR3 g : {VECTOR3{0, 1, 0}, NormalizeVector({0.2f, 1, -0.1f}), NormalizeVector({-0.3f, 1, 0.25f})}) {
        SCOPED_TRACE(testing::Message() << g.x << ", " << g.y << ", " << g.z);
        gWobbledGravityDir = g;
        UpdateHangingLamp(o);
        const MATRIX3& m = o->body.matrix;
        EXPECT_LT(VectorLength(MatrixRow(m, 1) - g), 1e-5f) << "up is the gravity";
        EXPECT_NEAR(DotProduct(MatrixRow(m, 2), g), 0.0f, 1e-5f);
        EXPECT_NEAR(VectorLength(MatrixRow(m, 2)), 1.0f, 1e-5f);
        EXPECT_NEAR(MatrixRow(m, 2).x, 0.0f, 0.11f) << "look stays near the world z";
        EXPECT_LT(VectorLength(MatrixRow(m, 0) - CrossProduct(g, MatrixRow(m, 2))), 1e-5f);
        EXPECT_LT(VectorLength(HangingLampGlowPoint(o) - (at + g * 80.0f)), 1e-3f);
        EXPECT_EQ(o->body.pos.x, at.x) << "the lamp itself stays";
        EXPECT_EQ(o->lights[0]->position.x, at.x);
    }
    // With gravity straight along y nothing is tilted, so the matrix must come back to the
    // identity and keep no trace of the earlier wobble.
    gWobbledGravityDir = {0, 1, 0};
    UpdateHangingLamp(o);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(o->body.matrix.m[r][c], gIdentityMatrix.m[r][c], 1e-6f);
}

// The marker takes any parameters and ignores them, staying a plain object without a model or
// data.
TEST_F(Fixtures, TheMarkerKeepsItsDefaultsAndRow72IsRefusedQuietly)
{
    WORLD_OBJECT* marker = Make(OBJECT_TYPE_MARKER, {5, 6, 7, 8});
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->model, -1);
    EXPECT_EQ(marker->collisionClass, OBJECT_COLLIDE_NONE);
    EXPECT_EQ(marker->onDraw, DrawObjectModel);
    EXPECT_EQ(marker->onFrame, nullptr);
    EXPECT_EQ(marker->onMove, nullptr);
    EXPECT_EQ(marker->data, nullptr);
    // The count shows that the refused object did not remain in the pool.
    const int32_t count = gObjectCount;
    EXPECT_EQ(Make(OBJECT_TYPE_REFUSED, {1, 2, 3, 4}), nullptr);
    EXPECT_EQ(gObjectCount, count);
    EXPECT_TRUE(IsObjectRefusalTolerated(OBJECT_TYPE_REFUSED));
    // Tolerance belongs to the row: a marker that could not be made would be a real error.
    EXPECT_FALSE(IsObjectRefusalTolerated(OBJECT_TYPE_MARKER));
}

} // namespace
