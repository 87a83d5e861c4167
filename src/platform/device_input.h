// The devices as they stand this frame: the keyboard's key states (by SDL
// scancode) and the buttons and axes of the gamepad used last. The shell's
// input layer rebuilds the record once per frame from the window system;
// code that reads fixed controls of its own (photo mode) reads it instead of
// asking the window. Scripted runs leave it empty. Main thread only.
#pragma once
#include <cstdint>

constexpr int32_t kPadButtonCount = 26;
constexpr int32_t kPadAxisCount = 6;
constexpr int32_t kKeyStateCount = 512;   // SDL scancodes 0..511

// Pad buttons and axes (SDL's game-controller numbering).
enum {
    PAD_SOUTH = 0, PAD_EAST = 1, PAD_WEST = 2, PAD_NORTH = 3, PAD_BACK = 4,
    PAD_GUIDE = 5, PAD_START = 6, PAD_LEFT_STICK = 7, PAD_RIGHT_STICK = 8,
    PAD_LEFT_SHOULDER = 9, PAD_RIGHT_SHOULDER = 10, PAD_DPAD_UP = 11,
    PAD_DPAD_DOWN = 12, PAD_DPAD_LEFT = 13, PAD_DPAD_RIGHT = 14,
};
enum { AXIS_LEFT_X, AXIS_LEFT_Y, AXIS_RIGHT_X, AXIS_RIGHT_Y, AXIS_LEFT_TRIGGER, AXIS_RIGHT_TRIGGER };

// The keys read outside the shell, by SDL scancode.
enum : int32_t {
    SCANCODE_A = 4, SCANCODE_C = 6, SCANCODE_D = 7, SCANCODE_E = 8, SCANCODE_H = 11,
    SCANCODE_Q = 20, SCANCODE_S = 22, SCANCODE_W = 26, SCANCODE_Z = 29,
    SCANCODE_ESCAPE = 41, SCANCODE_RIGHT = 79, SCANCODE_LEFT = 80, SCANCODE_DOWN = 81, SCANCODE_UP = 82,
    SCANCODE_LEFT_SHIFT = 225, SCANCODE_RIGHT_SHIFT = 229,
};

// One gamepad: sticks -32768..32767 (y down), triggers 0..32767.
struct GAMEPAD_STATE {
    uint32_t id;                       // pad id (SDL instance id + 1); 0 = none
    bool buttons[kPadButtonCount];
    int16_t axes[kPadAxisCount];
};

struct DEVICE_INPUT_STATE {
    uint8_t keys[kKeyStateCount];      // non-zero: held now or pressed since the last frame
    GAMEPAD_STATE lastPad;             // the pad used last; id 0 when the keyboard was
};

extern DEVICE_INPUT_STATE gDeviceInput;
