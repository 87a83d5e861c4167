// Local input logic without a display: synthetic keyboards, pads and events.
#include "app/input.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "race/split_screen.h"

namespace {

// Puts every input global back to its start state around each test.
class InputTest : public ::testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Reset(); }
    // Static and limited to globals: the keys and pads members and the latched presses are outside
    // its reach. GoogleTest builds a new fixture per test, so the members start empty, but a loop
    // that calls Reset between rows has to clear them itself.
    static void Reset() {
        // Buttons, actions and left stick come first; the two -1 are menuAction and heldAction,
        // meaning nothing fired and nothing held.
        for (LocalInputState& rec : gLocalInputs) rec = {0, {}, {}, {}, 0, -1, -1, 0.0f, 1};
        std::memcpy(gKeyBindings, kDefaultKeyBindings, sizeof gKeyBindings);
        std::memcpy(gPadBindings, kDefaultPadBindings, sizeof gPadBindings);
        gRebindAction = -1;
        gRebindPad = false;
        gWaitInputRelease = false;
        gBindingsShowPad = false;
        gDrivingBindingsActive = false;
        gLastGamepadId = gPrevLastGamepadId = 0;
        gDetectedPromptFamily = 0;
        gPadAxisDirections.clear();
        gEnterHeld = gEscapeHeld = false;
        std::memset(gPadStartHeld, 0, sizeof gPadStartHeld);
        ResetSplitSession();
        std::memset(gSplitConnected, 1, sizeof gSplitConnected);
    }

    uint8_t keys[SDL_NUM_SCANCODES] = {};
    GAMEPAD_STATE pads[4] = {};

    // Stands for one poll of the devices. The change flag is worked out before gPrevLastGamepadId
    // catches up, so a switch of device is reported to one BuildLocalInputs call; updating first
    // would hide it.
    void Build(bool allowed = true, bool typing = false, uint16_t mods = 0) {
        bool changed = gLastGamepadId != gPrevLastGamepadId;
        BuildLocalInputs(pads, keys, mods, typing, allowed, gLastGamepadId, changed);
        gPrevLastGamepadId = gLastGamepadId;
    }
};

SDL_Event AxisEvent(int32_t which, int32_t axis, int32_t value) {
    SDL_Event e = {};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = which;
    e.caxis.axis = static_cast<uint8_t>(axis);
    e.caxis.value = static_cast<int16_t>(value);
    return e;
}
SDL_Event ButtonEvent(uint32_t type, int32_t which, int32_t button) {
    SDL_Event e = {};
    e.type = type;
    e.cbutton.which = which;
    e.cbutton.button = static_cast<uint8_t>(button);
    return e;
}
SDL_Event KeyEvent(int32_t scancode, bool repeat = false) {
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = static_cast<SDL_Scancode>(scancode);
    e.key.repeat = repeat ? 1 : 0;
    return e;
}

// ---- key repeat -------------------------------------------------------------------

// Holds a direction for `seconds` and returns the times at which it fired.
std::vector<double> HoldDirection(float dt, double seconds, bool fastRow) {
    std::vector<double> fires;
    gLocalInputs[0] = {0, {}, {}, {}, 0, -1, -1, 0.0f, 1};
    int64_t now = 5'000'000'000;
    int frames = static_cast<int>(seconds / dt);
    for (int f = 0; f <= frames; ++f) {
        gLocalInputs[0].buttons = 0x8;  // right
        // The time is a product of the frame number and not a running sum, so rounding does not
        // build up over a long hold. It is in nanoseconds, hence 1e9.
        UpdateMenuKeyRepeatAt(now + static_cast<int64_t>(f * static_cast<double>(dt) * 1e9), dt, fastRow);
        if (gLocalInputs[0].menuAction == MENU_RIGHT) fires.push_back(f * static_cast<double>(dt));
    }
    return fires;
}

