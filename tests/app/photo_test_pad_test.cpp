// Photo mode's virtual pad: what it holds reads back through SDL's gamepad
// mapping, and the whole input check passes with it.
#include "app/input_scenario.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "app/input.h"
#include "race/photo_mode.h"
#include "test_support.h"

namespace {

// GoogleTest runs TearDown even after SetUp has skipped, so started_ keeps the quit paired with a
// successful init.
class PhotoTestPadTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) GTEST_SKIP() << SDL_GetError();
        started_ = true;
    }
    void TearDown() override {
        if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    }
    bool started_ = false;
};

TEST_F(PhotoTestPadTest, HeldControlsReadBackAndTheHintIsPutBack) {
    // An explicit 0 gives the pad something to put back; the last part of the test looks for it.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "0");
    GAMEPAD_STATE held = {};
    held.axes[AXIS_LEFT_Y] = -24000;
    held.axes[AXIS_RIGHT_X] = 24000;
    held.axes[AXIS_RIGHT_TRIGGER] = 24000;
    held.buttons[PAD_LEFT_SHOULDER] = held.buttons[PAD_DPAD_UP] = held.buttons[PAD_SOUTH] = true;
    const GAMEPAD_STATE pad = ReadPhotoTestPad(held);
    EXPECT_NE(pad.id, 0u);
    EXPECT_EQ(pad.axes[AXIS_LEFT_Y], -24000);
    EXPECT_EQ(pad.axes[AXIS_RIGHT_X], 24000);
    // The trigger may come back up to 2 units off, while the stick axes must match exactly.
    EXPECT_NEAR(pad.axes[AXIS_RIGHT_TRIGGER], 24000, 2);
    EXPECT_EQ(pad.axes[AXIS_LEFT_X], 0);
    EXPECT_EQ(pad.axes[AXIS_LEFT_TRIGGER], 0);
    // Buttons that are not held must read released, so a press mapped to the wrong button fails
    // with its number.
    for (int32_t b = 0; b < kPadButtonCount; ++b)
        EXPECT_EQ(pad.buttons[b], b == PAD_LEFT_SHOULDER || b == PAD_DPAD_UP || b == PAD_SOUTH) << b;
    // The fallback is SDL_TRUE, so a hint that was cleared instead of restored fails here too.
    EXPECT_FALSE(SDL_GetHintBoolean(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, SDL_TRUE));
    EXPECT_EQ(SDL_NumJoysticks(), 0);   // let go again
}

TEST_F(PhotoTestPadTest, TheInputCheckPassesWithTheVirtualPad) {
    ResetCameras();
    CAMERA* const kept = gCurrentCamera;
    gCurrentCamera = AllocCamera(1);
    gPhotoModeActive = true;   // the check needs photo mode on and nothing else of it
    gPhotoFov = 60.0f;
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(RunPhotoTestStep("PHOTO_INPUT_CHECK", ReadPhotoTestPad));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PASS photo keyboard, mouse wheel, virtual gamepad axes/buttons and single capture per press\n");
    gPhotoModeActive = false;
    // Drops any capture request left by the check's presses.
    gPhotoSaveRequested = false;
    ResetCameras();
    // Set after ResetCameras, so the pointer does not stay on this test's camera.
    gCurrentCamera = kept;
}

} // namespace
