/*
 * Drives the section profiler with a hand-moved clock and a queue of prepared thread samples, so
 * that each printed number can be worked out exactly. A frame runs from BeginFrame through
 * EndSection calls to EndFrame, and each EndSection books the time since the previous mark to the
 * section it names. EndFrame may then print a CPU_SPIKE line for a frame that reaches the
 * threshold, and a CPU_DETAIL line of averages after 600 frames. The tests capture stdout and
 * compare whole lines, so changing the format means changing the expected texts here. The fake
 * clocks are globals that the fixture resets before each test.
 */
#include "devtools/section_profiler.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>
#include <vector>

namespace {

// A clock the test moves by hand, and a queue of thread samples.
int64_t gFakeNs = 0;
// Samples are handed out in call order, so a test must queue one for each reading the profiler
// will make: one at BeginFrame, one per EndSection and one per Mark.
std::deque<ThreadCpuSample> gFakeThreadSamples;
int gThreadSampleCalls = 0;

int64_t FakeSteadyNs() { return gFakeNs; }
ThreadCpuSample FakeThreadSample() {
    gThreadSampleCalls++;
    // An empty queue yields an invalid sample, which the profiler treats like a failed reading.
    if (gFakeThreadSamples.empty()) return {0, 0, false};
    ThreadCpuSample s = gFakeThreadSamples.front();
    gFakeThreadSamples.pop_front();
    return s;
}
const PROFILER_CLOCKS kFakeClocks = {FakeSteadyNs, FakeThreadSample};

// Adding 0.5 rounds to the nearest nanosecond. A plain cast would cut a product that lands just
// under a whole number, and the exact threshold cases depend on it.
void AdvanceMs(double ms) { gFakeNs += (int64_t)(ms * 1000000.0 + 0.5); }

class SectionProfilerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The clock starts at one second, not zero, so a time measured from an unset mark of zero
        // would come out 1000 ms too long.
        gFakeNs = 1000000000;
        gFakeThreadSamples.clear();
        gThreadSampleCalls = 0;
    }
};

// One frame: each section k runs ms[k] milliseconds of wall time and is closed in
// the given order (section order by default); a negative time skips the section.
template <int N>
void RunFrame(SectionProfiler<N>& p, const std::vector<double>& ms) {
    p.BeginFrame();
    for (int k = 0; k < N && k < (int)ms.size(); k++) {
        // A skipped section neither moves the clock nor closes, so its time stays zero and nothing
        // is added to the next one.
        if (ms[k] < 0) continue;
        AdvanceMs(ms[k]);
        p.EndSection(k);
    }
    p.EndFrame();
}

template <int N>
std::string RunFrames(SectionProfiler<N>& p, int frames, const std::vector<double>& ms) {
    testing::internal::CaptureStdout();
    for (int i = 0; i < frames; i++) RunFrame(p, ms);
    return testing::internal::GetCapturedStdout();
}

PROFILE_SWITCHES Detail() { return {0, true, false}; }
// The order of the values is threshold, detail, thread time.
PROFILE_SWITCHES Spike(double ms, bool threadTime = false) { return {ms, false, threadTime}; }

// Puts an environment variable back as it was when the scope ends, whether it had a value or was
// unset. Set(nullptr) removes the variable, which differs from setting it to an empty value.
struct ScopedEnv {
    explicit ScopedEnv(const char* name) : name_(name) {
        const char* v = std::getenv(name);
        had_ = v != nullptr;
        // The text is copied because a later setenv may invalidate the pointer getenv returned.
        if (had_) old_ = v;
    }
    ~ScopedEnv() {
        if (had_) setenv(name_, old_.c_str(), 1);
        else unsetenv(name_);
    }
    void Set(const char* value) {
        if (value) setenv(name_, value, 1);
        else unsetenv(name_);
    }
    const char* name_;
    bool had_;
    std::string old_;
};

} // namespace

