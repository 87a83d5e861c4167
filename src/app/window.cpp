/*
 * Owns the SDL window from creation to shutdown and turns SDL's event queue into the input and
 * window state the rest of the program reads. CreateMainWindow runs first, then PumpEvents once
 * per frame, then ShutdownWindow. PumpEvents takes an event through input tracking, window state,
 * binding capture and at last text and editor keys, and ends by publishing the pointer record.
 * These functions share gMainWindow, the text input flag and the window mode and size, which
 * ApplyWindowMode puts into effect. The icon, display list, centring and text code helpers touch
 * no global state.
 */
#include "app/window.h"

#include "platform/gl_pixel_format.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "app/desktop_settings.h"
#include "app/input.h"
#include "editor/editor_services.h"
#include "frontend/frontend_services.h"
#include "platform/pointer_input.h"
#include "render/renderer_selection.h"

SDL_Window* gMainWindow = nullptr;
bool gDesktopSettingsEnabled = false;
bool gTextInputActive = false;
std::vector<DISPLAY_SIZE> gDisplayModes;

namespace {

// Set from the window's own minimise/restore events as well as SDL's flags,
// so a minimise reported through the event queue is honoured even before
// SDL's flag catches up.
bool gWindowMinimized = false;

// Must agree with kWindowIconBytes: 256 x 256 pixels of 4 bytes are 262,144 bytes, the size
// CreateMainWindow checks before it hands the pixels to SDL.
constexpr int32_t kIconSize = 256;

bool IsMainWindowEvent(const SDL_Event& event) {
    return gMainWindow && event.type == SDL_WINDOWEVENT && event.window.windowID == SDL_GetWindowID(gMainWindow);
}

// This frame's pointer record (platform/pointer_input.h), read after the
// events were handled.
void ReadPointerInput() {
    // Starts zeroed, so without a window the record carries just the wheel and the two binding
    // flags.
    POINTER_INPUT_STATE pointer{};
    pointer.wheel = gMouseWheel;
    if (gMainWindow) {
        int x = 0, y = 0, dx = 0, dy = 0, w = 0, h = 0;
        const uint32_t held = SDL_GetMouseState(&x, &y);
        // SDL reports the motion since the previous call of this function, so another caller
        // within the frame would take part of the movement away.
        SDL_GetRelativeMouseState(&dx, &dy);
        SDL_GetWindowSize(gMainWindow, &w, &h);
        pointer.x = float(x);
        pointer.y = float(y);
        pointer.relativeX = float(dx);
        pointer.relativeY = float(dy);
        if (held & SDL_BUTTON_LMASK) pointer.buttons |= POINTER_BUTTON_LEFT;
        if (held & SDL_BUTTON_MMASK) pointer.buttons |= POINTER_BUTTON_MIDDLE;
        if (held & SDL_BUTTON_RMASK) pointer.buttons |= POINTER_BUTTON_RIGHT;
        pointer.windowWidth = w;
        pointer.windowHeight = h;
        pointer.keyboardFocus = SDL_GetKeyboardFocus() == gMainWindow;
        pointer.mouseFocus = SDL_GetMouseFocus() == gMainWindow;
    }
    pointer.bindingCapture = gRebindAction >= 0;
    pointer.waitRelease = gWaitInputRelease;
    gPointerInput = pointer;
}

bool IsFullscreen() { return gMainWindow && (SDL_GetWindowFlags(gMainWindow) & SDL_WINDOW_FULLSCREEN) != 0; }

// Alt+Enter: fullscreen <-> a 1280 x 720 window centred with its title bar on screen.
void ToggleFullscreen() {
    // Only the wish is stored here; ApplyWindowMode carries it out. The window is asked again
    // afterwards, and the centring below runs only if it really left fullscreen.
    if (IsFullscreen()) {
        gWindowMode = 0;
        gWindowWidth = 1280;
        gWindowHeight = 720;
    } else {
        gWindowMode = 1;
    }
    ApplyWindowMode();
    if (!gMainWindow || IsFullscreen()) return;
    int32_t display = SDL_GetWindowDisplayIndex(gMainWindow);
    SDL_Rect bounds;
    // Without usable bounds SDL does the centring itself, on display 0 if the window's own display
    // is unknown.
    if (display < 0 || SDL_GetDisplayUsableBounds(display, &bounds) != 0) {
        int32_t centred = static_cast<int32_t>(SDL_WINDOWPOS_CENTERED_DISPLAY(display < 0 ? 0 : display));
        SDL_SetWindowPosition(gMainWindow, centred, centred);
        SyncWindow(gMainWindow);
        return;
    }
    int ww = 0, wh = 0, top = 0, left = 0, bottom = 0, right = 0;
    SDL_GetWindowSize(gMainWindow, &ww, &wh);
    // When the border sizes cannot be had they count as 0, and the client area alone is centred.
    if (SDL_GetWindowBordersSize(gMainWindow, &top, &left, &bottom, &right) != 0) top = left = bottom = right = 0;
    int32_t x = 0, y = 0;
    CenterWindowInBounds(bounds.x, bounds.y, bounds.w, bounds.h, ww, wh, top, left, bottom, right, x, y);
    SDL_SetWindowPosition(gMainWindow, x, y);
    SyncWindow(gMainWindow);
}

void FillIconPixel(uint8_t* p, int32_t x, int32_t y) {
    // A chequered racing disc with a warm rim on a transparent background.
    const float cx = x + 0.5f - 128.0f, cy = y + 0.5f - 128.0f;
    // Distance from the icon's centre, measured at the middle of the pixel: x = 128 gives cx =
    // 0.5.
    const float r = std::sqrt(cx * cx + cy * cy);
    uint8_t rgba[4] = {0, 0, 0, 0};
    if (r < 124.0f) {
        if (r >= 106.0f) {
            rgba[0] = 240; rgba[1] = 140; rgba[2] = 30;
        } else {
            // Squares of 32 pixels: (40, 10) gives 1 + 0, odd, so dark; (40, 40) gives 1 + 1,
            // even, so light. The diagonal stripe is tested first and covers both.
            bool light = ((x / 32) + (y / 32)) % 2 == 0;
            bool stripe = std::fabs(cx - cy) < 22.0f;
            if (stripe) { rgba[0] = 220; rgba[1] = 40; rgba[2] = 40; }
            else if (light) { rgba[0] = 235; rgba[1] = 235; rgba[2] = 235; }
            else { rgba[0] = 25; rgba[1] = 30; rgba[2] = 40; }
        }
        // Soft edge over the outermost pixel.
        float alpha = std::clamp(124.0f - r, 0.0f, 1.0f);
        // A pixel at r = 123.5 gets alpha 0.5, stored as 127; from r = 123 inwards it is a full
        // 255.
        rgba[3] = static_cast<uint8_t>(alpha * 255.0f);
    }
    std::copy(rgba, rgba + 4, p);
}

} // namespace

