/*
 * Holds the shared pointer record and answers questions about whichever record the caller passes
 * in.
 */
#include "platform/pointer_input.h"

#include <algorithm>

POINTER_INPUT_STATE gPointerInput = {};

bool PointerInputAllowed(const POINTER_INPUT_STATE& pointer) {
    return pointer.keyboardFocus && !pointer.bindingCapture && !pointer.waitRelease;
}

bool PointerOverFocusedWindow(const POINTER_INPUT_STATE& pointer) {
    return pointer.keyboardFocus && pointer.mouseFocus;
}

void PointerCanvasPosition(const POINTER_INPUT_STATE& pointer, float* x, float* y) {
    // Sizes below 1 would divide by zero; x = 400 in a window 800 wide gives 320.
    const float width = float(std::max(pointer.windowWidth, 1));
    const float height = float(std::max(pointer.windowHeight, 1));
    if (x) *x = pointer.x * 640.0f / width;
    if (y) *y = pointer.y * 480.0f / height;
}
