#include "frontend/screen_fade.h"

#include "objects/pickups.h"
#include "platform/frame_clock.h"
#include "render/primitives.h"
#include "scene/effect_polys.h"

#include <algorithm>
#include <cmath>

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

DrawVertex gScreenOverlayQuad[4] = {};

namespace {


void SetOverlayColour(uint32_t colour) {
    for (DrawVertex& vertex : gScreenOverlayQuad) vertex.colour = colour;
}

// The whole canvas, no texture, no depth, fog or alpha test; overlay mode 2
// (the vertex alpha is the opacity) or 1, with blend function 2 (alpha
// blending) or 1 (additive). The fields the overlay mode stands for are set
// whatever the mode was, so that a state left behind by other drawers cannot
// leak in; afterwards the alpha test is on again.
void DrawOverlayQuad(int16_t overlayMode, int32_t blendFunction) {
    ResetViewport();
    SelectTexturePage(-1);
    SwitchBlendPreset(overlayMode);
    gDrawState.blendEnable = 1;
    gDrawState.useVertexAlpha = overlayMode == 2 ? 1 : 0;
    gDrawState.alphaReference = overlayMode == 2 ? 0 : 128;
    gDrawState.depthTest = 0;
    gDrawState.depthWrite = 0;
    gDrawState.fogEnable = 0;
    gDrawState.alphaTest = 0;
    gDrawState.repeatUv = 0;
    gDrawState.blendFunction = blendFunction;
    DrawPrimitives(gScreenOverlayQuad, PRIM_FAN, 4, nullptr);
    gDrawState.alphaTest = 1;
}

} // namespace

void InitScreenOverlayQuad() {
    gScreenOverlayQuad[0] = CanvasVertex(-0.5f, -0.5f);
    gScreenOverlayQuad[1] = CanvasVertex(639.5f, -0.5f);
    gScreenOverlayQuad[2] = CanvasVertex(639.5f, 479.5f);
    gScreenOverlayQuad[3] = CanvasVertex(-0.5f, 479.5f);
}

void UpdateScreenFade() {
    AdvanceScreenFade(gFrameDt);
    if (gScreenFadeMode == SCREEN_FADE_NONE || gScreenFadeMode == SCREEN_FADE_IN_DONE) return;
    SetOverlayColour(GetScreenFadeColour());
    DrawOverlayQuad(2, 2);
}

void DrawFullScreenOverlay() { DrawOverlayQuad(2, 2); }

uint32_t GetScreenFlashColour(float phase) {
    const double turns = static_cast<double>(phase) * 12.0;
    const double v = std::nearbyint(std::sin(turns * static_cast<double>(kTwoPi)) * 127.0 + 128.0);
    return static_cast<uint32_t>(std::clamp(v, 0.0, 255.0));
}

void DrawScreenFlash() {
    SetOverlayColour(GetScreenFlashColour(gPulseFlashTime));
    DrawOverlayQuad(1, 1);
}
