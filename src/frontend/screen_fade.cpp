#include "frontend/screen_fade.h"

#include "platform/frame_clock.h"

#include <algorithm>

int gScreenFadeMode = SCREEN_FADE_NONE;
float gScreenFadeAmount = 0.0f;

static const float kFadeRate = 4.0f;  // amount per second: a whole fade takes (1 + 0.2) / 4 = 0.3 s

void SetScreenFade(int mode) {
    gScreenFadeMode = mode;
    if (mode == SCREEN_FADE_IN) gScreenFadeAmount = 0.0f;
    else if (mode == SCREEN_FADE_OUT) gScreenFadeAmount = 1.0f;
}

void AdvanceScreenFade(float frameSeconds) {
    const float step = kFadeRate * frameSeconds;
    switch (gScreenFadeMode) {
    case SCREEN_FADE_IN:
        gScreenFadeAmount += step;
        if (gScreenFadeAmount > 1.2f) gScreenFadeMode = SCREEN_FADE_IN_DONE;
        break;
    case SCREEN_FADE_BRIGHTEN:
        gScreenFadeAmount += step;
        break;
    case SCREEN_FADE_OUT:
        gScreenFadeAmount -= step;
        if (gScreenFadeAmount < -0.2f) gScreenFadeMode = SCREEN_FADE_BLACK;
        break;
    case SCREEN_FADE_DARKEN:
        gScreenFadeAmount -= step;
        break;
    default:
        break;
    }
}

uint32_t GetScreenFadeColour() {
    switch (gScreenFadeMode) {
    case SCREEN_FADE_BLACK:
        return 0xFF000000u;
    case SCREEN_FADE_IN:
    case SCREEN_FADE_BRIGHTEN:
    case SCREEN_FADE_OUT:
    case SCREEN_FADE_DARKEN: {
        // The ramps of modes 2 and 4 run without end: hold the amount in a range
        // where the truncation is defined; the clamp below gives the same colour.
        const float amount = std::clamp(gScreenFadeAmount, -1.0f, 2.0f);
        const float opacity = 255.0f - static_cast<float>(static_cast<int32_t>(amount * 255.0f));
        const uint32_t alpha = static_cast<uint32_t>(std::clamp(opacity, 0.0f, 255.0f));
        return alpha << 24;
    }
    default:
        return 0;
    }
}

void UpdateScreenFade() {
    // The overlay quad in GetScreenFadeColour() is drawn by the menus once they exist.
    AdvanceScreenFade(gFrameDt);
}
