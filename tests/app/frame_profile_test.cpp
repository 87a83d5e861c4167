/*
 * Feeds synthetic samples to ReportFrameProfile and compares the text it prints. Samples add up in
 * the globals gFrameProfile and gFrameTimeSamples; the 600th prints two lines, averages and then
 * percentiles, and starts the count anew. Report captures stdout for one batch, so consecutive
 * calls in a test continue the same period. The fixture empties both globals around each test.
 */
#include "app/frame_profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class FrameProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        gFrameProfile = {};
        // Swapping with a temporary gives up the storage, which clear() would keep;
        // SampleArrayGrowsByHalf depends on starting without capacity.
        std::vector<double>().swap(gFrameTimeSamples);
    }
    void TearDown() override { SetUp(); }
};

FRAME_PROFILE_SAMPLE Frame(double measuredMs, double update = 0, double scene = 0,
                           double work = 0, double submit = 0) {
    return {measuredMs, update, scene, work, submit};
}

std::string Report(const std::vector<FRAME_PROFILE_SAMPLE>& frames) {
    testing::internal::CaptureStdout();
    for (const FRAME_PROFILE_SAMPLE& f : frames) ReportFrameProfile(f);
    return testing::internal::GetCapturedStdout();
}

std::vector<FRAME_PROFILE_SAMPLE> Repeat(const FRAME_PROFILE_SAMPLE& f, int count) {
    return std::vector<FRAME_PROFILE_SAMPLE>(count, f);
}

} // namespace

TEST_F(FrameProfileTest, SteadySixtyHertzHasNoFrameOver16) {
    // Work of 8 ms less update 2 and scene 3 leaves 3 for objects.
    const FRAME_PROFILE_SAMPLE f = Frame(16.667, 2.0, 3.0, 8.0, 4.5);
    EXPECT_EQ(Report(Repeat(f, 599)), "");  // shorter than 600 measured frames: nothing
    EXPECT_EQ(Report({f}),
              "PROFILE update=2.000 scene=3.000 objects=3.000 submit=4.500 ms/frame fps=60.0\n"
              "FRAME_TIMES p50=16.667 p95=16.667 p99=16.667 max=16.667 over16=0 over33=0\n");
}

TEST_F(FrameProfileTest, PercentilesComeFromTheSortedSamples) {
    std::vector<FRAME_PROFILE_SAMPLE> frames;
    // Since 7 and 600 share no factor, i * 7 % 600 hits each value once. Sorted, the 300th, 570th
    // and 594th are the percentiles; 17..600 makes 584 over 16 and 34..600 makes 567 over 33.
    for (int i = 0; i < 600; i++) frames.push_back(Frame((i * 7) % 600 + 1));  // 1..600 ms, shuffled
    EXPECT_EQ(Report(frames),
              "PROFILE update=0.000 scene=0.000 objects=0.000 submit=0.000 ms/frame fps=3.3\n"
              "FRAME_TIMES p50=300.000 p95=570.000 p99=594.000 max=600.000 over16=584 over33=567\n");
}

TEST_F(FrameProfileTest, OverCountsAreStrictlyGreater) {
    struct Group {
        double ms;
        int count;
    };
    // Sorted: 200 of 10.0, then 100 each of 16.667, 16.668, 33.333 and 33.334. The 300th is
    // 16.667, hence p50; 16.667 and 33.333 themselves do not count as over.
    const Group groups[] = {{33.334, 100}, {16.667, 100}, {10.0, 200}, {33.333, 100}, {16.668, 100}};
    std::vector<FRAME_PROFILE_SAMPLE> frames;
    for (const Group& g : groups)
        for (int i = 0; i < g.count; i++) frames.push_back(Frame(g.ms));
    std::string out = Report(frames);
    EXPECT_NE(out.find("\nFRAME_TIMES p50=16.667 p95=33.334 p99=33.334 max=33.334 over16=300 over33=100\n"),
              std::string::npos)
        << out;
}

TEST_F(FrameProfileTest, ObjectsIsTheRestOfTheSceneWork) {
    // Alternating frames: the objects phase is work - update - scene of each frame.
    std::vector<FRAME_PROFILE_SAMPLE> frames;
    // Odd frames leave 10 - 1.5 - 2.5 = 6 and even ones 1, so the mean is 3.5.
    for (int i = 0; i < 600; i++)
        frames.push_back(i % 2 ? Frame(20, 1.5, 2.5, 10, 6) : Frame(20, 0, 0, 1, 2));
    std::string out = Report(frames);
    EXPECT_EQ(out.substr(0, out.find('\n') + 1),
              "PROFILE update=0.750 scene=1.250 objects=3.500 submit=4.000 ms/frame fps=50.0\n");
}

TEST_F(FrameProfileTest, CountingRestartsAfterEveryReportWithoutNewStorage) {
    const FRAME_PROFILE_SAMPLE f = Frame(16.0, 1, 1, 3, 1);
    const std::string report =
        "PROFILE update=1.000 scene=1.000 objects=1.000 submit=1.000 ms/frame fps=62.5\n"
        "FRAME_TIMES p50=16.000 p95=16.000 p99=16.000 max=16.000 over16=0 over33=0\n";
    EXPECT_EQ(Report(Repeat(f, 600)), report);
    EXPECT_EQ(gFrameProfile.frames, 0u);
    EXPECT_EQ(gFrameProfile.sumTotalMs, 0);
    EXPECT_EQ(gFrameProfile.sumSubmitMs, 0);
    EXPECT_TRUE(gFrameTimeSamples.empty());
    EXPECT_GE(gFrameTimeSamples.capacity(), 600u);

    const double* storage = gFrameTimeSamples.data();
    EXPECT_EQ(Report(Repeat(f, 599)), "");
    EXPECT_EQ(gFrameTimeSamples.data(), storage);  // no allocation in the second period
    EXPECT_EQ(Report({f}), report);
}

TEST_F(FrameProfileTest, SampleArrayGrowsByHalf) {
    for (int i = 0; i < 16; i++) AddFrameTimeSample(i);
    // Half again: 16 + 8 = 24, then 24 + 12 = 36. The growth built into std::vector may use
    // another factor, so the capacity is checked at each step.
    EXPECT_EQ(gFrameTimeSamples.capacity(), 16u);
    AddFrameTimeSample(16);
    EXPECT_EQ(gFrameTimeSamples.capacity(), 24u);
    for (int i = 17; i < 25; i++) AddFrameTimeSample(i);
    EXPECT_EQ(gFrameTimeSamples.capacity(), 36u);
    EXPECT_EQ(gFrameTimeSamples.size(), 25u);
    EXPECT_EQ(gFrameTimeSamples[24], 24.0);
    ClearFrameTimeSamples();
    EXPECT_TRUE(gFrameTimeSamples.empty());
    EXPECT_EQ(gFrameTimeSamples.capacity(), 36u);
}
