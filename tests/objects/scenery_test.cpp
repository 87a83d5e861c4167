// The animated scenery: the barrel's roll, the boats' bob and rock, the
// radar's upright sweep and its two lights, the balloon, the rocking horse's
// creaks (heard and recorded once each, drawn or not) and rocking, and the
// spaceman's tumble per frame against everything else's per second.
#include "objects/scenery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "scene/dynamic_lights.h"
#include "animated_scenery_fixture.h"

namespace {

// Each test places one kind of scenery, runs its frame handler through Frames with a chosen frame
// time and drawn state, and compares the resulting matrix, height or sounds with the motion
// expected for that time. The drawn state matters because several kinds move only while on screen,
// whereas the radar and the horse's creaks go on regardless. Random starting phases are
// overwritten or seeded where an exact result is needed. Most motions are checked against elapsed
// time, so that the frame rate makes no difference; the spaceman is the exception.
class Scenery : public AnimatedSceneryFixture {};

const VECTOR3 kAt{500, -40, 800};

TEST_F(Scenery, ABarrelRollsOneTurnASecondWhileDrawnAtAnyFrameRate)
{
    // p0 = 32768 / 72: one turn in 72 ticks.
    for (const float dt : {1.0f / 40.0f, 1.0f / 60.0f, 1.0f / 144.0f}) {
        SCOPED_TRACE(dt);
        // 455 is 32768 / 72 rounded down. 72 ticks make 32760 of the 32768 units of a turn, an
        // error of about 0.0002 turns that the tolerances below allow for.
        WORLD_OBJECT* o = Make(OBJECT_TYPE_BARREL, kAt, {455});
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(o->renderFlags & (OBJECT_RENDER_CAMERA_ENV | OBJECT_RENDER_MIRRORED), 0u);
        EXPECT_EQ(o->body.bodyCollide, 0);
        EXPECT_EQ(gObjectModels[o->model].id, 0);

        Frames(o, FramesFor(0.25f, dt), dt, true);
        // A quarter turn about its right axis: its up row now points along -z.
        EXPECT_NEAR(o->body.matrix.m[1][2], -1.0f, 1e-3f);
        EXPECT_NEAR(TurnsBetween(o->body.matrix, gIdentityMatrix), 0.25f, 2e-3f);
        Frames(o, FramesFor(0.75f, dt), dt, true);
        EXPECT_LT(TurnsBetween(o->body.matrix, gIdentityMatrix), 2e-3f) << "a whole turn in one second";

        // Off screen it stops where it was.
        Frames(o, FramesFor(0.25f, dt), dt, true);
        const MATRIX3 stopped = o->body.matrix;
        Frames(o, FramesFor(0.5f, dt), dt, false);
        // The tolerance of 0 is deliberate: an undrawn barrel must not change its matrix at all.
        EXPECT_TRUE(MatrixNear(o->body.matrix, stopped, 0.0f));
        DestroyObject(o);
    }
}

TEST_F(Scenery, ABoatBobsAboutItsPlaceAndNeverDrifts)
{
    const MATRIX3 placed = TurnsRotationY(0.3f);
    for (const int32_t boat : {0, 1}) {
        SCOPED_TRACE(boat);
        // The boat draws its periods at random when it is created. They must not come from the
        // gameplay numbers, or scenery would alter the race.
        const uint32_t gameplay = ks::gGameplayRandom.state;
        WORLD_OBJECT* o = Make(OBJECT_TYPE_BOAT, kAt, {boat}, placed);
        ASSERT_NE(o, nullptr);
        EXPECT_EQ(ks::gGameplayRandom.state, gameplay) << "its periods are looks only";
        EXPECT_EQ(gObjectModels[o->model].id, 21 + boat);
        EXPECT_EQ(o->envColour, 0x404080u);
        EXPECT_EQ(o->renderFlags & OBJECT_RENDER_MIRRORED, 0u);
        const BOAT* b = Data<BOAT>(o);
        EXPECT_GE(b->rollPeriod, 4.0f);
        EXPECT_LE(b->rollPeriod, 6.0f);
        EXPECT_GE(b->bobPeriod, 2.0f);
        EXPECT_LE(b->bobPeriod, 3.0f);
        EXPECT_GE(b->pitchPeriod, 4.0f);
        EXPECT_LE(b->pitchPeriod, 6.0f);

        float low = kAt.y, high = kAt.y, tilt = 0.0f;
        // 600 frames are 10 s, longer than the longest period of 6 s, so each motion passes
        // through both of its extremes.
        for (int frame = 0; frame < 600; ++frame) {
            Frames(o, 1, 1.0f / 60.0f, true);
            // Compared exactly: the bob changes the height alone, and an error in x or z would add
            // up to a drift.
            EXPECT_EQ(o->body.pos.x, kAt.x);
            EXPECT_EQ(o->body.pos.z, kAt.z);
            low = std::min(low, o->body.pos.y);
            high = std::max(high, o->body.pos.y);
            tilt = std::max(tilt, TurnsBetween(o->body.matrix, placed));
        }
        EXPECT_GE(low, kAt.y - 15.0f);
        EXPECT_LE(high, kAt.y + 15.0f);
        // The full range is 30 units; 28 leaves room for frames that miss the exact top or bottom.
        EXPECT_GT(high - low, 28.0f) << "it bobs the whole 15 units each way";
        EXPECT_GT(tilt, 3.0f / 360.0f);
        // Two tilts of 4 degrees at right angles make about 5.7 degrees together, just under the
        // limit of 6.
        EXPECT_LT(tilt, 6.0f / 360.0f) << "at most 4 degrees on each of two axes";
        // The timers must wrap at their periods and not grow without end.
        EXPECT_LT(b->rollTime, b->rollPeriod);
        EXPECT_LT(b->bobTime, b->bobPeriod);

        const VECTOR3 still = o->body.pos;
        Frames(o, 30, 1.0f / 60.0f, false);
        EXPECT_EQ(o->body.pos.y, still.y) << "undrawn it does not bob";
        DestroyObject(o);
    }
    // The parameter picks model 21 or 22, so values outside 0 and 1 are refused.
    EXPECT_EQ(Make(OBJECT_TYPE_BOAT, kAt, {2}), nullptr) << "only two boats";
    EXPECT_EQ(Make(OBJECT_TYPE_BOAT, kAt, {-1}), nullptr);
}

TEST_F(Scenery, ATiltedRadarSweepsUprightWithTwoOpposedSpotLights)
{
    // Placed with a tilt on two axes, so that the sweep can be seen to drop it.
    const MATRIX3 tilted = Turned(TurnsRotationX(0.1f), TurnsRotationZ(0.05f));
    WORLD_OBJECT* o = Make(OBJECT_TYPE_RADAR, kAt, {}, tilted);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(gObjectModels[o->model].id, 24);
    ASSERT_NE(o->lights[0], nullptr);
    ASSERT_NE(o->lights[1], nullptr);
    struct Expected { int32_t red, blue; };
    // Light 0 is blue and light 1 is red; the checks of their directions further down depend on
    // this order.
    const Expected colours[2] = {{0, 512}, {512, 0}};
    for (int i = 0; i < 2; ++i) {
        const LIGHT* l = o->lights[i];
        EXPECT_EQ(l->red, colours[i].red);
        EXPECT_EQ(l->green, 0);
        EXPECT_EQ(l->blue, colours[i].blue);
        EXPECT_EQ(l->kind, LIGHT_SPOT_FACING);
        EXPECT_EQ(l->flags, LIGHT_WORLD | LIGHT_MODELS);
        EXPECT_EQ(l->reach, 2500.0f);
        EXPECT_EQ(l->coneWidth, 60.0f);
        EXPECT_EQ(l->position.x, kAt.x);
    }

    // 0.75 turns a second of game time, drawn or not, about the vertical.
    Frames(o, 20, 1.0f / 60.0f, false);
    // 20 frames of 1/60 s are a third of a second, and 0.75 turns a second make 0.25. The match
    // with a pure turn about y shows that the placed tilt is gone.
    EXPECT_TRUE(MatrixNear(o->body.matrix, TurnsRotationY(0.25f), 1e-4f));
    const VECTOR3 right = MatrixRow(o->body.matrix, 0);
    const VECTOR3 red = MatrixRow(o->lights[1]->axes, 2), blue = MatrixRow(o->lights[0]->axes, 2);
    // The red light shines along the radar's right axis and the blue one against it, so they stay
    // opposed as it sweeps.
    EXPECT_LT(VectorLength(red - right), 1e-6f);
    EXPECT_LT(VectorLength(blue + right), 1e-6f);
    Frames(o, 60, 1.0f / 120.0f, true);
    // Another half second adds 0.375 turns to the 0.25 already made, at a different frame time and
    // drawn this time.
    EXPECT_TRUE(MatrixNear(o->body.matrix, TurnsRotationY(0.625f), 1e-4f));
    EXPECT_EQ(o->body.matrix.m[1][1], 1.0f);

    // A radar that finds one light free sweeps with that one; its lights are
    // freed with it.
    LIGHT* first = o->lights[0];
    DestroyObject(o);
    EXPECT_EQ(first->flags, 0);
    // Marks every light but the first as taken. The first was freed with the old radar, so the new
    // one can get only that one.
    for (int i = 1; i < LIGHT_COUNT; ++i) gLights[i].flags = LIGHT_WORLD;
    WORLD_OBJECT* dim = Make(OBJECT_TYPE_RADAR, kAt, {}, tilted);
    ASSERT_NE(dim, nullptr);
    EXPECT_EQ(dim->lights[0], &gLights[0]);
    EXPECT_EQ(dim->lights[1], nullptr);
    Frames(dim, 20, 1.0f / 60.0f, false);
    EXPECT_TRUE(MatrixNear(dim->body.matrix, TurnsRotationY(0.25f), 1e-4f));
}

TEST_F(Scenery, ABalloonFloatsSixteenUnitsOnlyWhileDrawn)
{
    WORLD_OBJECT* o = Make(OBJECT_TYPE_BALLOON, kAt);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(gObjectModels[o->model].id, 25);
    BALLOON* b = Data<BALLOON>(o);
    EXPECT_GE(b->floatTime, 0.0f);
    EXPECT_LE(b->floatTime, 1.0f);
    // The random start is replaced by 0, so that the height follows a sine from its middle.
    b->floatTime = 0.0f;
    Frames(o, FramesFor(kPi / 2, 0.01f), 0.01f, true);
    // A quarter of the wave, pi/2 s, brings the sine to 1 and the balloon to its full 16 units.
    EXPECT_NEAR(o->body.pos.y, kAt.y + 16.0f, 1e-2f);
    Frames(o, 100, 0.01f, false);
    // A second undrawn must not move the phase either; otherwise the next check would miss the
    // other end of the wave.
    EXPECT_NEAR(o->body.pos.y, kAt.y + 16.0f, 1e-2f);
    Frames(o, FramesFor(kPi, 0.01f), 0.01f, true);
    // Half a wave further on the sine is -1.
    EXPECT_NEAR(o->body.pos.y, kAt.y - 16.0f, 1e-2f);
    EXPECT_EQ(o->body.pos.x, kAt.x);
}

TEST_F(Scenery, ARockingHorseCreaksTwiceASwingDrawnOrNotEachCreakRecordedOnce)
{
    // Recording must be on before the creaks, or none would reach the replay list.
    gReplayRecording = true;
    const MATRIX3 placed = TurnsRotationY(0.2f);
    WORLD_OBJECT* o = Make(OBJECT_TYPE_ROCKING_HORSE, kAt, {}, placed);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(gObjectModels[o->model].id, 26);
    ROCKING_HORSE* h = Data<ROCKING_HORSE>(o);
    EXPECT_EQ(h->creakLatch, 0.01f);
    EXPECT_GE(h->rockPhase, 0.0f);
    EXPECT_LE(h->rockPhase, 1.0f);
    // Starting from phase 0 fixes the number and the order of the creaks.
    h->rockPhase = 0.0f;

    // Three swings of pi/2 s, undrawn: six creaks, forward and back by turns.
    const float dt = 1.0f / 100.0f;
    Frames(o, FramesFor(3 * kPi / 2, dt), dt, false);
    std::vector<int32_t> pitches;
    for (const SoundEventRecord& e : gSoundEventLog)
        if (e.sound == uint32_t(ROCKING_HORSE_CREAK_SOUND)) {
            pitches.push_back(e.rateHz);
            EXPECT_EQ(e.volume, 127);
            EXPECT_EQ(e.loop, 0);
        }
    // The two directions of the swing have their own pitch, so the alternation shows that no creak
    // was missed or doubled.
    const std::vector<int32_t> expected = {22050, 20000, 22050, 20000, 22050, 20000};
    EXPECT_EQ(pitches, expected);
    ASSERT_EQ(gReplaySoundEvents.size(), expected.size()) << "one replay event per creak, not two";
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(gReplaySoundEvents[i].sound, ROCKING_HORSE_CREAK_SOUND);
        EXPECT_EQ(gReplaySoundEvents[i].frequency, expected[i]);
        // The creak belongs to no player, but it has a place in the world and is recorded with it.
        EXPECT_EQ(gReplaySoundEvents[i].player, -1);
        EXPECT_EQ(gReplaySoundEvents[i].positioned, 1);
        EXPECT_EQ(gReplaySoundEvents[i].x, kAt.x);
    }
    EXPECT_TRUE(MatrixNear(o->body.matrix, placed, 0.0f)) << "undrawn it does not rock";

