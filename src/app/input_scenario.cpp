/*
 * Drives the game's input code with made-up devices and checks the records it builds. A virtual
 * SDL pad feeds button and axis values into SDL, and a rig supplies a keyboard array and a fixed
 * clock and runs one input frame at a time. The scenario sets keys and buttons, sends device
 * events to the last-device tracker, runs frames and compares gLocalInputs with what the bindings
 * should give; the first mismatch throws. It works on the game's own globals, so guards copy them
 * beforehand and put them back on return or throw. The last function sends one wanted pad state
 * through a virtual pad and reads it back.
 */
#include "app/input_scenario.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/input.h"
#include "app/window.h"
#include "race/split_screen.h"

// ---- VirtualTestGamepad ------------------------------------------------------------

VirtualTestGamepad::VirtualTestGamepad(const char* name, uint16_t vendor, uint16_t product) {
    // Each mask holds one set bit per button or axis, so SDL treats all of them as present: six
    // axes give (1 << 6) - 1 = 0x3F.
    SDL_VirtualJoystickDesc desc = {};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = kPadAxisCount;
    desc.nbuttons = kPadButtonCount;
    desc.button_mask = (1u << kPadButtonCount) - 1u;
    desc.axis_mask = (1u << kPadAxisCount) - 1u;
    desc.name = name;
    desc.vendor_id = vendor;
    desc.product_id = product;
    int32_t index = SDL_JoystickAttachVirtualEx(&desc);
    if (index < 0) throw std::runtime_error(SDL_GetError());
    // The device index can shift when other devices come or go, so the instance id is kept to find
    // this pad again later.
    instanceId_ = SDL_JoystickGetDeviceInstanceID(index);
    gamepad_ = SDL_GameControllerOpen(index);
    if (!gamepad_) {
        // The message is copied before the detach, because a later SDL call may overwrite the
        // buffer behind SDL_GetError. A throwing constructor gets no destructor call, so the
        // device must be detached here.
        std::runtime_error error(SDL_GetError());
        SDL_JoystickDetachVirtual(index);
        throw error;
    }
    // A new virtual axis starts at raw 0, which on a trigger means half pressed; this moves the
    // triggers to their real rest position.
    ReleaseAll();
}

// Closes the controller, then looks up the device's present index by instance id. The loop stops
// after the detach, since the remaining indices have moved and n is out of date.
VirtualTestGamepad::~VirtualTestGamepad() {
    if (gamepad_) SDL_GameControllerClose(gamepad_);
    for (int32_t i = 0, n = SDL_NumJoysticks(); i < n; ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == instanceId_) {
            SDL_JoystickDetachVirtual(i);
            break;
        }
    }
}

// Gives the id in the game's numbering, instance id + 1, so that it can be compared with
// gLastGamepadId and gSplitDeviceIds.
uint32_t VirtualTestGamepad::padId() const { return PadIdFromSdl(instanceId_); }

// The virtual call only stores the new value; SDL takes it over on the update, so a read straight
// after this call already sees it.
void VirtualTestGamepad::SetButton(int32_t button, bool down) {
    SDL_JoystickSetVirtualButton(SDL_GameControllerGetJoystick(gamepad_), button, down ? 1 : 0);
    SDL_GameControllerUpdate();
}

// Takes trigger values as the gamepad reports them, 0 to 32767, and stretches them over the
// joystick range: 16384 becomes 16384 * 2 - 32768 = 0, the middle. Trigger values outside the
// range are clamped, but stick values are cast as they are and must fit in int16_t.
void VirtualTestGamepad::SetAxis(int32_t axis, int32_t value) {
    int32_t raw = value;
    if (axis == AXIS_LEFT_TRIGGER || axis == AXIS_RIGHT_TRIGGER) {
        // The joystick axis spans the full range; the gamepad maps it onto 0..32767.
        raw = value >= 32767 ? 32767 : value <= 0 ? -32768 : value * 2 - 32768;
    }
    SDL_JoystickSetVirtualAxis(SDL_GameControllerGetJoystick(gamepad_), axis, static_cast<int16_t>(raw));
    SDL_GameControllerUpdate();
}