// The first repeat may come up to one frame after 0.5 s. Later gaps need not be equal: at 144 Hz,
// 0.1 s is 14.4 frames, so gaps of 14 and 15 frames mix, and the average holds because the
// remainder is carried.
TEST_F(InputTest, HeldDirectionFiresAtOnceAfterHalfASecondThenEveryTenth) {
    for (float dt : {1.0f / 60.0f, 1.0f / 144.0f, 1.0f / 30.0f, 0.01f}) {
        SCOPED_TRACE(dt);
        std::vector<double> fires = HoldDirection(dt, 2.0, false);
        ASSERT_GE(fires.size(), 10u);
        EXPECT_EQ(fires[0], 0.0);
        EXPECT_GE(fires[1], 0.5);
        EXPECT_LE(fires[1], 0.5 + dt + 1e-6);
        for (size_t i = 2; i < fires.size(); ++i) {
            double gap = fires[i] - fires[i - 1];
            EXPECT_GE(gap, 0.1 - dt - 1e-6) << i;  // the timer carries its remainder
            EXPECT_LE(gap, 0.1 + dt + 1e-6) << i;
        }
        // On average exactly one repeat per 0.1 s.
        double span = fires.back() - fires[1];
        // From fires[1] to the last there are size - 2 gaps. The ASSERT_GE above keeps that from
        // being zero or wrapping round.
        EXPECT_NEAR(span / (fires.size() - 2), 0.1, dt / (fires.size() - 2) + 1e-4);
    }
}

TEST_F(InputTest, CustomFpsRowRepeatsFasterTheLongerItIsHeld) {
    // A 1 ms step lets the fastest rate of 0.01 s span ten frames; at 60 Hz it could not be told
    // from one shot per frame.
    const float dt = 0.001f;
    std::vector<double> fires = HoldDirection(dt, 2.5, true);
    // Average step in three windows: before 0.75 s, 0.75..1.5 s, after 1.5 s.
    struct Window { double from, to, step; } windows[] = {{0.6, 0.75, 0.1}, {0.9, 1.5, 0.03}, {1.6, 2.5, 0.01}};
    // The later two windows begin a little after the change of rate, so a gap still timed at the
    // old rate does not spoil the average.
    for (const Window& w : windows) {
        std::vector<double> in;
        for (double t : fires)
            if (t >= w.from && t < w.to) in.push_back(t);
        ASSERT_GE(in.size(), 2u) << w.from;
        double step = (in.back() - in.front()) / (in.size() - 1);
        EXPECT_NEAR(step, w.step, 0.002) << w.from;
    }
    // The same hold elsewhere keeps 0.1.
    std::vector<double> normal = HoldDirection(dt, 2.5, false);
    EXPECT_NEAR((normal.back() - normal[1]) / (normal.size() - 2), 0.1, 0.002);
}