std::vector<uint8_t> BuildWindowIcon() {
    std::vector<uint8_t> pixels(kWindowIconBytes);
    for (int32_t y = 0; y < kIconSize; ++y)
        for (int32_t x = 0; x < kIconSize; ++x) FillIconPixel(&pixels[(y * kIconSize + x) * 4], x, y);
    return pixels;
}

std::vector<DISPLAY_SIZE> BuildDisplayModeList(const std::vector<DISPLAY_SIZE>& extra) {
    std::vector<DISPLAY_SIZE> modes = {{640, 480},   {800, 600},   {960, 720},   {1280, 720},  {1280, 960},
                                       {1600, 900},  {1920, 1080}, {2560, 1440}, {3840, 2160}};
    for (const DISPLAY_SIZE& mode : extra)  // some X servers list an empty mode
        if (mode.width > 0 && mode.height > 0) modes.push_back(mode);
    auto less = [](const DISPLAY_SIZE& a, const DISPLAY_SIZE& b) {
        return a.width != b.width ? a.width < b.width : a.height < b.height;
    };
    // std::unique drops only neighbouring equals, so the list must be sorted first. A display that
    // reports 1920 x 1080 several times then still yields one entry.
    std::sort(modes.begin(), modes.end(), less);
    modes.erase(std::unique(modes.begin(), modes.end(),
                            [](const DISPLAY_SIZE& a, const DISPLAY_SIZE& b) {
                                return a.width == b.width && a.height == b.height;
                            }),
                modes.end());
    return modes;
}

