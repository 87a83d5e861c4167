// The rainbow ribbon along the intro's flight path: 100 points resampled from
// the position keys between frame 60 and the end frame, hanging up to 25 units
// below the path at its start, coloured from magenta through blue, cyan, green
// and yellow to red, and drawn as a band that widens towards its head.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct KEY_ANIMATION;

constexpr int32_t INTRO_RIBBON_POINTS = 100;

extern int32_t gIntroRibbonCount;                         // 100 once built, 0 when freed
extern VECTOR3 gIntroRibbonPoints[INTRO_RIBBON_POINTS];
extern uint32_t gIntroRibbonColours[INTRO_RIBBON_POINTS];   // 0x00RRGGBB

// The key frame point j samples: 60 + j · (endFrame − 60) / 100.
int32_t IntroRibbonSampleFrame(int32_t j, int32_t endFrame);
// Colour of point j: hue max(0, 360 − 4.1 j).
uint32_t IntroRibbonColour(int32_t j);
// Fills the points and colours from the set's position keys.
void BuildIntroRibbon(const KEY_ANIMATION& anim, int32_t endFrame);
void FreeIntroRibbon();
// Draws the first min(n, 100) points with the current view on texture page 1.
void DrawIntroRibbon(int32_t n);