TEST_F(InputTest, RepeatCodesByPriorityAndRelease) {
    // The button bits are up 0x1, down 0x2, left 0x4, right 0x8, start 0x10 and view 0x20. A row
    // with several inputs shows which wins: right over left, left over down, down over up, and
    // confirm over up. The stick counts from 0.25, x before y, with positive y meaning up: (0.25,
    // 0.9) gives right, while 0.24 on both axes gives nothing.
    struct Case { uint16_t buttons; int actionIndex; float stickX, stickY; int expected; } cases[] = {
        {0x20 | 0x10 | 0x1, -1, 0, 0, MENU_VIEW},
        {0x10 | 0x1, -1, 0, 0, MENU_START},
        {0x1, 0, 0, 0, MENU_CONFIRM},
        {0, 1, 0, 0, MENU_BACK},
        {0, 3, 0, 0, MENU_Y},
        {0, 2, 0, 0, MENU_X},
        {0, 4, 0, 0, MENU_RSHOULDER},
        {0, 5, 0, 0, MENU_LSHOULDER},
        {0, 7, 0, 0, MENU_ACTION7},
        {0, 6, 0, 0, MENU_ACTION6},
        {0x8 | 0x4, -1, 0, 0, MENU_RIGHT},
        {0x4 | 0x2, -1, 0, 0, MENU_LEFT},
        {0x2 | 0x1, -1, 0, 0, MENU_DOWN},
        {0, -1, 0.25f, 0.9f, MENU_RIGHT},
        {0, -1, -0.25f, 0, MENU_LEFT},
        {0, -1, 0.24f, -0.3f, MENU_DOWN},
        {0, -1, 0, 0.3f, MENU_UP},
        {0, -1, 0.24f, 0.24f, -1},
    };
    for (const Case& c : cases) {
        LocalInputState& rec = gLocalInputs[0];
        rec = {c.buttons, {}, {c.stickX, c.stickY}, {}, 0, -1, -1, 0.0f, 1};
        // An action byte counts from 31 up; the last check of this test shows 30 falling short.
        if (c.actionIndex >= 0) rec.actions[c.actionIndex] = 31;
        UpdateMenuKeyRepeatAt(0, 0.016f, false);
        EXPECT_EQ(rec.menuAction, c.expected) << c.buttons << " " << c.actionIndex;
        EXPECT_EQ(gAnyMenuInput, c.expected != -1);
        // Held: a non-direction never repeats; releasing fires nothing.
        UpdateMenuKeyRepeatAt(0, 0.016f, false);
        if (c.expected >= MENU_VIEW) {
            EXPECT_EQ(rec.menuAction, -1);
        }
        // heldAction and repeatTimer are carried over so that this frame is a true release of what
        // was held. A fully cleared record would have nothing to release.
        rec = {0, {}, {}, {}, 0, -1, rec.heldAction, rec.repeatTimer, 1};
        UpdateMenuKeyRepeatAt(0, 0.016f, false);
        EXPECT_EQ(rec.menuAction, -1);
        EXPECT_EQ(rec.heldAction, -1);
    }
    // An action byte of 30 does not count.
    gLocalInputs[0] = {0, {30}, {}, {}, 0, -1, -1, 0.0f, 1};
    UpdateMenuKeyRepeatAt(0, 0.016f, false);
    EXPECT_EQ(gLocalInputs[0].menuAction, -1);
}

TEST_F(InputTest, DeviceSwitchInMenusResetsTheRepeat) {
    pads[0].id = 7;
    pads[0].buttons[PAD_DPAD_RIGHT] = true;
    gLastGamepadId = 7;
    Build();
    UpdateMenuKeyRepeatAt(0, 0.016f, false);
    EXPECT_EQ(gLocalInputs[0].menuAction, MENU_RIGHT);
    Build();
    UpdateMenuKeyRepeatAt(0, 0.016f, false);
    EXPECT_EQ(gLocalInputs[0].menuAction, -1);
    pads[0].buttons[PAD_DPAD_RIGHT] = false;
    keys[SDL_SCANCODE_RIGHT] = 1;
    // The direction is the same as before, so without the reset this would be a held right still
    // waiting out its half second and would give -1. The key event sets gLastGamepadId to 0, Build
    // sees the change, and right fires at once.
    TrackLastInputDevice(KeyEvent(SDL_SCANCODE_RIGHT));
    Build();
    UpdateMenuKeyRepeatAt(0, 0.016f, false);
    EXPECT_EQ(gLocalInputs[0].menuAction, MENU_RIGHT);
}

// ---- dead zones and hysteresis ------------------------------------------------------

TEST_F(InputTest, AxisHysteresisDecidesTheLastDevice) {
    // SDL id 4 is game pad id 5.
    struct Step { bool key; int32_t value; uint32_t expectedLast; } steps[] = {
        {false, 3000, 0},    // inside the dead zone
        {false, 8500, 0},    // between the thresholds: nothing
        {false, 9001, 5},    // crosses: the pad becomes the last device
        {true, 0, 0},        // a key takes it back
        {false, 8999, 0},    // still pointing the same way: nothing
        {false, 9500, 0},    // same direction as stored: counts once only
        {false, 8200, 0},    // wobble between 8000 and 9000
        {false, 9200, 0},
        {false, 7999, 0},    // back at rest
        {false, 9200, 5},    // a new push counts
        {true, 0, 0},
        {false, -9200, 5},   // the other direction is a change
        {true, 0, 0},
        {false, 9200, 5},
    };
    int i = 0;
    for (const Step& s : steps) {
        if (s.key) TrackLastInputDevice(KeyEvent(SDL_SCANCODE_A));
        else TrackLastInputDevice(AxisEvent(4, AXIS_LEFT_X, s.value));
        EXPECT_EQ(gLastGamepadId, s.expectedLast) << "step " << i;
        EXPECT_EQ(gDetectedPromptFamily, s.expectedLast ? PROMPT_XBOX : PROMPT_KEYBOARD) << "step " << i;
        ++i;
    }
    // Axes beyond 5 are ignored; a key repeat does not switch back.
    TrackLastInputDevice(KeyEvent(SDL_SCANCODE_A));
    TrackLastInputDevice(AxisEvent(4, 6, 30000));
    EXPECT_EQ(gLastGamepadId, 0u);
    TrackLastInputDevice(ButtonEvent(SDL_CONTROLLERBUTTONDOWN, 4, PAD_SOUTH));
    // The pad was used after the key went down; the auto-repeat of a key still held must not win
    // the prompts back.
    TrackLastInputDevice(KeyEvent(SDL_SCANCODE_A, true));
    EXPECT_EQ(gLastGamepadId, 5u);
}

