// The editor's own keys, the mouse camera and the two typed text fields.
#include <algorithm>
#include <cmath>
#include <exception>

#include "editor/draft_slots.h"
#include "editor/editor_commands.h"
#include "editor/editor_frame.h"
#include "editor/editor_modes.h"
#include "editor/editor_state.h"
#include "editor/editor_view.h"
#include "editor/module_catalogue.h"
#include "editor/module_grid.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "platform/maths.h"
#include "platform/pointer_input.h"
#include "render/draw_list.h"

using namespace ks_editor;

namespace {

// Turns key presses, held keys, mouse motion and typed characters into changes of the editor's
// global state. Shortcuts pass the checks in HandleEditorKey and then run in RunEditorKey, where
// the first matching test wins. Both camera handlers write pan amounts and target values, leaving
// the current yaw, pitch and distance alone. IsTyping divides the keyboard: while a text field is
// active shortcuts are ignored and characters go to that field instead.
constexpr size_t kMaxSearchText = 48;
constexpr size_t kMaxNameText = 24;
// Both edit codes lie below 32, outside the printable range that EditorTextEntryChar appends, so
// they cannot clash with typed text.
constexpr uint32_t kTextBackspace = 8;
constexpr uint32_t kTextClear = 1;

// An edit flag counts only in its own mode, so one left set elsewhere does not block the
// shortcuts.
bool IsTyping()
{
    return (gEditorMode == SaveDialog && gEditorNameEditActive) || (gEditorMode == ObjectPalette && gEditorSearchActive);
}

bool InModes(std::initializer_list<int32_t> modes)
{
    return std::find(modes.begin(), modes.end(), gEditorMode) != modes.end();
}

// Falls back to the global menu, so HandleEditorCommand gets a valid pointer even while
// gEditorMenu is null.
MENU_STATE* EditorMenu() { return gEditorMenu ? gEditorMenu : &gMenu; }

// The move runs on the copy first, so an exception from it leaves both the track and the undo
// stack untouched. The snapshot must precede the assignment, because it copies gEditorTrack, and
// the faces are rebuilt last from the new track.
void MoveTrackOneCell(int32_t dx, int32_t dy)
{
    EditorTrack copy = CopyEditorTrack(gEditorTrack);
    MoveEditorTrack(copy, dx, dy);
    PushUndoSnapshot();
    gEditorTrack = std::move(copy);
    RebuildSceneFaces();
}

// The eyedropper: the module covering the cursor cell with its turn and level.
void PickModuleAtCursor()
{
    const EditorCell found = FindModuleAtCursor();
    // An empty cell leaves the current selection as it is.
    if (found.module == 0) return;
    gEditorModule = found.module;
    // The first category whose active variants contain the module is taken; if none does, the
    // category stays.
    for (int32_t c = 0; c < kModuleCategoryCount; ++c) {
        const std::vector<int32_t> list = GetActiveVariants(c);
        if (std::find(list.begin(), list.end(), found.module) != list.end()) {
            gEditorCategory = c;
            break;
        }
    }
    gEditorRotation = found.rotation;
    gEditorElevation = found.elevation;
}

void ResetEditorCamera()
{
    gEditorPanX = gEditorPanZ = 0.0f;
    // Picks an angle equal to 0.15 less than one turn from the current yaw: from 7.0 the target is
    // 6.433, which is 0.15 plus a full turn, so extra turns are not unwound.
    gEditorYawTarget = gEditorYaw + std::fmod(0.15f - gEditorYaw, 2.0f * kPi);
    gEditorPitchTarget = 0.85f;
    gEditorDistanceTarget = 8500.0f;
}

// The key's action; false when the key does nothing in this mode.
bool RunEditorKey(int32_t key, uint16_t mods)
{
    const bool ctrl = (mods & kModCtrl) != 0, shift = (mods & kModShift) != 0;
    const int32_t mode = gEditorMode;
    if (key == KEY_G) {
        gEditorGridVisible = !gEditorGridVisible;
        return true;
    }
    if (key == KEY_F5) {
        StartTrackExport(true);
        gEditorMenuBarTarget = 0.0f;
        return true;
    }
    if (key == KEY_TAB) {
        if (mode == Menu) HandleEditorCommand(EditorMenu(), ActionBack);
        else ReturnToEditorMenu();
        return true;
    }
    // Tested ahead of the plain Z further down, which would otherwise step the module variant when
    // Ctrl is held in PlaceModules.
    if (key == KEY_Z && ctrl) {
        UndoLastEdit();
        gEditorStatus = L"Last edit undone.";
        return true;
    }
    // The range test relies on the arrow scancodes being consecutive: right 79, left 80, down 81,
    // up 82.
    if (shift && mode == TrackSettings && key >= KEY_RIGHT && key <= KEY_UP) {
        if (key == KEY_RIGHT) MoveTrackOneCell(1, 0);
        else if (key == KEY_LEFT) MoveTrackOneCell(-1, 0);
        else if (key == KEY_UP) MoveTrackOneCell(0, 1);
        else MoveTrackOneCell(0, -1);
        return true;
    }
    // X depends on the mode: undo here, Action6 in the palettes, and the style switch in
    // PlaceModules.
    if (key == KEY_X && mode == Menu) {
        UndoLastEdit();
        gEditorStatus = L"Last edit undone.";
        return true;
    }
    if (key == KEY_X && InModes({ModulePalette, ObjectPalette})) {
        HandleEditorCommand(EditorMenu(), Action6);   // plays the row sound itself
        return true;
    }
    if (key == KEY_HOME && InModes({Menu, PlaceModules, PlaceObjects})) {
        ResetEditorCamera();
        return true;
    }
    if (key == KEY_R && mode == PlaceObjects) {
        const int32_t type = GetSelectedPaletteEntry().liveType;
        // Live types 30 and 50 keep the flag unchanged, yet the key still counts as handled.
        if (type != 30 && type != 50) gEditorRotateVertical = !gEditorRotateVertical;
        return true;
    }
    const bool placing = InModes({PlaceModules, PlaceObjects});
    if (key == KEY_SPACE && placing) {
        HandleEditorCommand(EditorMenu(), Action6);
        return true;
    }
    if (key == KEY_PAGE_UP && placing) {
        // Levels stay within 0 to 16; at 125 units each, the top one is 2000 units up.
        gEditorElevation = std::min(gEditorElevation + 1, 16);
        return true;
    }
    if (key == KEY_PAGE_DOWN && placing) {
        gEditorElevation = std::max(gEditorElevation - 1, 0);
        return true;
    }
    if (key == KEY_DELETE && placing) {
        HandleEditorCommand(EditorMenu(), Action7);
        return true;
    }
    if (mode == PlaceModules && (key == KEY_Z || key == KEY_C)) {
        CycleModuleVariant(key == KEY_Z ? -1 : 1);
        return true;
    }
    if (mode == PlaceModules && key == KEY_X) {
        ToggleModuleStyle();
        return true;
    }
    if (key == KEY_P && placing) {
        PickModuleAtCursor();
        return true;
    }
    return false;
}

bool Held(const uint8_t* keys, int32_t key) { return keys[key] != 0; }

} // namespace