// Sticks rest at 0, triggers at raw -32768, the low end of their joystick axis. One update at the
// end makes the whole release appear at once.
void VirtualTestGamepad::ReleaseAll() {
    SDL_Joystick* joystick = SDL_GameControllerGetJoystick(gamepad_);
    for (int32_t b = 0; b < kPadButtonCount; ++b) SDL_JoystickSetVirtualButton(joystick, b, 0);
    for (int32_t a = 0; a < kPadAxisCount; ++a)
        SDL_JoystickSetVirtualAxis(joystick, a, a >= AXIS_LEFT_TRIGGER ? -32768 : 0);
    SDL_GameControllerUpdate();
}

// ---- the scenario ------------------------------------------------------------------

namespace {

// The exception unwinds through TestMixedInput, whose guards then restore the game state, so a
// failed check needs no cleanup of its own.
void Expect(bool ok, const char* message) {
    if (!ok) throw std::runtime_error(message);
}

// Everything the scenario changes, put back on every way out.
struct SavedInputState {
    LocalInputState records[4];
    bool escapeHeld, enterHeld, driving;
    uint32_t padStartHeld[4];
    SPLIT_JOIN_STATE split;
    SDL_GameController* pads[4];
    uint32_t lastPad, prevLastPad;
    int32_t family;
    std::map<uint32_t, std::array<int32_t, 6>> axisDirections;
    // Empty means the hint was not set at all, which is restored differently from a hint that has
    // a value.
    std::optional<std::string> hint;

    SavedInputState() {
        std::memcpy(records, gLocalInputs, sizeof records);
        escapeHeld = gEscapeHeld;
        enterHeld = gEnterHeld;
        driving = gDrivingBindingsActive;
        std::memcpy(padStartHeld, gPadStartHeld, sizeof padStartHeld);
        split = SaveSplitJoinState();
        // Only the pointers are copied. The real pads stay open while the virtual ones sit in the
        // slots.
        std::memcpy(pads, gGamepads, sizeof pads);
        lastPad = gLastGamepadId;
        prevLastPad = gPrevLastGamepadId;
        family = gDetectedPromptFamily;
        axisDirections = gPadAxisDirections;
        // The text is copied into a string because SDL owns the returned pointer and the scenario
        // changes this very hint.
        if (const char* value = SDL_GetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS)) hint = value;
    }
    ~SavedInputState() {
        std::memcpy(gLocalInputs, records, sizeof records);
        gEscapeHeld = escapeHeld;
        gEnterHeld = enterHeld;
        gDrivingBindingsActive = driving;
        std::memcpy(gPadStartHeld, padStartHeld, sizeof padStartHeld);
        RestoreSplitJoinState(split);
        std::memcpy(gGamepads, pads, sizeof pads);
        gLastGamepadId = lastPad;
        gPrevLastGamepadId = prevLastPad;
        gDetectedPromptFamily = family;
        gPadAxisDirections = axisDirections;
        if (hint) SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, hint->c_str());
        else SDL_ResetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS);
    }
};

// The keyboard, the clock and the frame of the scenario.
class InputRig {
public:
    // Indexed by scancode with nonzero for held, the same layout as SDL's keyboard state, so it
    // can be passed to BuildLocalInputs in its place.
    uint8_t keys[SDL_NUM_SCANCODES] = {};
    uint16_t mods = 0;

    void ReleaseKeys() { std::memset(keys, 0, sizeof keys); }