TEST_F(InputTest, RemovingThePadUsedLastReturnsToKeyboard) {
    TrackLastInputDevice(ButtonEvent(SDL_CONTROLLERBUTTONDOWN, 0, PAD_SOUTH));
    EXPECT_EQ(gLastGamepadId, 1u);  // SDL id 0 never becomes the keyboard's 0
    TrackLastInputDevice(AxisEvent(3, AXIS_LEFT_Y, 20000));
    EXPECT_EQ(gLastGamepadId, 4u);
    SDL_Event removed = {};
    removed.type = SDL_CONTROLLERDEVICEREMOVED;
    removed.cdevice.which = 0;
    TrackLastInputDevice(removed);
    EXPECT_EQ(gLastGamepadId, 4u);
    removed.cdevice.which = 3;
    TrackLastInputDevice(removed);
    EXPECT_EQ(gLastGamepadId, 0u);
    EXPECT_EQ(gDetectedPromptFamily, PROMPT_KEYBOARD);
    // The stored directions are keyed by the game's id, here 3 + 1 = 4. Were the entry kept, a pad
    // coming back under that id could miss its first push.
    EXPECT_EQ(gPadAxisDirections.count(4), 0u);
}

TEST_F(InputTest, PadBindingValuesUseTheDeadZone) {
    // With driving bindings active, pads[0] feeds record 0 even though gLastGamepadId is still 0,
    // the keyboard; in menus the pad used last decides, as MenuPadIsTheLastUsedPad shows.
    gDrivingBindingsActive = true;
    pads[0].id = 1;
    // With raw taken in the binding's direction, the value is (raw / 32767 - 0.24) / 0.76, times
    // 255, cut to a whole number: 20316 gives about 127.5 and is stored as 127. Negating -32768
    // gives slightly more than 1, hence the clamp.
    struct Case { int32_t axis; int32_t raw; int32_t binding; uint8_t expected; } cases[] = {
        {AXIS_RIGHT_TRIGGER, 0, PadAxisBinding(5, true), 0},
        {AXIS_RIGHT_TRIGGER, 7864, PadAxisBinding(5, true), 0},      // 0.24: the edge of the dead zone
        {AXIS_RIGHT_TRIGGER, 32767, PadAxisBinding(5, true), 255},
        {AXIS_RIGHT_TRIGGER, 20316, PadAxisBinding(5, true), 127},   // (0.62 - 0.24) / 0.76 = 0.5
        {AXIS_RIGHT_TRIGGER, -32768, PadAxisBinding(5, true), 0},    // below rest never goes negative
        {AXIS_RIGHT_TRIGGER, -32768, PadAxisBinding(5, false), 255}, // negated and clamped to 1
        {AXIS_LEFT_Y, -32767, PadAxisBinding(1, false), 255},
        {AXIS_LEFT_Y, -32767, PadAxisBinding(1, true), 0},
    };
    for (const Case& c : cases) {
        pads[0] = {};
        pads[0].id = 1;
        pads[0].axes[c.axis] = static_cast<int16_t>(c.raw);
        gPadBindings[ACTION_ACCELERATE] = c.binding;
        Build();
        EXPECT_EQ(gLocalInputs[0].actions[7], c.expected) << c.axis << " " << c.raw << " " << c.binding;
    }
    // Steering: right - left, both from the stick's x axis by default.
    pads[0] = {};
    pads[0].id = 1;
    pads[0].axes[AXIS_LEFT_X] = -32767;
    Build();
    EXPECT_FLOAT_EQ(gLocalInputs[0].leftStick.x, -1.0f);
    EXPECT_EQ(gLocalInputs[0].leftStick.y, 0.0f);
}

