// The replay checks' step runner: which texts name which step, what an
// unknown or near-miss name does, the test mode every call sets, the time of
// "ARCHIVE_AT:" and the format check's line.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "replay/file/replay_folder.h"
#include "replay/replay_services.h"
#include "replay/replay_test_steps.h"

namespace {

// Checks the replay step runner from text to effect. ParseReplayTestStep splits a text into a step
// and its argument, RunReplayTests acts on a whole text, and ParseReplayTestTime reads a time
// argument against a replay length. Tables of cases drive most checks, and the running checks tell
// one outcome from another by the exception text or the captured output. No test here loads a
// replay or records a race, so steps that need one are expected to throw. RunReplayTests leaves
// the global gReplayTestMode set, which is why the fixture saves it before each test and restores
// it afterwards.
class ReplayTestSteps : public ::testing::Test {
protected:
    void SetUp() override { saved_ = gReplayTestMode; }
    void TearDown() override { gReplayTestMode = saved_; }
    bool saved_ = false;
};

// A plain name matches only as a whole and in its exact case. The three names that end in a colon
// match as prefixes and hand on the rest of the text, even when nothing follows; without the colon
// they are unknown.
TEST_F(ReplayTestSteps, WholeNamesAndTheThreePrefixes)
{
    struct Case {
        const char* text;
        REPLAY_TEST_STEP step;
        const char* argument;
    };
    // ARCHIVE_CHECK is itself the beginning of ARCHIVE_CHECK_MIDPOINT, so ARCHIVE_CHECK_MID, which
    // lies between them, must match neither the shorter name nor the unfinished longer one.
    const Case cases[] = {
        {"ARCHIVE_SAVE", REPLAY_STEP_SAVE, ""},
        {"ARCHIVE_SAVE ", REPLAY_STEP_UNKNOWN, ""},            // a known name and more text
        {"ARCHIVE_SAVED", REPLAY_STEP_UNKNOWN, ""},
        {"ARCHIVE_SAVE:x", REPLAY_STEP_UNKNOWN, ""},
        {"archive_save", REPLAY_STEP_UNKNOWN, ""},
        {"ARCHIVE_NOTHING", REPLAY_STEP_UNKNOWN, ""},
        {"ARCHIVE_INPUT_CHECK", REPLAY_STEP_INPUT_CHECK, ""},
        {"ARCHIVE_BROWSER_SCROLL_CHECK", REPLAY_STEP_BROWSER_SCROLL_CHECK, ""},
        {"ARCHIVE_TRANSPORT_BENCH", REPLAY_STEP_TRANSPORT_BENCH, ""},
        {"ARCHIVE_AT:1500.5", REPLAY_STEP_AT, "1500.5"},
        {"ARCHIVE_AT:", REPLAY_STEP_AT, ""},
        {"ARCHIVE_AT", REPLAY_STEP_UNKNOWN, ""},
        {"ARCHIVE_FILE:build/a b.ktr", REPLAY_STEP_FILE, "build/a b.ktr"},
        {"ARCHIVE_VIEW_FILE:x.ktr", REPLAY_STEP_VIEW_FILE, "x.ktr"},
        {"ARCHIVE_VIEW_FILE", REPLAY_STEP_UNKNOWN, ""},
        {"ARCHIVE_CHECK", REPLAY_STEP_CHECK, ""},
        {"ARCHIVE_CHECK_MIDPOINT", REPLAY_STEP_CHECK_MIDPOINT, ""},
        {"ARCHIVE_CHECK_MID", REPLAY_STEP_UNKNOWN, ""},
        {"ARCHIVE_MIDPOINT", REPLAY_STEP_MIDPOINT, ""},
        {"ARCHIVE_EFFECT_FIXTURE", REPLAY_STEP_EFFECT_FIXTURE, ""},
        {"ARCHIVE_SCENE_CHECK", REPLAY_STEP_SCENE_CHECK, ""},
    };
    for (const Case& c : cases) {
        const REPLAY_TEST_CALL call = ParseReplayTestStep(c.text);
        EXPECT_EQ(call.step, c.step) << c.text;
        EXPECT_EQ(call.argument, c.argument) << c.text;
    }
}

// Each fidelity step reaches its own group: the viewer checks want a viewed
// replay, the fixture a recorded race.
TEST_F(ReplayTestSteps, FidelityStepsNeedTheirRaceOrReplay)
{
    struct Case {
        const char* text;
        const char* error;
    };
    const Case cases[] = {
        {"ARCHIVE_EFFECT_FIXTURE", "Cannot create replay effect fixture"},
        {"ARCHIVE_MIDPOINT", "Replay viewer step requires playback"},
        {"ARCHIVE_CHECK_MIDPOINT", "Replay viewer step requires playback"},
        {"ARCHIVE_CHECK", "Replay viewer step requires playback"},
        {"ARCHIVE_OBJECT_AUDIT", "Replay viewer step requires playback"},
        {"ARCHIVE_REVERSE_EFFECT_CHECK", "Replay viewer step requires playback"},
        {"ARCHIVE_EFFECT_AUDIT", "Replay viewer step requires playback"},
        {"ARCHIVE_EXPLOSION_CHECK", "Replay viewer step requires playback"},
        {"ARCHIVE_SCENE_CHECK", "Replay viewer step requires playback"},
    };
    for (const Case& c : cases) {
        // Stays empty when nothing is thrown, so a step that runs through fails the comparison
        // instead of passing unnoticed.
        std::string error;
        try {
            RunReplayTests(c.text);
        } catch (const std::runtime_error& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.text;
    }
}

TEST_F(ReplayTestSteps, AnUnknownStepDoesNothingButSetTheTestMode)
{
    // The third text is a name the parser knows, so the list also covers a known step that must
    // run through without a replay.
    for (const char* text : {"ARCHIVE_NOTHING", "ARCHIVE_SAVE now", "ARCHIVE_INPUT_CHECK"}) {
        // Cleared for each text; otherwise the flag set by the first call would let the later ones
        // pass.
        gReplayTestMode = false;
        EXPECT_NO_THROW(RunReplayTests(text)) << text;
        EXPECT_TRUE(gReplayTestMode) << text;
    }
    // The whole name does act: nothing is recorded here.
    EXPECT_THROW(RunReplayTests("ARCHIVE_SAVE"), std::runtime_error);
}

TEST_F(ReplayTestSteps, ViewerStepsWantAViewedReplay)
{
    for (const char* text : {"ARCHIVE_AT:10", "ARCHIVE_CONTROLS_CHECK", "ARCHIVE_TRANSPORT_BENCH"}) {
        try {
            RunReplayTests(text);
            // This failure does not end the test, so the remaining texts are still tried.
            ADD_FAILURE() << text << " ran without a replay";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "Replay viewer step requires playback") << text;
        }
    }
}

TEST_F(ReplayTestSteps, TheTimeOfArchiveAtIsClampedToTheReplay)
{
    struct Case {
        const char* text;
        bool ok;
        double ms;
    };
    // The replay is 10000 ms long. A number outside it is accepted and moved to the nearer end, so
    // -20 gives 0 and 1e9 gives 10000, while empty text, trailing characters and nan are refused.
    const Case cases[] = {
        {"1500", true, 1500.0},  {"1500.25", true, 1500.25}, {"0", true, 0.0},       {"-20", true, 0.0},
        {"99999", true, 10000.0}, {"10000", true, 10000.0},  {"1e9", true, 10000.0}, {"", false, 0.0},
        {"abc", false, 0.0},     {"12x", false, 0.0},       {"nan", false, 0.0},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a call that returns true without writing the time is caught.
        double ms = -1.0;
        EXPECT_EQ(ParseReplayTestTime(c.text, 10000, &ms), c.ok) << c.text;
        if (c.ok) {
            EXPECT_DOUBLE_EQ(ms, c.ms) << c.text;
        }
    }
}

TEST_F(ReplayTestSteps, TheFormatCheckPassesOnTheCodecAndRunsBeforeTheTestMode)
{
    gReplayTestMode = false;
    // The capture has to start before the call. The comparison covers the whole output with its
    // newline, so any extra printing fails too.
    testing::internal::CaptureStdout();
    RunReplayTests("ARCHIVE_FORMAT_CHECK");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PASS replay numeric format: bounded visual precision, full range and stable encoding\n");
    EXPECT_TRUE(gReplayTestMode);
}

} // namespace
