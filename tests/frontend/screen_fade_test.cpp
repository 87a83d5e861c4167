#include "frontend/screen_fade.h"
#include "platform/frame_clock.h"

#include <gtest/gtest.h>

namespace {

// Frames of `dt` until the fade leaves `mode` (at most 1000).
int FramesUntilModeChanges(int mode, float dt) {
    int frames = 0;
    while (gScreenFadeMode == mode && frames < 1000) {
        AdvanceScreenFade(dt);
        frames++;
    }
    return frames;
}

TEST(ScreenFade, FadesTakePointThreeSecondsOfFrameTime) {
    struct Case {
        int start;
        int end;
        float dt;
    };
    // (1 + 0.2) / 4 = 0.3 s: 18 frames of 1/60 s, 6 of 0.05 s, 30 of 0.01 s;
    // the fade ends on that frame or, with rounding, the next.
    const Case cases[] = {
        {SCREEN_FADE_OUT, SCREEN_FADE_BLACK, 1.0f / 60.0f},
        {SCREEN_FADE_IN, SCREEN_FADE_IN_DONE, 1.0f / 60.0f},
        {SCREEN_FADE_OUT, SCREEN_FADE_BLACK, 0.05f},
        {SCREEN_FADE_IN, SCREEN_FADE_IN_DONE, 0.01f},
    };
    for (const Case& c : cases) {
        SetScreenFade(c.start);
        const int frames = FramesUntilModeChanges(c.start, c.dt);
        EXPECT_EQ(gScreenFadeMode, c.end) << c.start;
        const float seconds = frames * c.dt;
        EXPECT_GE(seconds, 0.3f - 1e-4f) << c.start << " dt " << c.dt;
        EXPECT_LE(seconds, 0.3f + c.dt + 1e-4f) << c.start << " dt " << c.dt;
        // An ended fade stays where it is.
        const float amount = gScreenFadeAmount;
        for (int i = 0; i < 100; i++) AdvanceScreenFade(c.dt);
        EXPECT_EQ(gScreenFadeMode, c.end);
        EXPECT_EQ(gScreenFadeAmount, amount);
    }
}

TEST(ScreenFade, StartingAFadeSetsItsAmount) {
    gScreenFadeAmount = 0.4f;
    SetScreenFade(SCREEN_FADE_IN);  // from black even when the screen was not black
    EXPECT_EQ(gScreenFadeAmount, 0.0f);
    gScreenFadeAmount = 0.4f;
    SetScreenFade(SCREEN_FADE_OUT);
    EXPECT_EQ(gScreenFadeAmount, 1.0f);
    for (int mode : {SCREEN_FADE_NONE, SCREEN_FADE_BRIGHTEN, SCREEN_FADE_DARKEN, SCREEN_FADE_IN_DONE, SCREEN_FADE_BLACK}) {
        gScreenFadeAmount = 0.4f;
        SetScreenFade(mode);
        EXPECT_EQ(gScreenFadeMode, mode);
        EXPECT_EQ(gScreenFadeAmount, 0.4f) << mode;
    }
}

TEST(ScreenFade, RampsRunWithoutEnd) {
    SetScreenFade(SCREEN_FADE_DARKEN);
    gScreenFadeAmount = 1.0f;
    for (int i = 0; i < 60; i++) AdvanceScreenFade(0.05f);
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_DARKEN);
    EXPECT_NEAR(gScreenFadeAmount, 1.0f - 12.0f, 1e-3f);
    SetScreenFade(SCREEN_FADE_BRIGHTEN);
    for (int i = 0; i < 60; i++) AdvanceScreenFade(0.05f);
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_BRIGHTEN);
    EXPECT_NEAR(gScreenFadeAmount, 1.0f, 1e-3f);
    // Nothing moves without a fade.
    for (int mode : {SCREEN_FADE_NONE, SCREEN_FADE_IN_DONE, SCREEN_FADE_BLACK}) {
        SetScreenFade(mode);
        gScreenFadeAmount = 0.5f;
        AdvanceScreenFade(0.05f);
        EXPECT_EQ(gScreenFadeAmount, 0.5f);
        EXPECT_EQ(gScreenFadeMode, mode);
    }
}

TEST(ScreenFade, UpdateAdvancesByTheFrameTime) {
    SetScreenFade(SCREEN_FADE_OUT);
    gFrameDt = 0.05f;
    UpdateScreenFade();
    EXPECT_NEAR(gScreenFadeAmount, 0.8f, 1e-6f);
    gFrameDt = 0.0f;
    UpdateScreenFade();
    EXPECT_NEAR(gScreenFadeAmount, 0.8f, 1e-6f);
}

TEST(ScreenFade, OverlayColour) {
    struct Case {
        int mode;
        float amount;
        uint32_t colour;
    };
    const Case cases[] = {
        {SCREEN_FADE_NONE, 0.0f, 0u},              // nothing drawn, however dark the amount
        {SCREEN_FADE_IN_DONE, 0.0f, 0u},
        {SCREEN_FADE_BLACK, 1.0f, 0xFF000000u},    // opaque whatever the amount
        {SCREEN_FADE_OUT, 1.0f, 0x00000000u},
        {SCREEN_FADE_OUT, 0.5f, 0x80000000u},      // 255 - trunc(127.5)
        {SCREEN_FADE_IN, -0.2f, 0xFF000000u},      // clamped at opaque
        {SCREEN_FADE_IN, 1.2f, 0x00000000u},       // clamped at clear
        {SCREEN_FADE_DARKEN, -1.0e9f, 0xFF000000u},
        {SCREEN_FADE_BRIGHTEN, 1.0e9f, 0x00000000u},
    };
    for (const Case& c : cases) {
        gScreenFadeMode = c.mode;
        gScreenFadeAmount = c.amount;
        EXPECT_EQ(GetScreenFadeColour(), c.colour) << c.mode << " " << c.amount;
    }
}

} // namespace