TEST_F(InputTest, AxisBindingCodes) {
    // Axis bindings are negative, which keeps them apart from button numbers: -(2 * axis + 1) for
    // the negative half and -(2 * axis + 2) for the positive. Axis 5 positive is -12, and the axis
    // comes back as (12 - 1) / 2 = 5.
    struct Case { int32_t axis; bool positive; int32_t code; } cases[] = {
        {0, false, -1}, {0, true, -2}, {4, true, -10}, {5, false, -11}, {5, true, -12}};
    for (const Case& c : cases) {
        EXPECT_EQ(PadAxisBinding(c.axis, c.positive), c.code);
        EXPECT_EQ(PadBindingAxis(c.code), c.axis);
        EXPECT_EQ(PadBindingPositive(c.code), c.positive);
    }
}

// ---- ClassifyGamepad ----------------------------------------------------------------

TEST(ClassifyGamepadTest, Table) {
    // A name containing "steam deck" or "steamdeck", whatever its letter case, decides first. Type
    // 12 is a Steam Deck without such a name, and types 4 to 6 are PlayStation. Vendor 0x054C
    // turns type 1 into PlayStation, but 0x28DE alone does not make a Steam Deck. The other rows
    // get Xbox prompts, a null name included.
    struct Case { int32_t type; uint16_t vendor; const char* name; PromptFamily expected; } cases[] = {
        {3, 0x045E, "Xbox controller", PROMPT_XBOX},
        {0, 0, nullptr, PROMPT_XBOX},
        {1, 0x28DE, "Steam Deck", PROMPT_STEAM_DECK},
        {1, 0x28DE, "Valve STEAMDECK pad", PROMPT_STEAM_DECK},
        {6, 0x054C, "my steam deck", PROMPT_STEAM_DECK},   // the name wins over the type
        {1, 0x28DE, "Steam Controller", PROMPT_XBOX},
        {12, 0, "", PROMPT_STEAM_DECK},
        {4, 0, "", PROMPT_PLAYSTATION},
        {5, 0, "", PROMPT_PLAYSTATION},
        {6, 0, "DualSense", PROMPT_PLAYSTATION},
        {1, 0x054C, "generic", PROMPT_PLAYSTATION},
        {7, 0, "Pro Controller", PROMPT_XBOX},
        {11, 0, "", PROMPT_XBOX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyGamepad(c.type, c.vendor, c.name), c.expected) << c.type << " " << (c.name ? c.name : "null");
}

TEST(ClassifyGamepadTest, Sdl2TypesMapOntoTheGameNumbers) {
    // SDL2 numbers its types differently from the game, so ClassifyGamepad must be given the
    // mapped value. SDL2's PS5 is 7, which the game uses for the Switch Pro and shows with Xbox
    // prompts; mapped to 6 it gets the PlayStation ones.
    struct Case { int32_t sdl2; int32_t game; PromptFamily family; } cases[] = {
        {SDL_CONTROLLER_TYPE_UNKNOWN, 0, PROMPT_XBOX},
        {SDL_CONTROLLER_TYPE_XBOX360, 2, PROMPT_XBOX},
        {SDL_CONTROLLER_TYPE_XBOXONE, 3, PROMPT_XBOX},
        {SDL_CONTROLLER_TYPE_PS3, 4, PROMPT_PLAYSTATION},
        {SDL_CONTROLLER_TYPE_PS4, 5, PROMPT_PLAYSTATION},
        {SDL_CONTROLLER_TYPE_PS5, 6, PROMPT_PLAYSTATION},
        {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_PRO, 7, PROMPT_XBOX},
        {SDL_CONTROLLER_TYPE_VIRTUAL, 1, PROMPT_XBOX},
        {SDL_CONTROLLER_TYPE_NINTENDO_SWITCH_JOYCON_PAIR, 10, PROMPT_XBOX},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapGamepadType(c.sdl2), c.game) << c.sdl2;
        EXPECT_EQ(ClassifyGamepad(MapGamepadType(c.sdl2), 0, "pad"), c.family) << c.sdl2;
    }
}

