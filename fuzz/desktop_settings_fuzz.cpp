// libFuzzer target: the desktop settings file (saves/desktop.cfg) on arbitrary
// text. Whatever the file holds, every setting ends in its range, and the
// file written for the result reads back to the same settings.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "app/desktop_settings.h"
#include "app/input.h"

static void Check(bool ok) {
    if (!ok) __builtin_trap();
}

static bool In(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

// The values LoadDesktopSettings starts from when no display is there.
static void ResetSettings() {
    gWindowMode = 2;
    gWindowWidth = 960;
    gWindowHeight = 720;
    gRendererChoice = 0;
    gVsyncEnabled = false;
    gShowFps = false;
    gPromptStyle = 0;
    gAntiAliasLevel = 3;
    gTextureFilterLevel = 4;
    gFpsLimitIndex = 8;
    gCustomFpsLimit = 60;
    std::memcpy(gKeyBindings, kDefaultKeyBindings, sizeof gKeyBindings);
    std::memcpy(gPadBindings, kDefaultPadBindings, sizeof gPadBindings);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResetSettings();
    ReadDesktopSettingsText(std::string(reinterpret_cast<const char*>(data), size));

    Check(In(gWindowMode, 0, 2) && In(gWindowWidth, 320, 16384) && In(gWindowHeight, 240, 16384));
    Check(In(gRendererChoice, 0, 2) && In(gPromptStyle, 0, 4));
    Check(In(gAntiAliasLevel, 0, 4) && In(gTextureFilterLevel, 0, 5));
    Check(In(gFpsLimitIndex, 0, 9) && In(gCustomFpsLimit, kMinCustomFps, kMaxCustomFps));
    for (int32_t action = 0; action < DRIVING_ACTION_COUNT; ++action)
        Check(In(gKeyBindings[action], 1, 511) && In(gPadBindings[action], -12, 25));

    // The saved form of what was read is read back unchanged.
    const std::string saved = FormatDesktopSettings();
    ResetSettings();
    ReadDesktopSettingsText(saved);
    Check(FormatDesktopSettings() == saved);
    return 0;
}
