// The replay viewer's keyboard check: refused without playback, passing while
// a replay is viewed, the input records put back.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "app/input.h"
#include "app/input_scenario.h"
#include "replay/replay_services.h"

namespace {

TEST(ReplayKeyboardBindings, RequiresPlayback)
{
    // The flag is a global, so the test sets it instead of relying on what ran before.
    gReplayViewing = false;
    try {
        TestReplayKeyboardBindings();
        FAIL() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Replay input test requires playback");
    }
}

TEST(ReplayKeyboardBindings, PassesDuringPlaybackAndPutsTheInputBack)
{
    ResetDefaultBindings();
    gReplayViewing = true;
    gDrivingBindingsActive = true;
    LocalInputState before[4];
    // The raw bytes of all four records are kept, so the memcmp after the call notices a change in
    // any field without naming the fields.
    std::memcpy(before, gLocalInputs, sizeof before);
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(TestReplayKeyboardBindings());
    const std::string out = testing::internal::GetCapturedStdout();
    // Cleared again for later tests; the EXPECT checks below do not need playback.
    gReplayViewing = false;
    EXPECT_NE(out.find("PASS replay keyboard: arrows, Enter and Escape use menu bindings\n"), std::string::npos)
        << out;
    // The check must also leave the driving bindings switched on, as they were before the call.
    EXPECT_TRUE(gDrivingBindingsActive);
    EXPECT_EQ(std::memcmp(before, gLocalInputs, sizeof before), 0);
    gDrivingBindingsActive = false;
}

} // namespace
