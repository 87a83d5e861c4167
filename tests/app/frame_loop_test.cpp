/*
 * Tests the per-frame clock arithmetic and the scenario's press frames as plain calls, with no
 * window. ComputeFrameDt picks a step, the test stores it in gFrameDt, and AdvanceFrameClocks then
 * turns it into whole milliseconds, so the order matters. gWallTimeMs is a global, hence the
 * zeroing before a clock run.
 */
#include "app/frame_loop.h"

#include <gtest/gtest.h>

TEST(FrameLoop, FixedStepClocksSumToTheSecond) {
    MainLoopState state;
    gWallTimeMs = 0;
    std::vector<uint32_t> ms;
    for (int frame = 0; frame < 60; frame++) {
        gFrameDt = ComputeFrameDt(state, false, 1.0);  // a long pause does not matter without measuring
        AdvanceFrameClocks(state, false);
        ms.push_back(gFrameMs);
        EXPECT_EQ(gRealFrameMs, gFrameMs);
    }
    EXPECT_EQ(gWallTimeMs, 1000u);
    // A step of 16.667 ms gives 16 and leaves 0.667, then 17.333 gives 17, then 17.0 gives 17: 50
    // ms in three frames.
    const uint32_t start[] = {16, 17, 17, 16, 17, 17};
    for (int i = 0; i < 6; i++) EXPECT_EQ(ms[i], start[i]);
    // 600 frames stay exact too: the fractions are carried, not lost.
    for (int frame = 60; frame < 600; frame++) {
        gFrameDt = ComputeFrameDt(state, false, 0.0);
        AdvanceFrameClocks(state, false);
    }
    EXPECT_EQ(gWallTimeMs, 10000u);
}

TEST(FrameLoop, MeasuredTimeIsClampedAndCarried) {
    MainLoopState state;
    EXPECT_FLOAT_EQ(ComputeFrameDt(state, true, 0.2), 0.05f);  // after a pause or a minimised window
    EXPECT_FLOAT_EQ(ComputeFrameDt(state, true, 0.01), 0.01f);
    gFrameDt = 0.0125f;
    state.measuredMs = 12.5;
    gWallTimeMs = 0;
    AdvanceFrameClocks(state, true);
    EXPECT_EQ(gRealFrameMs, 12u);
    AdvanceFrameClocks(state, true);
    EXPECT_EQ(gRealFrameMs, 13u);
    EXPECT_EQ(gWallTimeMs, 25u);
}

TEST(FrameLoop, ScenarioPressFrames) {
    int pressed = 0;
    for (int frame = 0; frame < 1050; frame++) pressed += IsScenarioPressFrame(frame);
    EXPECT_EQ(pressed, 4);
    EXPECT_TRUE(IsScenarioPressFrame(90));
    EXPECT_TRUE(IsScenarioPressFrame(700));
    EXPECT_FALSE(IsScenarioPressFrame(91));
}
