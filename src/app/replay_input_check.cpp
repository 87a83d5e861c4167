// The replay viewer's keyboard check: while a replay plays back, the arrows,
// Enter and Escape reach it through the menu bindings, not the driving ones.
#include "app/input_scenario.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "app/input.h"
#include "platform/device_input.h"
#include "replay/replay_services.h"

namespace {

struct SavedReplayInput {
    LocalInputState records[4];
    bool driving, escapeHeld, enterHeld;
    SavedReplayInput()
    {
        std::memcpy(records, gLocalInputs, sizeof records);
        driving = gDrivingBindingsActive;
        escapeHeld = gEscapeHeld;
        enterHeld = gEnterHeld;
    }
    ~SavedReplayInput()
    {
        std::memcpy(gLocalInputs, records, sizeof records);
        gDrivingBindingsActive = driving;
        gEscapeHeld = escapeHeld;
        gEnterHeld = enterHeld;
    }
};

// One input frame of the keyboard alone (no pad, the keyboard used last).
int32_t KeyboardFrame(const uint8_t* keys, int64_t nowNs)
{
    for (LocalInputState& rec : gLocalInputs) rec.menuAction = -1;
    GAMEPAD_STATE pads[4] = {};
    BuildLocalInputs(pads, keys, 0, false, true, 0, false);
    UpdateMenuKeyRepeatAt(nowNs, 1.0f / 60.0f, false);
    return gLocalInputs[0].menuAction;
}

} // namespace

void TestReplayKeyboardBindings()
{
    if (!gReplayViewing) throw std::runtime_error("Replay input test requires playback");
    SavedReplayInput saved;
    SelectDrivingBindings(true);   // a viewed replay keeps the driving bindings off
    struct KeyCase {
        int32_t scancode, action;
    };
    const KeyCase cases[] = {{SCANCODE_LEFT, MENU_LEFT},
                             {SCANCODE_RIGHT, MENU_RIGHT},
                             {SDL_SCANCODE_RETURN, MENU_CONFIRM},
                             {SCANCODE_ESCAPE, MENU_BACK}};
    uint8_t keys[SDL_NUM_SCANCODES] = {};
    int64_t now = 1'000'000'000;
    for (const KeyCase& c : cases) {
        std::memset(keys, 0, sizeof keys);
        KeyboardFrame(keys, now += 16666667);
        keys[c.scancode] = 1;
        if (KeyboardFrame(keys, now += 16666667) != c.action)
            throw std::runtime_error("Replay keyboard uses driving bindings");
    }
    std::memset(keys, 0, sizeof keys);
    KeyboardFrame(keys, now += 16666667);
    std::printf("PASS replay keyboard: arrows, Enter and Escape use menu bindings\n");
    std::fflush(stdout);
}