TEST_F(SectionProfilerTest, SwitchesFromTheEnvironment) {
    struct Case {
        const char* spike;
        const char* detail;
        const char* threadTime;
        double threshold;
        bool enabled;
        bool thread;
    };
    // A threshold counts only if the whole text is a positive, finite decimal number; spaces
    // around it and a plus sign are accepted. "16ms", "0x10", "nan" and "-3" all give 0, which
    // leaves the profiler off unless detail is set.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 0, false, false},
        {nullptr, "", nullptr, 0, true, false},       // set with an empty value counts
        {nullptr, "0", "1", 0, true, false},          // thread time needs a threshold
        {"16", nullptr, nullptr, 16, true, false},
        {" 2.5 ", nullptr, "", 2.5, true, true},
        {"+4", nullptr, nullptr, 4, true, false},
        {"0", nullptr, "1", 0, false, false},
        {"-3", nullptr, "1", 0, false, false},
        {"abc", nullptr, "1", 0, false, false},
        {"16ms", nullptr, nullptr, 0, false, false},
        {"", nullptr, nullptr, 0, false, false},
        {"nan", "1", "1", 0, true, false},
        {"inf", nullptr, nullptr, 0, false, false},
        {"0x10", nullptr, nullptr, 0, false, false},
    };
    ScopedEnv spike("KESTRUNE_PROFILE_SPIKE_MS"), detail("KESTRUNE_PROFILE_DETAIL"),
        thread("KESTRUNE_PROFILE_THREAD_TIME");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("spike=") + (c.spike ? c.spike : "(unset)"));
        spike.Set(c.spike);
        detail.Set(c.detail);
        thread.Set(c.threadTime);
        // Reads the environment afresh for each row, unlike ProcessProfileSwitches, which keeps
        // its first result.
        PROFILE_SWITCHES s = ReadProfileSwitches();
        EXPECT_EQ(s.spikeThresholdMs, c.threshold);
        EXPECT_EQ(s.threadTime, c.thread);
        SectionProfiler3 p(s, kFakeClocks, "submit", "render", "present", "audioJoin");
        EXPECT_EQ(p.spikeThresholdMs, c.threshold);
        EXPECT_EQ(p.enabled, c.enabled);
        EXPECT_EQ(p.threadTime, c.thread);
    }
}

TEST_F(SectionProfilerTest, ProcessSwitchesAreReadOnce) {
    ScopedEnv detail("KESTRUNE_PROFILE_DETAIL");
    // Taken by value, so the comparison below does not compare the kept object with itself.
    PROFILE_SWITCHES first = ProcessProfileSwitches();
    // Flips the variable to the opposite of what was read, so a second reading would give a
    // different detail switch.
    detail.Set(first.detail ? nullptr : "1");
    const PROFILE_SWITCHES& again = ProcessProfileSwitches();
    EXPECT_EQ(again.detail, first.detail);
    EXPECT_EQ(again.spikeThresholdMs, first.spikeThresholdMs);
    // The plain constructor takes the process switches.
    SectionProfiler3 p("opengl", "upload", "prepare", "draw");
    EXPECT_EQ(p.enabled, first.detail || first.spikeThresholdMs > 0);
    EXPECT_STREQ(p.category, "opengl");
    EXPECT_STREQ(p.sectionNames[2], "draw");
}

TEST_F(SectionProfilerTest, DisabledPrintsAndMeasuresNothing) {
    // Thread time is asked for but there is neither a threshold nor detail, so the profiler stays
    // off. The 1200 frames cover two detail periods, and the moved clock would show in mark if a
    // frame were measured.
    SectionProfiler3 p({0, false, true}, kFakeClocks, "submit", "render", "present", "audioJoin");
    int64_t markBefore = p.mark;
    std::string out = RunFrames(p, 1200, {20, 30, 40});
    EXPECT_EQ(out, "");
    EXPECT_EQ(p.mark, markBefore);
    EXPECT_EQ(p.detailFrames, 0);
    EXPECT_EQ(p.spikeSamples, 0u);
    EXPECT_EQ(p.detailMs[0], 0);
    EXPECT_EQ(gThreadSampleCalls, 0);
}

