// The program's one window: creation (title, flags, icon, minimum size, the
// selectable display sizes), the per-frame event pump and the drawable size.
//
// The window is made with SDL_WINDOW_OPENGL: the Vulkan back-end makes its
// surface from the window's X11 handles, and when Vulkan fails the OpenGL
// back-end takes over the same window.
#pragma once
#include "platform/quit_request.h"  // gQuitRequested: PumpEvents ends the loop when it is set
#include <cstdint>

#include "platform/local_input.h"  // gMouseWheel
#include <string>
#include <vector>

struct SDL_Window;
union SDL_Event;

struct DISPLAY_SIZE {
    int32_t width, height;
};

extern SDL_Window* gMainWindow;          // null before CreateMainWindow
extern bool gDesktopSettingsEnabled;     // interactive launch: desktop settings are saved
extern bool gTextInputActive;            // SDL text input is started
extern std::vector<DISPLAY_SIZE> gDisplayModes;  // sizes offered by the resolution row

// Initialises SDL (video, game controllers), makes the window and returns it.
// width/height are the "-window" option, 0 when not given. A non-interactive
// launch makes a hidden window (640 x 480 unless given) and never touches the
// desktop settings. rendererChoice is the "--renderer" option (-1 when not
// given, then the desktop settings' choice holds): the window can take an
// OpenGL context unless the choice is Vulkan alone, which has no OpenGL
// fallback and so is spared the OpenGL set-up. Throws std::runtime_error on
// failure.
SDL_Window* CreateMainWindow(bool interactive, int32_t width, int32_t height, int32_t rendererChoice = -1);

// Handles every pending event; false means the main loop is to end (quit
// request, window close). Events behind a quit stay queued. A frame that goes
// on ends by rebuilding gPointerInput (platform/pointer_input.h).
bool PumpEvents();

// Pixel size of the window; both 0 while it is minimised.
void GetDrawableSize(int32_t& width, int32_t& height);

// Saves the desktop settings, closes the pads, destroys the window, SDL_Quit.
void ShutdownWindow();

// ---- pieces of the above, exposed for tests -------------------------------------

// The 256 x 256 RGBA window icon, rows top to bottom, bytes R, G, B, A.
std::vector<uint8_t> BuildWindowIcon();
constexpr size_t kWindowIconBytes = 256 * 256 * 4;

// The nine built-in sizes plus the given ones (empty sizes dropped), sorted by
// (width, height), without duplicates.
std::vector<DISPLAY_SIZE> BuildDisplayModeList(const std::vector<DISPLAY_SIZE>& extra);

// Top-left corner that centres a window of size (ww, wh) with the given
// border sizes in the usable bounds, keeping the title bar on screen.
void CenterWindowInBounds(int32_t x, int32_t y, int32_t w, int32_t h, int32_t ww, int32_t wh,
                          int32_t top, int32_t left, int32_t bottom, int32_t right,
                          int32_t& outX, int32_t& outY);

// Characters handed to the text field for typed text: bytes below 0x80.
std::vector<uint32_t> TypedTextCodes(const char* utf8);
// Characters handed to the text field for a key press while text input is on:
// Backspace 8, Ctrl+A 1, Ctrl+V the bytes 32..126 of the clipboard.
std::vector<uint32_t> TextKeyCodes(int32_t scancode, uint16_t modState, const char* clipboard);
