/*
 * Keeps the machine's settings in globals and moves them between the settings file, the video
 * menu, the SDL window and the renderer. Loading sets defaults, then lets the file override them
 * group by group, so ReadDesktopSettingsText and FormatDesktopSettings must keep the same order. A
 * menu step changes a global and ends in a save; the window rows get there through
 * ApplyWindowMode, which first replaces the request with what SDL made of it. The renderer's
 * getters cap the stored levels at the device maximum without changing the stored choice.
 */
#include "app/desktop_settings.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>

#include "platform/file_access.h"
#include "platform/save_file.h"
#include "app/input.h"
#include "app/window.h"

int32_t gWindowMode = 0;
int32_t gWindowWidth = 960;
int32_t gWindowHeight = 720;
int32_t gRendererChoice = 0;
bool gVsyncEnabled = false;
bool gShowFps = false;
int32_t gPromptStyle = 0;
int32_t gAntiAliasLevel = 0;
int32_t gTextureFilterLevel = 1;
int32_t gFpsLimitIndex = 8;
int32_t gCustomFpsLimit = 60;

const int32_t kFpsLimitTable[kFpsLimitCount] = {30, 60, 90, 120, 144, 165, 180, 240, 0};

int32_t gMaxAntiAliasLevel = 4;
int32_t gMaxTextureFilterLevel = 5;
bool gFxaaSupported = false;
int32_t gActiveRendererKind = 1;
int32_t gStartupRendererChoice = 0;
uint64_t gLastFrameStampNs = 0;
std::string gDesktopSettingsPath = "saves/desktop.cfg";

FRAME_RATE_CLOCK gFrameRateClock = {SteadyClockNs, PreciseDelayNs};

namespace {

bool InRange(int32_t v, int32_t lo, int32_t hi) { return v >= lo && v <= hi; }

bool ValidBindingPair(int32_t key, int32_t pad) { return InRange(key, 1, 511) && InRange(pad, -12, 25); }

// Reads whitespace-separated decimal integers; once a read fails, every
// later read fails too.
struct SETTINGS_READER {
    std::istringstream stream;
    bool Read(int32_t* values, int32_t count) {
        // A failure part way leaves the earlier values already stored, so callers must use none of
        // them unless the whole group was read.
        for (int32_t i = 0; i < count; ++i)
            if (!(stream >> values[i])) return false;
        return true;
    }
};

// A binding pair group; false when the read failed.
bool ReadBindingGroup(SETTINGS_READER& reader, int32_t action) {
    int32_t v[2];
    if (!reader.Read(v, 2)) return false;
    // Key and pad stand or fall together. A pair out of range is skipped but still counts as read,
    // which keeps the groups after it aligned.
    if (ValidBindingPair(v[0], v[1])) {
        gKeyBindings[action] = v[0];
        gPadBindings[action] = v[1];
    }
    return true;
}

void ReportSaveFailure(const std::string& what) {
    std::fprintf(stderr, "Cannot save desktop settings %s: %s\n", gDesktopSettingsPath.c_str(), what.c_str());
    std::fflush(stderr);
}

// Widens byte by byte, which is right only for ASCII text such as the menu labels.
std::wstring Widen(const std::string& text) { return std::wstring(text.begin(), text.end()); }

void StepDisplaySize(int32_t direction) {
    const int32_t count = static_cast<int32_t>(gDisplayModes.size());
    if (count > 0) {
        // A size that is not in the list counts as entry 0, so a forward step from it goes to
        // entry 1. If several entries share the size, the last one is the start.
        int32_t index = 0;
        for (int32_t i = 0; i < count; ++i)
            if (gDisplayModes[i].width == gWindowWidth && gDisplayModes[i].height == gWindowHeight) index = i;
        // direction may be any size: keep the sum non-negative before the modulo
        int64_t next = (static_cast<int64_t>(count) + index + direction) % count;
        // The remainder takes the sign of the sum: with 5 modes, index 0 and direction -7 it is
        // -2, which becomes entry 3.
        if (next < 0) next += count;
        gWindowWidth = gDisplayModes[next].width;
        gWindowHeight = gDisplayModes[next].height;
    }
    // Runs even when the mode list is empty, and also does the saving for this menu row.
    ApplyWindowMode();
}

} // namespace

// ---- the file --------------------------------------------------------------------

