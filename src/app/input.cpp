/*
 * Turns SDL events and polled device state into one input record per local player, and those
 * records into menu actions. Events feed the binding capture, the last-used device and the press
 * latches; PollInputDevices then merges the latches with the held state and passes the result to
 * BuildLocalInputs, which fills gLocalInputs with either driving or menu controls.
 * UpdateMenuKeyRepeat reads the finished records, so it has to run after the poll to see the
 * current input. The last-used pad id links the parts: it picks the button prompts and the device
 * that drives the menus.
 */
#include "app/input.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <chrono>
#include <cstring>
#include <string>

#include "app/desktop_settings.h"
#include "app/frame_loop.h"
#include "editor/editor_services.h"
#include "frontend/frontend_services.h"
#include "race/split_screen.h"
#include "replay/replay_services.h"

const char* const kDrivingActionNames[DRIVING_ACTION_COUNT] = {
    "Accelerate", "Brake / reverse", "Steer left", "Steer right", "Fire pickup", "Reposition",
    "Horn", "Camera", "Pause", "Flip car", "Race standings",
};
// Both tables are indexed by driving action. Keys are SDL scancodes; in the pad table zero and
// above is a button index and a negative value stands for one direction of an axis.
const int32_t kDefaultKeyBindings[DRIVING_ACTION_COUNT] = {82, 81, 80, 79, 224, 21, 27, 6, 19, 74, 15};
const int32_t kDefaultPadBindings[DRIVING_ACTION_COUNT] = {-12, -10, -1, -2, 0, 3, 2, 10, 6, 9, 4};

// The live bindings start with the same values as the default tables, so a changed default has to
// be entered in both places.
int32_t gKeyBindings[DRIVING_ACTION_COUNT] = {82, 81, 80, 79, 224, 21, 27, 6, 19, 74, 15};
int32_t gPadBindings[DRIVING_ACTION_COUNT] = {-12, -10, -1, -2, 0, 3, 2, 10, 6, 9, 4};

bool gRebindPad = false;
bool gBindingsShowPad = false;

SDL_GameController* gGamepads[4] = {};
bool gDrivingBindingsActive = false;
uint32_t gPrevLastGamepadId = 0;
// Last direction of each axis per pad id: 1, -1, or 0 at rest. An entry is dropped when its pad is
// removed.
std::map<uint32_t, std::array<int32_t, 6>> gPadAxisDirections;
bool gEnterHeld = false;
// Holds the id of the pad whose Start is down in each slot, not just a flag, so another pad taking
// over the slot still counts as a new press.
uint32_t gPadStartHeld[4] = {};
bool gEscapeHeld = false;
int64_t gRepeatHoldStart[4] = {};
bool gAnyMenuInput = false;