TEST_F(SectionProfilerTest, DetailLineEvery600FramesWithoutSpikeLines) {
    SectionProfiler3 p(Detail(), kFakeClocks, "submit", "render", "present", "audioJoin");
    // The line belongs to the 600th frame, so 599 frames must stay silent and one more completes
    // it.
    EXPECT_EQ(RunFrames(p, 599, {1.0, 2.5, 0.25}), "");
    const std::string line = "CPU_DETAIL submit render=1.0000 present=2.5000 audioJoin=0.2500 ms/frame\n";
    EXPECT_EQ(RunFrames(p, 1, {1.0, 2.5, 0.25}), line);
    // Sums start again after the line.
    EXPECT_EQ(p.detailFrames, 0);
    EXPECT_EQ(p.detailMs[1], 0);
    EXPECT_EQ(RunFrames(p, 600, {1.0, 2.5, 0.25}), line);
    EXPECT_EQ(gThreadSampleCalls, 0);
}

TEST_F(SectionProfilerTest, DetailDividesBy600EvenForSkippedSections) {
    SectionProfiler2 p(Detail(), kFakeClocks, "audio", "voices", "mixSubmit");
    testing::internal::CaptureStdout();
    // The second section runs in every other frame: 300 * 3.0 ms = 900 ms, and 900 / 600 = 1.5.
    // Dividing by the frames that ran it would print 3.0.
    for (int i = 0; i < 600; i++) RunFrame(p, {0.5, i % 2 ? 3.0 : -1.0});
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CPU_DETAIL audio voices=0.5000 mixSubmit=1.5000 ms/frame\n");
}

TEST_F(SectionProfilerTest, SpikeLineFromTheThresholdOn) {
    struct Case {
        std::vector<double> ms;
        const char* line;  // nullptr: no line
    };
    // The threshold is inclusive: 10 + 6 = 16 prints, 15.9999 does not. In the last row 16.00006
    // is rounded to 16.0001 in the text, and the two skipped sections print as zero.
    const Case cases[] = {
        {{10, 6, 0}, "CPU_SPIKE submit sample=1 total=16.0000 render=10.0000 present=6.0000 audioJoin=0.0000 ms\n"},
        {{10, 5.9999, 0}, nullptr},
        {{0.125, 20, 3.5}, "CPU_SPIKE submit sample=1 total=23.6250 render=0.1250 present=20.0000 audioJoin=3.5000 ms\n"},
        {{-1, 16.00006, -1}, "CPU_SPIKE submit sample=1 total=16.0001 render=0.0000 present=16.0001 audioJoin=0.0000 ms\n"},
    };
    for (const Case& c : cases) {
        SectionProfiler3 p(Spike(16), kFakeClocks, "submit", "render", "present", "audioJoin");
        EXPECT_EQ(RunFrames(p, 1, c.ms), c.line ? c.line : "");
    }
}

TEST_F(SectionProfilerTest, SampleNumberCountsEveryFrame) {
    SectionProfiler3 p(Spike(16), kFakeClocks, "submit", "render", "present", "audioJoin");
    // Four frames of 3 ms print nothing but still count, so the slow frame after them is sample 5.
    EXPECT_EQ(RunFrames(p, 4, {1, 1, 1}), "");
    EXPECT_EQ(RunFrames(p, 1, {8, 8, 1}),
              "CPU_SPIKE submit sample=5 total=17.0000 render=8.0000 present=8.0000 audioJoin=1.0000 ms\n");
    // The frame's sums start again at every frame.
    EXPECT_EQ(RunFrames(p, 1, {1, 1, 1}), "");
    EXPECT_EQ(p.spikeSamples, 6u);
}

TEST_F(SectionProfilerTest, SpikeThresholdAlsoPrintsDetailLines) {
    // An enabled profiler prints the 600-frame averages whatever enabled it.
    SectionProfiler3 p(Spike(100), kFakeClocks, "submit", "render", "present", "audioJoin");
    // Each frame takes 12 ms, far below the threshold of 100, so the averages are the only output.
    EXPECT_EQ(RunFrames(p, 600, {2, 4, 6}),
              "CPU_DETAIL submit render=2.0000 present=4.0000 audioJoin=6.0000 ms/frame\n");
    EXPECT_EQ(p.spikeSamples, 600u);
}