void ReadDesktopSettingsText(const std::string& text) {
    SETTINGS_READER reader{std::istringstream(text)};
    int32_t v[3];
    if (!reader.Read(v, 3)) return;
    // The three values are taken as one group: a bad width also discards the mode and height
    // beside it.
    if (InRange(v[0], 0, 2) && InRange(v[1], 320, 16384) && InRange(v[2], 240, 16384)) {
        gWindowMode = v[0];
        gWindowWidth = v[1];
        gWindowHeight = v[2];
    }
    // The actions up to ACTION_PAUSE are stored in one run; ACTION_FLIP and ACTION_STANDINGS have
    // their own places further down. Text that ends early leaves the settings after that point as
    // they were.
    for (int32_t action = 0; action <= ACTION_PAUSE; ++action)
        if (!ReadBindingGroup(reader, action)) return;
    if (!reader.Read(v, 1)) return;
    // There is no range check for the two switches: a number other than 1 means off.
    gVsyncEnabled = v[0] == 1;
    if (!reader.Read(v, 1)) return;
    gShowFps = v[0] == 1;
    if (!reader.Read(v, 1)) return;
    if (InRange(v[0], 0, 4)) gPromptStyle = v[0];
    if (!ReadBindingGroup(reader, ACTION_FLIP)) return;
    if (!reader.Read(v, 2)) return;
    if (InRange(v[0], 0, 4) && InRange(v[1], 0, 5)) {
        gAntiAliasLevel = v[0];
        gTextureFilterLevel = v[1];
    }
    if (!ReadBindingGroup(reader, ACTION_STANDINGS)) return;
    if (!reader.Read(v, 1)) return;
    if (InRange(v[0], 0, 2)) gRendererChoice = v[0];
    if (!reader.Read(v, 2)) return;
    // A bad index is ignored, while the custom limit is pulled into range, so 1000 becomes 500.
    if (InRange(v[0], 0, 9)) gFpsLimitIndex = v[0];
    gCustomFpsLimit = std::clamp(v[1], kMinCustomFps, kMaxCustomFps);
}

void LoadDesktopSettings() {
    // The reset has to come before the file is read, since the reader leaves alone whatever it
    // does not accept. VSync, the FPS counter and the bindings up to ACTION_PAUSE are not reset
    // and keep the values they had at the call.
    gRendererChoice = 0;
    gFpsLimitIndex = 8;
    gCustomFpsLimit = 60;
    gWindowMode = 2;
    SDL_DisplayMode desktop;
    // SDL can report the desktop size only once its video part is up; otherwise the size keeps its
    // present value.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
        gWindowWidth = desktop.w;
        gWindowHeight = desktop.h;
    }
    gKeyBindings[ACTION_STANDINGS] = kDefaultKeyBindings[ACTION_STANDINGS];
    gPadBindings[ACTION_STANDINGS] = kDefaultPadBindings[ACTION_STANDINGS];
    gPromptStyle = 0;
    gKeyBindings[ACTION_FLIP] = kDefaultKeyBindings[ACTION_FLIP];
    gPadBindings[ACTION_FLIP] = kDefaultPadBindings[ACTION_FLIP];
    gAntiAliasLevel = 3;
    gTextureFilterLevel = 4;

    FILE* file = OpenGameFile(gDesktopSettingsPath.c_str(), "r");
    if (!file) return;
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    std::fclose(file);
    ReadDesktopSettingsText(text);
}

std::string FormatDesktopSettings() {
    std::string text;
    // The longest line holds three integers of at most 11 characters, two spaces and a newline, 36
    // in all, so 64 is enough. A longer group would be cut off by snprintf and needs a larger
    // buffer.
    char line[64];
    auto add = [&](const char* format, auto... values) {
        std::snprintf(line, sizeof line, format, values...);
        text += line;
    };
    add("%d %d %d\n", gWindowMode, gWindowWidth, gWindowHeight);
    for (int32_t action = 0; action <= ACTION_PAUSE; ++action) add("%d %d\n", gKeyBindings[action], gPadBindings[action]);
    add("%d\n", gVsyncEnabled ? 1 : 0);
    add("%d\n", gShowFps ? 1 : 0);
    add("%d\n", gPromptStyle);
    add("%d %d\n", gKeyBindings[ACTION_FLIP], gPadBindings[ACTION_FLIP]);
    add("%d %d\n", gAntiAliasLevel, gTextureFilterLevel);
    add("%d %d\n", gKeyBindings[ACTION_STANDINGS], gPadBindings[ACTION_STANDINGS]);
    add("%d\n", gRendererChoice);
    add("%d %d\n", gFpsLimitIndex, gCustomFpsLimit);
    return text;
}