// ---- binding capture -------------------------------------------------------------------

TEST_F(InputTest, BindingCaptureTable) {
    SDL_Event keyUp = {};
    keyUp.type = SDL_KEYUP;
    keyUp.key.keysym.scancode = SDL_SCANCODE_Q;
    // 224 is the default key of the fire action, Left Ctrl, and 0 its default pad button, so a row
    // showing both has stored nothing. The pad flag picks which table a capture may write; events
    // of the other device are passed over, except Escape, which ends either capture.
    struct Case {
        const char* what;
        bool pad;
        SDL_Event event;
        bool ends;           // the capture is over afterwards
        int32_t key, padBinding;  // action 4's bindings afterwards
    } cases[] = {
        {"key stored", false, KeyEvent(SDL_SCANCODE_Q), true, SDL_SCANCODE_Q, 0},
        {"key repeat ignored", false, KeyEvent(SDL_SCANCODE_Q, true), false, 224, 0},
        {"key up ignored", false, keyUp, false, 224, 0},
        {"escape cancels key capture", false, KeyEvent(SDL_SCANCODE_ESCAPE), true, 224, 0},
        {"pad button ignored by key capture", false, ButtonEvent(SDL_CONTROLLERBUTTONDOWN, 0, 2), false, 224, 0},
        {"pad button stored", true, ButtonEvent(SDL_CONTROLLERBUTTONDOWN, 0, 2), true, 224, 2},
        {"pad button up ignored", true, ButtonEvent(SDL_CONTROLLERBUTTONUP, 0, 2), false, 224, 0},
        {"key ignored by pad capture", true, KeyEvent(SDL_SCANCODE_Q), false, 224, 0},
        {"escape cancels pad capture", true, KeyEvent(SDL_SCANCODE_ESCAPE), true, 224, 0},
        {"axis at 24000 ignored", true, AxisEvent(0, 5, 24000), false, 224, 0},
        {"axis past 24000 stored positive", true, AxisEvent(0, 5, 24001), true, 224, -12},
        {"axis negative", true, AxisEvent(0, 0, -30000), true, 224, -1},
        {"axis ignored by key capture", false, AxisEvent(0, 0, -30000), false, 224, 0},
    };
    for (const Case& c : cases) {
        InputTest::Reset();
        BeginBindingCapture(ACTION_FIRE, c.pad);
        EXPECT_TRUE(gWaitInputRelease);
        // An axis is stored as its code, so 5 pushed positive becomes -12; it takes a push past
        // 24000, far more than the 9000 that marks a pad as used.
        HandleBindingCapture(c.event);
        EXPECT_EQ(gRebindAction, c.ends ? -1 : ACTION_FIRE) << c.what;
        EXPECT_EQ(gKeyBindings[ACTION_FIRE], c.key) << c.what;
        EXPECT_EQ(gPadBindings[ACTION_FIRE], c.padBinding) << c.what;
    }
    InputTest::Reset();
    // Action 11 is out of range: the request is dropped whole, without setting the wait flag.
    BeginBindingCapture(11, false);
    EXPECT_EQ(gRebindAction, -1);
    EXPECT_FALSE(gWaitInputRelease);
}

TEST_F(InputTest, BindingLabels) {
    EXPECT_STREQ(GetBindingLabel(0), L"Accelerate: Up");
    EXPECT_STREQ(GetBindingLabel(4), L"Fire pickup: Left Ctrl");
    gKeyBindings[5] = 0;
    EXPECT_STREQ(GetBindingLabel(5), L"Reposition: Unbound");
    gBindingsShowPad = true;
    EXPECT_STREQ(GetBindingLabel(0), L"Accelerate: righttrigger +");
    EXPECT_STREQ(GetBindingLabel(2), L"Steer left: leftx -");
    EXPECT_STREQ(GetBindingLabel(8), L"Pause: start");
    BeginBindingCapture(8, true);
    // While a capture runs, its own action shows the prompt text in place of the binding. An index
    // out of range gives an empty string and not null.
    EXPECT_STREQ(GetBindingLabel(8), L"Pause: Press input (Esc cancels)");
    EXPECT_STREQ(GetBindingLabel(11), L"");
}

