// The title band at the top of the screen. The menus (or any code that wants
// a title without a page) write gPublishedTitle and set gTitlePublished every
// frame (frontend/frontend_services.h); the frame loop clears the flag at the
// start of each frame and calls UpdateMenuTitle after the menus. The band
// slides down while a title is published and back up 0.28 s after publishing
// stops; a new title scrambles in, each character settling between 0.12 and
// 0.55 s after the change, through characters of a similar width.
#pragma once
#include <cstdint>

constexpr float TITLE_SCRAMBLE_SETTLED = 0.55f;   // seconds
constexpr float TITLE_BAND_FADE_SECONDS = 0.28f;

extern wchar_t gShownTitle[256];    // the title being shown and animated
extern uint32_t gTitleChangeCount;  // counts changes of the shown title; seeds the scramble
extern float gTitleScrambleTime;    // seconds since the last change, at most TITLE_SCRAMBLE_SETTLED
extern float gTitleBandAlpha;       // 0..1, the band's slide

// The 32-bit integer hash of the scramble.
uint32_t MixTitleHash(uint32_t x);
// gShownTitle centred at x = 320 with its vertical centre at y, at the
// current text scale, each still-scrambling character replaced.
void DrawMenuTitle(float y);