// Halves the space left beside window and borders, then adds the left and top borders because the
// result places the client area. In bounds of 1920 x 1040 at (0, 0), a 1280 x 720 window with only
// a 30-pixel top border goes to (320, 175). For a window too large the margin would be negative;
// it is held at 0, so the title bar starts at the top of the bounds.
void CenterWindowInBounds(int32_t x, int32_t y, int32_t w, int32_t h, int32_t ww, int32_t wh, int32_t top,
                          int32_t left, int32_t bottom, int32_t right, int32_t& outX, int32_t& outY) {
    outX = x + left + std::max(0, (w - left - right - ww) / 2);
    outY = y + top + std::max(0, (h - top - bottom - wh) / 2);
}

// A non-ASCII character consists entirely of bytes from 0x80 up in UTF-8, so it vanishes whole and
// leaves no stray bytes. Null gives an empty list.
std::vector<uint32_t> TypedTextCodes(const char* utf8) {
    std::vector<uint32_t> codes;
    if (!utf8) return codes;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p; ++p)
        if (*p < 0x80) codes.push_back(*p);
    return codes;
}

// Covers the keys that SDL does not deliver as typed text. Pasted line breaks and tabs fall
// outside 32..126 and are dropped; a null clipboard pastes nothing.
std::vector<uint32_t> TextKeyCodes(int32_t scancode, uint16_t modState, const char* clipboard) {
    std::vector<uint32_t> codes;
    const bool ctrl = (modState & KMOD_CTRL) != 0;
    if (scancode == SDL_SCANCODE_BACKSPACE) {
        codes.push_back(8);
    } else if (ctrl && scancode == SDL_SCANCODE_A) {
        codes.push_back(1);
    } else if (ctrl && scancode == SDL_SCANCODE_V && clipboard) {
        for (const unsigned char* p = reinterpret_cast<const unsigned char*>(clipboard); *p; ++p)
            if (*p >= 32 && *p <= 126) codes.push_back(*p);
    }
    return codes;
}