TEST_F(SectionProfilerTest, SectionsClosedInAnyOrder) {
    SectionProfiler3 p(Spike(1), kFakeClocks, "instances", "visibility", "lighting", "draw");
    testing::internal::CaptureStdout();
    p.BeginFrame();
    AdvanceMs(2);
    // Time goes to the section being closed, and repeated closes add up: section 2 gets 2 + 1 = 3
    // ms, section 0 gets 3 ms, and section 1, which is not closed, prints as zero.
    p.EndSection(2);
    AdvanceMs(3);
    p.EndSection(0);
    AdvanceMs(1);
    p.EndSection(2);
    p.EndSection(7);   // out of range: ignored
    p.EndSection(-1);
    p.EndFrame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CPU_SPIKE instances sample=1 total=6.0000 visibility=3.0000 lighting=0.0000 draw=3.0000 ms\n");
}

TEST_F(SectionProfilerTest, MarkLeavesTheGapOutOfEverySection) {
    // Sections that time single calls inside a longer walk: what lies between
    // a closed section and the next mark belongs to none, thread time too.
    SectionProfiler2 p(Spike(1, true), kFakeClocks, "movement", "cars", "objects");
    // The four readings come from BeginFrame, EndSection(0), Mark and EndSection(1). Thread time
    // is (11000 - 1000) + (51000 - 41000) = 20000 units of 100 ns, or 2 ms; the 30000 units and 30
    // cycles up to Mark are dropped, like the 5 ms of wall time.
    gFakeThreadSamples = {{1000, 10, true}, {11000, 20, true}, {41000, 50, true}, {51000, 60, true}};
    testing::internal::CaptureStdout();
    p.BeginFrame();
    AdvanceMs(2);
    p.EndSection(0);
    AdvanceMs(5);   // the walk between two calls
    p.Mark();
    AdvanceMs(1);
    p.EndSection(1);
    p.EndFrame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "CPU_SPIKE movement sample=1 total=3.0000 cars=2.0000 objects=1.0000"
              " threadMsQuantized=2.0000 threadCycles=20 carsCycles=10 objectsCycles=10 ms\n");
}

TEST_F(SectionProfilerTest, SevenSectionSpikeLineLayout) {
    SectionProfiler7 p(Spike(0.5), kFakeClocks, "raceUpdate", "setup", "ai", "physics", "triggers",
                       "timers", "sparks", "scene");
    EXPECT_EQ(RunFrames(p, 1, {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7}),
              "CPU_SPIKE raceUpdate sample=1 total=2.8000 setup=0.1000 ai=0.2000 physics=0.3000 "
              "triggers=0.4000 timers=0.5000 sparks=0.6000 scene=0.7000 ms\n");
}

TEST_F(SectionProfilerTest, ThreadTimePartOfTheSpikeLine) {
    SectionProfiler3 p(Spike(16, true), kFakeClocks, "commandWork", "indirect", "keys", "record");
    // cpuTime in 100 ns units: sections take 1.5, 0.25 and 10 ms of thread time.
    gFakeThreadSamples = {{1000, 500, true}, {16000, 2500, true}, {18500, 2600, true}, {118500, 9600, true}};
    EXPECT_EQ(RunFrames(p, 1, {2, 4, 12}),
              "CPU_SPIKE commandWork sample=1 total=18.0000 indirect=2.0000 keys=4.0000 record=12.0000"
              " threadMsQuantized=11.7500 threadCycles=9100 indirectCycles=2000 keysCycles=100"
              " recordCycles=7000 ms\n");
    // One reading opens the frame and one closes each section; EndFrame takes none.
    EXPECT_EQ(gThreadSampleCalls, 4);
}

