// The four local input records: what the keyboard and the gamepads of the
// local players asked for this frame. The shell's input layer rebuilds them
// every frame; the menus, the race and the cameras read them.
#pragma once
#include <cstdint>

struct INPUT_STICK {
    float x, y;
};

// Menu meaning / driving meaning of each field:
//   buttons    0x1 up / accelerate, 0x2 down / brake, 0x4 left / steer left,
//              0x8 right / steer right (keyboard only while driving),
//              0x10 start / pause, 0x20 back-view / race standings
//   actions[0] confirm / fire pickup     actions[1] back / always 0
//   actions[2] X / horn                  actions[3] Y / reposition
//   actions[4] right shoulder / camera   actions[5] left shoulder / flip car
//   actions[6] 0 / brake (pad)           actions[7] 0 / accelerate (pad)
//   leftStick  left stick (y up) / x = steer right - steer left
//   rightStick right stick, y up (car preview rotation)
// The action values are the record's bytes 2..9: actions[4], the camera
// change, is byte 6.
struct LocalInputState {
    uint16_t buttons;
    uint8_t actions[8];
    INPUT_STICK leftStick;
    INPUT_STICK rightStick;
    uint16_t prevButtons;
    int32_t menuAction;   // code fired this frame, -1 none
    int32_t heldAction;   // code being held, -1 none
    float repeatTimer;    // seconds until the held direction repeats
    int32_t stickMode;    // 1 every frame
};

// Menu action codes.
enum {
    MENU_UP = 0, MENU_DOWN = 1, MENU_LEFT = 2, MENU_RIGHT = 3,
    MENU_VIEW = 4, MENU_START = 5, MENU_CONFIRM = 6, MENU_BACK = 7,
    MENU_X = 8, MENU_Y = 9, MENU_RSHOULDER = 10, MENU_LSHOULDER = 11,
    MENU_ACTION6 = 12, MENU_ACTION7 = 13,
};

// Record i belongs to local player i.
extern LocalInputState gLocalInputs[4];
// The button-prompt family of the device used last: 0 the keyboard, 1 Xbox,
// 2 PlayStation, 3 Steam Deck (the input layer keeps it up to date).
extern int32_t gDetectedPromptFamily;
// The id of the pad used last (the SDL instance id + 1), 0 after a key press;
// the input layer keeps it up to date.
extern uint32_t gLastGamepadId;
constexpr uint16_t INPUT_BUTTON_STANDINGS = 0x20;
constexpr int INPUT_ACTION_CAMERA = 4;   // actions[] index of the camera change (byte 6)

// Menu input beyond the records, which the window and input layers keep.
extern float gMouseWheel;          // wheel movement of this frame
extern int32_t gRebindAction;      // key binding action being captured, -1 none
extern bool gWaitInputRelease;     // all local input suppressed until a release