namespace {

constexpr int32_t kKeyCount = SDL_NUM_SCANCODES;  // 512
constexpr float kStickDeadZone = 0.24f;
constexpr int32_t kAxisReleaseThreshold = 8000;   // below: the axis is at rest
// The gap between the two thresholds stops a noisy axis from flickering between rest and
// direction: a value of 8500 leaves the stored direction as it was.
constexpr int32_t kAxisPressThreshold = 9000;     // above: the axis points somewhere
constexpr int32_t kCaptureAxisThreshold = 24000;

bool KeyDown(const uint8_t* keys, int32_t scancode) {
    // Scancode 0 and out-of-range bindings read as not pressed, so callers may pass a stored
    // binding unchecked.
    return scancode > 0 && scancode < kKeyCount && keys[scancode] != 0;
}

// Value 0..1 of a driving action's pad binding.
float PadBindingValue(const GAMEPAD_STATE& pad, int32_t binding) {
    if (binding >= 0) return binding < kPadButtonCount && pad.buttons[binding] ? 1.0f : 0.0f;
    int32_t axis = PadBindingAxis(binding);
    if (axis < 0 || axis >= kPadAxisCount) return 0.0f;
    float value = pad.axes[axis] / 32767.0f;
    if (!PadBindingPositive(binding)) value = -value;
    // Rescales the range beyond the dead zone so the value starts at 0 without a jump: 0.62 gives
    // (0.62 - 0.24) / 0.76 = 0.5. The clamp cuts the dead zone and the opposite direction to 0.
    float s = (value - kStickDeadZone) / (1.0f - kStickDeadZone);
    return std::clamp(s, 0.0f, 1.0f);
}

// Keys and pad buttons that went down since the last poll.
uint8_t gLatchedKeys[kKeyCount] = {};
struct LatchedPad {
    uint32_t id;
    bool buttons[kPadButtonCount];
};
LatchedPad gLatchedPads[4] = {};

// The value must already lie in 0 to 1, as PadBindingValue guarantees; the fraction is cut off, so
// 0.5 becomes 127.
uint8_t ValueByte(float value) { return static_cast<uint8_t>(value * 255.0f); }

uint8_t PadActionByte(const GAMEPAD_STATE& pad, int32_t action) {
    return ValueByte(PadBindingValue(pad, gPadBindings[action]));
}

const GAMEPAD_STATE* FindPad(const GAMEPAD_STATE pads[4], uint64_t id) {
    // Id 0 marks both the keyboard and an empty slot, so it must never match a pad.
    if (id == 0) return nullptr;
    for (int32_t s = 0; s < 4; ++s)
        if (pads[s].id != 0 && pads[s].id == id) return &pads[s];
    return nullptr;
}

void BecomeLastDevice(uint32_t padId) {
    gLastGamepadId = padId;
    int32_t type = 0;
    uint16_t vendor = 0;
    const char* name = nullptr;
    // If SDL has no open controller with this id, the type, vendor and name stay empty and
    // ClassifyGamepad falls back to the Xbox prompts.
    if (SDL_GameController* pad = SDL_GameControllerFromInstanceID(SdlIdFromPad(padId))) {
        type = MapGamepadType(SDL_GameControllerGetType(pad));
        vendor = SDL_GameControllerGetVendor(pad);
        name = SDL_GameControllerName(pad);
    }
    gDetectedPromptFamily = ClassifyGamepad(type, vendor, name);
}

std::wstring WideFromUtf8(const char* text) {
    std::wstring out;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    while (*p) {
        uint32_t c = *p++;
        // The lead byte tells how many continuation bytes follow, and the mask strips its length
        // bits. For C3 A9, extra is 1, C3 becomes 3, and 3 * 64 + 0x29 gives 0xE9. The terminating
        // zero is not a continuation byte, so a cut-off sequence ends without reading past it.
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra) c &= 0x3Fu >> extra;
        for (; extra > 0 && (*p & 0xC0) == 0x80; --extra) c = (c << 6) | (*p++ & 0x3F);
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

} // namespace

// SDL instance ids start at 0, so one is added to keep 0 free for "keyboard" or "no pad".
// SdlIdFromPad takes it off again before an SDL call.
uint32_t PadIdFromSdl(int32_t instanceId) { return static_cast<uint32_t>(instanceId) + 1u; }
int32_t SdlIdFromPad(uint32_t padId) { return static_cast<int32_t>(padId - 1u); }

void ReadGamepadStates(SDL_GameController* const pads[4], GAMEPAD_STATE out[4]) {
    for (int32_t s = 0; s < 4; ++s) {
        // Cleared first, so an empty or unreadable slot is left with id 0, which FindPad and the
        // merging code treat as no pad.
        out[s] = {};
        SDL_GameController* pad = pads[s];
        if (!pad) continue;
        SDL_Joystick* joystick = SDL_GameControllerGetJoystick(pad);
        if (!joystick) continue;
        out[s].id = PadIdFromSdl(SDL_JoystickInstanceID(joystick));
        for (int32_t b = 0; b < kPadButtonCount && b < SDL_CONTROLLER_BUTTON_MAX; ++b)
            out[s].buttons[b] = SDL_GameControllerGetButton(pad, static_cast<SDL_GameControllerButton>(b)) != 0;
        for (int32_t a = 0; a < kPadAxisCount; ++a)
            out[s].axes[a] = SDL_GameControllerGetAxis(pad, static_cast<SDL_GameControllerAxis>(a));
    }
}

// ---- prompt family -------------------------------------------------------------

PromptFamily ClassifyGamepad(int32_t realType, uint16_t vendor, const char* name) {
    std::string lower = name ? name : "";
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // The name is tested before type and vendor, so a pad that names itself this way gets its own
    // prompts even when it reports another type.
    if (lower.find("steam deck") != std::string::npos || lower.find("steamdeck") != std::string::npos)
        return PROMPT_STEAM_DECK;
    if (realType == 12) return PROMPT_STEAM_DECK;
    if (realType == 4 || realType == 5 || realType == 6 || vendor == 0x054C) return PROMPT_PLAYSTATION;
    return PROMPT_XBOX;
}

int32_t MapGamepadType(int32_t sdl2Type) {
    // Renumbers SDL's controller types into the numbering ClassifyGamepad tests, where 4, 5 and 6
    // are the PlayStation pads.
    switch (sdl2Type) {
    case SDL_CONTROLLER_TYPE_XBOX360: return 2;
    case SDL_CONTROLLER_TYPE_XBOXONE: return 3;
    case SDL_CONTROLLER_TYPE_PS3: return 4;
    case SDL_CONTROLLER_TYPE_PS4: return 5;
    case SDL_CONTROLLER_TYPE_PS5: return 6;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO: return 7;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_LEFT: return 8;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_RIGHT: return 9;
    case SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR: return 10;
    case SDL_CONTROLLER_TYPE_UNKNOWN: return 0;
    default: return 1;  // virtual, Luna, Stadia, Shield: a standard pad
    }
}

PromptFamily GetPromptFamily() {
    // During split-screen setup the first player's device decides the prompts, ahead of both the
    // chosen style and the last-used device.
    if (gSplitSetupActive && gSplitPlayerCount != 0) {
        uint64_t device = gSplitDeviceIds[0];
        if (device == 0) return PROMPT_KEYBOARD;
        int32_t type = 0;
        uint16_t vendor = 0;
        const char* name = nullptr;
        if (SDL_GameController* pad = SDL_GameControllerFromInstanceID(SdlIdFromPad(static_cast<uint32_t>(device)))) {
            type = MapGamepadType(SDL_GameControllerGetType(pad));
            vendor = SDL_GameControllerGetVendor(pad);
            name = SDL_GameControllerName(pad);
        }
        return ClassifyGamepad(type, vendor, name);
    }
    // The setting is stored one higher than the enum because 0 means automatic: style 1 selects
    // family 0.
    if (gPromptStyle != 0) return static_cast<PromptFamily>(gPromptStyle - 1);
    return static_cast<PromptFamily>(gDetectedPromptFamily);
}

// ---- bindings ------------------------------------------------------------------

void BeginBindingCapture(uint32_t action, bool pad) {
    if (action >= DRIVING_ACTION_COUNT) return;
    gRebindAction = static_cast<int32_t>(action);
    // Together with gRebindAction this makes PollInputDevices pass inputAllowed as false, so the
    // press that opened the capture does not also act in the menu.
    gWaitInputRelease = true;
    gRebindPad = pad;
}

void HandleBindingCapture(const SDL_Event& event) {
    if (gRebindAction < 0 || gRebindAction >= DRIVING_ACTION_COUNT) {
        gRebindAction = -1;
        return;
    }
    bool stored = false;
    switch (event.type) {
    case SDL_KEYDOWN:
        // Auto-repeat from a key that is still held must not be taken as the new binding.
        if (event.key.repeat) break;
        // Escape cancels whether a key or a pad input is awaited, and so it can't be bound through
        // a capture.
        if (event.key.keysym.scancode == SDL_SCANCODE_ESCAPE) {
            gRebindAction = -1;
            return;
        }
        if (!gRebindPad && event.key.keysym.scancode > 0 && event.key.keysym.scancode < kKeyCount) {
            gKeyBindings[gRebindAction] = event.key.keysym.scancode;
            stored = true;
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        if (gRebindPad && event.cbutton.button < kPadButtonCount) {
            gPadBindings[gRebindAction] = event.cbutton.button;
            stored = true;
        }
        break;
    case SDL_CONTROLLERAXISMOTION:
        // The axis has to pass about 73 percent of its travel, so drift or a light touch is not
        // captured. The value's sign picks the direction that gets bound.
        if (gRebindPad && event.caxis.axis < kPadAxisCount && std::abs(int32_t{event.caxis.value}) > kCaptureAxisThreshold) {
            gPadBindings[gRebindAction] = PadAxisBinding(event.caxis.axis, event.caxis.value > 0);
            stored = true;
        }
        break;
    default:
        break;
    }
    // The capture stays open after an event that does not fit, such as a key press while a pad
    // input is awaited; only a stored binding ends it here and writes the settings.
    if (stored) {
        gRebindAction = -1;
        SaveDesktopSettings();
    }
}

void ResetDefaultBindings() {
    std::copy(std::begin(kDefaultKeyBindings), std::end(kDefaultKeyBindings), gKeyBindings);
    std::copy(std::begin(kDefaultPadBindings), std::end(kDefaultPadBindings), gPadBindings);
    gPromptStyle = 0;
    SaveDesktopSettings();
}

const wchar_t* GetBindingLabel(uint32_t action) {
    // The returned pointer refers to this cache, so it holds until the next call for the same
    // action; labels of different actions can be used side by side.
    static std::wstring cache[DRIVING_ACTION_COUNT];
    if (action >= DRIVING_ACTION_COUNT) return L"";
    std::string text = std::string(kDrivingActionNames[action]) + ": ";
    if (gRebindAction == static_cast<int32_t>(action)) {
        text += "Press input (Esc cancels)";
    } else {
        const char* name = nullptr;
        std::string suffix;
        if (gBindingsShowPad) {
            int32_t binding = gPadBindings[action];
            if (binding >= 0) {
                name = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(binding));
            } else {
                name = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(PadBindingAxis(binding)));
                suffix = PadBindingPositive(binding) ? " +" : " -";
            }
        } else {
            name = SDL_GetScancodeName(static_cast<SDL_Scancode>(gKeyBindings[action]));
        }
        // SDL gives a null or empty name for an input it doesn't know, and both show as unbound.
        if (name && *name) text += name + suffix;
        else text += "Unbound";
    }
    cache[action] = WideFromUtf8(text.c_str());
    return cache[action].c_str();
}

