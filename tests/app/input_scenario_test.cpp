// The mixed keyboard and gamepad scenario, driven by SDL's virtual joysticks.
#include "test_support.h"
#include "app/input_scenario.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>

#include "app/input.h"
#include "app/window.h"

namespace {

// Video is started and stopped again, so the scenario begins with SDL shut down. On failure
// nothing is shut down, and SDL_GetError still holds the reason for the skip message.
bool HaveDisplay() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    SDL_Quit();
    return true;
}

struct Bindings {
    const char* what;
    int32_t pauseKey, pausePad, firePad;
};

class MixedInputTest : public ::testing::TestWithParam<Bindings> {};

TEST_P(MixedInputTest, PrintsBothPassLines) {
    if (!HaveDisplay()) KS_SKIP_WITHOUT_DISPLAY(SDL_GetError());
    const Bindings& b = GetParam();
    ResetDefaultBindings();
    // Three bindings are set over the defaults, so the second row shows that the scenario reads
    // the tables instead of assuming P, Start and South.
    gKeyBindings[ACTION_PAUSE] = b.pauseKey;
    gPadBindings[ACTION_PAUSE] = b.pausePad;
    gPadBindings[ACTION_FIRE] = b.firePad;
    // The scenario has to put the records back byte for byte; this copy is what the memcmp below
    // compares with.
    LocalInputState before[4];
    std::memcpy(before, gLocalInputs, sizeof before);

    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(TestMixedInput());
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("PASS split input: join order, held Start, keyboard isolation, stable device identity\n"),
              std::string::npos) << out;
    EXPECT_NE(out.find("PASS mixed menu input: keyboard, two controllers, held buttons, repeat reset, "
                       "independent driving bindings\n"),
              std::string::npos) << out;
    EXPECT_LT(out.find("PASS split"), out.find("PASS mixed"));

    EXPECT_EQ(0, std::memcmp(before, gLocalInputs, sizeof before));
    EXPECT_EQ(gMainWindow, nullptr);  // the window it made is gone again
    for (auto* pad : gGamepads) EXPECT_EQ(pad, nullptr);
    ResetDefaultBindings();
}

// A test name may not contain a space, so the names come from the index and not from the what
// text.
INSTANTIATE_TEST_SUITE_P(Bindings, MixedInputTest,
                         ::testing::Values(Bindings{"defaults", SDL_SCANCODE_P, PAD_START, PAD_SOUTH},
                                           Bindings{"platform check", SDL_SCANCODE_Q, PAD_EAST, PAD_WEST}),
                         [](const auto& info) { return info.index == 0 ? "Defaults" : "PlatformCheck"; });

TEST(MixedInputFailureTest, AWrongBindingIsReported) {
    if (!HaveDisplay()) KS_SKIP_WITHOUT_DISPLAY(SDL_GetError());
    ResetDefaultBindings();
    // An unbound flip key: the keyboard flip check must report it.
    gKeyBindings[ACTION_FLIP] = 0;
    try {
        TestMixedInput();
        ADD_FAILURE() << "no failure reported";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Keyboard right-car binding stopped working");
    }
    // The window has to be gone after the throw as well. The unbound key is a global, so the
    // defaults are put back for the tests that follow.
    EXPECT_EQ(gMainWindow, nullptr);
    ResetDefaultBindings();
}

} // namespace
