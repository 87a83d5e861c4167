// The car preview dialog and the car strip as the car selection screen calls
// them. The rotating preview and the strip of box pictures are drawn by
// their own parts; the view angles live here so that every presentation of
// the selection screen resets and turns the same preview.
#pragma once
#include <cstdint>

// The view of one player's preview: rotation about the vertical axis and
// about the horizontal axis (radians, pitch within +-1.4), and whether a
// mouse drag is in progress.
struct CarPreviewState {
    float yaw = 2.5f;
    float pitch = 0.35f;
    uint8_t dragging = 0;
};
// The preview being drawn; each local player's own is swapped in for a
// split-screen draw (SwapCarPreviewState).
extern CarPreviewState gCarPreview;
// Yaw 2.5, pitch 0.35, no drag: the screen's entry and every opened dialog.
void ResetCarPreviewView();
void SwapCarPreviewState(int32_t player);

// The rotating preview of a car in a rectangle of the 640 x 480 canvas;
// interactive enables mouse dragging.
void DrawCarPreviewDialog(int32_t car, bool interactive, float x, float y, float w, float h);
// The strip of `count` cars' box pictures with its top at y. Returns the car
// the player picked, -2 (next skin arrow), -3 (previous skin arrow) or -1
// (nothing); `opened` becomes 1 when a picture was clicked, else 0.
int32_t DrawCarStrip(const int32_t* cars, int32_t count, float y, int32_t selectedCar, bool clickable, bool arrows,
                     int32_t* opened);
