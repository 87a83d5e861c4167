/*
 * Tests the window, the desktop settings and the input devices on demand, each test picked by an
 * action text. The two functions at the end share one lookup in kPlatformChecks: one only asks
 * whether an action is known, the other runs it. The tests work on the program's own global
 * settings, window and bindings, and a mismatch found here is thrown as std::runtime_error. Those
 * that write settings first move the settings path to a test folder through SETTINGS_FILE_SCOPE.
 * Set-up commands such as a window size or a prompt family leave their change in place for
 * whatever runs next.
 */
#include "app/platform_checks.h"

#include <SDL2/SDL.h>
#include <unistd.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "app/desktop_settings.h"
#include "app/input.h"
#include "app/input_scenario.h"
#include "app/window.h"

namespace fs = std::filesystem;

namespace {

// A relative path, so the test files land under the current working directory.
const char* const kTestProfileFolder = "build/test-profile";

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

void Expect(bool ok, const char* message) {
    if (!ok) Fail(message);
}

// Checks that read or change the window need it.
void RequireWindow(const char* check) {
    // Thrown before the caller makes its first SDL window call, so a run without a window ends
    // with a message naming the check.
    if (!gMainWindow) throw std::runtime_error(std::string(check) + ": the main window is not available");
}

bool StartsWith(const std::string& text, const char* prefix, std::string& rest) {
    const size_t n = std::strlen(prefix);
    // rest is written only on a match: "WINDOW:1280x720" with the prefix "WINDOW:" leaves
    // "1280x720". A text shorter than the prefix simply does not match.
    if (text.compare(0, n, prefix) != 0) return false;
    rest = text.substr(n);
    return true;
}

// The settings path and the saving flag of a file check, put back when the
// check ends (also when it fails). Saving is on for the check's duration.
struct SETTINGS_FILE_SCOPE {
    // These initializers run before the constructor body, so they hold the path and flag from
    // before the switch to the test file.
    std::string path = gDesktopSettingsPath;
    bool enabled = gDesktopSettingsEnabled;
    explicit SETTINGS_FILE_SCOPE(const char* name) {
        gDesktopSettingsEnabled = true;
        UseTestDesktopSettingsFile(name);
    }
    // A copy would run the destructor a second time and could put the old path back while a check
    // is still using the test file.
    SETTINGS_FILE_SCOPE(const SETTINGS_FILE_SCOPE&) = delete;
    SETTINGS_FILE_SCOPE& operator=(const SETTINGS_FILE_SCOPE&) = delete;
    // Only the path and the flag are put back here. Settings values that a check changes or loads
    // have to be restored by the check itself.
    ~SETTINGS_FILE_SCOPE() {
        gDesktopSettingsPath = path;
        gDesktopSettingsEnabled = enabled;
    }
};

void Save(const char* failure) {
    // A save that cannot be written is reported by the save itself; the check fails on it.
    if (!SaveDesktopSettings()) Fail(failure);
}

void WriteTextFile(const std::string& path, const std::string& text) {
    std::error_code ec;
    // The error code is ignored because a folder that could not be made shows up below, when the
    // file fails to open.
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so a failed write can still surface here; the stream is
    // therefore tested after the close and not before.
    out.close();
    if (!out) throw std::runtime_error("Cannot write test settings file: " + path);
}

void RemoveFile(const std::string& path) {
    std::error_code ec;
    // The overload with an error code does not throw, and a file that is already gone does not
    // count as an error.
    fs::remove(path, ec);
}

// ---- SDL events -------------------------------------------------------------------

void PushKeyDown(SDL_Scancode scancode, uint16_t mods) {
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    // The event carries the main window's id when there is one, as a real key press in that window
    // would.
    e.key.windowID = gMainWindow ? SDL_GetWindowID(gMainWindow) : 0;
    e.key.keysym.scancode = scancode;
    // The key code is derived from the scancode through the current layout, so the two fields
    // agree for code that reads either.
    e.key.keysym.sym = SDL_GetKeyFromScancode(scancode);
    e.key.keysym.mod = mods;
    // The event only waits in SDL's queue; callers have to run PumpEvents before they look at the
    // result.
    SDL_PushEvent(&e);
}

void PushPadButton(int32_t button) {
    SDL_Event e = {};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    // Queued pad events name device 0, unlike the made-up events below, whose device id is chosen
    // by the caller.
    e.cbutton.which = 0;
    e.cbutton.button = static_cast<uint8_t>(button);
    e.cbutton.state = SDL_PRESSED;
    SDL_PushEvent(&e);
}

void PushPadAxis(int32_t axis, int16_t value) {
    SDL_Event e = {};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = 0;
    e.caxis.axis = static_cast<uint8_t>(axis);
    e.caxis.value = value;
    SDL_PushEvent(&e);
}

// Made-up events handed straight to the device tracking.
SDL_Event MadeUpKeyDown() {
    // Events of this group skip the SDL queue: the caller passes them to TrackLastInputDevice and
    // can test the result on the next line, with no device attached.
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.state = SDL_PRESSED;
    e.key.keysym.scancode = SDL_SCANCODE_A;
    return e;
}

SDL_Event MadeUpAxis(SDL_JoystickID which, int16_t value) {
    SDL_Event e = {};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = which;
    e.caxis.axis = 0;
    // The sign is kept, so a stick pushed either way can be tried with 24000 and -24000.
    e.caxis.value = value;
    return e;
}

SDL_Event MadeUpButton(SDL_JoystickID which) {
    SDL_Event e = {};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = which;
    e.cbutton.button = PAD_SOUTH;
    e.cbutton.state = SDL_PRESSED;
    return e;
}

SDL_Event MadeUpRemoval(SDL_JoystickID which) {
    SDL_Event e = {};
    e.type = SDL_CONTROLLERDEVICEREMOVED;
    e.cdevice.which = which;
    return e;
}

// ---- set-up commands -------------------------------------------------------------------

void SetPromptFamily(const std::string& family) {
    // The keyboard family is set directly, while the pad families go through ClassifyGamepad with
    // sample device data, so the set-up also depends on that classification. Names must match
    // exactly, in capitals.
    if (family == "KEYBOARD") gDetectedPromptFamily = PROMPT_KEYBOARD;
    else if (family == "XBOX") gDetectedPromptFamily = ClassifyGamepad(3, 0x045E, "Xbox controller");
    else if (family == "PLAYSTATION") gDetectedPromptFamily = ClassifyGamepad(6, 0x054C, "DualSense");
    else if (family == "STEAMDECK") gDetectedPromptFamily = ClassifyGamepad(1, 0x28DE, "Steam Deck");
    else Fail("Unknown prompt test family");
}

// Exactly the numbers the format names, nothing after them.
bool ScanTwo(const std::string& text, const char* format, long& a, long& b) {
    int used = 0;
    // %n stores how many characters were read and does not add to sscanf's result. For "1280x720p"
    // two numbers are read but used is 8 against a length of 9, so the text is refused.
    std::string full = std::string(format) + "%n";
    return std::sscanf(text.c_str(), full.c_str(), &a, &b, &used) == 2 && static_cast<size_t>(used) == text.size();
}

void SetTestWindowSize(const std::string& size) {
    long w = 0, h = 0;
    // The limits are tested on the long values, before the casts. The text is judged before the
    // window is asked for, so a bad size is reported as such even when there is no window.
    if (!ScanTwo(size, "%ldx%ld", w, h) || w < 320 || h < 240 || w > 16384 || h > 16384)
        Fail("Invalid test window size");
    RequireWindow("WINDOW");
    gWindowMode = 0;
    gWindowWidth = static_cast<int32_t>(w);
    gWindowHeight = static_cast<int32_t>(h);
    // The mode and size are globals that ApplyWindowMode works from, so they have to be set before
    // this call.
    ApplyWindowMode();
    SyncWindow(gMainWindow);
}

void CheckStyle(const std::string& values) {
    long style = 0, family = 0;
    // Text that does not parse fails with the same message as a wrong style. A forced style s
    // shows family s - 1, so "3:2" fits style 3. gRebindAction must be negative, meaning that no
    // binding capture is open.
    bool ok = ScanTwo(values, "%ld:%ld", style, family);
    ok = ok && gPromptStyle == style && GetPromptFamily() == family && gRebindAction < 0;
    Expect(ok, "UI icon selection did not match expected style/device");
}

void SetTestGraphics(const std::string& values) {
    long aa = 0, filter = 0;
    // Both numbers are checked before either is stored, so a refused text changes neither setting.
    if (!ScanTwo(values, "%ld:%ld", aa, filter) || aa < 0 || aa > 4 || filter < 0 || filter > 5)
        Fail("Invalid test graphics settings");
    gAntiAliasLevel = static_cast<int32_t>(aa);
    gTextureFilterLevel = static_cast<int32_t>(filter);
}

void SetTestWindowMode(const std::string& value) {
    char* end = nullptr;
    long mode = std::strtol(value.c_str(), &end, 10);
    // The empty text needs its own test: strtol would return 0 with end on the terminator, which
    // looks like a valid mode 0. For "2x" end stops at the x and the text is refused.
    if (value.empty() || *end != '\0' || mode < 0 || mode > 2) Fail("Invalid test window mode");
    RequireWindow("MODE");
    gWindowMode = static_cast<int32_t>(mode);
    ApplyWindowMode();
    SyncWindow(gMainWindow);
}

// ---- checks ------------------------------------------------------------------------------

void CheckFpsSettings() {
    const int32_t savedIndex = gFpsLimitIndex, savedCustom = gCustomFpsLimit;
    SETTINGS_FILE_SCOPE scope("fps.cfg");
    const char* persistence = "FPS limit persistence failed";
    // Each round saves an index with the custom limit 237, overwrites both values and loads them
    // again. In round 8 the overwrite leaves the index the same, so there the change from 60 back
    // to 237 is what proves the load.
    for (int32_t index = 0; index <= 9; ++index) {
        gFpsLimitIndex = index;
        gCustomFpsLimit = 237;
        const int32_t limit = GetFpsLimit();
        Save(persistence);
        gFpsLimitIndex = 8;
        gCustomFpsLimit = 60;
        LoadDesktopSettings();
        Expect(gFpsLimitIndex == index && gCustomFpsLimit == 237 && GetFpsLimit() == limit, persistence);
    }
    gCustomFpsLimit = kMinCustomFps;
    // At either bound a step outwards must change nothing, and one step down from the maximum must
    // move the limit by exactly 1.
    ChangeVideoSetting(8, -1);
    Expect(gCustomFpsLimit == kMinCustomFps, "FPS lower bound failed");
    gCustomFpsLimit = kMaxCustomFps;
    ChangeVideoSetting(8, +1);
    Expect(gCustomFpsLimit == kMaxCustomFps, "FPS upper bound failed");
    ChangeVideoSetting(8, -1);
    Expect(gCustomFpsLimit == kMaxCustomFps - 1, "FPS single step failed");

    gFpsLimitIndex = 0;  // 30 FPS
    // The first call sets the pace before the clock is read, so time spent earlier in this check
    // is not measured.
    LimitFrameRate();
    const uint64_t start = gFrameRateClock.nowNs();
    for (int32_t i = 0; i < 3; ++i) LimitFrameRate();
    // Three frames at 30 FPS take 3 x 33.3 = 100 ms; the limit of 99 ms leaves 1 ms for rounding.
    Expect(gFrameRateClock.nowNs() - start >= 99000000ull, "30 FPS pacing failed");

    // An empty file stands for a profile without these entries. The values 3 and 200 set next
    // differ from the expected 8 and 60, so a load that left them alone would be noticed. The path
    // is the test file's only while scope is alive.
    WriteTextFile(gDesktopSettingsPath, "");
    gFpsLimitIndex = 3;
    gCustomFpsLimit = 200;
    LoadDesktopSettings();
    Expect(gFpsLimitIndex == 8 && gCustomFpsLimit == 60, "Legacy FPS defaults failed");
    RemoveFile(gDesktopSettingsPath);

    gFpsLimitIndex = savedIndex;
    gCustomFpsLimit = savedCustom;
    std::printf("PASS FPS presets, custom bounds, single steps, persistence, legacy defaults, pacing and menu layout\n");
    std::fflush(stdout);
}

void CheckRendererSettings() {
    const int32_t savedChoice = gRendererChoice;
    SETTINGS_FILE_SCOPE scope("renderer.cfg");
    for (int32_t choice = 0; choice <= 2; ++choice) {
        gRendererChoice = choice;
        // Nothing is saved explicitly in this loop: the menu change itself must have written the
        // file, or the load below could not bring the choice back. The choices run 0, 1, 2 and
        // wrap from 2 to 0.
        ChangeVideoSetting(0, +1);
        Expect(gRendererChoice == (choice + 1) % 3, "Renderer menu cycle failed");
        const int32_t saved = gRendererChoice;
        // 99 is no menu choice, so equality after the load cannot come from a value left in place.
        gRendererChoice = 99;
        LoadDesktopSettings();
        Expect(gRendererChoice == saved, "Renderer preference not saved");
    }
    WriteTextFile(gDesktopSettingsPath, "");
    // The choice is set away from the expected 0 before the empty file is loaded.
    gRendererChoice = 2;
    LoadDesktopSettings();
    Expect(gRendererChoice == 0, "Legacy profile did not default to Auto");
    gRendererChoice = savedChoice;
    std::printf("PASS renderer menu: Auto/Vulkan/OpenGL, saved preference and legacy defaults\n");
    std::fflush(stdout);
}

std::string Narrow(const wchar_t* text) {
    std::string out;
    // Characters outside ASCII become '?', which occurs in neither expected label, so such a label
    // fails the comparison and does not pass by accident.
    for (; *text; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

void CheckDisplay() {
    RequireWindow("CHECK_DISPLAY");
    int w = 0, h = 0;
    // The label is compared with the size in pixels, which can differ from the window size in
    // screen units on a high-density display.
    SDL_GetWindowSizeInPixels(gMainWindow, &w, &h);
    const uint32_t flags = SDL_GetWindowFlags(gMainWindow);
    const char* mode = "Windowed";
    // The desktop flag contains the plain fullscreen bit, so it is tested first and with its full
    // mask; in the other order a borderless window would be called Fullscreen.
    if ((flags & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP) mode = "Borderless";
    else if (flags & SDL_WINDOW_FULLSCREEN) mode = "Fullscreen";
    const std::string resolution = "Resolution: " + std::to_string(w) + " x " + std::to_string(h);
    const std::string windowMode = std::string("Window mode: ") + mode;
    Expect(Narrow(GetVideoSettingLabel(2)) == resolution && Narrow(GetVideoSettingLabel(1)) == windowMode,
           "Display menu does not describe the actual SDL window");
}

void CheckDisplayDefaults() {
    const int32_t mode = gWindowMode, width = gWindowWidth, height = gWindowHeight;
    // These two are not tested here, but loading the settings may overwrite them, so they are kept
    // and put back at the end.
    const int32_t aa = gAntiAliasLevel, filter = gTextureFilterLevel;
    // The process id in the name keeps two runs in the same folder from using each other's file.
    const std::string name = "display-" + std::to_string(static_cast<long long>(getpid())) + ".cfg";
    SETTINGS_FILE_SCOPE scope(name.c_str());
    // A file left by an earlier process with the same id would spoil the first test, which needs a
    // load with no file at all.
    RemoveFile(gDesktopSettingsPath);

    // The native size is the primary display's desktop mode; without one the
    // size stays as it was.
    int32_t nativeW = gWindowWidth, nativeH = gWindowHeight;
    SDL_DisplayMode desktop;
    // The expected size comes from SDL only when video is up and the mode has a real size;
    // otherwise the load is expected to leave the current width and height alone.
    if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 && desktop.h > 0) {
        nativeW = desktop.w;
        nativeH = desktop.h;
    }
    // Mode 0 is set because the load must produce 2, so the change is visible.
    gWindowMode = 0;
    LoadDesktopSettings();
    Expect(gWindowMode == 2 && gWindowWidth == nativeW && gWindowHeight == nativeH,
           "Fresh display defaults are not native fullscreen");
    for (int32_t m = 0; m <= 2; ++m) {
        gWindowMode = m;
        gWindowWidth = 1280;
        gWindowHeight = 720;
        Save("Saved display settings were not restored");
        // The overwrite always picks another mode: 0 and 1 become 2, and 2 becomes 0. The size
        // goes from 1280 x 720 to 640 x 480 for the same reason.
        gWindowMode = m == 2 ? 0 : 2;
        gWindowWidth = 640;
        gWindowHeight = 480;
        LoadDesktopSettings();
        Expect(gWindowMode == m && gWindowWidth == 1280 && gWindowHeight == 720,
               "Saved display settings were not restored");
    }
    // The name differs from process to process, so without this the files would pile up in the
    // test folder.
    RemoveFile(gDesktopSettingsPath);
    gWindowMode = mode;
    gWindowWidth = width;
    gWindowHeight = height;
    gAntiAliasLevel = aa;
    gTextureFilterLevel = filter;
    std::printf("PASS native fullscreen defaults and saved window modes/resolutions\n");
    std::fflush(stdout);
}

void CheckPromptDevices() {
    ExpectPromptDevice(ClassifyGamepad(4, 0, nullptr) == PROMPT_PLAYSTATION);
    ExpectPromptDevice(ClassifyGamepad(5, 0, nullptr) == PROMPT_PLAYSTATION);
    ExpectPromptDevice(ClassifyGamepad(6, 0, nullptr) == PROMPT_PLAYSTATION);
    ExpectPromptDevice(ClassifyGamepad(1, 0x28DE, "Steam Deck") == PROMPT_STEAM_DECK);
    ExpectPromptDevice(ClassifyGamepad(3, 0, nullptr) == PROMPT_XBOX);

    // SDL numbers devices upwards from 0, so ids at the top of the range keep clear of pads that
    // are really connected.
    const SDL_JoystickID first = 2147483647, second = 2147483646;
    const uint32_t firstPad = PadIdFromSdl(first), secondPad = PadIdFromSdl(second);
    // From here on the order matters, since each event is judged against the device state left by
    // the one before. gLastGamepadId 0 means that no gamepad was used last.
    TrackLastInputDevice(MadeUpKeyDown());
    ExpectPromptDevice(gDetectedPromptFamily == PROMPT_KEYBOARD && gLastGamepadId == 0);
    // A slight deflection of 3000 must not take over from the keyboard, while 24000 must. The same
    // is tried with -24000, so the size of the deflection counts and not its direction.
    TrackLastInputDevice(MadeUpAxis(first, 3000));
    ExpectPromptDevice(gDetectedPromptFamily == PROMPT_KEYBOARD && gLastGamepadId == 0);
    TrackLastInputDevice(MadeUpAxis(first, 24000));
    ExpectPromptDevice(gDetectedPromptFamily == PROMPT_XBOX && gLastGamepadId == firstPad);
    TrackLastInputDevice(MadeUpKeyDown());
    ExpectPromptDevice(gDetectedPromptFamily == PROMPT_KEYBOARD && gLastGamepadId == 0);
    TrackLastInputDevice(MadeUpAxis(first, -24000));
    ExpectPromptDevice(gDetectedPromptFamily == PROMPT_XBOX && gLastGamepadId == firstPad);
    TrackLastInputDevice(MadeUpKeyDown());
    TrackLastInputDevice(MadeUpAxis(first, 24000));
    ExpectPromptDevice(gLastGamepadId == firstPad);
    // A button on the second pad must replace the first as the last used one, and unplugging that
    // pad must clear the id and not fall back to the first.
    TrackLastInputDevice(MadeUpButton(second));
    ExpectPromptDevice(gLastGamepadId == secondPad);
    TrackLastInputDevice(MadeUpRemoval(second));
    ExpectPromptDevice(gLastGamepadId == 0);
    // Removing the first pad, which is no longer the last used, must end on the keyboard with no
    // pad id.
    TrackLastInputDevice(MadeUpRemoval(first));
    ExpectPromptDevice(gDetectedPromptFamily == PROMPT_KEYBOARD && gLastGamepadId == 0);
    std::printf("PASS prompt families, keyboard switching, stick deadzone/hysteresis and disconnect\n");
    std::fflush(stdout);
}

void CheckPromptStyles() {
    const int32_t savedStyle = gPromptStyle;
    SETTINGS_FILE_SCOPE scope("prompt-style.cfg");
    const SDL_JoystickID pad = 2147483647;
    for (int32_t style = 0; style <= 4; ++style) {
        gPromptStyle = style;
        if (!SaveDesktopSettings()) ExpectPromptDevice(false);
        // The next style in the cycle always differs from the saved one, so only the load can
        // bring it back.
        gPromptStyle = (style + 1) % 5;
        LoadDesktopSettings();
        ExpectPromptDevice(gPromptStyle == style);
        TrackLastInputDevice(MadeUpKeyDown());
        // Style 0 follows the device used last; styles 1 to 4 force family 0 to 3 whatever the
        // device. Style 3, for example, shows family 2 after a key press and after a pad button
        // alike.
        ExpectPromptDevice(GetPromptFamily() == (style == 0 ? PROMPT_KEYBOARD : style - 1));
        TrackLastInputDevice(MadeUpButton(pad));
        ExpectPromptDevice(GetPromptFamily() == (style == 0 ? PROMPT_XBOX : style - 1));
        // A forced icon family must not hide which pad was used, so the id is checked for each
        // style.
        ExpectPromptDevice(gLastGamepadId == PadIdFromSdl(pad));
        TrackLastInputDevice(MadeUpRemoval(pad));
    }

    // The file cut after its twelfth line, then with an out-of-range style and
    // with text that is no number in its place.
    std::ifstream saved(gDesktopSettingsPath);
    std::string firstLines, line;
    // The lines are all read into memory before the loop below truncates the same file. A shorter
    // file ends the reading early.
    for (int32_t i = 0; i < 12 && std::getline(saved, line); ++i) firstLines += line + "\n";
    for (const char* tail : {"", "99\n", "garbage\n"}) {
        WriteTextFile(gDesktopSettingsPath, firstLines + tail);
        // Values other than the defaults go in first, so the style 0, key 74 and pad button 9
        // expected below can only come from the load.
        gPromptStyle = 3;
        gKeyBindings[ACTION_FLIP] = 10;
        gPadBindings[ACTION_FLIP] = 8;
        LoadDesktopSettings();
        ExpectPromptDevice(gPromptStyle == 0 && gKeyBindings[ACTION_FLIP] == 74 && gPadBindings[ACTION_FLIP] == 9);
    }
    gPromptStyle = savedStyle;
    std::printf("PASS forced icon families, independent input device, preference persistence and legacy/invalid settings\n");
    std::fflush(stdout);
}

void CheckMixedInput() {
    // The initializers copy the current bindings before the lines below change them, and the
    // destructor puts them back even when TestMixedInput throws.
    struct SAVED_BINDINGS {
        int32_t pauseKey = gKeyBindings[ACTION_PAUSE];
        int32_t pausePad = gPadBindings[ACTION_PAUSE];
        int32_t firePad = gPadBindings[ACTION_FIRE];
        ~SAVED_BINDINGS() {
            gKeyBindings[ACTION_PAUSE] = pauseKey;
            gPadBindings[ACTION_PAUSE] = pausePad;
            gPadBindings[ACTION_FIRE] = firePad;
        }
    } saved;
    gKeyBindings[ACTION_PAUSE] = SDL_SCANCODE_Q;
    gPadBindings[ACTION_PAUSE] = PAD_EAST;
    gPadBindings[ACTION_FIRE] = PAD_WEST;
    TestMixedInput();
}

void CheckAltEnter() {
    RequireWindow("CHECK_ALT_ENTER");
    PushKeyDown(SDL_SCANCODE_RETURN, KMOD_LALT | KMOD_RALT);
    // Handles the queued key press; without it the window state read below would still be the old
    // one.
    PumpEvents();
    int pw = 0, ph = 0;
    SDL_GetWindowSizeInPixels(gMainWindow, &pw, &ph);
    Expect(GetWindowModeState() == 0 && pw == 1280 && ph == 720, "Alt+Enter did not restore a 720p window");

    const int32_t display = SDL_GetWindowDisplayIndex(gMainWindow);
    int ww = 0, wh = 0, top = 0, left = 0, bottom = 0, right = 0, x = 0, y = 0;
    // Measured in window units and not in pixels, because the position and the display bounds
    // below use the same units.
    SDL_GetWindowSize(gMainWindow, &ww, &wh);
    // Where the border sizes cannot be had, the window is treated as having none.
    if (SDL_GetWindowBordersSize(gMainWindow, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    SDL_GetWindowPosition(gMainWindow, &x, &y);
    SDL_Rect bounds;
    int32_t wantX = 0, wantY = 0;
    if (display >= 0 && SDL_GetDisplayUsableBounds(display, &bounds) == 0) {
        CenterWindowInBounds(bounds.x, bounds.y, bounds.w, bounds.h, ww, wh, top, left, bottom, right, wantX, wantY);
    } else {
        // Without usable bounds the window is expected in the middle of the whole display, borders
        // ignored: 1280 x 720 on 1920 x 1080 gives 320, 180. An unknown display counts as the
        // first.
        SDL_GetDisplayBounds(display < 0 ? 0 : display, &bounds);
        wantX = bounds.x + (bounds.w - ww) / 2;
        wantY = bounds.y + (bounds.h - wh) / 2;
    }
    Expect(x == wantX && y == wantY, "Alt+Enter window is not centered with a reachable title bar");
}

void CheckSdlBindings() {
    RequireWindow("CHECK_SDL");
    {
        // The inner block ends with the test file's scope, so the settings path and flag are back
        // before the bindings are reset after it.
        SETTINGS_FILE_SCOPE scope("desktop-controls.cfg");
        BeginBindingCapture(ACTION_FIRE, false);
        PushKeyDown(static_cast<SDL_Scancode>(9), 0);
        PumpEvents();
        // Each capture takes three steps: open it, queue an event, pump. gRebindAction going
        // negative shows that the capture has closed itself.
        Expect(gKeyBindings[ACTION_FIRE] == 9 && gRebindAction < 0, "SDL keyboard binding failed");
        BeginBindingCapture(ACTION_FIRE, true);
        PushPadButton(2);
        PumpEvents();
        Expect(gPadBindings[ACTION_FIRE] == 2 && gRebindAction < 0, "SDL controller binding failed");
        BeginBindingCapture(ACTION_FIRE, false);
        // Escape must close the capture without being bound, so the key 9 from the first capture
        // has to survive.
        PushKeyDown(SDL_SCANCODE_ESCAPE, 0);
        PumpEvents();
        Expect(gKeyBindings[ACTION_FIRE] == 9 && gRebindAction < 0, "SDL binding cancel failed");
        BeginBindingCapture(ACTION_ACCELERATE, true);
        PushPadAxis(AXIS_RIGHT_TRIGGER, 32000);
        PumpEvents();
        // An axis is stored as a negative number, which keeps it apart from buttons, whose numbers
        // are not negative.
        Expect(gPadBindings[ACTION_ACCELERATE] == -12 && gRebindAction < 0, "SDL trigger binding failed");
        BeginBindingCapture(ACTION_FLIP, false);
        PushKeyDown(static_cast<SDL_Scancode>(10), 0);
        PumpEvents();
        BeginBindingCapture(ACTION_FLIP, true);
        PushPadButton(8);
        PumpEvents();
        // Key and pad binding of one action are captured one after the other and tested together,
        // so the second capture may not disturb the first.
        Expect(gKeyBindings[ACTION_FLIP] == 10 && gPadBindings[ACTION_FLIP] == 8, "Right-car rebind failed");
        BeginBindingCapture(ACTION_STANDINGS, false);
        PushKeyDown(static_cast<SDL_Scancode>(14), 0);
        PumpEvents();
        BeginBindingCapture(ACTION_STANDINGS, true);
        PushPadButton(7);
        PumpEvents();
        Expect(gKeyBindings[ACTION_STANDINGS] == 14 && gPadBindings[ACTION_STANDINGS] == 7,
               "Race standings rebind failed");

        Save("SDL bindings save/load failed");
        // Each binding gets a value other than the saved one, such as 15 for 14 and 224 for 9, so
        // a load that does nothing cannot pass.
        gKeyBindings[ACTION_STANDINGS] = 15;
        gPadBindings[ACTION_STANDINGS] = 4;
        gKeyBindings[ACTION_FIRE] = 224;
        gPadBindings[ACTION_FIRE] = 0;
        gKeyBindings[ACTION_FLIP] = 74;
        gPadBindings[ACTION_FLIP] = 9;
        LoadDesktopSettings();
        Expect(gKeyBindings[ACTION_STANDINGS] == 14 && gPadBindings[ACTION_STANDINGS] == 7,
               "Race standings binding save/load failed");
        Expect(gKeyBindings[ACTION_FIRE] == 9 && gPadBindings[ACTION_FIRE] == 2, "SDL bindings save/load failed");
        Expect(gKeyBindings[ACTION_FLIP] == 10 && gPadBindings[ACTION_FLIP] == 8, "Right-car binding save/load failed");
    }
    // This puts the defaults in force, not the bindings the player had before the check.
    ResetDefaultBindings();
    // Only presses were queued and no releases, so the wait for a release is cleared here and not
    // left to an event that will not come.
    gWaitInputRelease = false;
    std::printf("PASS SDL keyboard/controller/trigger rebind, cancel, save/load\n");
    std::fflush(stdout);
}

} // namespace

// Changes only the path: it creates no file and does not turn saving on. The caller has to put the
// old path back, as SETTINGS_FILE_SCOPE does.
void UseTestDesktopSettingsFile(const char* name) { gDesktopSettingsPath = std::string(kTestProfileFolder) + "/" + name; }

void ExpectPromptDevice(bool ok) { Expect(ok, "Input prompt device regression"); }

namespace {

// The set-up commands take the text after their prefix; the checks are whole texts.
struct PLATFORM_CHECK {
    const char* text;
    // When true, text is a prefix and run gets what follows it; when false, the whole action must
    // equal text and rest stays empty.
    bool prefix;
    void (*run)(const std::string& rest);
};

// The first match wins. Whole texts are compared in full, so CHECK_DISPLAY does not catch
// CHECK_DISPLAY_DEFAULTS, and the prefixes end in a colon for the same reason. The lambdas capture
// nothing, which lets them convert to plain function pointers.
const PLATFORM_CHECK kPlatformChecks[] = {
    {"PROMPT:", true, SetPromptFamily},
    {"WINDOW:", true, SetTestWindowSize},
    {"CHECK_STYLE:", true, CheckStyle},
    {"GRAPHICS:", true, SetTestGraphics},
    {"MODE:", true, SetTestWindowMode},
    {"CHECK_FPS_SETTINGS", false, [](const std::string&) { CheckFpsSettings(); }},
    {"CHECK_RENDERER_SETTINGS", false, [](const std::string&) { CheckRendererSettings(); }},
    {"CHECK_DISPLAY", false, [](const std::string&) { CheckDisplay(); }},
    {"CHECK_DISPLAY_DEFAULTS", false, [](const std::string&) { CheckDisplayDefaults(); }},
    {"CHECK_PROMPTS", false, [](const std::string&) {
         CheckPromptDevices();
         CheckPromptStyles();
     }},
    {"CHECK_MIXED_INPUT", false, [](const std::string&) { CheckMixedInput(); }},
    {"CHECK_ALT_ENTER", false, [](const std::string&) { CheckAltEnter(); }},
    {"CHECK_SDL", false, [](const std::string&) { CheckSdlBindings(); }},
};

// The result points into the constant table, so it stays valid for the whole run; null means that
// no entry fits.
const PLATFORM_CHECK* FindPlatformCheck(const std::string& action, std::string& rest) {
    for (const PLATFORM_CHECK& check : kPlatformChecks) {
        if (check.prefix ? StartsWith(action, check.text, rest) : action == check.text) return &check;
    }
    return nullptr;
}

} // namespace

bool IsPlatformCheckAction(const std::string& action) {
    std::string rest;
    // Only the name is recognised, not its argument: "WINDOW:abc" is accepted here and fails when
    // it is run.
    return FindPlatformCheck(action, rest) != nullptr;
}

bool RunPlatformCheck(const std::string& action) {
    std::string rest;
    const PLATFORM_CHECK* check = FindPlatformCheck(action, rest);
    // False means only that the action belongs elsewhere. A check that fails does not return false
    // but leaves through an exception.
    if (!check) return false;
    check->run(rest);
    return true;
}