// ---- device tracking -------------------------------------------------------------

void TrackLastInputDevice(const SDL_Event& event) {
    switch (event.type) {
    case SDL_KEYDOWN:
        if (!event.key.repeat) {
            gDetectedPromptFamily = PROMPT_KEYBOARD;
            gLastGamepadId = 0;
        }
        break;
    case SDL_CONTROLLERBUTTONDOWN:
        BecomeLastDevice(PadIdFromSdl(event.cbutton.which));
        break;
    case SDL_CONTROLLERAXISMOTION: {
        if (event.caxis.axis >= kPadAxisCount) break;
        uint32_t id = PadIdFromSdl(event.caxis.which);
        auto& directions = gPadAxisDirections[id];  // created with zeros
        int32_t value = event.caxis.value;
        int32_t& stored = directions[event.caxis.axis];
        if (std::abs(value) > kAxisPressThreshold) {
            int32_t direction = value > 0 ? 1 : -1;
            // Only a new direction claims the device. A stick held at 20000 takes over once, and a
            // later key press keeps the keyboard current until the stick returns below 8000 or
            // swings to the other side.
            if (direction != stored) BecomeLastDevice(id);
            stored = direction;
        } else if (std::abs(value) < kAxisReleaseThreshold) {
            stored = 0;
        }
        break;
    }
    case SDL_CONTROLLERDEVICEREMOVED: {
        uint32_t id = PadIdFromSdl(event.cdevice.which);
        gPadAxisDirections.erase(id);
        // Removing the pad in use falls back to the keyboard, so the menus are not left waiting
        // for a device that is gone.
        if (gLastGamepadId == id) {
            gLastGamepadId = 0;
            gDetectedPromptFamily = PROMPT_KEYBOARD;
        }
        break;
    }
    default:
        break;
    }
}

