/*
 * Drives the screen fade through its global mode and amount and checks the result at three depths:
 * how the amount moves with time, which colour a mode and amount give, and which batch ends up in
 * the frame. SetScreenFade picks the mode, AdvanceScreenFade moves the amount by an explicit time
 * step, and UpdateScreenFade does the same with gFrameDt and also draws the overlay. The mode and
 * amount are shared by all the tests here, so each one sets what it depends on before it checks
 * anything. The fixture further down freezes the frame time, so that a drawn colour belongs
 * exactly to the amount the test stored.
 */
#include "frontend/screen_fade.h"
#include "objects/pickups.h"
#include "platform/frame_clock.h"
#include "render/render_fixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Frames of `dt` until the fade leaves `mode` (at most 1000).
int FramesUntilModeChanges(int mode, float dt) {
    // Returns 0 when the mode is already a different one. The cap turns a fade that never ends
    // into a failed check in the caller instead of a hang.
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
        // Starting a fade in or out also resets its amount, so no case inherits the end value of
        // the one before.
        SetScreenFade(c.start);
        const int frames = FramesUntilModeChanges(c.start, c.dt);
        EXPECT_EQ(gScreenFadeMode, c.end) << c.start;
        // Ending early is never accepted, ending one frame late is. With 0.05 s frames, 6 frames
        // give 0.30 s and 7 give 0.35 s, both within 0.2999 to 0.3501; 8 frames would fail. The
        // extra 1e-4 absorbs float rounding.
        const float seconds = frames * c.dt;
        EXPECT_GE(seconds, 0.3f - 1e-4f) << c.start << " dt " << c.dt;
        EXPECT_LE(seconds, 0.3f + c.dt + 1e-4f) << c.start << " dt " << c.dt;
        // An ended fade stays where it is.
        const float amount = gScreenFadeAmount;
        // The comparison afterwards is exact, because an ended fade may not move the amount even
        // by a rounding error.
        for (int i = 0; i < 100; i++) AdvanceScreenFade(c.dt);
        EXPECT_EQ(gScreenFadeMode, c.end);
        EXPECT_EQ(gScreenFadeAmount, amount);
    }
}

TEST(ScreenFade, StartingAFadeSetsItsAmount) {
    // 0.4 is neither start value, so a fade that left the old amount alone would be noticed.
    gScreenFadeAmount = 0.4f;
    SetScreenFade(SCREEN_FADE_IN);  // from black even when the screen was not black
    EXPECT_EQ(gScreenFadeAmount, 0.0f);
    gScreenFadeAmount = 0.4f;
    SetScreenFade(SCREEN_FADE_OUT);
    EXPECT_EQ(gScreenFadeAmount, 1.0f);
    // The five remaining modes take over whatever amount is there.
    for (int mode : {SCREEN_FADE_NONE, SCREEN_FADE_BRIGHTEN, SCREEN_FADE_DARKEN, SCREEN_FADE_IN_DONE, SCREEN_FADE_BLACK}) {
        gScreenFadeAmount = 0.4f;
        SetScreenFade(mode);
        EXPECT_EQ(gScreenFadeMode, mode);
        EXPECT_EQ(gScreenFadeAmount, 0.4f) << mode;
    }
}

TEST(ScreenFade, RampsRunWithoutEnd) {
    SetScreenFade(SCREEN_FADE_DARKEN);
    // Set by hand, since starting this mode keeps the old amount.
    gScreenFadeAmount = 1.0f;
    // 60 steps of 0.05 s at 4 per second move the amount by 12, from 1 to -11, far beyond the
    // point where a fade out would have ended.
    for (int i = 0; i < 60; i++) AdvanceScreenFade(0.05f);
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_DARKEN);
    EXPECT_NEAR(gScreenFadeAmount, 1.0f - 12.0f, 1e-3f);
    SetScreenFade(SCREEN_FADE_BRIGHTEN);
    // The ramp up starts from the -11 left by the ramp down, so the same 60 steps bring it back to
    // 1. The tolerance covers the rounding of 120 additions.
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
    // One frame of 0.05 s at 4 per second takes 0.2 off the starting amount of 1.
    EXPECT_NEAR(gScreenFadeAmount, 0.8f, 1e-6f);
    // A frame of zero length leaves the amount where it is.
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
        // Both globals are written directly because SetScreenFade would replace the amount for a
        // fade in or out.
        gScreenFadeMode = c.mode;
        gScreenFadeAmount = c.amount;
        // The amount is the clearness of the picture, and the opacity in the top byte runs the
        // other way. The cases of plus and minus 1e9 ask for a limit before any conversion to a
        // 32-bit integer, which 1e9 * 255 would not fit.
        EXPECT_EQ(GetScreenFadeColour(), c.colour) << c.mode << " " << c.amount;
    }
}

