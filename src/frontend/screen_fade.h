// The screen fade. Every change of scene goes through black: the frame loop
// starts a fade-out, waits for SCREEN_FADE_BLACK, switches, and fades in again.
#pragma once
#include <cstdint>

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
// Once per frame after everything else: advances the fade by gFrameDt.
void UpdateScreenFade();