// ---- presses between two polls ---------------------------------------------------

void LatchPressEvent(const SDL_Event& event) {
    if (event.type == SDL_KEYDOWN) {
        const int32_t scancode = event.key.keysym.scancode;
        if (scancode > 0 && scancode < kKeyCount) gLatchedKeys[scancode] = 1;
    } else if (event.type == SDL_CONTROLLERBUTTONDOWN && event.cbutton.button < kPadButtonCount) {
        const uint32_t id = PadIdFromSdl(event.cbutton.which);
        // The first free entry is only remembered during the scan, because the pad may already own
        // a later one. With all four entries taken by other pads the press is dropped.
        LatchedPad* free = nullptr;
        for (LatchedPad& pad : gLatchedPads) {
            if (pad.id == id) {
                pad.buttons[event.cbutton.button] = true;
                return;
            }
            if (pad.id == 0 && !free) free = &pad;
        }
        if (free) {
            free->id = id;
            free->buttons[event.cbutton.button] = true;
        }
    }
}

void MergeLatchedKeys(const uint8_t* held, uint8_t* out) {
    // Writes a merged copy and leaves the held array alone, since PollInputDevices passes in SDL's
    // own keyboard state. A key tapped and released between two polls still reads as down once.
    for (int32_t k = 0; k < kKeyCount; ++k) out[k] = static_cast<uint8_t>(held[k] | gLatchedKeys[k]);
}

