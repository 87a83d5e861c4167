// What the settings pages reach of the program's shell: the desktop settings
// (video rows, bindings, prompt style) and the player settings file. The
// shell fills gSettingsServices with its own functions (app/settings_services.cpp);
// tests put fakes in.
#pragma once
#include <cstdint>

struct SETTINGS_SERVICES {
    // Video rows 0..8: "label: value"; a step of -1 or +1 applies and saves.
    const wchar_t* (*GetVideoSettingLabel)(uint32_t row);
    void (*ChangeVideoSetting)(int32_t row, int32_t direction);
    int32_t (*GetFpsLimitIndex)();          // 0..9, 9 the custom limit
    int32_t (*GetCustomFpsLimit)();         // frames per second of the custom limit
    // Bindings of actions 0..10 on the keyboard or the pad: "label: value".
    const wchar_t* (*GetBindingLabel)(uint32_t action);
    void (*BeginBindingCapture)(uint32_t action, bool pad);
    bool (*IsBindingCaptureRunning)();      // a capture waits for input or for a release
    bool (*GetBindingsShowPad)();
    void (*SetBindingsShowPad)(bool pad);
    int32_t (*GetPromptStyle)();            // 0..4
    void (*SetPromptStyle)(int32_t style);
    void (*ResetDefaultBindings)();         // the default bindings and prompts, saved
    bool (*SaveDesktopSettings)();
    // Writes the player settings file; throws a runtime error when it cannot.
    void (*SavePlayerSettings)();
};
extern SETTINGS_SERVICES gSettingsServices;