    // Drawn it rocks about its own right axis, at most 1/50 turn.
    float most = 0.0f;
    // 200 frames of 0.01 s are 2 s, more than one swing of pi/2 s, so the largest tilt is surely
    // met.
    for (int frame = 0; frame < 200; ++frame) {
        Frames(o, 1, dt, true);
        most = std::max(most, TurnsBetween(o->body.matrix, placed));
        // The right axis stays where it was placed, which shows that the horse turns about that
        // axis only.
        EXPECT_NEAR(DotProduct(MatrixRow(o->body.matrix, 0), MatrixRow(placed, 0)), 1.0f, 1e-5f);
    }
    EXPECT_NEAR(most, 1.0f / 50.0f, 1e-4f);

    // A caller that records sounds already keeps the creak out of the replay.
    gReplaySoundEvents.clear();
    // A depth above 0 says that an outer caller is already recording the sound. It is raised only
    // for these frames and lowered again, since it is a shared counter.
    gSoundRecordDepth++;
    Frames(o, FramesFor(kPi / 2, dt), dt, false);
    gSoundRecordDepth--;
    EXPECT_TRUE(gReplaySoundEvents.empty());
}

TEST_F(Scenery, AtTwiceTheFrameRateOnlyTheSpacemanTurnsTwiceAsFast)
{
    struct Run {
        float spaceman, barrel, radar, boatY;
    };
    // Runs the same 0.4 s of game time at the given frame time and leaves an empty pool, so that
    // the two runs start alike.
    auto run = [&](float dt) {
        // The same seed gives both runs the same random phases and periods; without it the boat's
        // heights could not be compared.
        ks::gPresentationRandom.Seed(99);
        WORLD_OBJECT* spaceman = Make(OBJECT_TYPE_SPACEMAN, kAt);
        // A slow roll of 100 units a tick makes about 0.09 turns in 0.4 s, well short of the half
        // turn beyond which an angle between two matrices becomes ambiguous.
        WORLD_OBJECT* barrel = Make(OBJECT_TYPE_BARREL, kAt, {100});
        WORLD_OBJECT* radar = Make(OBJECT_TYPE_RADAR, kAt);
        WORLD_OBJECT* boat = Make(OBJECT_TYPE_BOAT, kAt, {0});
        EXPECT_TRUE(spaceman && barrel && radar && boat);
        EXPECT_EQ(gObjectModels[spaceman->model].id, 34);
        EXPECT_EQ(spaceman->body.bodyCollide, 0);
        for (int frame = 0; frame < FramesFor(0.4f, dt); ++frame) {
            gFrameDt = dt;
            // The barrel and the boat need the drawn flag to move at all. The spaceman and the
            // radar are left without it.
            for (WORLD_OBJECT* o : {barrel, boat}) o->renderFlags |= OBJECT_RENDER_DRAWN;
            for (WORLD_OBJECT* o : {spaceman, barrel, radar, boat}) o->onFrame(o);
        }
        // The results are copied out as plain numbers before the objects are destroyed.
        const Run r{TurnsBetween(spaceman->body.matrix, gIdentityMatrix),
                    TurnsBetween(barrel->body.matrix, gIdentityMatrix),
                    TurnsBetween(radar->body.matrix, gIdentityMatrix), boat->body.pos.y};
        EXPECT_TRUE(Finite(spaceman->body.matrix));
        DestroyAllObjects();
        EXPECT_EQ(InitObjectPool(), 1);
        return r;
    };
    const Run slow = run(1.0f / 60.0f), fast = run(1.0f / 120.0f);
    // Checked first, because the ratio below divides by this value.
    EXPECT_GT(slow.spaceman, 0.0f);
    // The spaceman turns by a fixed amount each frame, so 48 frames in place of 24 turn him twice
    // as far in the same time.
    EXPECT_NEAR(fast.spaceman / slow.spaceman, 2.0f, 1e-2f);
    EXPECT_NEAR(fast.barrel, slow.barrel, 1e-3f);
    EXPECT_NEAR(fast.radar, slow.radar, 1e-3f);
    // The wider margin is for a height in world units, not a fraction of a turn.
    EXPECT_NEAR(fast.boatY, slow.boatY, 0.05f);
}

} // namespace