SDL_Window* CreateMainWindow(bool interactive, int32_t width, int32_t height, int32_t rendererChoice) {
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_GAMECONTROLLER) != 0) throw std::runtime_error(SDL_GetError());

    gDesktopSettingsEnabled = interactive;
    // Has to come before the size, mode and renderer choice are read below, since those globals
    // may come from the settings.
    if (interactive) LoadDesktopSettings();
    else gWindowMode = 0;

    int32_t w = gWindowWidth, h = gWindowHeight;
    // Both sizes together force windowed mode. One alone counts only in a non-interactive run,
    // where 800 and 0 give 800 x 480; an interactive run then keeps the size in gWindowWidth and
    // gWindowHeight.
    if (width != 0 && height != 0) {
        gWindowMode = 0;
        gWindowWidth = w = width;
        gWindowHeight = h = height;
    } else if (!interactive) {
        w = width != 0 ? width : 640;
        h = height != 0 ? height : 480;
    }

    // OpenGL-capable so that the renderer can fall back to OpenGL on this
    // window; Vulkan uses the window's X11 handles. Vulkan alone needs no
    // OpenGL visual, whose set-up (the GL driver loaded) costs the start
    // tens of milliseconds.
    const int32_t choice = rendererChoice >= 0 ? rendererChoice : gRendererChoice;
    uint32_t flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    // SDL reads the OpenGL attributes while it creates the window, so they must be set before
    // SDL_CreateWindow.
    if (choice != RENDERER_CHOICE_VULKAN) {
        flags |= SDL_WINDOW_OPENGL;
        SetGlPixelFormatAttributes();
    }
    if (!interactive) flags |= SDL_WINDOW_HIDDEN;
    gMainWindow = SDL_CreateWindow("Kestrune", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, w, h, flags);
    if (!gMainWindow) throw std::runtime_error(SDL_GetError());

    std::vector<uint8_t> icon = BuildWindowIcon();
    if (icon.size() != kWindowIconBytes) {
        SDL_DestroyWindow(gMainWindow);
        gMainWindow = nullptr;
        throw std::runtime_error("Missing application icon resource");
    }
    // The surface borrows the pixels of icon without copying them, so icon must outlive it. On a
    // little-endian machine ABGR8888 is the byte order R, G, B, A that FillIconPixel writes.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(icon.data(), kIconSize, kIconSize, 32, kIconSize * 4,
                                                              SDL_PIXELFORMAT_ABGR8888);
    if (!surface) {
        // The message is copied before the window is destroyed, because later SDL calls may
        // replace the text SDL_GetError returns.
        std::runtime_error error(SDL_GetError());
        SDL_DestroyWindow(gMainWindow);
        gMainWindow = nullptr;
        throw error;
    }
    SDL_SetWindowIcon(gMainWindow, surface);
    SDL_FreeSurface(surface);

    SDL_SetWindowMinimumSize(gMainWindow, 320, 240);
    // SDL starts with text input on: every key would also arrive as typed
    // text, so the key that opens a text field (X on the object search)
    // would land in it. Typed text is taken only while a field wants it.
    SDL_StopTextInput();
    gTextInputActive = false;

    std::vector<DISPLAY_SIZE> fullscreenModes;
    int32_t display = SDL_GetWindowDisplayIndex(gMainWindow);
    if (display >= 0) {
        int32_t count = SDL_GetNumDisplayModes(display);
        for (int32_t i = 0; i < count; ++i) {
            SDL_DisplayMode mode;
            if (SDL_GetDisplayMode(display, i, &mode) == 0) fullscreenModes.push_back({mode.w, mode.h});
        }
    }
    // If the display is unknown the extra list is empty and the built-in sizes remain on offer.
    gDisplayModes = BuildDisplayModeList(fullscreenModes);
    gWindowMinimized = false;

    if (interactive) ApplyWindowMode();
    return gMainWindow;
}