    // One frame as the game runs it, with this rig's keyboard.
    void Frame() {
        // Cleared first, so a menuAction found after the frame was produced by that frame and is
        // not left over from an earlier one.
        for (LocalInputState& rec : gLocalInputs) rec.menuAction = -1;
        SDL_GameControllerUpdate();
        GAMEPAD_STATE pads[4];
        ReadGamepadStates(gGamepads, pads);
        // Compared before the previous id is updated below, so a device event sent between two
        // frames counts as a change for exactly one frame.
        bool changed = gLastGamepadId != gPrevLastGamepadId;
        BuildLocalInputs(pads, keys, mods, false, true, gLastGamepadId, changed);
        gPrevLastGamepadId = gLastGamepadId;
        // One sixtieth of a second in nanoseconds. The repeat timing depends on this counter and
        // not on real time, so 30 frames are always half a second however fast the test runs.
        nowNs_ += 16666667;
        UpdateMenuKeyRepeatAt(nowNs_, 1.0f / 60.0f, FastMenuRepeatWanted());
    }
    void Frames(int32_t count) {
        for (int32_t i = 0; i < count; ++i) Frame();
    }

    // The device events that PumpEvents hands to TrackLastInputDevice.
    static void KeyEvent(int32_t scancode) {
        // Tells only the tracker that a key was used; it does not set keys[]. The checks can
        // therefore change the owning device without changing what is held, and the other way
        // round.
        SDL_Event event = {};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
        TrackLastInputDevice(event);
    }
    static void PadButtonEvent(const VirtualTestGamepad& pad, int32_t button) {
        SDL_Event event = {};
        event.type = SDL_CONTROLLERBUTTONDOWN;
        // SDL events carry the raw instance id, not the game's id that is one higher.
        event.cbutton.which = pad.instanceId();
        event.cbutton.button = static_cast<uint8_t>(button);
        TrackLastInputDevice(event);
    }

private:
    int64_t nowNs_ = 1'000'000'000;
};

// Looks at buttons, action bytes and sticks only; the menu action and repeat fields do not count.
bool RecordEmpty(const LocalInputState& rec) {
    for (uint8_t a : rec.actions)
        if (a) return false;
    return rec.buttons == 0 && rec.leftStick.x == 0 && rec.leftStick.y == 0 && rec.rightStick.x == 0 &&
           rec.rightStick.y == 0;
}

// The floats are compared exactly, which works because unchanged input goes through the same
// calculation on both frames. Menu fields are left out.
bool SameInput(const LocalInputState& a, const LocalInputState& b) {
    return a.buttons == b.buttons && std::memcmp(a.actions, b.actions, sizeof a.actions) == 0 &&
           a.leftStick.x == b.leftStick.x && a.leftStick.y == b.leftStick.y && a.rightStick.x == b.rightStick.x &&
           a.rightStick.y == b.rightStick.y;
}

// Presses (or releases) a pad binding fully: a button, or an axis to its end.
void SetPadBinding(VirtualTestGamepad& pad, int32_t binding, bool down) {
    if (binding >= 0) {
        pad.SetButton(binding, down);
        return;
    }
    // For example -10 gives -v - 1 = 9, so axis 9 / 2 = 4 (left trigger) and, as 9 is odd, the
    // positive direction: it is pushed to 32767. Binding -1 is axis 0, negative, pushed to -32768.
    // A trigger has no negative side, so its low end is 0.
    int32_t axis = PadBindingAxis(binding);
    bool trigger = axis >= AXIS_LEFT_TRIGGER;
    int32_t full = PadBindingPositive(binding) ? 32767 : (trigger ? 0 : -32768);
    pad.SetAxis(axis, down ? full : 0);
}

// The driving record that the given inputs must give through the bindings.
struct ExpectedDriving {
    uint16_t buttons = 0;
    uint8_t actions[8] = {};
    float steer = 0.0f;
};

// Driving action -> actions[] slot (-1: no byte).
constexpr int32_t kActionSlot[DRIVING_ACTION_COUNT] = {7, 6, -1, -1, 0, 3, 2, 4, -1, 5, -1};

