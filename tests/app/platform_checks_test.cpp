// The platform checks and set-up commands of menu scripts, run on a hidden
// window under a real (virtual) display, and the window-mode paths of the
// desktop settings. Skipped when no display is available (source scripts/headless).
#include "app/platform_checks.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/desktop_settings.h"
#include "platform/file_access.h"
#include "app/input.h"
#include "app/window.h"
#include "test_support.h"

namespace {

// Starts SDL video as a probe and quits at once, so that CreateMainWindow begins with SDL shut
// down. When the start fails, SDL_GetError still holds the reason, which SetUp puts in its skip
// message.
bool HaveDisplay() {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return false;
    SDL_Quit();
    return true;
}

// Gives each test a main window and a scratch folder as current directory. The tests change global
// settings freely, because SetUp copies them into members first and TearDown writes them back.
class PlatformCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveDisplay()) KS_SKIP_WITHOUT_DISPLAY(SDL_GetError());
        mode_ = gWindowMode; width_ = gWindowWidth; height_ = gWindowHeight;
        aa_ = gAntiAliasLevel; filter_ = gTextureFilterLevel; prompt_ = gPromptStyle;
        fpsIndex_ = gFpsLimitIndex; custom_ = gCustomFpsLimit; renderer_ = gRendererChoice;
        path_ = gDesktopSettingsPath;
        saveDir_ = gSaveDirectory;
        gSaveDirectory = "build/test-profile";  // the save folder of scripted runs
        gQuitRequested = false;
        CreateMainWindow(false, 0, 0);
        ASSERT_NE(gMainWindow, nullptr);
        // Throws away the events of window creation, so that a test which pushes its own key event
        // does not start behind them.
        Drain();
        // TearDown also runs after a skip, when the members hold only their defaults. This flag
        // keeps it from writing those over the globals.
        created_ = true;
    }
    void TearDown() override {
        if (!created_) return;
        // Closing the window can save the desktop settings, so saving is switched off before
        // ShutdownWindow.
        gDesktopSettingsEnabled = false;
        // Some tests close the window themselves, which leaves gMainWindow null.
        if (gMainWindow) ShutdownWindow();
        gWindowMode = mode_; gWindowWidth = width_; gWindowHeight = height_;
        gAntiAliasLevel = aa_; gTextureFilterLevel = filter_; gPromptStyle = prompt_;
        gFpsLimitIndex = fpsIndex_; gCustomFpsLimit = custom_; gRendererChoice = renderer_;
        gDesktopSettingsPath = path_;
        gSaveDirectory = saveDir_;
        gLastGamepadId = 0;
        gDetectedPromptFamily = PROMPT_KEYBOARD;
        ResetDefaultBindings();
    }
    static void Drain() {
        SDL_Event e;
        SDL_PumpEvents();
        while (SDL_PollEvent(&e)) {
        }
    }
    // Runs the action and returns what it printed.
    static std::string Run(const std::string& action) {
        // An action must be recognised and must not throw. Either fault is recorded as a test
        // failure here, so callers only look at the printed text.
        testing::internal::CaptureStdout();
        try {
            EXPECT_TRUE(RunPlatformCheck(action)) << action;
        } catch (const std::exception& e) {
            // Ends the capture on the error path as well; GoogleTest allows one stdout capture at
            // a time, and the next Run would abort on an open one.
            testing::internal::GetCapturedStdout();
            ADD_FAILURE() << action << ": " << e.what();
            return "";
        }
        return testing::internal::GetCapturedStdout();
    }
    // Returns the message of the expected runtime_error. If nothing is thrown, the marker text
    // comes back, which equals no expected message, so the comparison in the caller fails.
    static std::string Failure(const std::string& action) {
        try {
            RunPlatformCheck(action);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "(no failure)";
    }

    // Must stay above cwd_, which is built from its path. Members are destroyed in reverse order,
    // so cwd_ ends while the folder still exists.
    kstest::ScratchDir dir_;
    kstest::ScopedCurrentDir cwd_{dir_.path()};
    bool created_ = false;
    int32_t mode_ = 0, width_ = 0, height_ = 0, aa_ = 0, filter_ = 0, prompt_ = 0, fpsIndex_ = 0, custom_ = 0,
            renderer_ = 0;
    std::string path_, saveDir_;
};

// One action and the lines it has to print. Other output around them is accepted.
struct PassCase {
    const char* action;
    std::vector<const char*> lines;
};

class PlatformCheckPassTest : public PlatformCheckTest, public ::testing::WithParamInterface<PassCase> {};