namespace ks_editor {

void UpdateEditorKeyboardCamera(float dt, const uint8_t* keys, bool keyboardFocus)
{
    if (!IsEditorCameraMode() || !keyboardFocus || !keys) return;
    if (Held(keys, KEY_LEFT_CTRL) || Held(keys, KEY_RIGHT_CTRL) || Held(keys, KEY_LEFT_ALT) ||
        Held(keys, KEY_RIGHT_ALT))
        return;
    const float speed = Held(keys, KEY_LEFT_SHIFT) || Held(keys, KEY_RIGHT_SHIFT) ? 2.5f : 1.0f;
    const float kx = float(Held(keys, KEY_D)) - float(Held(keys, KEY_A));
    const float kz = float(Held(keys, KEY_W)) - float(Held(keys, KEY_S));
    // Pan speed grows with distance, so it looks alike at every zoom: at 10000 and dt 0.02 a step
    // is 130 units. Dividing by the key vector's length keeps diagonals no faster, and the floor
    // of 1 avoids dividing by zero when no key is held.
    const float k = gEditorDistanceTarget * 0.65f * dt * speed / std::max(std::sqrt(kx * kx + kz * kz), 1.0f);
    const float c = std::cos(gEditorYaw), s = std::sin(gEditorYaw);
    // Rotates the key direction by the yaw, so W moves away from the viewer whichever way the
    // camera faces; at yaw 0, D adds to x and W to z.
    gEditorPanX += (c * kx + s * kz) * k;
    gEditorPanZ += (c * kz - s * kx) * k;
    gEditorYawTarget += (float(Held(keys, KEY_E)) - float(Held(keys, KEY_Q))) * dt * 1.6f;
    gEditorPitchTarget = std::clamp(gEditorPitchTarget + (float(Held(keys, KEY_R)) - float(Held(keys, KEY_F))) * dt,
                                    kEditorMinPitch, kEditorMaxPitch);
    const bool out = Held(keys, KEY_MINUS) || Held(keys, KEY_KP_MINUS);
    const bool in = Held(keys, KEY_EQUALS) || Held(keys, KEY_KP_PLUS);
    const float z = (float(out) - float(in)) * dt * 1.5f;
    // Zoom multiplies rather than adds, so the result does not depend on the frame rate: one
    // second of minus scales the distance by e^1.5, about 4.5, however it is split into frames.
    gEditorDistanceTarget = std::clamp(gEditorDistanceTarget * std::exp(z), kEditorMinDistance, kEditorMaxDistance);
}

} // namespace ks_editor