void MergeLatchedPadButtons(GAMEPAD_STATE pads[4]) {
    for (const LatchedPad& latched : gLatchedPads) {
        if (latched.id == 0) continue;
        for (int32_t s = 0; s < 4; ++s) {
            // Latches are matched by pad id, not by position, because their order need not follow
            // the gamepad slots.
            if (pads[s].id != latched.id) continue;
            for (int32_t b = 0; b < kPadButtonCount; ++b) pads[s].buttons[b] |= latched.buttons[b];
        }
    }
}

void ClearLatchedPresses() {
    std::memset(gLatchedKeys, 0, sizeof gLatchedKeys);
    std::memset(gLatchedPads, 0, sizeof gLatchedPads);
}

// ---- building the records ----------------------------------------------------------

void SelectDrivingBindings(bool racing) { gDrivingBindingsActive = racing && !gReplayViewing; }

void PollInputDevices() {
    // Close pads that went away, then fill empty slots with listed pads that no
    // slot holds yet, in SDL's order.
    for (SDL_GameController*& slot : gGamepads) {
        if (slot && !SDL_GameControllerGetAttached(slot)) {
            SDL_GameControllerClose(slot);
            slot = nullptr;
        }
    }
    int32_t count = SDL_NumJoysticks();
    for (SDL_GameController*& slot : gGamepads) {
        if (slot) continue;
        for (int32_t index = 0; index < count; ++index) {
            if (!SDL_IsGameController(index)) continue;
            SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(index);
            bool held = false;
            // Without this search a pad already open in one slot would be taken again for another
            // and appear as two players.
            for (SDL_GameController* other : gGamepads)
                if (other && SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(other)) == id) held = true;
            if (held) continue;
            slot = SDL_GameControllerOpen(index);
            // A pad that fails to open leaves the slot empty, and the loop tries the next listed
            // one.
            if (slot) break;
        }
    }

    // Compared before the build and stored after it, so a change of device is reported to exactly
    // one poll.
    bool lastPadChanged = gLastGamepadId != gPrevLastGamepadId;
    // The records stay neutral without keyboard focus, during a binding capture, and while the
    // release of earlier input is awaited.
    bool inputAllowed = SDL_GetKeyboardFocus() != nullptr && gRebindAction < 0 && !gWaitInputRelease;
    GAMEPAD_STATE pads[4];
    ReadGamepadStates(gGamepads, pads);
    MergeLatchedPadButtons(pads);
    static uint8_t keys[kKeyCount];
    MergeLatchedKeys(SDL_GetKeyboardState(nullptr), keys);
    // Cleared even when input is blocked, so a press made during the block is discarded and does
    // not fire later.
    ClearLatchedPresses();
    // The devices as they stand, for the fixed controls read outside the shell.
    static_assert(kKeyCount == kKeyStateCount);
    std::memcpy(gDeviceInput.keys, keys, sizeof gDeviceInput.keys);
    const GAMEPAD_STATE* lastPad = FindPad(pads, gLastGamepadId);
    gDeviceInput.lastPad = lastPad ? *lastPad : GAMEPAD_STATE{};
    BuildLocalInputs(pads, keys, static_cast<uint16_t>(SDL_GetModState()),
                     IsTextInputWanted(), inputAllowed, gLastGamepadId, lastPadChanged);
    gPrevLastGamepadId = gLastGamepadId;
}