// Works out the record from gKeyBindings instead of fixed keys, so the check holds for any saved
// bindings. A key bound to several actions collects all of them. The steer field stays 0, since
// keys steer through button bits.
ExpectedDriving ExpectedForKey(int32_t scancode, bool freshEscape) {
    ExpectedDriving e;
    // The first four actions in the enum, accelerate, brake, left and right, are also bits 0 to 3
    // of buttons.
    for (int32_t a = 0; a < 4; ++a)
        if (gKeyBindings[a] == scancode) e.buttons |= static_cast<uint16_t>(1u << a);
    if (gKeyBindings[ACTION_STANDINGS] == scancode) e.buttons |= 0x20;
    // Escape is kept out of the first test even when it is the pause binding, so it counts only on
    // a fresh press.
    if ((gKeyBindings[ACTION_PAUSE] == scancode && scancode != SDL_SCANCODE_ESCAPE) ||
        (scancode == SDL_SCANCODE_ESCAPE && freshEscape))
        e.buttons |= 0x10;
    // Accelerate and brake are missing here on purpose of the record's layout: a key gives them as
    // button bits, and only a pad fills their bytes 7 and 6.
    for (int32_t a : {ACTION_FIRE, ACTION_HORN, ACTION_REPOSITION, ACTION_CAMERA, ACTION_FLIP})
        if (gKeyBindings[a] == scancode) e.actions[kActionSlot[a]] = 255;
    return e;
}

// Covers digital buttons only; axis bindings are negative and never equal a button number. Unlike
// a key, a button bound to accelerate or brake sets a byte, and one bound to steering moves the
// stick value by a full 1. Bound to both sides, it cancels to 0.
ExpectedDriving ExpectedForPadButton(int32_t button) {
    ExpectedDriving e;
    if (gPadBindings[ACTION_PAUSE] == button) e.buttons |= 0x10;
    if (gPadBindings[ACTION_STANDINGS] == button) e.buttons |= 0x20;
    for (int32_t a = 0; a < DRIVING_ACTION_COUNT; ++a)
        if (kActionSlot[a] >= 0 && gPadBindings[a] == button) e.actions[kActionSlot[a]] = 255;
    if (gPadBindings[ACTION_STEER_RIGHT] == button) e.steer += 1.0f;
    if (gPadBindings[ACTION_STEER_LEFT] == button) e.steer -= 1.0f;
    return e;
}

bool ActionsMatch(const LocalInputState& rec, const ExpectedDriving& e) {
    return std::memcmp(rec.actions, e.actions, sizeof e.actions) == 0;
}

