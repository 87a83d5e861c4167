// The pointer and focus record: where the mouse is over the program's window,
// its buttons, this frame's wheel and relative motion, which window has the
// keyboard and the mouse, and whether local input is held back (a binding
// capture runs, or a release is awaited after one). The shell's event pump
// rebuilds it once per frame after reading the window's events; the menus,
// the car preview and the car strip read it instead of asking the window.
// Main thread only.
#pragma once
#include <cstdint>

struct POINTER_INPUT_STATE {
    float x, y;                     // mouse position in window units, from the window's top left
    float relativeX, relativeY;     // mouse motion since the previous rebuild, window units
    uint32_t buttons;               // POINTER_BUTTON_* bits held now
    float wheel;                    // wheel movement of this frame, positive away from the user
    int32_t windowWidth;            // window size in the units of x and y (0 without a window)
    int32_t windowHeight;
    uint8_t keyboardFocus;          // the program's window has keyboard focus
    uint8_t mouseFocus;             // the mouse is over the program's window
    uint8_t bindingCapture;         // a key or button binding is being captured
    uint8_t waitRelease;            // all local input waits for a release
};

constexpr uint32_t POINTER_BUTTON_LEFT = 0x1;
constexpr uint32_t POINTER_BUTTON_MIDDLE = 0x2;
constexpr uint32_t POINTER_BUTTON_RIGHT = 0x4;

extern POINTER_INPUT_STATE gPointerInput;

// Input from the pointer counts: the window has keyboard focus, no binding
// is being captured and no release is awaited.
bool PointerInputAllowed(const POINTER_INPUT_STATE& pointer);
// The pointer is over the window that has keyboard focus.
bool PointerOverFocusedWindow(const POINTER_INPUT_STATE& pointer);
// The pointer in 640 x 480 canvas units: the window position scaled by
// 640 / width and 480 / height (sizes below 1 count as 1).
void PointerCanvasPosition(const POINTER_INPUT_STATE& pointer, float* x, float* y);
