// Local input: the keyboard and up to four gamepads read into four
// LocalInputState records per frame, the menu key repeat, the driving
// bindings (defaults, capture, labels), the device used last and the button
// prompt family.
//
// Pad ids: SDL2 joystick instance ids start at 0, which would collide with
// the keyboard's device id 0. Everywhere in the game a pad is known by its
// instance id + 1 (PadIdFromSdl); 0 always means the keyboard.
#pragma once
#include <cstdint>
#include <map>
#include <array>

#include "platform/device_input.h"  // GAMEPAD_STATE, the pad buttons and axes, gDeviceInput
#include "platform/local_input.h"   // LocalInputState, gLocalInputs, the menu action codes

union SDL_Event;
struct _SDL_GameController;

// ---- bindings ----------------------------------------------------------------

enum {
    ACTION_ACCELERATE, ACTION_BRAKE, ACTION_STEER_LEFT, ACTION_STEER_RIGHT,
    ACTION_FIRE, ACTION_REPOSITION, ACTION_HORN, ACTION_CAMERA, ACTION_PAUSE,
    ACTION_FLIP, ACTION_STANDINGS,
    DRIVING_ACTION_COUNT
};

extern const char* const kDrivingActionNames[DRIVING_ACTION_COUNT];
extern const int32_t kDefaultKeyBindings[DRIVING_ACTION_COUNT];
extern const int32_t kDefaultPadBindings[DRIVING_ACTION_COUNT];

// SDL scancodes, 1..511.
extern int32_t gKeyBindings[DRIVING_ACTION_COUNT];
// >= 0: gamepad button 0..25. < 0: axis direction v = -(2*axis + p) - 1,
// p = 1 for the positive direction (axes 0..5: left x, left y, right x,
// right y, left trigger, right trigger); range -12..25.
extern int32_t gPadBindings[DRIVING_ACTION_COUNT];

inline int32_t PadAxisBinding(int32_t axis, bool positive) { return -(2 * axis + (positive ? 1 : 0)) - 1; }
inline int32_t PadBindingAxis(int32_t v) { return (-v - 1) / 2; }
inline bool PadBindingPositive(int32_t v) { return ((-v - 1) & 1) != 0; }

extern bool gRebindPad;           // the capture takes a pad input
extern bool gBindingsShowPad;     // labels show pad bindings

void BeginBindingCapture(uint32_t action, bool pad);  // ignored for action > 10
// One event during a capture (gRebindAction >= 0); the pump gives every event
// to it while a capture runs.
void HandleBindingCapture(const SDL_Event& event);
void ResetDefaultBindings();
const wchar_t* GetBindingLabel(uint32_t action);  // "" for action > 10

// ---- devices -----------------------------------------------------------------

extern _SDL_GameController* gGamepads[4];   // open gamepad slots
extern bool gDrivingBindingsActive;
// gLastGamepadId (platform/local_input.h): the pad used last, 0 = keyboard.
extern uint32_t gPrevLastGamepadId;
extern std::map<uint32_t, std::array<int32_t, 6>> gPadAxisDirections;
extern bool gEnterHeld;
extern uint32_t gPadStartHeld[4];
extern bool gEscapeHeld;
extern int64_t gRepeatHoldStart[4];         // steady-clock ns
extern bool gAnyMenuInput;

uint32_t PadIdFromSdl(int32_t instanceId);
int32_t SdlIdFromPad(uint32_t padId);

// Reads the four open slots (null slots give id 0).
void ReadGamepadStates(_SDL_GameController* const pads[4], GAMEPAD_STATE out[4]);

// ---- prompt family -----------------------------------------------------------

enum PromptFamily : int32_t {
    PROMPT_KEYBOARD = 0, PROMPT_XBOX = 1, PROMPT_PLAYSTATION = 2, PROMPT_STEAM_DECK = 3
};

// realType uses the gamepad type numbers of the game (MapGamepadType).
PromptFamily ClassifyGamepad(int32_t realType, uint16_t vendor, const char* name);
// SDL2's SDL_GameControllerType onto the game's type numbers
// (0 unknown, 1 standard, 2 Xbox 360, 3 Xbox One, 4 PS3, 5 PS4, 6 PS5,
// 7 Switch Pro, 8 Joy-Con left, 9 Joy-Con right, 10 Joy-Con pair).
int32_t MapGamepadType(int32_t sdl2Type);
PromptFamily GetPromptFamily();

// ---- per-frame entry points --------------------------------------------------

// gDrivingBindingsActive = racing and no replay is viewed.
void SelectDrivingBindings(bool racing);
// Opens and closes pads, then builds the four records from SDL's state.
void PollInputDevices();
void BuildLocalInputs(const GAMEPAD_STATE pads[4], const uint8_t* keyState, uint16_t modState,
                      bool typing, bool inputAllowed, uint32_t lastPadId, bool lastPadChanged);
void UpdateMenuKeyRepeat();
// The same with the clock, the frame time and the page condition given: the
// fast repeat applies on the "Custom FPS" row of the video settings while the
// custom limit is chosen (FastMenuRepeatWanted).
void UpdateMenuKeyRepeatAt(int64_t nowNs, float frameDt, bool fastCustomFpsRepeat);
bool FastMenuRepeatWanted();
// Keeps gLastGamepadId and gDetectedPromptFamily up to date (called by PumpEvents).
void TrackLastInputDevice(const SDL_Event& event);
// Remembers a key or pad button that went down (called by PumpEvents for the
// focused window), so that a press released again before the next poll still
// reads as held on that poll: on a slow frame a quick tap is not lost.
void LatchPressEvent(const SDL_Event& event);
// The state read for a poll: what is held now, or went down since the last poll.
void MergeLatchedKeys(const uint8_t* held, uint8_t* out);
void MergeLatchedPadButtons(GAMEPAD_STATE pads[4]);
void ClearLatchedPresses();