// Expects pad A in slot 0 and pad B in slot 2. The blocks run in a fixed order and build on the
// mode, the owning device and the held state that earlier ones leave, so moving one can change
// what another tests.
void RunChecks(InputRig& rig, VirtualTestGamepad& padA, VirtualTestGamepad& padB) {
    LocalInputState* rec = gLocalInputs;
    // Changes only the devices; the records and held flags follow on the next Frame, which is why
    // many blocks run an empty frame after it.
    auto releaseEverything = [&] {
        rig.ReleaseKeys();
        padA.ReleaseAll();
        padB.ReleaseAll();
    };

    // ---- menus: who owns record 0 ----
    SelectDrivingBindings(false);
    releaseEverything();
    // The keyboard takes ownership first, and the frame uses up the device change before anything
    // is pressed.
    InputRig::KeyEvent(SDL_SCANCODE_DOWN);
    rig.Frame();
    rig.keys[SDL_SCANCODE_DOWN] = 1;
    padA.SetButton(PAD_SOUTH, true);
    padB.SetButton(PAD_EAST, true);
    rig.Frame();
    // Bit 1 is the Down key. South would show up in actions[0] and East in actions[1], so both
    // bytes must stay 0 while the keyboard owns the menu.
    Expect(rec[0].buttons == 0x2 && rec[0].actions[0] == 0 && rec[0].actions[1] == 0 && RecordEmpty(rec[1]) &&
               RecordEmpty(rec[2]) && RecordEmpty(rec[3]),
           "Keyboard must ignore held controller buttons");

    // Nothing new is pressed: East and the Down key are still held, and only the event moves
    // record 0 from the keyboard to pad B.
    InputRig::PadButtonEvent(padB, PAD_EAST);
    rig.Frame();
    Expect(rec[0].buttons == 0 && rec[0].actions[1] == 255 && rec[0].actions[0] == 0,
           "Active second pad must own menu slot zero exclusively");
    Expect(RecordEmpty(rec[1]) && RecordEmpty(rec[2]) && RecordEmpty(rec[3]), "Inactive menu slots must be empty");

    InputRig::PadButtonEvent(padA, PAD_SOUTH);
    rig.Frame();
    Expect(gLastGamepadId == padA.padId() && rec[0].actions[0] == 255 && rec[0].actions[1] == 0 &&
               RecordEmpty(rec[2]),
           "Controller ownership switch failed");

    // ---- right stick follows the owning device ----
    padA.SetAxis(AXIS_RIGHT_X, 20000);
    // The vertical axis is negated in the record, so -16000 is expected as +16000 / 32767.
    padA.SetAxis(AXIS_RIGHT_Y, -16000);
    rig.Frame();
    Expect(rec[0].rightStick.x == 20000 / 32767.0f && rec[0].rightStick.y == 16000 / 32767.0f,
           "Active menu pad lost its preview rotation axes");
    // The stick is still pushed here, so the zeros checked next can come only from the change of
    // owner.
    InputRig::KeyEvent(SDL_SCANCODE_DOWN);
    rig.Frame();
    Expect(rec[0].rightStick.x == 0.0f && rec[0].rightStick.y == 0.0f,
           "Preview rotation axes survived a switch back to keyboard");

    // ---- a device change resets the repeat ----
    releaseEverything();
    InputRig::PadButtonEvent(padA, PAD_DPAD_RIGHT);
    padA.SetButton(PAD_DPAD_RIGHT, true);
    // Ten frames are about 167 ms.
    rig.Frames(10);  // held: fired once, now waiting for the repeat
    Expect(rec[0].heldAction == MENU_RIGHT, "First keyboard direction must not inherit controller repeat delay");
    // The pad lets go and the key goes down within the same frame, with the same direction. If the
    // repeat state were not reset, this would look like one long hold and MENU_RIGHT would wait
    // for the delay.
    padA.SetButton(PAD_DPAD_RIGHT, false);
    rig.keys[SDL_SCANCODE_RIGHT] = 1;
    InputRig::KeyEvent(SDL_SCANCODE_RIGHT);
    rig.Frame();
    Expect(rec[0].menuAction == MENU_RIGHT, "First keyboard direction must not inherit controller repeat delay");

    // ---- the driving pause key is no menu Start ----
    releaseEverything();
    rig.Frame();
    rig.keys[gKeyBindings[ACTION_PAUSE]] = 1;
    rig.Frame();
    Expect(!(rec[0].buttons & 0x10) && rec[0].menuAction != MENU_START,
           "Driving pause binding must not act as menu Start");

    // ---- driving: a change of the last device leaves the driving input alone ----
    releaseEverything();
    SelectDrivingBindings(true);
    rig.Frame();
    // Key and pad both hold accelerate. The key shows as a button bit and the pad as a byte or
    // value of its own, so losing either source after a device event makes the record differ.
    rig.keys[gKeyBindings[ACTION_ACCELERATE]] = 1;
    SetPadBinding(padA, gPadBindings[ACTION_ACCELERATE], true);
    rig.Frame();
    LocalInputState before = rec[0];
    InputRig::PadButtonEvent(padB, PAD_SOUTH);
    rig.Frame();
    Expect(SameInput(before, rec[0]), "UI device change altered driving input");
    InputRig::KeyEvent(SDL_SCANCODE_LEFT);
    rig.Frame();
    Expect(SameInput(before, rec[0]), "UI device change altered driving input");

    releaseEverything();
    // The empty frame matters when pause is bound to Escape, which counts only if it was up on the
    // frame before.
    rig.Frame();
    rig.keys[gKeyBindings[ACTION_PAUSE]] = 1;
    rig.Frame();
    Expect((rec[0].buttons & 0x10) != 0, "Saved driving pause binding stopped working");
    releaseEverything();
    SetPadBinding(padA, gPadBindings[ACTION_FIRE], true);
    rig.Frame();
    Expect(rec[0].actions[0] == 255, "Saved controller fire binding stopped working");

    releaseEverything();
    rig.keys[gKeyBindings[ACTION_FLIP]] = 1;
    rig.Frame();
    Expect(rec[0].actions[5] == 255, "Keyboard right-car binding stopped working");
    releaseEverything();
    SetPadBinding(padA, gPadBindings[ACTION_FLIP], true);
    rig.Frame();
    Expect(rec[0].actions[5] == 255, "Controller right-car binding stopped working");

    // ---- every key gives exactly its bindings ----
    releaseEverything();
    // Scancode 0 is SDL's unknown key, so the loop starts at 1. The empty frame before each key
    // makes every press a new one, which is why freshEscape is passed as true.
    for (int32_t scancode = 1; scancode < SDL_NUM_SCANCODES; ++scancode) {
        rig.ReleaseKeys();
        rig.Frame();
        rig.keys[scancode] = 1;
        rig.Frame();
        ExpectedDriving e = ExpectedForKey(scancode, true);
        Expect(rec[0].buttons == e.buttons, "Keyboard bypassed configured driving bindings");
        // kActionSlot sends no driving action to slot 1, so this byte must be 0 whatever the
        // bindings are.
        Expect(rec[0].actions[1] == 0, "Menu Back leaked into driving input");
        Expect(ActionsMatch(rec[0], e), "Keyboard action has an unconfigured shortcut or lost its binding");
    }
    rig.ReleaseKeys();

    // ---- pad digital buttons give only their bindings ----
    for (int32_t button : {PAD_START, PAD_DPAD_UP, PAD_DPAD_DOWN, PAD_DPAD_LEFT, PAD_DPAD_RIGHT, PAD_EAST, PAD_BACK}) {
        padA.ReleaseAll();
        rig.Frame();
        padA.SetButton(button, true);
        rig.Frame();
        ExpectedDriving e = ExpectedForPadButton(button);
        Expect(rec[0].actions[1] == 0, "Controller menu Back leaked into driving input");
        // The steering is compared exactly, since a digital button must give 0 or full lock, never
        // a value in between.
        Expect(rec[0].buttons == e.buttons && ActionsMatch(rec[0], e) && rec[0].leftStick.x == e.steer,
               "Controller digital shortcut bypassed saved pause/steering bindings");
    }

    // ---- back in the menus: Enter, Escape, results buttons ----
    releaseEverything();
    SelectDrivingBindings(false);
    InputRig::KeyEvent(SDL_SCANCODE_RETURN);
    rig.Frame();
    rig.keys[SDL_SCANCODE_RETURN] = 1;
    rig.Frame();
    Expect(rec[0].menuAction == MENU_CONFIRM, "Enter must still confirm in menus");
    rig.ReleaseKeys();
    // A frame with no key held ends the Enter press before Escape is tried.
    rig.Frame();
    rig.keys[SDL_SCANCODE_ESCAPE] = 1;
    rig.Frame();
    Expect(rec[0].menuAction == MENU_BACK, "Escape must be available after leaving driving mode for results");
    rig.ReleaseKeys();
    rig.Frame();

    InputRig::PadButtonEvent(padA, PAD_SOUTH);
    const struct { int32_t button; int32_t code; } kResultButtons[] = {
        {PAD_SOUTH, MENU_CONFIRM}, {PAD_WEST, MENU_X}, {PAD_START, MENU_START}};
    for (const auto& result : kResultButtons) {
        // The frame after the release separates the presses, so each button is seen going down
        // anew and not as part of the previous hold.
        padA.ReleaseAll();
        rig.Frame();
        padA.SetButton(result.button, true);
        rig.Frame();
        Expect(rec[0].menuAction == result.code, "Results confirmation must use fixed A/X/Start menu buttons");
    }

    // ---- Escape: a fresh press pauses or resumes, a held one never repeats ----
    releaseEverything();
    InputRig::KeyEvent(SDL_SCANCODE_ESCAPE);
    SelectDrivingBindings(true);
    rig.Frame();
    rig.keys[SDL_SCANCODE_ESCAPE] = 1;
    rig.Frame();
    // The same key has two meanings: MENU_START while the driving bindings are active, and
    // MENU_BACK in the menus, as checked further down.
    Expect(rec[0].menuAction == MENU_START, "Fresh Escape must pause or resume");
    // Four seconds at 60 frames per second, with the switch to the menus halfway. Escape stays
    // down across it and must not turn into a Back press.
    for (int32_t frame = 0; frame < 240; ++frame) {
        if (frame == 120) SelectDrivingBindings(false);
        rig.Frame();
        Expect(rec[0].menuAction == -1, "Held Escape repeated across pause/menu transition");
    }
    rig.ReleaseKeys();
    rig.Frame();
    rig.keys[SDL_SCANCODE_ESCAPE] = 1;
    rig.Frame();
    Expect(rec[0].menuAction == MENU_BACK, "Fresh Escape must pause or resume");
    rig.ReleaseKeys();
    rig.Frame();

    // ---- split screen: join order, held Start, isolation, identity ----
    releaseEverything();
    ResetSplitSession();
    gSplitSetupActive = true;
    gSplitJoinOpen = true;
    rig.Frame();
    // A full press takes two frames, one down and one up, so the next Start is again a new press.
    auto press = [&](auto&& down, auto&& up) {
        down();
        rig.Frame();
        up();
        rig.Frame();
    };
    press([&] { padA.SetButton(PAD_START, true); }, [&] { padA.SetButton(PAD_START, false); });
    press([&] { rig.keys[SDL_SCANCODE_RETURN] = 1; }, [&] { rig.keys[SDL_SCANCODE_RETURN] = 0; });
    press([&] { padB.SetButton(PAD_START, true); }, [&] { padB.SetButton(PAD_START, false); });
    // Id 0 is the keyboard, a real device here, so gSplitPlayerCount and not a nonzero id tells
    // which entries are in use.
    Expect(gSplitPlayerCount == 3 && gSplitDeviceIds[0] == padA.padId() &&
               gSplitDeviceIds[1] == 0 && gSplitDeviceIds[2] == padB.padId(),
           "Split join did not bind independent devices in join order");

    // Held Start: the first frame of the press joins, the rest do nothing, so a
    // device that left meanwhile is not re-joined by a held button.
    padB.SetButton(PAD_START, true);
    rig.Frame();
    // The count is what removes player 3; the cleared id alone would read as the keyboard.
    gSplitPlayerCount = 2;  // player 3 (pad B) leaves while Start stays held
    gSplitDeviceIds[2] = 0;
    rig.Frames(30);
    Expect(gSplitPlayerCount == 2, "Held Start joined more than once");
    padB.SetButton(PAD_START, false);
    rig.Frame();
    press([&] { padB.SetButton(PAD_START, true); }, [&] { padB.SetButton(PAD_START, false); });
    Expect(gSplitPlayerCount == 3 && gSplitDeviceIds[2] == padB.padId(),
           "Split join did not bind independent devices in join order");

    SelectDrivingBindings(true);
    gSplitJoinOpen = false;
    rig.keys[gKeyBindings[ACTION_ACCELERATE]] = 1;
    rig.Frame();
    // The keyboard joined second, so only record 1 may accelerate. The others are checked for the
    // key's bit, and records 0 and 2 also for the pad's byte.
    Expect((rec[1].buttons & 0x1) != 0 && !(rec[0].buttons & 0x1) && !(rec[2].buttons & 0x1) &&
               !(rec[3].buttons & 0x1) && rec[0].actions[7] == 0 && rec[2].actions[7] == 0,
           "Split keyboard accelerated another player's car");
    rig.ReleaseKeys();

    SetPadBinding(padA, gPadBindings[ACTION_ACCELERATE], true);
    rig.Frame();
    bool ownCar = rec[0].actions[7] == 255 && rec[2].actions[7] == 0 && rec[1].actions[7] == 0;
    // Pad A now sits in slot 2, yet record 0 must still follow it: players are matched by pad id,
    // not by slot.
    std::swap(gGamepads[0], gGamepads[2]);  // the pads come back in another order
    rig.Frame();
    bool afterReorder = rec[0].actions[7] == 255 && rec[2].actions[7] == 0 && rec[1].actions[7] == 0 &&
                        gSplitConnected[0] && gSplitConnected[1] && gSplitConnected[2];
    // Swapped back before the check below can throw; the results were already kept in the two
    // bools.
    std::swap(gGamepads[0], gGamepads[2]);
    Expect(ownCar && afterReorder, "Split device assignment changed after enumeration reorder");

    releaseEverything();
    std::printf("PASS split input: join order, held Start, keyboard isolation, stable device identity\n");
    std::printf("PASS mixed menu input: keyboard, two controllers, held buttons, repeat reset, independent "
                "driving bindings\n");
    std::fflush(stdout);
}

} // namespace