TEST_F(InputTest, ResetDefaultBindings) {
    gKeyBindings[3] = 99;
    gPadBindings[9] = 25;
    ResetDefaultBindings();
    EXPECT_EQ(0, std::memcmp(gKeyBindings, kDefaultKeyBindings, sizeof gKeyBindings));
    EXPECT_EQ(0, std::memcmp(gPadBindings, kDefaultPadBindings, sizeof gPadBindings));
}

// ---- building records -------------------------------------------------------------------

TEST_F(InputTest, NotAllowedLeavesRecordsEmptyAndJoinsNobody) {
    gSplitSetupActive = true;
    gSplitJoinOpen = true;
    keys[SDL_SCANCODE_RETURN] = 1;
    keys[SDL_SCANCODE_UP] = 1;
    pads[0].id = 3;
    pads[0].buttons[PAD_START] = true;
    Build(false);
    for (const LocalInputState& rec : gLocalInputs) EXPECT_EQ(rec.buttons | rec.actions[0], 0);
    EXPECT_EQ(gSplitPlayerCount, 0);
    // Still held when input comes back: no join either.
    Build(true);
    // The keys were already down in the barred frame, so they are not fresh presses now. An input
    // held across the bar must not count as new.
    EXPECT_EQ(gSplitPlayerCount, 0);
}

TEST_F(InputTest, MenuKeyboardKeys) {
    // A slot of -1 leaves the action bytes unchecked. Typing keeps Space and X for the text, while
    // Right still moves in the menu; Alt with Return is not a confirm.
    struct Case { int32_t scancode; uint16_t mods; bool typing; int slot; uint8_t value; uint16_t buttons; } cases[] = {
        {SDL_SCANCODE_UP, 0, false, -1, 0, 0x1},
        {SDL_SCANCODE_RIGHT, 0, true, -1, 0, 0x8},
        {SDL_SCANCODE_RETURN, 0, false, 0, 255, 0},
        {SDL_SCANCODE_RETURN, KMOD_LALT, false, 0, 0, 0},
        {SDL_SCANCODE_SPACE, 0, false, 0, 255, 0},
        {SDL_SCANCODE_SPACE, 0, true, 0, 0, 0},
        {SDL_SCANCODE_X, 0, false, 2, 255, 0},
        {SDL_SCANCODE_X, 0, true, 2, 0, 0},
        {SDL_SCANCODE_Y, 0, false, 3, 255, 0},
        {SDL_SCANCODE_ESCAPE, 0, false, 1, 255, 0},
        {SDL_SCANCODE_BACKSPACE, 0, false, 2, 0, 0},   // only on the championship editor's round page
        {SDL_SCANCODE_P, 0, false, -1, 0, 0},          // the pause key means nothing in menus
    };
    for (const Case& c : cases) {
        InputTest::Reset();
        // Reset does not reach the keys member, so the key of the row before would still be down.
        std::memset(keys, 0, sizeof keys);
        Build(true, c.typing, c.mods);  // an empty frame first (Escape acts on its press)
        keys[c.scancode] = 1;
        Build(true, c.typing, c.mods);
        EXPECT_EQ(gLocalInputs[0].buttons, c.buttons) << c.scancode;
        if (c.slot >= 0) {
            EXPECT_EQ(gLocalInputs[0].actions[c.slot], c.value) << c.scancode;
        }
    }
}