void BuildLocalInputs(const GAMEPAD_STATE pads[4], const uint8_t* keys, uint16_t mods, bool typing,
                      bool inputAllowed, uint32_t lastPadId, bool lastPadChanged) {
    const bool alt = (mods & KMOD_ALT) != 0;
    const bool driving = gDrivingBindingsActive;
    const bool split = gSplitSetupActive && gSplitPlayerCount > 0;
    const int32_t splitCount = std::clamp(gSplitPlayerCount, 0, 4);

    // 1. Join presses, on the frame the press starts.
    bool enterDown = KeyDown(keys, SDL_SCANCODE_RETURN) && !alt;
    if (enterDown && !gEnterHeld && inputAllowed) AssignSplitPlayerSlot(0);
    // Updated whether or not input is allowed, so a key held through a blocked period does not
    // count as a fresh press once input returns. Start and Escape are tracked the same way.
    gEnterHeld = enterDown;
    for (int32_t s = 0; s < 4; ++s) {
        // Storing the pad id while Start is down and 0 otherwise lets one comparison find both a
        // new press and a changed pad.
        uint32_t startId = pads[s].id != 0 && pads[s].buttons[PAD_START] ? pads[s].id : 0;
        if (startId != 0 && gPadStartHeld[s] != startId && inputAllowed) AssignSplitPlayerSlot(startId);
        gPadStartHeld[s] = startId;
    }
    bool escapeDown = KeyDown(keys, SDL_SCANCODE_ESCAPE);
    bool escapeEdge = escapeDown && !gEscapeHeld;
    gEscapeHeld = escapeDown;

    // 2. The pad that drives the menus.
    const GAMEPAD_STATE* menuPad = !driving && lastPadId != 0 ? FindPad(pads, lastPadId) : nullptr;

    const bool editorShiftMode = !driving && gEditorActive && gEditorMode == 5 && (mods & KMOD_SHIFT) != 0;

    for (int32_t i = 0; i < 4; ++i) {
        LocalInputState& rec = gLocalInputs[i];
        // The previous buttons move over before the new ones are built, so a second build in the
        // same frame would erase the button edges.
        rec.prevButtons = rec.buttons;
        rec.buttons = 0;
        std::memset(rec.actions, 0, sizeof rec.actions);
        rec.leftStick = {0.0f, 0.0f};
        rec.rightStick = {0.0f, 0.0f};
        rec.stickMode = 1;
        // With the held action forgotten, a direction already down on the new device fires at once
        // instead of carrying on the old device's repeat.
        if (!driving && lastPadChanged && !split) {
            rec.heldAction = -1;
            rec.repeatTimer = 0.0f;
        }

        // Pad of the record (also keeps the split players' connection marks).
        const GAMEPAD_STATE* pad = nullptr;
        bool readKeyboard = false;
        if (split) {
            if (i < splitCount) {
                uint64_t device = gSplitDeviceIds[i];
                pad = FindPad(pads, device);
                // A player counts as disconnected only when a pad was assigned and is now missing;
                // device 0, the keyboard, is always connected.
                gSplitConnected[i] = !(device != 0 && pad == nullptr);
                readKeyboard = device == 0;
            } else {
                gSplitConnected[i] = 1;
            }
        } else if (driving) {
            // Outside split screen each pad slot drives the record of the same index, and the
            // keyboard shares record 0 with the first pad.
            pad = pads[i].id != 0 ? &pads[i] : nullptr;
            readKeyboard = i == 0;
        } else {
            pad = i == 0 ? menuPad : nullptr;
            readKeyboard = i == 0 && lastPadId == 0;
        }
        // Placed after the pad lookup so the split connection marks stay current while input is
        // blocked; the record itself remains cleared.
        if (!inputAllowed) continue;

        if (pad) {
            // SDL's vertical axes grow downward, so the sign is flipped to make up positive, as
            // the menu code expects.
            rec.rightStick = {pad->axes[AXIS_RIGHT_X] / 32767.0f, -pad->axes[AXIS_RIGHT_Y] / 32767.0f};
            if (driving) {
                // The order of these bytes is fixed for the readers of the record, whatever
                // buttons the player has bound. Pad throttle and brake are analogue in bytes 7 and
                // 6, while the keyboard reports them as button bits.
                rec.actions[0] = PadActionByte(*pad, ACTION_FIRE);
                rec.actions[1] = 0;
                rec.actions[2] = PadActionByte(*pad, ACTION_HORN);
                rec.actions[3] = PadActionByte(*pad, ACTION_REPOSITION);
                rec.actions[4] = PadActionByte(*pad, ACTION_CAMERA);
                rec.actions[5] = PadActionByte(*pad, ACTION_FLIP);
                rec.actions[6] = PadActionByte(*pad, ACTION_BRAKE);
                rec.actions[7] = PadActionByte(*pad, ACTION_ACCELERATE);
                // Right minus left gives -1 to 1, and two opposite bindings pressed together
                // cancel out.
                rec.leftStick.x = PadBindingValue(*pad, gPadBindings[ACTION_STEER_RIGHT]) -
                                  PadBindingValue(*pad, gPadBindings[ACTION_STEER_LEFT]);
                rec.leftStick.y = 0.0f;
                if (PadBindingValue(*pad, gPadBindings[ACTION_STANDINGS]) > 0.5f) rec.buttons |= 0x20;
                // For an axis binding the 0.5 limit lies at 62 percent of the raw travel, since
                // the dead zone has already been taken out.
                if (PadBindingValue(*pad, gPadBindings[ACTION_PAUSE]) > 0.5f) rec.buttons |= 0x10;
            } else {
                rec.leftStick = {pad->axes[AXIS_LEFT_X] / 32767.0f, -pad->axes[AXIS_LEFT_Y] / 32767.0f};
                // The order matches the action codes in UpdateMenuKeyRepeatAt: south confirms,
                // east goes back, west is X and north is Y.
                static const int32_t kMenuButtons[6] = {PAD_SOUTH, PAD_EAST, PAD_WEST, PAD_NORTH,
                                                        PAD_RIGHT_SHOULDER, PAD_LEFT_SHOULDER};
                for (int32_t a = 0; a < 6; ++a) rec.actions[a] = pad->buttons[kMenuButtons[a]] ? 255 : 0;
                if (pad->buttons[PAD_DPAD_UP]) rec.buttons |= 0x1;
                if (pad->buttons[PAD_DPAD_DOWN]) rec.buttons |= 0x2;
                if (pad->buttons[PAD_DPAD_LEFT]) rec.buttons |= 0x4;
                if (pad->buttons[PAD_DPAD_RIGHT]) rec.buttons |= 0x8;
                if (pad->buttons[PAD_START]) rec.buttons |= 0x10;
                if (pad->buttons[PAD_BACK]) rec.buttons |= 0x20;
            }
        }

        if (!readKeyboard) continue;
        if (driving) {
            // The first four actions map straight to bits: accelerate 1, brake 2, left 4, right 8.
            // This relies on their order in the action list.
            for (int32_t a = 0; a < 4; ++a)
                if (KeyDown(keys, gKeyBindings[a])) rec.buttons |= static_cast<uint16_t>(1u << a);
            // While text is typed only the four driving bits are read, so letters in the text
            // don't sound the horn or pause the race.
            if (typing) continue;
            if (KeyDown(keys, gKeyBindings[ACTION_STANDINGS])) rec.buttons |= 0x20;
            if (KeyDown(keys, gKeyBindings[ACTION_HORN])) rec.actions[2] = 255;
            if (KeyDown(keys, gKeyBindings[ACTION_REPOSITION])) rec.actions[3] = 255;
            if (KeyDown(keys, gKeyBindings[ACTION_FLIP])) rec.actions[5] = 255;
            if (KeyDown(keys, gKeyBindings[ACTION_CAMERA])) rec.actions[4] = 255;
            if (KeyDown(keys, gKeyBindings[ACTION_FIRE])) rec.actions[0] = 255;
            int32_t pauseKey = gKeyBindings[ACTION_PAUSE];
            // Escape pauses whatever key is bound, but only on the poll where it goes down; a
            // bound Escape is left out of the held test so that it can't stay set.
            if ((pauseKey != SDL_SCANCODE_ESCAPE && KeyDown(keys, pauseKey)) || escapeEdge) rec.buttons |= 0x10;
            continue;
        }
        // With Shift held in this editor mode the arrow keys are kept from the menu.
        if (!editorShiftMode) {
            if (KeyDown(keys, SDL_SCANCODE_UP)) rec.buttons |= 0x1;
            if (KeyDown(keys, SDL_SCANCODE_DOWN)) rec.buttons |= 0x2;
            if (KeyDown(keys, SDL_SCANCODE_LEFT)) rec.buttons |= 0x4;
            if (KeyDown(keys, SDL_SCANCODE_RIGHT)) rec.buttons |= 0x8;
        }
        if (KeyDown(keys, SDL_SCANCODE_RETURN) && !alt) rec.actions[0] = 255;
        // Back is set for a single poll per press, so holding Escape does not leave several menus
        // in a row.
        if (escapeEdge) rec.actions[1] = 255;
        if (KeyDown(keys, SDL_SCANCODE_SPACE) && !typing && !gEditorActive) rec.actions[0] = 255;
        if (!typing) {
            if (KeyDown(keys, SDL_SCANCODE_X) && !gEditorActive) rec.actions[2] = 255;
            if (KeyDown(keys, SDL_SCANCODE_BACKSPACE) && IsEditingCustomCupRound(&gMenu)) rec.actions[2] = 255;
            if (KeyDown(keys, SDL_SCANCODE_Y)) rec.actions[3] = 255;
        }
    }
}