bool SaveDesktopSettings() {
    if (!gDesktopSettingsEnabled) return true;
    // Called from the event pump (Alt+Enter), the menus and shutdown: a save
    // that cannot be made is reported and the game goes on with the old file.
    std::string reason;
    if (WriteSaveFile(gDesktopSettingsPath, FormatDesktopSettings(), {.guarded = true, .copyWhenRenameFails = true},
                      &reason))
        return true;
    ReportSaveFailure(reason);
    return false;
}

// ---- window mode ---------------------------------------------------------------------

void SyncWindow(SDL_Window* window) {
    // SDL2's X11 calls wait for their own changes; handling what the window
    // system sent back brings SDL's view of the window up to date.
    if (window) SDL_PumpEvents();
}

int32_t GetWindowModeState() {
    if (!gMainWindow) return 0;
    const uint32_t flags = SDL_GetWindowFlags(gMainWindow);
    // SDL's borderless flag contains the exclusive fullscreen bit. The whole mask is therefore
    // compared, and compared first; a plain bit test would mistake one mode for the other.
    if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP) return 1;
    if (flags & SDL_WINDOW_FULLSCREEN) return 2;
    return 0;
}

void ApplyWindowMode() {
    if (SDL_Window* window = gMainWindow) {
        // Fullscreen is left first so that the new size applies to the window itself. It is
        // entered again below unless the mode is windowed.
        SDL_SetWindowFullscreen(window, 0);
        SDL_SetWindowSize(window, gWindowWidth, gWindowHeight);
        // Exclusive fullscreen takes the closest display mode; without one it is
        // fullscreen without a mode of its own, as borderless is.
        uint32_t fullscreen = SDL_WINDOW_FULLSCREEN_DESKTOP;
        if (gWindowMode == 2) {
            int32_t display = SDL_GetWindowDisplayIndex(window);
            // The format and refresh rate stay zero, which leaves their choice to SDL; only the
            // size is asked for.
            SDL_DisplayMode want = {};
            want.w = gWindowWidth;
            want.h = gWindowHeight;
            SDL_DisplayMode closest;
            if (display >= 0 && SDL_GetClosestDisplayMode(display, &want, &closest) &&
                SDL_SetWindowDisplayMode(window, &closest) == 0)
                fullscreen = SDL_WINDOW_FULLSCREEN;
        }
        if (gWindowMode != 0) SDL_SetWindowFullscreen(window, fullscreen);
        SyncWindow(window);

        // The state is read back only after the sync, when SDL's flags are up to date. If
        // fullscreen was refused, the mode that really holds is what gets stored and saved.
        const int32_t state = GetWindowModeState();
        gWindowMode = state;
        SDL_DisplayMode mode;
        // Only exclusive fullscreen overwrites the size, because SDL may have picked a different
        // mode from the one requested. Windowed and borderless keep the requested size.
        if (state == 2 && SDL_GetWindowDisplayMode(window, &mode) == 0) {
            gWindowWidth = mode.w;
            gWindowHeight = mode.h;
        }
    }
    SaveDesktopSettings();
}

// ---- video menu ------------------------------------------------------------------------

int32_t StepCyclicLevel(int32_t current, int32_t direction, int32_t max, bool skipOne) {
    // Adding max in a cycle of max + 1 levels is one step back. With max 4 and skipOne, stepping
    // back from 2 gives (2 + 4) % 5 = 1, which is left out, and then (1 + 4) % 5 = 0.
    const int32_t step = direction < 0 ? max : 1;
    int32_t next = (current + step) % (max + 1);
    while (skipOne && next == 1 && max > 1) next = (next + step) % (max + 1);
    return next;
}

