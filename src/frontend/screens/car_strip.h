// The strip of car-box pictures under the 2-D car selection's preview: the
// selected car in the middle and larger, a selection change gliding the strip
// sideways, a click on a picture choosing that car (and opening the preview
// dialog), the mouse wheel over the strip scrolling through the cars, and,
// while the dialog is open, clicks on the arrows beside the skin line
// stepping the skin. Split-screen car choice draws it enlarged inside each
// player's view.
#pragma once
#include <cstdint>

// Instance 0 serves the single-screen page, 1 + p split-screen player p.
constexpr int32_t CAR_STRIP_INSTANCES = 5;
constexpr float CAR_STRIP_STEP = 88.0f;        // between picture centres (x 1.6 in split-screen)
constexpr float CAR_STRIP_HEIGHT = 100.0f;
constexpr int32_t CAR_STRIP_NEXT_SKIN = -2;
constexpr int32_t CAR_STRIP_PREVIOUS_SKIN = -3;

struct CAR_STRIP_INSTANCE {
    int32_t lastCar = -1;        // the selection the strip saw last
    float offset = 0.0f;         // glide offset in canvas units, decaying to 0
    uint8_t leftWasDown = 0;     // the left button on the previous draw: a click is the press
};
extern CAR_STRIP_INSTANCE gCarStrips[CAR_STRIP_INSTANCES];
// The wheel movement over the strip that has not stepped a car yet.
extern float gCarStripWheelRemainder;
// The strip's width in a split-screen player's view (set by the split-screen screens).
extern float gCarStripSplitWidth;

// What the strip draws its pictures with, so that tests can see them.
struct CAR_STRIP_SERVICES {
    void (*DrawIcon)(int32_t car, float x, float y, float w, float h);
};
extern CAR_STRIP_SERVICES gCarStripServices;

// The strip of `count` car indices (in order, the selected car among them)
// with its top at y. Returns the car the player picked, CAR_STRIP_NEXT_SKIN,
// CAR_STRIP_PREVIOUS_SKIN (the arrows, only with `arrows`) or -1; `opened`
// becomes 1 when a picture was clicked, else 0. Mouse input counts only when
// `clickable`. Glides with gFrameDt.
int32_t DrawCarStrip(const int32_t* cars, int32_t count, float y, int32_t selectedCar, bool clickable, bool arrows,
                     int32_t* opened);
// One car's box picture as a square of side min(w, h) centred in the
// rectangle: the car's own box image, else its cell of the stock atlases
// (cars 0..26), else the frontend pictures.
void DrawCarBoxIcon(int32_t car, float x, float y, float w, float h);
// Every instance back to no selection, no glide; no wheel remainder.
void ResetCarStrips();
