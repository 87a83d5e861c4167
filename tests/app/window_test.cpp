// The main window under a real (virtual) display: creation, quit rules and
// minimising. Skipped when no display is available (source scripts/headless).
#include "test_support.h"
#include "app/window.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "app/desktop_settings.h"
#include "app/input.h"
#include "platform/pointer_input.h"
#include "render/renderer_selection.h"

namespace {

// Drives the main window by pushing synthetic SDL events into the queue, calling PumpEvents and
// checking the globals and window state it leaves behind. Each window test gets a window of its
// own from SetUp, hidden and at the default size, and TearDown closes it again. The quit flag,
// bindings, stored window size and renderer choice are globals that outlast a window, so tests
// that change them set them again before ending. The suites further down need no window: they
// check the icon, mode list, centring arithmetic and text codes as plain function results.
class WindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Probing the video subsystem first turns a missing display into a skip instead of a
        // failed assertion on the window. The SDL_Quit after it undoes the probe, so
        // CreateMainWindow does its own start-up.
        if (SDL_Init(SDL_INIT_VIDEO) != 0) KS_SKIP_WITHOUT_DISPLAY(SDL_GetError());
        SDL_Quit();
        // A request left over from an earlier test would make PumpEvents return false at once and
        // end the drain below before it read anything.
        gQuitRequested = false;
        CreateMainWindow(false, 0, 0);
        ASSERT_NE(gMainWindow, nullptr);
        int32_t w = 0, h = 0;
        // The peek removes nothing: it only ends the loop once the queue is empty, and an event
        // that arrived after the pump is left for the next pass.
        while (PumpEvents()) {  // drain what creating the window queued
            SDL_Event peek;
            if (SDL_PeepEvents(&peek, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 0) break;
        }
        GetDrawableSize(w, h);
    }
    void TearDown() override {
        gQuitRequested = false;
        // GoogleTest runs TearDown even when SetUp skipped or failed, so there may be no window to
        // close.
        if (gMainWindow) ShutdownWindow();
    }
    static void PushWindowEvent(uint8_t kind) {
        SDL_Event e = {};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = SDL_GetWindowID(gMainWindow);
        e.window.event = kind;
        SDL_PushEvent(&e);
    }
    static void PushQuit() {
        SDL_Event e = {};
        e.type = SDL_QUIT;
        SDL_PushEvent(&e);
    }
    static void PushWheel(float y) {
        SDL_Event e = {};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = SDL_GetWindowID(gMainWindow);
        e.wheel.preciseY = y;
        // The integer field loses the fraction: 0.5 would give a y of 0 while preciseY keeps 0.5.
        e.wheel.y = static_cast<int32_t>(y);
        SDL_PushEvent(&e);
    }
};

TEST_F(WindowTest, ScriptedRunMakesAHiddenResizableOpenGlWindowOf640x480) {
    uint32_t flags = SDL_GetWindowFlags(gMainWindow);
    EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN);
    EXPECT_TRUE(flags & SDL_WINDOW_RESIZABLE);
    EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
    EXPECT_STREQ(SDL_GetWindowTitle(gMainWindow), "Kestrune");
    int32_t w = 0, h = 0;
    GetDrawableSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    int mw = 0, mh = 0;
    SDL_GetWindowMinimumSize(gMainWindow, &mw, &mh);
    EXPECT_EQ(mw, 320);
    EXPECT_EQ(mh, 240);
    EXPECT_FALSE(gDesktopSettingsEnabled);
    EXPECT_EQ(gWindowMode, 0);
    ASSERT_GE(gDisplayModes.size(), 9u);
    EXPECT_EQ(gDisplayModes.front().width, 640);
}

TEST_F(WindowTest, QuitRequestAndCloseEndTheLoop) {
    EXPECT_TRUE(PumpEvents());
    PushQuit();
    EXPECT_FALSE(PumpEvents());
    // A quit event is reported by one false return and is not latched, so the next pump carries
    // on.
    EXPECT_TRUE(PumpEvents());
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_FALSE(PumpEvents());
    EXPECT_TRUE(PumpEvents());
}