// The wheel sum is cleared before the quit check, so a stale value never outlasts a call.
// Returning false skips ReadPointerInput and leaves the previous pointer record in place.
bool PumpEvents() {
    gMouseWheel = 0.0f;
    if (gQuitRequested) return false;

    // Text input is switched only here, ahead of the events. A field opened by a key press in this
    // call therefore starts to receive text in the next one, without that key.
    bool wanted = IsTextInputWanted();
    if (wanted != gTextInputActive) {
        if (wanted) SDL_StartTextInput();
        else SDL_StopTextInput();
        gTextInputActive = wanted;
    }

    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // Asked again for each event, since polling can itself change the focus.
        const bool focused = gMainWindow && SDL_GetKeyboardFocus() == gMainWindow;

        if (event.type == SDL_MOUSEWHEEL && focused) {
            float y = event.wheel.preciseY;
            // With flipped scrolling SDL reports the opposite sign; turning it back gives one
            // direction on every setup.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
            gMouseWheel += y;
        }

        // The mouse moves the editor camera only while no request is set and the mode has reached
        // its target. The wheel is added to gMouseWheel above as well.
        if (focused && gEditorActive && gEditorRequest == 0 && gEditorMode == gEditorTargetMode &&
            (gEditorMode == 0 || gEditorMode == 1 || gEditorMode == 3)) {
            if (event.type == SDL_MOUSEMOTION) {
                HandleEditorMouseCamera(event.motion.state, static_cast<float>(event.motion.xrel),
                                        static_cast<float>(event.motion.yrel), 0.0f);
            } else if (event.type == SDL_MOUSEWHEEL) {
                float y = event.wheel.preciseY;
                if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) y = -y;
                HandleEditorMouseCamera(0, 0.0f, 0.0f, y);
            }
        }

        // A pad's removal is tracked even without focus, so that one unplugged while another
        // window is in front is not missed.
        if (focused || event.type == SDL_CONTROLLERDEVICEREMOVED) TrackLastInputDevice(event);
        // Key repeats are left out, so a held key latches once; nothing latches while a binding is
        // being captured.
        if (focused && gRebindAction < 0 && !(event.type == SDL_KEYDOWN && event.key.repeat)) LatchPressEvent(event);

        if (event.type == SDL_QUIT) return false;
        if (IsMainWindowEvent(event)) {
            switch (event.window.event) {
            case SDL_WINDOWEVENT_CLOSE:
                return false;
            case SDL_WINDOWEVENT_MINIMIZED:
                gWindowMinimized = true;
                break;
            case SDL_WINDOWEVENT_RESTORED:
            case SDL_WINDOWEVENT_MAXIMIZED:
                gWindowMinimized = false;
                break;
            case SDL_WINDOWEVENT_RESIZED:
                // A fullscreen size is not stored, so gWindowWidth and gWindowHeight keep
                // describing the window.
                if (!IsFullscreen()) {
                    int ww = 0, wh = 0;
                    SDL_GetWindowSize(gMainWindow, &ww, &wh);
                    gWindowWidth = ww;
                    gWindowHeight = wh;
                }
                break;
            default:
                break;
            }
        }

        // The capture takes the event for itself: the key being bound neither types text nor
        // reaches the editor. Quit and window events were already handled above.
        if (gRebindAction >= 0) {
            HandleBindingCapture(event);
            continue;
        }

        if (event.type == SDL_KEYUP || event.type == SDL_CONTROLLERBUTTONUP) gWaitInputRelease = false;
        if (event.type == SDL_CONTROLLERAXISMOTION) {
            // A stick near its centre counts as released: 5000 ends the wait, 12000 does not.
            if (std::abs(int32_t{event.caxis.value}) < 8000) gWaitInputRelease = false;
            continue;
        }

        if (event.type == SDL_TEXTINPUT) {
            for (uint32_t code : TypedTextCodes(event.text.text)) TextEntryChar(code);
        }

        if (event.type == SDL_KEYDOWN) {
            const int32_t scancode = event.key.keysym.scancode;
            const uint16_t mods = event.key.keysym.mod;
            // Uses the text state set at the start of the call. Repeats reach the editor for all
            // keys but G, which acts once per press.
            if (!gTextInputActive && focused && !(event.key.repeat && scancode == SDL_SCANCODE_G))
                HandleEditorKey(scancode, mods);
            if (gTextInputActive) {
                char* clipboard = nullptr;
                // The clipboard is fetched for Ctrl+V alone; SDL hands over a copy that must go
                // back through SDL_free.
                if (scancode == SDL_SCANCODE_V && (mods & KMOD_CTRL)) clipboard = SDL_GetClipboardText();
                for (uint32_t code : TextKeyCodes(scancode, mods, clipboard)) TextEntryChar(code);
                if (clipboard) SDL_free(clipboard);
            }
            // Without the repeat test, holding Alt+Enter would flip the mode over and over.
            if (scancode == SDL_SCANCODE_RETURN && (mods & KMOD_ALT) && !event.key.repeat) ToggleFullscreen();
        }
    }
    ReadPointerInput();
    return true;
}

void GetDrawableSize(int32_t& width, int32_t& height) {
    width = height = 0;
    if (!gMainWindow) return;
    // Either sign of a minimised window is enough to report 0 x 0.
    if (gWindowMinimized || (SDL_GetWindowFlags(gMainWindow) & SDL_WINDOW_MINIMIZED)) return;
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(gMainWindow, &w, &h);
    width = w < 1 ? 0 : w;
    height = h < 1 ? 0 : h;
}

// The settings are saved while the window still exists, and the pads are closed before SDL_Quit
// ends their subsystem. The loop takes each pad by reference so that gGamepads itself is nulled.
void ShutdownWindow() {
    SaveDesktopSettings();
    for (auto*& pad : gGamepads) {
        if (pad) SDL_GameControllerClose(pad);
        pad = nullptr;
    }
    if (gTextInputActive) SDL_StopTextInput();
    gTextInputActive = false;
    if (gMainWindow) SDL_DestroyWindow(gMainWindow);
    gMainWindow = nullptr;
    gWindowMinimized = false;
    SDL_Quit();
}