const wchar_t* GetVideoSettingLabel(uint32_t row) {
    // The returned pointer refers to the row's cached string, so it holds only until the label of
    // the same row is asked for again.
    static std::wstring cache[kVideoSettingRows];
    if (row >= static_cast<uint32_t>(kVideoSettingRows)) return L"";
    static const char* const kRenderers[] = {"Auto", "Vulkan", "OpenGL 2.0"};
    static const char* const kModes[] = {"Windowed", "Borderless", "Fullscreen"};
    static const char* const kAa[] = {"Off", "FXAA", "MSAA 2x", "MSAA 4x", "MSAA 8x"};
    static const char* const kFilters[] = {"Bilinear",       "Trilinear",      "Anisotropic 2x",
                                           "Anisotropic 4x", "Anisotropic 8x", "Anisotropic 16x"};
    std::string text;
    switch (row) {
    case 0: {
        int32_t choice = std::clamp(gRendererChoice, 0, 2);
        text = std::string("Renderer: ") + kRenderers[choice];
        // The restart note shows while the choice differs from the one noted at start. Once they
        // agree, Auto names the renderer in use instead.
        if (gRendererChoice != gStartupRendererChoice) text += " (restart)";
        else if (gRendererChoice == 0) text += gActiveRendererKind == 2 ? " (OpenGL)" : " (Vulkan)";
        break;
    }
    case 1:
        // Shows the window's real state, which can differ from gWindowMode until ApplyWindowMode
        // has run.
        text = std::string("Window mode: ") + kModes[GetWindowModeState()];
        break;
    case 2: {
        int w = gWindowWidth, h = gWindowHeight;
        // With a window open, the label gives its size in pixels, which on a scaled display can
        // differ from the stored size.
        if (gMainWindow) SDL_GetWindowSizeInPixels(gMainWindow, &w, &h);
        text = "Resolution: " + std::to_string(w) + " x " + std::to_string(h);
        break;
    }
    case 3:
        text = gVsyncEnabled ? "VSync: On" : "VSync: Off";
        break;
    case 4:
        text = gShowFps ? "FPS counter: On" : "FPS counter: Off";
        break;
    case 5:
        text = std::string("Anti-aliasing: ") + kAa[std::clamp(GetEffectiveAntiAliasLevel(), 0, 4)];
        break;
    case 6:
        text = std::string("Texture filtering: ") + kFilters[std::clamp(GetEffectiveTextureFilterLevel(), 0, 5)];
        break;
    case 7:
        text = "FPS limit: ";
        // Index 8 is the table's 0 entry and needs its own word, or the label would read "0".
        if (gFpsLimitIndex == 8) text += "Unlimited";
        else if (gFpsLimitIndex == kCustomFpsIndex) text += "Custom";
        else text += std::to_string(kFpsLimitTable[std::clamp(gFpsLimitIndex, 0, kFpsLimitCount - 1)]);
        break;
    case 8:
        text = "Custom FPS: " + std::to_string(gCustomFpsLimit);
        break;
    }
    cache[row] = Widen(text);
    return cache[row].c_str();
}

void ChangeVideoSetting(int32_t row, int32_t direction) {
    const bool forward = direction >= 0;
    switch (row) {
    case 0:
        // Adding 2 modulo 3 is one step back, so 0 goes to 2.
        gRendererChoice = (gRendererChoice + (forward ? 1 : 2)) % 3;
        break;
    case 1:
        // The second modulo keeps the result in 0..2 for negative sums: 0 - 1 gives -1, then 2.
        gWindowMode = ((gWindowMode + direction) % 3 + 3) % 3;
        ApplyWindowMode();
        return;
    case 3:
        gVsyncEnabled = !gVsyncEnabled;
        break;
    case 4:
        gShowFps = !gShowFps;
        break;
    case 5:
        // Stepping starts from the capped level. A stored 4 on a device whose maximum is 3 counts
        // as 3, so a forward step wraps to 0.
        gAntiAliasLevel =
            StepCyclicLevel(GetEffectiveAntiAliasLevel(), direction, gMaxAntiAliasLevel, !gFxaaSupported);
        break;
    case 6: {
        const int32_t max = gMaxTextureFilterLevel;
        gTextureFilterLevel = (GetEffectiveTextureFilterLevel() + (forward ? 1 : max)) % (max + 1);
        break;
    }
    case 7:
        // The cycle has ten places, the nine table entries and the custom limit; adding 9 steps
        // back.
        gFpsLimitIndex = (gFpsLimitIndex + (forward ? 1 : 9)) % 10;
        break;
    case 8:
        // Unlike the cyclic rows, this one stops at either end of its range.
        gCustomFpsLimit = std::clamp(gCustomFpsLimit + (forward ? 1 : -1), kMinCustomFps, kMaxCustomFps);
        break;
    default:  // row 2 and any row not listed: the next display size
        StepDisplaySize(direction);
        return;
    }
    SaveDesktopSettings();
}

