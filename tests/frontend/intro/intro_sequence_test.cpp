// The intro scene on the generated intro level: its own physics steps, the
// floating start, the landing handled once, the skip with the cars' lines,
// and a drawn scene that leaves the gameplay stream alone.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "frontend/frontend_services.h"
#include "frontend/intro/intro_sequence.h"
#include "frontend/intro/logo_cloth.h"
#include "objects/world_object.h"
#include "physics/force_fields.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/random.h"
#include "race/cameras.h"
#include "race/race_fixture.h"
#include "render/draw_list.h"

namespace {

// Plays the intro scene on the race fixture's level and checks its course from the floating start
// to the drive-by, the skip and the drawing. The scene lives in globals, so SetUp starts it and
// TearDown ends it unless the test has already done so. Frame writes the frame clock by hand
// before UpdateIntroFrame reads it, which makes a run independent of real time. RunTo repeats such
// frames until gIntroStep reaches the step a test needs.
class IntroScene : public kstest::RaceFixture {
protected:
    void SetUp() override {
        RaceFixture::SetUp();
        savedDt = gFrameDt;
        savedMs = gFrameMs;
        testing::internal::CaptureStdout();
        StartIntroSequence(*holder_);
        testing::internal::GetCapturedStdout();
        started = true;
    }
    void TearDown() override {
        // The scene is ended before the base fixture goes, since it was started on that fixture's
        // holder.
        if (started) End();
        gFrameDt = savedDt;
        gFrameMs = savedMs;
        RaceFixture::TearDown();
    }
    std::string End() {
        // Cleared first, so a test that calls End itself is not followed by a second end in
        // TearDown.
        started = false;
        testing::internal::CaptureStdout();
        EndIntroSequence();
        return testing::internal::GetCapturedStdout();
    }
    int Frame(uint32_t ms = 16, int skip = 0) {
        gFrameMs = ms;
        // Seconds and milliseconds must describe the same frame: 16 ms is 0.016 s, or two physics
        // steps of 8 ms.
        gFrameDt = float(ms) / 1000.0f;
        return UpdateIntroFrame(skip);
    }
    // Frames of 16 ms until the step is reached (false after `limit` frames).
    bool RunTo(int32_t step, int limit = 1200) {
        // The limit stops a scene that is stuck: 1200 frames of 16 ms are 19.2 s.
        for (int k = 0; k < limit && gIntroStep < step; ++k) Frame();
        return gIntroStep >= step;
    }
    float savedDt = 0.0f;
    uint32_t savedMs = 0;
    bool started = false;
};

TEST_F(IntroScene, StartsWithThreeCarsTheBannerAndNoGravity)
{
    for (PLAYER_SLOT* car : gIntroCars) ASSERT_NE(car, nullptr);
    EXPECT_EQ(gIntroStep, 0);
    EXPECT_EQ(gIntroClothVisible, 1);
    EXPECT_EQ(gGravityField, nullptr);
    ASSERT_NE(gIntroAnimation, nullptr);
    EXPECT_EQ(gIntroAnimation->positionKeyCount(), 21);
    ASSERT_NE(gIntroCamera, nullptr);
    EXPECT_FLOAT_EQ(gIntroCamera->pos.z, 250.0f);
}

TEST_F(IntroScene, AFrameOfAHundredMillisecondsRunsTenStepsAndKeepsTheClock)
{
    Frame();   // step 0 fires: the flying car heads for the banner at 1500 a second
    ASSERT_EQ(gIntroStep, 1);
    // With 3 ms left over, a frame of 100 ms has 103 to spend: twelve steps of 8 ms make 96, and 7
    // remain.
    gStepRemainderMs = 3;
    const uint32_t clock = gRaceClockMs;
    const float z = gIntroCars[0]->body->body.pos.z;
    Frame(100);
    EXPECT_EQ(gRaceClockMs - clock, 96u) << "twelve steps' time, two of them skipped";
    EXPECT_EQ(gStepRemainderMs, 7u);
    const float moved = z - gIntroCars[0]->body->body.pos.z;
    // The car flies towards -z, so start minus end is positive. Ten steps give 1500 · 0.08 = 120
    // units; twelve would give 144, far outside the tolerance of 6.
    EXPECT_NEAR(moved, 1500.0f * 0.08f, 6.0f) << "ten steps of 8 ms moved it, not twelve";
}

TEST_F(IntroScene, TheCarsFloatUntilGravityReturns)
{
    const float y1 = gIntroCars[1]->body->body.pos.y, y2 = gIntroCars[2]->body->body.pos.y;
    ASSERT_TRUE(RunTo(2));
    EXPECT_NEAR(gIntroCars[1]->body->body.pos.y, y1, 1.0f);
    EXPECT_NEAR(gIntroCars[2]->body->body.pos.y, y2, 1.0f);
    EXPECT_EQ(gGravityField, nullptr);
    ASSERT_TRUE(RunTo(3));
    ASSERT_NE(gIntroForceField, nullptr) << "gravity returns with step 2";
    for (int k = 0; k < 60; ++k) Frame();
    EXPECT_GT(gIntroCars[1]->body->body.pos.y, y1 + 5.0f) << "+y is down: it settles";
}

TEST_F(IntroScene, TheLandingIsHandledOnceHoweverLongTheLogoLies)
{
    ASSERT_TRUE(RunTo(6));
    ASSERT_NE(gIntroLogoObject, nullptr);
    for (int k = 0; k < 90 && !gIntroImpactHandled; ++k) Frame();
    ASSERT_EQ(gIntroImpactHandled, 1) << "the logo landed within 1.5 s";
    EXPECT_EQ(gIntroCars[0]->body->onMove, gIntroCars[0]->body->savedMove);
    // Still in contact on later frames: no second landing (its shake would
    // come back to 0.5).
    while (gIntroStep == 6) {
        // A strong impact is forced before each frame, so only the handled flag can keep the
        // landing from running again.
        gIntroLogoObject->body.impactStrength = 50.0f;
        Frame();
        EXPECT_LT(gIntroCamera->shake, 0.5f);
    }
    EXPECT_EQ(gIntroStep, 7);
    // A zero inverse mass stands for an infinite mass, which no impulse can move.
    EXPECT_EQ(gIntroLogoObject->body.invMass, 0.0f) << "frozen for the drive-by";
    const float z = gIntroCars[1]->body->body.pos.z;
    for (int k = 0; k < 30; ++k) Frame();
    EXPECT_GT(gIntroCars[1]->body->body.pos.z, z + 50.0f) << "the drive-by cars drive forward";
}

TEST_F(IntroScene, ASkipEndsTheSceneAndTheEndStillPrintsTheThreeCars)
{
    for (int k = 0; k < 30; ++k) EXPECT_EQ(Frame(), 0);
    EXPECT_EQ(Frame(16, 1), 1);
    const std::string out = End();
    for (const char* line : {"INTRO CAR 0 final ", "INTRO CAR 1 final ", "INTRO CAR 2 final "})
        EXPECT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(gIntroAnimation, nullptr);
    EXPECT_EQ(gIntroCloth, nullptr);
}

TEST_F(IntroScene, DrawingTheSceneLeavesTheGameplayStreamAlone)
{
    ASSERT_TRUE(RunTo(2));   // the banner swirls, the cloth steps and fades
    for (int k = 0; k < 20; ++k) {
        Frame();
        // Read after the update, so random numbers drawn by the physics do not count against the
        // drawing.
        const uint32_t gameplay = ks::gGameplayRandom.state;
        EndRenderFrame();
        BeginRenderFrame(facade_);
        DrawIntroFrame(*holder_);
        ASSERT_EQ(ks::gGameplayRandom.state, gameplay) << "frame " << k;
    }
}

} // namespace