TEST_F(SectionProfilerTest, FailedThreadSampleDropsTheThreadPartForThatFrame) {
    SectionProfiler3 p(Spike(1, true), kFakeClocks, "commandWork", "indirect", "keys", "record");
    // The second section's reading fails; the third one succeeds but the chain is broken.
    gFakeThreadSamples = {{0, 0, true}, {100, 10, true}, {0, 0, false}, {300, 30, true}};
    EXPECT_EQ(RunFrames(p, 1, {1, 1, 1}),
              "CPU_SPIKE commandWork sample=1 total=3.0000 indirect=1.0000 keys=1.0000 record=1.0000 ms\n");
    EXPECT_EQ(p.threadMs[0], 0.01);
    EXPECT_EQ(p.threadMs[1], 0);
    EXPECT_EQ(p.threadMs[2], 0);
    // A failed first reading breaks the whole frame's chain.
    gFakeThreadSamples = {{0, 0, false}, {100, 10, true}, {200, 20, true}, {300, 30, true}};
    EXPECT_EQ(RunFrames(p, 1, {1, 1, 1}),
              "CPU_SPIKE commandWork sample=2 total=3.0000 indirect=1.0000 keys=1.0000 record=1.0000 ms\n");
    // The next frame starts a fresh chain.
    gFakeThreadSamples = {{0, 0, true}, {10000, 1, true}, {20000, 2, true}, {30000, 3, true}};
    EXPECT_EQ(RunFrames(p, 1, {1, 1, 1}),
              "CPU_SPIKE commandWork sample=3 total=3.0000 indirect=1.0000 keys=1.0000 record=1.0000"
              " threadMsQuantized=3.0000 threadCycles=3 indirectCycles=1 keysCycles=1 recordCycles=1 ms\n");
}

TEST_F(SectionProfilerTest, ThreadTimeIsNotSampledWithoutItsSwitch) {
    SectionProfiler3 p(Spike(1, false), kFakeClocks, "submit", "render", "present", "audioJoin");
    // Each 3 ms frame is over the 1 ms threshold, so spike lines are produced, yet the thread
    // clock must stay untouched.
    RunFrames(p, 3, {1, 1, 1});
    EXPECT_EQ(gThreadSampleCalls, 0);
}

TEST(SectionProfilerLines, LongNamesAreCutButKeepTheEnding) {
    std::string longName(5000, 'x');
    const char* names[2] = {longName.c_str(), "b"};
    double ms[2] = {1, 2};
    uint64_t cycles[2] = {0, 0};
    char line[256];
    FormatSpikeLine(line, sizeof line, "cat", names, ms, 2, 1, 3, true, 0, 0, cycles);
    std::string s = line;
    // The text fills the buffer up to the terminator: 255 characters of 256. The start and the
    // unit at the end survive, so a cut line still ends with a newline and does not run into the
    // next one.
    EXPECT_EQ(s.size(), sizeof line - 1);
    EXPECT_EQ(s.substr(0, 30), "CPU_SPIKE cat sample=1 total=3");
    EXPECT_EQ(s.substr(s.size() - 4), " ms\n");
    FormatDetailLine(line, sizeof line, "cat", names, ms, 2, 600);
    s = line;
    EXPECT_EQ(s.substr(s.size() - 10), " ms/frame\n");
}

TEST(SampleThreadCpuTime, ReadsTheCallingThread) {
    ThreadCpuSample a = SampleThreadCpuTime();
    // volatile keeps the compiler from dropping the loop, which is there only to use processor
    // time between the readings.
    volatile uint64_t sink = 0;
    for (int i = 0; i < 2000000; i++) sink = sink + (uint64_t)i;
    ThreadCpuSample b = SampleThreadCpuTime();
    EXPECT_TRUE(a.valid);
    EXPECT_TRUE(b.valid);
    // Equal values are allowed here, since cpuTime may be too coarse to move during the loop,
    // while the cycle count must rise.
    EXPECT_GE(b.cpuTime, a.cpuTime);
    EXPECT_GT(b.cycles, a.cycles);
}
