// The colours of the race's texts and route arrows: the six named colours the
// options offer, the HUD colour setting ("hud_color": 0 default, k the named
// colour k - 1; 2 is never offered and reads as the default) and the colours
// of the split-screen players.
#pragma once
#include <cstdint>

constexpr int32_t HUD_COLOUR_COUNT = 6;
constexpr uint32_t kDefaultHudColour = 0x10EBEB;   // 0xRRGGBB

// "Blue", "Cyan", "Green", "Orange", "Purple", "White" and their 0xRRGGBB values.
extern const wchar_t* const kColourNames[HUD_COLOUR_COUNT];
extern const uint32_t kColourValues[HUD_COLOUR_COUNT];
// The HUD colour of each split-screen view: red, blue, green, yellow.
extern const uint32_t kSplitPlayerColours[4];

// The "hud_color" setting held to 0..6, with 2 read as 0.
int32_t GetHudColourIndex();

// The colour of the HUD texts (0xRRGGBB). While the split-screen set-up is
// active: in a split-screen race the colour of the view being drawn
// (gSplitViewIndex 0..3), else the default. Otherwise the default for index
// 0 and the named colour index - 1 for the others.
uint32_t GetHudColour();