TEST_P(PlatformCheckPassTest, PrintsItsPassLines) {
    const PassCase& c = GetParam();
    const bool enabled = gDesktopSettingsEnabled;
    const std::string path = gDesktopSettingsPath;
    const std::string out = Run(c.action);
    // The added newline makes the end of the line count: a pass line with more text after it does
    // not match.
    for (const char* line : c.lines) EXPECT_NE(out.find(std::string(line) + "\n"), std::string::npos) << out;
    // The settings path and the saving flag are put back.
    EXPECT_EQ(gDesktopSettingsEnabled, enabled);
    EXPECT_EQ(gDesktopSettingsPath, path);
}

const PassCase kPassCases[] = {
    {"CHECK_FPS_SETTINGS",
     {"PASS FPS presets, custom bounds, single steps, persistence, legacy defaults, pacing and menu layout"}},
    {"CHECK_RENDERER_SETTINGS", {"PASS renderer menu: Auto/Vulkan/OpenGL, saved preference and legacy defaults"}},
    {"CHECK_DISPLAY_DEFAULTS", {"PASS native fullscreen defaults and saved window modes/resolutions"}},
    {"CHECK_PROMPTS",
     {"PASS prompt families, keyboard switching, stick deadzone/hysteresis and disconnect",
      "PASS forced icon families, independent input device, preference persistence and legacy/invalid settings"}},
    {"CHECK_SDL", {"PASS SDL keyboard/controller/trigger rebind, cancel, save/load"}},
    {"CHECK_MIXED_INPUT",
     {"PASS split input: join order, held Start, keyboard isolation, stable device identity",
      "PASS mixed menu input: keyboard, two controllers, held buttons, repeat reset, independent driving bindings"}},
};