TEST_F(WindowTest, EventsBehindAQuitStayQueued) {
    PushWheel(1.0f);
    PushQuit();
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_FALSE(PumpEvents());   // the quit
    EXPECT_FALSE(PumpEvents());   // the close request behind it
    EXPECT_TRUE(PumpEvents());
}

TEST_F(WindowTest, QuitMenuRequestReadsNoEvent) {
    // A stale wheel value, planted to show that the pump clears it even when it returns early for
    // the quit request.
    gMouseWheel = 3.0f;
    gQuitRequested = true;
    PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
    EXPECT_FALSE(PumpEvents());
    EXPECT_EQ(gMouseWheel, 0.0f);
    // With a null array SDL only counts the matching events, and a count of 1 shows the close
    // request is still queued.
    EXPECT_EQ(SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, SDL_WINDOWEVENT, SDL_WINDOWEVENT), 1);
    // While the flag is set the pump returns false without reading events, so it must be cleared
    // for the next false to come from the close request.
    gQuitRequested = false;
    EXPECT_FALSE(PumpEvents());   // the close is still there
}

TEST_F(WindowTest, EveryPumpRebuildsThePointerRecord) {
    // These values are deliberately wrong for an idle, hidden window; any that survived the pump
    // would show that the record was only partly refilled.
    gPointerInput.buttons = POINTER_BUTTON_LEFT;
    gPointerInput.keyboardFocus = gPointerInput.mouseFocus = 1;
    gPointerInput.wheel = 4.0f;
    gRebindAction = 3;
    gWaitInputRelease = true;
    EXPECT_TRUE(PumpEvents());
    EXPECT_EQ(gPointerInput.windowWidth, 640);
    EXPECT_EQ(gPointerInput.windowHeight, 480);
    EXPECT_EQ(gPointerInput.buttons, 0u) << "nothing is held";
    EXPECT_EQ(gPointerInput.wheel, gMouseWheel);
    EXPECT_FALSE(gPointerInput.keyboardFocus) << "a hidden window has no focus";
    EXPECT_FALSE(gPointerInput.mouseFocus);
    // Capture follows gRebindAction: action 3 turns it on, and -1, set further down, means no
    // action is being rebound.
    EXPECT_TRUE(gPointerInput.bindingCapture);
    EXPECT_TRUE(gPointerInput.waitRelease);
    EXPECT_FALSE(PointerInputAllowed(gPointerInput));
    gRebindAction = -1;
    gWaitInputRelease = false;
    EXPECT_TRUE(PumpEvents());
    EXPECT_FALSE(gPointerInput.bindingCapture);
    EXPECT_FALSE(gPointerInput.waitRelease);
}