// Entry point of the scenario. A failed check leaves it as an exception, after the guards have run
// in reverse order of declaration: slots cleared, virtual pads closed, saved state restored,
// window shut down.
void TestMixedInput() {
    // Only a window created here is shut down at the end; one that already exists is left open.
    bool ownWindow = gMainWindow == nullptr;
    if (ownWindow) CreateMainWindow(false, 0, 0);
    struct WindowGuard {
        bool own;
        ~WindowGuard() {
            if (own) ShutdownWindow();
        }
    } windowGuard{ownWindow};

    SavedInputState saved;
    // SDL drops pad input while the window has no focus unless this is set. It comes after the
    // state was saved, so the earlier value can be restored.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    {
        VirtualTestGamepad padA;
        VirtualTestGamepad padB;
        // The gap between the pads means a record cannot be right merely because the slots are
        // filled in order.
        SDL_GameController* slots[4] = {padA.gamepad(), nullptr, padB.gamepad(), nullptr};
        std::memcpy(gGamepads, slots, sizeof slots);
        for (LocalInputState& rec : gLocalInputs) rec = {0, {}, {}, {}, 0, -1, -1, 0.0f, 1};
        // A flag left set from earlier would make the first press of Escape, Enter or Start look
        // like a hold and be ignored.
        gEscapeHeld = gEnterHeld = false;
        std::memset(gPadStartHeld, 0, sizeof gPadStartHeld);
        ResetSplitSession();
        InputRig rig;
        // Declared after the pads and so destroyed before them: the slots never point to a closed
        // controller.
        struct SlotGuard {
            ~SlotGuard() { std::memset(gGamepads, 0, sizeof gGamepads); }
        } slotGuard;
        RunChecks(rig, padA, padB);
    }
    // The virtual pads' own events are of no use to the game.
    SDL_PumpEvents();
    // Runs after the pads are gone, so the events for their removal are dropped together with
    // those for their buttons and axes.
    SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_CONTROLLERSENSORUPDATE);
}