// ---- renderer values ---------------------------------------------------------------------

void SetGraphicsCaps(uint32_t maxMsaaSamples, bool fxaaSupported, float maxAnisotropy) {
    // The stored level is left alone here, so a choice above the maximum takes effect again on a
    // device that supports it. With MSAA but no FXAA the maximum is still 2 or more, and the menu
    // steps over level 1.
    if (maxMsaaSamples >= 8) gMaxAntiAliasLevel = 4;
    else if (maxMsaaSamples >= 4) gMaxAntiAliasLevel = 3;
    else if (maxMsaaSamples >= 2) gMaxAntiAliasLevel = 2;
    else gMaxAntiAliasLevel = fxaaSupported ? 1 : 0;
    if (maxAnisotropy >= 16.0f) gMaxTextureFilterLevel = 5;
    else if (maxAnisotropy >= 8.0f) gMaxTextureFilterLevel = 4;
    else if (maxAnisotropy >= 4.0f) gMaxTextureFilterLevel = 3;
    else if (maxAnisotropy >= 2.0f) gMaxTextureFilterLevel = 2;
    else gMaxTextureFilterLevel = 1;
    gFxaaSupported = fxaaSupported;
}

void SetActiveRendererKind(int32_t kind) {
    gActiveRendererKind = kind;
    // Call this after the settings are loaded: the choice noted here is what the menu's restart
    // note compares against.
    gStartupRendererChoice = gRendererChoice;
}

int32_t GetEffectiveAntiAliasLevel() { return std::min(gAntiAliasLevel, gMaxAntiAliasLevel); }
int32_t GetEffectiveTextureFilterLevel() { return std::min(gTextureFilterLevel, gMaxTextureFilterLevel); }

int32_t GetMsaaSampleCount() {
    const int32_t level = GetEffectiveAntiAliasLevel();
    // Levels 0 and 1 use a single sample; from 2 on each level doubles the count, so level 3 gives
    // 1 << 2 = 4.
    return level <= 1 ? 1 : 1 << (level - 1);
}

// Level 1 from the file can remain in force on a device with MSAA but no FXAA, so the level alone
// does not decide.
bool IsFxaaEnabled() { return GetEffectiveAntiAliasLevel() == 1 && gFxaaSupported; }
bool IsTrilinearFilteringEnabled() { return GetEffectiveTextureFilterLevel() > 0; }

float GetAnisotropyLevel() {
    const int32_t level = GetEffectiveTextureFilterLevel();
    // Level 4 gives 1 << 3 = 8, while bilinear and trilinear both give 1.
    return level <= 1 ? 1.0f : static_cast<float>(1 << (level - 1));
}

// ---- frame limiter -------------------------------------------------------------------------

int32_t GetFpsLimit() {
    if (gFpsLimitIndex == kCustomFpsIndex) return gCustomFpsLimit;
    // An index outside the table means no limit rather than a read past its end.
    if (gFpsLimitIndex < 0 || gFpsLimitIndex >= kFpsLimitCount) return 0;
    return kFpsLimitTable[gFpsLimitIndex];
}

uint64_t SteadyClockNs() {
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

void PreciseDelayNs(uint64_t ns) { std::this_thread::sleep_for(std::chrono::nanoseconds(ns)); }

void LimitFrameRate() {
    const uint64_t now = gFrameRateClock.nowNs();
    const int32_t fps = GetFpsLimit();
    // A zero stamp means there is no previous frame to measure from, so the first call does not
    // wait.
    if (fps > 0 && gLastFrameStampNs != 0) {
        const uint64_t target = gLastFrameStampNs + 1000000000ull / static_cast<uint64_t>(fps);
        // The comparison must come before the subtraction: the times are unsigned, and a late
        // frame would otherwise ask for an enormous delay. At 60 fps the target lies 16666666 ns
        // after the last stamp.
        if (target > now) gFrameRateClock.delayNs(target - now);
    }
    // The clock is read again so that the stamp includes the wait and any oversleep. It is also
    // set when unlimited, so a limit chosen later starts from a recent frame.
    gLastFrameStampNs = gFrameRateClock.nowNs();
}