TEST_F(WindowTest, MinimisedWindowReportsZeroSizeUntilRestored) {
    // Only the event is synthetic and the real window is not minimised, so the zero size has to
    // come from state the pump keeps. Starting w and h at -1 shows that zeros are really written.
    PushWindowEvent(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_TRUE(PumpEvents());
    int32_t w = -1, h = -1;
    GetDrawableSize(w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    PushWindowEvent(SDL_WINDOWEVENT_RESTORED);
    EXPECT_TRUE(PumpEvents());
    GetDrawableSize(w, h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
}

TEST_F(WindowTest, ResizingAWindowStoresItsSize) {
    SDL_SetWindowSize(gMainWindow, 800, 600);
    // The size fields of this pushed event are zero, so the stored 800 by 600 cannot have come
    // from them.
    PushWindowEvent(SDL_WINDOWEVENT_RESIZED);
    EXPECT_TRUE(PumpEvents());
    EXPECT_EQ(gWindowWidth, 800);
    EXPECT_EQ(gWindowHeight, 600);
    gWindowWidth = 960;
    gWindowHeight = 720;
}

TEST_F(WindowTest, CaptureConsumesEventsAndAReleaseEndsTheWait) {
    BeginBindingCapture(ACTION_HORN, false);
    SDL_Event key = {};
    key.type = SDL_KEYDOWN;
    key.key.keysym.scancode = SDL_SCANCODE_H;
    SDL_PushEvent(&key);
    EXPECT_TRUE(PumpEvents());
    EXPECT_EQ(gKeyBindings[ACTION_HORN], SDL_SCANCODE_H);
    EXPECT_EQ(gRebindAction, -1);
    EXPECT_TRUE(gWaitInputRelease);
    // Reuses the same event, so the release carries the scancode that was just bound.
    key.type = SDL_KEYUP;
    SDL_PushEvent(&key);
    EXPECT_TRUE(PumpEvents());
    EXPECT_FALSE(gWaitInputRelease);
    ResetDefaultBindings();
}

TEST_F(WindowTest, ExplicitSizeReplacesTheDefault) {
    // SetUp has already opened a window at the default size, which has to go before another is
    // created.
    ShutdownWindow();
    CreateMainWindow(false, 800, 600);
    int32_t w = 0, h = 0;
    GetDrawableSize(w, h);
    EXPECT_EQ(w, 800);
    EXPECT_EQ(h, 600);
    EXPECT_EQ(gWindowWidth, 800);
    EXPECT_EQ(gWindowHeight, 600);
    gWindowWidth = 960;
    gWindowHeight = 720;
}

// Only a run on Vulkan alone, chosen at launch or in the desktop settings,
// goes without the OpenGL visual; every other choice can fall back to OpenGL.
TEST_F(WindowTest, OnlyVulkanAloneSkipsTheOpenGlWindow) {
    const int32_t savedChoice = gRendererChoice;
    // A launch value of -1 leaves the decision to the settings; any other value overrides them.
    // Launch AUTO with settings VULKAN therefore still gets an OpenGL window.
    const struct {
        int32_t launch, settings;
        bool openGl;
    } cases[] = {
        {-1, RENDERER_CHOICE_AUTO, true},   {-1, RENDERER_CHOICE_VULKAN, false}, {-1, RENDERER_CHOICE_OPENGL, true},
        {RENDERER_CHOICE_AUTO, RENDERER_CHOICE_VULKAN, true},  {RENDERER_CHOICE_VULKAN, RENDERER_CHOICE_AUTO, false},
        {RENDERER_CHOICE_OPENGL, RENDERER_CHOICE_VULKAN, true},
    };
    for (const auto& c : cases) {
        // The OpenGL flag is chosen when a window is created, so each case needs a new one. The
        // last is left for TearDown.
        ShutdownWindow();
        gRendererChoice = c.settings;
        ASSERT_NE(CreateMainWindow(false, 0, 0, c.launch), nullptr);
        const bool openGl = (SDL_GetWindowFlags(gMainWindow) & SDL_WINDOW_OPENGL) != 0;
        EXPECT_EQ(openGl, c.openGl) << "launch " << c.launch << ", settings " << c.settings;
    }
    gRendererChoice = savedChoice;
}

// ---- pieces without a display ----------------------------------------------------------

TEST(WindowPiecesTest, IconIs256SquareRgbaWithTransparentCorners) {
    std::vector<uint8_t> icon = BuildWindowIcon();
    ASSERT_EQ(icon.size(), 262144u);
    EXPECT_EQ(icon[3], 0);                          // top-left corner
    // Four bytes a pixel with alpha last: row 128, column 128 is pixel 32896, whose alpha is byte
    // 131587.
    EXPECT_EQ(icon[(128 * 256 + 128) * 4 + 3], 255);  // centre
}

TEST(WindowPiecesTest, DisplayModeListIsSortedWithoutDuplicates) {
    // No 640-wide size is passed in, so the function adds sizes of its own. An entry of {0, 0}
    // would sort to the front, so a first width of 640 also shows that it was dropped.
    std::vector<DISPLAY_SIZE> modes = BuildDisplayModeList({{1920, 1080}, {1280, 1024}, {1280, 1024}, {720, 400}, {0, 0}, {800, 0}});
    ASSERT_EQ(modes.size(), 11u);
    EXPECT_EQ(modes[0].width, 640);
    EXPECT_EQ(modes[1].width, 720);
    for (size_t i = 1; i < modes.size(); ++i) {
        // The comparison is strict, height deciding between equal widths, so a repeated size fails
        // here as well as a misplaced one.
        bool ascending = modes[i - 1].width < modes[i].width ||
                         (modes[i - 1].width == modes[i].width && modes[i - 1].height < modes[i].height);
        EXPECT_TRUE(ascending) << i;
    }
}

TEST(WindowPiecesTest, CentringKeepsTheTitleBarOnScreen) {
    // Bounds, window size, border widths, then the expected position of the area inside the
    // borders. In the first row the framed width is 1280 + 1 + 1 = 1282, leaving (1920 - 1282) / 2
    // = 319, plus the left border 320. The framed height is 751, leaving 289 / 2 = 144, plus the
    // top border 174.
    struct Case { int32_t x, y, w, h, ww, wh, top, left, bottom, right, ex, ey; } cases[] = {
        {0, 0, 1920, 1040, 1280, 720, 30, 1, 1, 1, 320, 174},
        {0, 0, 1280, 700, 1280, 720, 30, 1, 1, 1, 1, 30},       // too big: pinned to the top-left inside
        {1920, 0, 1280, 1024, 640, 480, 0, 0, 0, 0, 2240, 272},
        {0, 0, 1281, 721, 1280, 720, 0, 0, 0, 0, 0, 0},          // halves truncate toward zero
    };
    for (const Case& c : cases) {
        int32_t x = 0, y = 0;
        CenterWindowInBounds(c.x, c.y, c.w, c.h, c.ww, c.wh, c.top, c.left, c.bottom, c.right, x, y);
        EXPECT_EQ(x, c.ex);
        EXPECT_EQ(y, c.ey);
    }
}

TEST(TextInputTest, TypedTextKeepsOnlyAscii) {
    // Every byte of a multi-byte UTF-8 character is 0x80 or above, so such a character disappears
    // whole, with no substitute code.
    struct Case { const char* text; std::vector<uint32_t> codes; } cases[] = {
        {"abc", {'a', 'b', 'c'}},
        {"a\xc3\xa9z", {'a', 'z'}},            // é
        {"\xe2\x82\xac", {}},                    // €
        {"x\xf0\x9f\x9a\x97y", {'x', 'y'}},     // an emoji
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(TypedTextCodes(c.text), c.codes) << c.text;
}

TEST(TextInputTest, EditingKeys) {
    // Pasting drops the tab, newline and DEL as well as the accented letter, while space (32) and
    // '~' (126) are kept.
    const char* clip = "ab\tc\x7f\xc3\xa9 d\n";
    // Backspace and Ctrl+A become control codes 8 and 1, with either Ctrl key accepted. A letter
    // without Ctrl gives nothing here, and neither does a paste with a null clipboard.
    struct Case { int32_t scancode; uint16_t mods; const char* clipboard; std::vector<uint32_t> codes; } cases[] = {
        {SDL_SCANCODE_BACKSPACE, 0, nullptr, {8}},
        {SDL_SCANCODE_A, KMOD_LCTRL, nullptr, {1}},
        {SDL_SCANCODE_A, KMOD_RCTRL, nullptr, {1}},
        {SDL_SCANCODE_A, 0, nullptr, {}},
        {SDL_SCANCODE_V, KMOD_LCTRL, clip, {'a', 'b', 'c', ' ', 'd'}},
        {SDL_SCANCODE_V, KMOD_RCTRL, "~ok~", {'~', 'o', 'k', '~'}},
        {SDL_SCANCODE_V, 0, clip, {}},
        {SDL_SCANCODE_V, KMOD_LCTRL, nullptr, {}},
        {SDL_SCANCODE_RETURN, 0, nullptr, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextKeyCodes(c.scancode, c.mods, c.clipboard), c.codes) << c.scancode << " " << c.mods;
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under the leak checker, libraries that SDL loads for a window (GL drivers)
// stay loaded, so their own one-time allocations carry their library names
// and tests/lsan.supp can recognise them.
extern "C" int dlclose(void*) { return 0; }
#endif