// A slow frame: the key went down and up again before the poll, so SDL's
// state shows it released. The press still reaches the menu, once.
TEST_F(InputTest, ATapBetweenTwoPollsStillCounts) {
    const uint8_t released[SDL_NUM_SCANCODES] = {};
    ClearLatchedPresses();
    Build();  // nothing held
    UpdateMenuKeyRepeatAt(0, 0.2f, false);
    LatchPressEvent(KeyEvent(SDL_SCANCODE_DOWN));
    // The merge writes the polled state plus the latched presses into keys. Clearing right after
    // it limits the tap to one poll: the second merge overwrites keys with the released state.
    MergeLatchedKeys(released, keys);
    ClearLatchedPresses();
    Build();
    UpdateMenuKeyRepeatAt(0, 0.2f, false);
    EXPECT_EQ(gLocalInputs[0].menuAction, MENU_DOWN);
    MergeLatchedKeys(released, keys);  // the next poll: gone
    Build();
    UpdateMenuKeyRepeatAt(0, 0.2f, false);
    EXPECT_EQ(gLocalInputs[0].menuAction, -1);

    // A pad button the same way, on the pad that pressed it only.
    gLastGamepadId = PadIdFromSdl(3);
    // The pad used last sits in slot 1, and the menu still reads it into record 0. A latch matched
    // by slot and not by id could press the wrong pad.
    pads[0].id = PadIdFromSdl(2);
    pads[1].id = PadIdFromSdl(3);
    Build();
    LatchPressEvent(ButtonEvent(SDL_CONTROLLERBUTTONDOWN, 3, PAD_SOUTH));
    MergeLatchedPadButtons(pads);
    ClearLatchedPresses();
    EXPECT_FALSE(pads[0].buttons[PAD_SOUTH]);
    EXPECT_TRUE(pads[1].buttons[PAD_SOUTH]);
    Build();
    EXPECT_EQ(gLocalInputs[0].actions[0], 255);
}

TEST_F(InputTest, DrivingKeysAreSuppressedWhileTyping) {
    gDrivingBindingsActive = true;
    keys[gKeyBindings[ACTION_ACCELERATE]] = 1;
    keys[gKeyBindings[ACTION_FIRE]] = 1;
    keys[gKeyBindings[ACTION_PAUSE]] = 1;
    Build(true, false);
    EXPECT_EQ(gLocalInputs[0].buttons, 0x1 | 0x10);
    EXPECT_EQ(gLocalInputs[0].actions[0], 255);
    // Typing takes away fire (actions[0]) and pause (0x10). Bit 0x1 stays: Up, the default
    // accelerate key, types no text.
    Build(true, true);
    EXPECT_EQ(gLocalInputs[0].buttons, 0x1);
    EXPECT_EQ(gLocalInputs[0].actions[0], 0);
}

TEST_F(InputTest, EscapeBoundToPauseOnlyActsOnAFreshPress) {
    gDrivingBindingsActive = true;
    gKeyBindings[ACTION_PAUSE] = SDL_SCANCODE_ESCAPE;
    keys[SDL_SCANCODE_ESCAPE] = 1;
    Build();
    EXPECT_EQ(gLocalInputs[0].buttons & 0x10, 0x10);
    // Escape is still down in these frames. Were the bit set again, a pause would be asked for on
    // every frame of the hold.
    for (int i = 0; i < 5; ++i) {
        Build();
        EXPECT_EQ(gLocalInputs[0].buttons & 0x10, 0);
    }
}

TEST_F(InputTest, MenuPadIsTheLastUsedPad) {
    // Slot 1 and id 9 both differ from record 0, which shows that the menu finds its pad by id.
    pads[1].id = 9;
    pads[1].buttons[PAD_SOUTH] = true;
    pads[1].buttons[PAD_DPAD_UP] = true;
    pads[1].axes[AXIS_LEFT_Y] = -32767;
    keys[SDL_SCANCODE_DOWN] = 1;
    gLastGamepadId = 9;
    Build();
    EXPECT_EQ(gLocalInputs[0].buttons, 0x1);   // keyboard ignored while the pad was used last
    EXPECT_EQ(gLocalInputs[0].actions[0], 255);
    // SDL reports a stick pushed up as negative y; the record turns it round, so up is positive.
    EXPECT_FLOAT_EQ(gLocalInputs[0].leftStick.y, 1.0f);
    EXPECT_EQ(gLocalInputs[1].buttons, 0);
}

} // namespace
