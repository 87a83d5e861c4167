// The screen fade. Every change of scene goes through black: the frame loop
// starts a fade-out, waits for SCREEN_FADE_BLACK, switches, and fades in again.
//
// The full-screen overlay quad drawn for the fade is also the split-screen
// frame's darkening and the pickup flash.
#pragma once
#include <cstdint>

#include "render/draw_list.h"

enum : int {
    SCREEN_FADE_NONE = 0,
    SCREEN_FADE_IN = 1,        // clearing; becomes SCREEN_FADE_IN_DONE past 1.2
    SCREEN_FADE_BRIGHTEN = 2,  // clearing without end
    SCREEN_FADE_OUT = 3,       // darkening; becomes SCREEN_FADE_BLACK below -0.2
    SCREEN_FADE_DARKEN = 4,    // darkening without end
    SCREEN_FADE_IN_DONE = 5,
    SCREEN_FADE_BLACK = 6,
};

extern int gScreenFadeMode;
// 1 clear, 0 black; runs on to 1.2 and -0.2 before a fade ends, so the last
// frames of a fade are drawn fully clear or fully black.
extern float gScreenFadeAmount;

// Stores the mode; a fade-in starts from black (amount 0), a fade-out from
// clear (amount 1); other modes keep the amount.
void SetScreenFade(int mode);
// Moves the amount by 4 per second of frame time and ends the fade at its limit.
void AdvanceScreenFade(float frameSeconds);
// The overlay colour for the current state (ARGB, black with the fade's
// opacity); 0 when nothing is drawn (no fade, or fade-in finished).
uint32_t GetScreenFadeColour();
// Once per frame after everything else: advances the fade by gFrameDt and
// draws the overlay quad in the fade's colour over the whole canvas (nothing
// with no fade or a finished fade-in).
void UpdateScreenFade();

// The overlay quad: the canvas corners (-0.5, -0.5) .. (639.5, 479.5), w 1;
// its colours are rewritten before every draw.
extern DrawVertex gScreenOverlayQuad[4];
void InitScreenOverlayQuad();
// The quad with its current colours, alpha-blended by their alpha, untextured,
// over the whole canvas; the draw state is left with the alpha test on.
void DrawFullScreenOverlay();
// The pickup flash: blue v = round(sin(t * 2 pi * 12) * 127 + 128) added over
// the canvas, t the pickups' flash timer (12 pulses per unit of the timer).
void DrawScreenFlash();
uint32_t GetScreenFlashColour(float phase);