// The overlay as the frame draws it: one untextured quad over the whole canvas.
class ScreenOverlay : public kstest::RenderFrameTest {
protected:
    void SetUp() override {
        RenderFrameTest::SetUp();
        InitScreenOverlayQuad();
        savedDt_ = gFrameDt;
        savedFlash_ = gPulseFlashTime;
        // With no frame time UpdateScreenFade draws the stored amount without moving it first.
        gFrameDt = 0.0f;
    }
    void TearDown() override {
        gFrameDt = savedDt_;
        gPulseFlashTime = savedFlash_;
        SetScreenFade(SCREEN_FADE_NONE);
        RenderFrameTest::TearDown();
    }
    // The colours of the quad drawn by the last batch; empty with no batch.
    std::vector<uint32_t> DrawnColours() const {
        std::vector<uint32_t> colours;
        if (gFrameBatches.empty()) return colours;
        const DrawBatch& batch = gFrameBatches.back();
        // The vertices of all batches share one array, so the quad starts at the batch's own first
        // index.
        for (uint32_t i = 0; i < batch.vertexCount; i++) colours.push_back(gFrameVertices[batch.firstVertex + i].colour);
        return colours;
    }
    float savedDt_ = 0.0f;
    float savedFlash_ = 0.0f;
};

TEST_F(ScreenOverlay, TheQuadCoversTheCanvas) {
    // A 640 x 480 canvas shifted by half a pixel to the left and up.
    const float corners[4][2] = {{-0.5f, -0.5f}, {639.5f, -0.5f}, {639.5f, 479.5f}, {-0.5f, 479.5f}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(gScreenOverlayQuad[i].x, corners[i][0]) << i;
        EXPECT_EQ(gScreenOverlayQuad[i].y, corners[i][1]) << i;
        EXPECT_EQ(gScreenOverlayQuad[i].w, 1.0f) << i;
    }
}

TEST_F(ScreenOverlay, EachFadeStateDrawsItsOpacity) {
    struct Case {
        int mode;
        float amount;
        bool drawn;
        uint32_t colour;
    };
    const Case cases[] = {
        {SCREEN_FADE_NONE, 0.0f, false, 0},
        {SCREEN_FADE_IN_DONE, 0.0f, false, 0},
        {SCREEN_FADE_BLACK, 0.7f, true, 0xFF000000u},
        {SCREEN_FADE_IN, 0.25f, true, uint32_t(255 - 63) << 24},
        {SCREEN_FADE_BRIGHTEN, 0.5f, true, uint32_t(255 - 127) << 24},
        {SCREEN_FADE_OUT, 0.75f, true, uint32_t(255 - 191) << 24},
        {SCREEN_FADE_DARKEN, 1.0f, true, 0u},
        {SCREEN_FADE_OUT, -0.1f, true, 0xFF000000u},   // the frame in which the fade ends is drawn too
    };
    for (const Case& c : cases) {
        // Emptied for each case, so the count of one batch below covers this case alone.
        gFrameBatches.clear();
        gFrameVertices.clear();
        gScreenFadeMode = c.mode;
        gScreenFadeAmount = c.amount;
        // Starts switched off, so that finding it on afterwards proves the drawing itself set it.
        gDrawState.alphaTest = 0;
        UpdateScreenFade();
        if (!c.drawn) {
            EXPECT_TRUE(gFrameBatches.empty()) << c.mode;
            continue;
        }
        ASSERT_EQ(gFrameBatches.size(), 1u) << c.mode;
        const DrawBatch& batch = gFrameBatches.back();
        EXPECT_EQ(batch.blendMode, BLEND_MODE_ALPHA) << c.mode;
        EXPECT_EQ(batch.useVertexAlpha, 1) << c.mode;
        // With a positive reference the faint end of a fade, where the alpha is close to 0, would
        // be cut away.
        EXPECT_LE(batch.alphaReference, 0.0f) << c.mode << " nothing discarded";
        EXPECT_EQ(batch.depthTest, 0) << c.mode;
        EXPECT_EQ(batch.texture, 0u) << c.mode << " untextured";
        // For the amount 0.25, 0.25 * 255 = 63.75 is cut to 63 and the alpha is 192.
        EXPECT_EQ(DrawnColours(), std::vector<uint32_t>(batch.vertexCount, c.colour)) << c.mode;
        EXPECT_EQ(gDrawState.alphaTest, 1) << "the alpha test is on again afterwards";
    }
}

TEST_F(ScreenOverlay, TheFlashAddsAPulsingBlue) {
    // v = round(sin(t * 2 pi * 12) * 127 + 128): 128 at 0, 255 a quarter pulse on, 1 three quarters on.
    EXPECT_EQ(GetScreenFlashColour(0.0f), 128u);
    EXPECT_EQ(GetScreenFlashColour(1.0f / 48.0f), 255u);
    EXPECT_EQ(GetScreenFlashColour(3.0f / 48.0f), 1u);
    EXPECT_EQ(GetScreenFlashColour(1.0f / 12.0f), 128u);   // twelve pulses per unit
    // About 22 samples fall in each pulse. A value above 255 would spill out of the blue byte into
    // green.
    for (float t = 0.0f; t < 1.0f; t += 0.0037f) EXPECT_LE(GetScreenFlashColour(t), 255u) << t;

    // A quarter of a pulse, where the blue is at its peak of 255.
    gPulseFlashTime = 1.0f / 48.0f;
    gDrawState.alphaTest = 0;
    DrawScreenFlash();
    ASSERT_EQ(gFrameBatches.size(), 1u);
    EXPECT_EQ(gFrameBatches.back().blendMode, BLEND_MODE_ADDITIVE);
    EXPECT_EQ(DrawnColours(), std::vector<uint32_t>(gFrameBatches.back().vertexCount, 0x000000FFu));
    EXPECT_EQ(gDrawState.alphaTest, 1);
}

} // namespace