// Names the cases by their place in the table: case0 is CHECK_FPS_SETTINGS and case5 is
// CHECK_MIXED_INPUT.
INSTANTIATE_TEST_SUITE_P(Checks, PlatformCheckPassTest, ::testing::ValuesIn(kPassCases),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

// Each file check puts back the values it names (a load of a legacy file
// resets the others, as any load does).
TEST_F(PlatformCheckTest, FileChecksPutBackTheirValuesAndTidyUp) {
    gFpsLimitIndex = 2;
    gCustomFpsLimit = 77;
    Run("CHECK_FPS_SETTINGS");
    EXPECT_EQ(gFpsLimitIndex, 2);
    EXPECT_EQ(gCustomFpsLimit, 77);
    EXPECT_FALSE(std::filesystem::exists("build/test-profile/fps.cfg"));
    // Set only now and not along with the FPS values, since the legacy load in the check before
    // could have reset it.
    gRendererChoice = 1;
    Run("CHECK_RENDERER_SETTINGS");
    EXPECT_EQ(gRendererChoice, 1);
    gPromptStyle = 2;
    Run("CHECK_PROMPTS");
    EXPECT_EQ(gPromptStyle, 2);
    gWindowMode = 1;
    // 1111x666 is no usual resolution, so a size left behind by the check would stand out.
    gWindowWidth = 1111;
    gWindowHeight = 666;
    gAntiAliasLevel = 1;
    gTextureFilterLevel = 2;
    Run("CHECK_DISPLAY_DEFAULTS");
    EXPECT_EQ(gWindowMode, 1);
    EXPECT_EQ(gWindowWidth, 1111);
    EXPECT_EQ(gWindowHeight, 666);
    EXPECT_EQ(gAntiAliasLevel, 1);
    EXPECT_EQ(gTextureFilterLevel, 2);
    // The check's file carries the process id in its name, so the test has to build the same name
    // to see that it is gone.
    EXPECT_FALSE(std::filesystem::exists("build/test-profile/display-" + std::to_string(getpid()) + ".cfg"));
    Run("CHECK_SDL");
    // This check rebinds keys and pad buttons, so each driving action is compared with its default
    // afterwards.
    for (int32_t a = 0; a < DRIVING_ACTION_COUNT; ++a) {
        EXPECT_EQ(gKeyBindings[a], kDefaultKeyBindings[a]) << a;
        EXPECT_EQ(gPadBindings[a], kDefaultPadBindings[a]) << a;
    }
    EXPECT_FALSE(gWaitInputRelease);
    // -1 means that no action is waiting for a new binding.
    EXPECT_EQ(gRebindAction, -1);
}

TEST_F(PlatformCheckTest, DisplayLabelsDescribeTheWindowInEveryMode) {
    // The order matters: the modes are entered from a window and left again through MODE:0, and
    // the last command sets the size tested after the loop.
    for (const char* setUp : {"WINDOW:800x600", "MODE:1", "MODE:2", "MODE:0", "WINDOW:1024x768"}) {
        Run(setUp);
        // A passing check prints nothing. Run also returns an empty text after an exception, but
        // has recorded the failure by then.
        EXPECT_EQ(Run("CHECK_DISPLAY"), "") << setUp;
    }
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(gMainWindow, &w, &h);
    EXPECT_EQ(w, 1024);
    EXPECT_EQ(h, 768);
    EXPECT_EQ(gWindowMode, 0);
}

TEST_F(PlatformCheckTest, AltEnterFromFullscreenGivesACentred720pWindow) {
    for (const char* setUp : {"MODE:1", "MODE:2"}) {
        Run(setUp);
        // Makes sure the window really left windowed mode; otherwise the check would not start
        // from fullscreen.
        EXPECT_NE(GetWindowModeState(), 0) << setUp;
        EXPECT_EQ(Run("CHECK_ALT_ENTER"), "") << setUp;
        EXPECT_EQ(GetWindowModeState(), 0);
        EXPECT_EQ(gWindowMode, 0);
        // The size is 1280x720 after both fullscreen modes, whatever size was set before.
        EXPECT_EQ(gWindowWidth, 1280);
        EXPECT_EQ(gWindowHeight, 720);
    }
}

TEST_F(PlatformCheckTest, AltEnterFromAWindowGivesBorderlessFullscreen) {
    Run("WINDOW:800x600");
    // A hand-made key press goes through SDL's queue, so PumpEvents handles it like a real one.
    // Left Alt is used here and right Alt in the failed save test, which covers both keys.
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    e.key.keysym.mod = KMOD_LALT;
    SDL_PushEvent(&e);
    EXPECT_TRUE(PumpEvents());
    EXPECT_EQ(GetWindowModeState(), 1);
    EXPECT_EQ(gWindowMode, 1);
    EXPECT_EQ(std::wstring(GetVideoSettingLabel(1)), L"Window mode: Borderless");
}

TEST_F(PlatformCheckTest, ExclusiveFullscreenTakesTheClosestDisplayMode) {
    // SDL looks for the closest mode at least as large as the request. 1000x700 becomes 1024x768,
    // for example, on a display that has this mode and nothing closer.
    SDL_DisplayMode want = {}, closest = {};
    want.w = 1000;
    want.h = 700;
    const int32_t display = SDL_GetWindowDisplayIndex(gMainWindow);
    if (!SDL_GetClosestDisplayMode(display, &want, &closest)) GTEST_SKIP() << "the display offers no mode";
    gWindowMode = 2;
    gWindowWidth = 1000;
    gWindowHeight = 700;
    ApplyWindowMode();
    EXPECT_EQ(gWindowMode, 2);
    EXPECT_EQ(GetWindowModeState(), 2);
    // The globals take the size of the mode in use, so the requested 1000x700 does not stay in
    // them.
    EXPECT_EQ(gWindowWidth, closest.w);
    EXPECT_EQ(gWindowHeight, closest.h);
    EXPECT_EQ(std::wstring(GetVideoSettingLabel(1)), L"Window mode: Fullscreen");
}

TEST_F(PlatformCheckTest, SetUpCommandsAndTheirFailures) {
    // Most of these are malformed or out of range. The graphics values 5 and 6 lie one above the 4
    // and 5 that are accepted further down, and an empty family name is refused like an unknown
    // one.
    struct Case { const char* action; const char* failure; } cases[] = {
        {"PROMPT:NES", "Unknown prompt test family"},
        {"PROMPT:", "Unknown prompt test family"},
        {"WINDOW:319x480", "Invalid test window size"},
        {"WINDOW:640x239", "Invalid test window size"},
        {"WINDOW:640", "Invalid test window size"},
        {"WINDOW:axb", "Invalid test window size"},
        {"GRAPHICS:5:0", "Invalid test graphics settings"},
        {"GRAPHICS:0:6", "Invalid test graphics settings"},
        {"GRAPHICS:-1:2", "Invalid test graphics settings"},
        {"GRAPHICS:2", "Invalid test graphics settings"},
        {"MODE:3", "Invalid test window mode"},
        {"MODE:-1", "Invalid test window mode"},
        {"MODE:x", "Invalid test window mode"},
        {"CHECK_STYLE:1:0", "UI icon selection did not match expected style/device"},
    };
    for (const Case& c : cases) EXPECT_EQ(Failure(c.action), c.failure) << c.action;

    struct Family { const char* action; int32_t family; } families[] = {
        {"PROMPT:XBOX", PROMPT_XBOX}, {"PROMPT:PLAYSTATION", PROMPT_PLAYSTATION},
        {"PROMPT:STEAMDECK", PROMPT_STEAM_DECK}, {"PROMPT:KEYBOARD", PROMPT_KEYBOARD},
    };
    // With style 0 the icons follow the detected family, so each PROMPT command must change what
    // CHECK_STYLE finds.
    gPromptStyle = 0;
    for (const Family& f : families) {
        Run(f.action);
        EXPECT_EQ(gDetectedPromptFamily, f.family) << f.action;
        Run("CHECK_STYLE:0:" + std::to_string(f.family));
    }
    // A style other than 0 is forced and no longer follows the detected family.
    gPromptStyle = 4;
    Run("CHECK_STYLE:4:3");
    // The check that has just passed must fail while a binding is being captured, as the capture
    // changes which icons are shown.
    BeginBindingCapture(ACTION_HORN, false);
    EXPECT_EQ(Failure("CHECK_STYLE:4:3"), "UI icon selection did not match expected style/device");
    // Ends the capture by hand, so that neither the commands below nor a later test finds it still
    // waiting for input.
    gRebindAction = -1;
    gWaitInputRelease = false;

    Run("GRAPHICS:4:5");
    EXPECT_EQ(gAntiAliasLevel, 4);
    EXPECT_EQ(gTextureFilterLevel, 5);
    // False means that the action is not a platform check, which is different from a failed check,
    // reported by an exception. The whole name has to match, so a known name with a suffix is
    // refused.
    EXPECT_FALSE(RunPlatformCheck("NONE"));
    EXPECT_FALSE(RunPlatformCheck("CHECK_FPS_SETTINGS_EXTRA"));
    EXPECT_FALSE(RunPlatformCheck(""));
}

TEST_F(PlatformCheckTest, ChecksThatNeedTheWindowSayItIsMissing) {
    // The actions below must report the missing window by an exception instead of passing a null
    // window to SDL.
    ShutdownWindow();
    for (const char* action : {"CHECK_DISPLAY", "CHECK_ALT_ENTER", "CHECK_SDL", "MODE:1", "WINDOW:800x600"})
        EXPECT_NE(Failure(action).find("the main window is not available"), std::string::npos) << action;
}

// A save that fails during Alt+Enter, the video menu or shutdown is logged and
// leaves the old file and the program running.
TEST_F(PlatformCheckTest, FailedSavesAreNotFatalFromTheWindowPaths) {
    const std::string old = "0 800 600\n";
    dir_.write("build/test-profile/desktop.cfg", old);
    // A folder in the place of the temporary file makes the write fail, and the folder inside
    // keeps it from being empty, so it cannot simply be replaced.
    std::filesystem::create_directories("build/test-profile/desktop.cfg.tmp/blocker");
    gDesktopSettingsPath = "build/test-profile/desktop.cfg";
    // Saving goes on only once the old file and the blocking folder are in place, so no earlier
    // save can succeed.
    gDesktopSettingsEnabled = true;
    testing::internal::CaptureStderr();
    Run("MODE:1");
    SDL_Event e = {};
    e.type = SDL_KEYDOWN;
    e.key.keysym.scancode = SDL_SCANCODE_RETURN;
    e.key.keysym.mod = KMOD_RALT;
    SDL_PushEvent(&e);
    // Starts as false, so an exception from PumpEvents cannot leave it looking like a normal
    // return.
    bool running = false;
    EXPECT_NO_THROW(running = PumpEvents());
    EXPECT_TRUE(running);
    EXPECT_EQ(GetWindowModeState(), 0);
    EXPECT_NO_THROW(ChangeVideoSetting(2, 1));
    // Closed inside the test, while stderr is still captured, so a save that fails at shutdown is
    // covered too.
    EXPECT_NO_THROW(ShutdownWindow());
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gMainWindow, nullptr);
    EXPECT_NE(log.find("Cannot save desktop settings build/test-profile/desktop.cfg"), std::string::npos) << log;
    // The mode changed twice and a video setting once, yet the file must still hold its first
    // text.
    EXPECT_EQ(kstest::ReadWholeFile("build/test-profile/desktop.cfg"), old);
}

} // namespace