bool IsEditorCameraMode()
{
    // The camera holds still during a mode change, while the current and target modes differ, and
    // while a request is pending.
    return gEditorActive && gEditorRequest == 0 && gEditorMode == gEditorTargetMode &&
           (gEditorMode == Menu || gEditorMode == PlaceModules || gEditorMode == PlaceObjects);
}

void HandleEditorKey(int32_t scancode, uint16_t modState)
{
    if (!gEditorActive || gEditorRequest != 0) return;
    if (gEditorMode == ExportProgress || gEditorMode != gEditorTargetMode || IsTyping()) return;
    // Shortcuts edit the track and may throw; the message ends up on the status line instead of
    // leaving the key handler.
    try {
        RunEditorKey(scancode, modState);
    } catch (const std::exception& e) {
        SetEditorStatus(e.what());
    }
}

void HandleEditorMouseCamera(uint32_t buttonState, float dx, float dy, float wheel)
{
    const bool focus = gPointerInput.keyboardFocus != 0;
    float height = focus ? float(gPointerInput.windowHeight) : 720.0f;
    if (height < 2.0f) height = 1.0f;
    // Converts window pixels to the 480-line canvas, so a drag across the same share of the window
    // has the same effect at any size. In a 720-pixel window, 100 pixels turn the camera by 100 *
    // 0.667 * 0.009 = 0.6 radians.
    const float s = 480.0f / height;
    if (buttonState & kMouseRight) {
        gEditorYawTarget -= s * dx * 0.009f;
        gEditorPitchTarget = std::clamp(gEditorPitchTarget + s * dy * 0.009f, kEditorMinPitch, kEditorMaxPitch);
    }
    if (buttonState & kMouseMiddle) {
        const float p = std::min(1.0f / gAspectScale, 1.0f) * gEditorProjScale;
        // World units per mouse pixel at the focus distance, the inverse of the projection.
        const float g = gEditorDistance * s / p;
        // The minus on dx makes the ground follow the pointer. Dividing by the sine of the pitch
        // undoes foreshortening: at pitch 0.5 a vertical drag covers about 2.1 times as much
        // ground.
        const float ax = -dx * g, az = dy * g / std::sin(gEditorPitch);
        const float c = std::cos(gEditorYaw), sn = std::sin(gEditorYaw);
        gEditorPanX += c * ax + sn * az;
        gEditorPanZ += c * az - sn * ax;
    }
    // One wheel step multiplies the distance by e^-0.14, about 0.87; with no wheel motion the
    // factor is 1.
    gEditorDistanceTarget =
        std::clamp(gEditorDistanceTarget * std::exp(-0.14f * wheel), kEditorMinDistance, kEditorMaxDistance);
}

bool IsEditorTextInputWanted() { return gEditorActive && IsTyping(); }

// Returns true for every code that arrives while a field is active, even one that is dropped, and
// false when no field wants text.
bool EditorTextEntryChar(uint32_t code)
{
    if (!IsEditorTextInputWanted()) return false;
    const bool search = gEditorMode == ObjectPalette;
    std::string& text = search ? gEditorSearchText : gEditorNameText;
    if (code == kTextBackspace) {
        if (!text.empty()) text.pop_back();
    } else if (code == kTextClear) {
        text.clear();
    } else if (code >= 32 && code <= 126) {
        // The length limit depends on the field: 48 for a search, 24 for a name. Names also refuse
        // the double quote (34) and the apostrophe (39).
        if (search ? text.size() < kMaxSearchText : text.size() < kMaxNameText && code != 34 && code != 39)
            text.push_back(char(code));
    }
    // The palette follows the search text, so it is filtered again after each code, including
    // backspace and clear.
    if (search) FilterEditorPalette();
    return true;
}