// ---- photo mode's pad --------------------------------------------------------------

GAMEPAD_STATE ReadPhotoTestPad(const GAMEPAD_STATE& held) {
    const bool background = SDL_GetHintBoolean(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, SDL_FALSE);
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Declared before the pad, so the hint goes back only after the virtual pad has been
    // destroyed.
    struct HintBack {
        bool value;
        ~HintBack() { SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, value ? "1" : "0"); }
    } hintBack{background};

    // Exists for this one read. The state is returned by value, so nothing refers to the pad once
    // it is detached.
    VirtualTestGamepad pad("Kestrune photo input test");
    for (int32_t b = 0; b < kPadButtonCount; ++b)
        if (held.buttons[b]) pad.SetButton(b, true);
    // Axes at 0 can be skipped because the constructor has already put sticks and triggers at
    // rest.
    for (int32_t a = 0; a < kPadAxisCount; ++a)
        if (held.axes[a] != 0) pad.SetAxis(a, held.axes[a]);
    SDL_GameControllerUpdate();
    // With the other slots null, states[0] is the only one that carries this pad's input.
    SDL_GameController* const slots[4] = {pad.gamepad(), nullptr, nullptr, nullptr};
    GAMEPAD_STATE states[4];
    ReadGamepadStates(slots, states);
    return states[0];
}