// ---- menu key repeat -----------------------------------------------------------------

void UpdateMenuKeyRepeat() {
    int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                      std::chrono::steady_clock::now().time_since_epoch()).count();
    // The repeat countdown runs on the frame's simulated time, while the hold time that speeds it
    // up comes from the steady clock.
    UpdateMenuKeyRepeatAt(now, gFrameDt, FastMenuRepeatWanted());
}

bool FastMenuRepeatWanted() { return IsCustomFpsRowSelected(&gMenu) && gFpsLimitIndex == 9; }

void UpdateMenuKeyRepeatAt(int64_t nowNs, float frameDt, bool customFpsRow) {
    gAnyMenuInput = false;
    for (int32_t i = 0; i < 4; ++i) {
        LocalInputState& rec = gLocalInputs[i];

        int32_t stick = -1;
        if (rec.stickMode == 1) {
            // Horizontal is tested first, so a diagonal stick counts as left or right.
            if (rec.leftStick.x > kStickDeadZone) stick = MENU_RIGHT;
            else if (rec.leftStick.x < -kStickDeadZone) stick = MENU_LEFT;
            else if (rec.leftStick.y < -kStickDeadZone) stick = MENU_DOWN;
            else if (rec.leftStick.y > kStickDeadZone) stick = MENU_UP;
        }

        // One code is chosen per record, in this order of priority: buttons and actions come
        // before directions, and the stick counts only when nothing else is pressed.
        int32_t code = -1;
        if (rec.buttons & 0x20) code = MENU_VIEW;
        else if (rec.buttons & 0x10) code = MENU_START;
        else if (rec.actions[0] > 30) code = MENU_CONFIRM;
        else if (rec.actions[1] > 30) code = MENU_BACK;
        else if (rec.actions[3] > 30) code = MENU_Y;
        else if (rec.actions[2] > 30) code = MENU_X;
        else if (rec.actions[4] > 30) code = MENU_RSHOULDER;
        else if (rec.actions[5] > 30) code = MENU_LSHOULDER;
        else if (rec.actions[7] > 30) code = MENU_ACTION7;
        else if (rec.actions[6] > 30) code = MENU_ACTION6;
        else if (rec.buttons & 0x8) code = MENU_RIGHT;
        else if (rec.buttons & 0x4) code = MENU_LEFT;
        else if (rec.buttons & 0x2) code = MENU_DOWN;
        else if (rec.buttons & 0x1) code = MENU_UP;
        else code = stick;

        float step = 0.1f;
        if (customFpsRow && (code == MENU_LEFT || code == MENU_RIGHT)) {
            // Must come before heldAction is updated below, as the difference is what marks a new
            // press. Switching from left to right therefore starts again at the slow step.
            if (code != rec.heldAction) gRepeatHoldStart[i] = nowNs;
            double held = (nowNs - gRepeatHoldStart[i]) / 1e9;
            // The row speeds up as it is held: 0.1 s between steps, 0.03 s after 0.75 s, and 0.01
            // s after 1.5 s.
            step = held >= 1.5 ? 0.01f : held >= 0.75 ? 0.03f : 0.1f;
        } else {
            gRepeatHoldStart[i] = nowNs;
        }

        int32_t fired = -1;
        if (code >= MENU_UP && code <= MENU_RIGHT) {
            if (code != rec.heldAction) {
                fired = code;
                rec.heldAction = code;
                // The first repeat waits half a second; later ones follow at the step chosen
                // above.
                rec.repeatTimer = 0.5f;
            } else {
                rec.repeatTimer -= frameDt;
                if (rec.repeatTimer < 0.0f) {
                    fired = code;
                    // Adding the step instead of setting it keeps the overshoot, so the average
                    // rate holds at uneven frame times. At most one step fires per call, so the
                    // frame rate limits the 0.01 s step.
                    rec.repeatTimer += step;
                }
            }
        } else if (code != rec.heldAction) {
            // Other codes fire once and do not repeat. Releasing everything gives -1, which resets
            // heldAction so the same button can fire again.
            fired = code;
            rec.heldAction = code;
        }
        rec.menuAction = fired;
        // Set for as long as an input is held, not only on the frames where an action fires.
        if (code != -1) gAnyMenuInput = true;
    }
}
