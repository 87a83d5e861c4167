// The editor's frame-level shell: the editor's own keys, the frame update
// with the keyboard camera and the end of a running export or test-drive
// build, and the three-dimensional editor view under the panels. The shell's
// entry points are in editor/editor_services.h; these are their parts.
#pragma once
#include <cstdint>

namespace ks_editor {

// SDL scancodes and modifier bits of the keys the editor reads.
enum EditorKey : int32_t {
    KEY_A = 4, KEY_C = 6, KEY_D = 7, KEY_E = 8, KEY_F = 9, KEY_G = 10, KEY_P = 19, KEY_Q = 20, KEY_R = 21,
    KEY_S = 22, KEY_W = 26, KEY_X = 27, KEY_Z = 29, KEY_TAB = 43, KEY_SPACE = 44, KEY_MINUS = 45,
    KEY_EQUALS = 46, KEY_F5 = 62, KEY_HOME = 74, KEY_PAGE_UP = 75, KEY_DELETE = 76, KEY_PAGE_DOWN = 78,
    KEY_RIGHT = 79, KEY_LEFT = 80, KEY_DOWN = 81, KEY_UP = 82, KEY_KP_MINUS = 86, KEY_KP_PLUS = 87,
    KEY_LEFT_CTRL = 224, KEY_LEFT_SHIFT = 225, KEY_LEFT_ALT = 226, KEY_RIGHT_CTRL = 228, KEY_RIGHT_SHIFT = 229,
    KEY_RIGHT_ALT = 230,
};
constexpr uint16_t kModShift = 0x0003;   // either Shift key
constexpr uint16_t kModCtrl = 0x00C0;    // either Ctrl key
constexpr uint32_t kMouseMiddle = 0x2;
constexpr uint32_t kMouseRight = 0x4;

constexpr float kEditorMinDistance = 2500.0f;
constexpr float kEditorMaxDistance = 64000.0f;
constexpr float kEditorMinPitch = 0.2f;
constexpr float kEditorMaxPitch = 1.5f;

// The module id names a module of the loaded theme (0 is no module).
bool IsThemeModule(int32_t module);

// One frame of the keyboard camera from the held keys (indexed by scancode):
// W A S D pan, Q E turn, R F tilt, minus and equals zoom; Shift speeds the
// pan up, Ctrl or Alt stops it all. Nothing unless the camera may move and
// the window has keyboard focus.
void UpdateEditorKeyboardCamera(float dt, const uint8_t* keys, bool keyboardFocus);
// The finished build job, while the export panel waits for it: a level row
// for the export, or for a test drive the race that drives it. A failed job
// or a full track list puts its message on the status line.
void PollTrackExport();
// The editor view of this frame: the room colour, the track, the grid, the
// placement ghost, the pickups and the cursor box.
void DrawEditorView();

} // namespace ks_editor
