// The preview's view angles: the players' records, the turn from the mouse
// and the right stick, and the slow turn of a car left alone.
#include <algorithm>
#include <cmath>
#include <utility>

#include "frontend/preview/car_preview.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "platform/pointer_input.h"
#include "race/split_screen.h"
#include "render/draw_list.h"

CarPreviewState gCarPreview;

namespace {

CarPreviewState sPlayerPreviews[4];
// The player whose record currently sits in gCarPreview, or -1. Meanwhile the displaced view waits
// in that player's entry of sPlayerPreviews.
int32_t sSwappedPlayer = -1;

float StickAxis(float value) { return std::fabs(value) > PREVIEW_STICK_DEAD_ZONE ? value : 0.0f; }

// The limit itself counts as inside, matching the strict comparison in StickAxis: the automatic
// turn runs exactly when the stick adds nothing to the angles.
bool InsideDeadZone(float x, float y) {
    return std::fabs(x) <= PREVIEW_STICK_DEAD_ZONE && std::fabs(y) <= PREVIEW_STICK_DEAD_ZONE;
}

// The stick that turns the preview: record 0's, or during split-screen
// set-up that of the player whose preview is drawn.
const INPUT_STICK& PreviewStick() {
    const int32_t player = gSplitSetupActive && sSwappedPlayer >= 0 ? sSwappedPlayer : 0;
    return gLocalInputs[player].rightStick;
}

} // namespace

void ResetCarPreviewView() {
    gCarPreview.yaw = PREVIEW_START_YAW;
    gCarPreview.pitch = PREVIEW_START_PITCH;
    gCarPreview.dragging = 0;
}

// A second call for the same player undoes the first, so calls go in pairs. Undo one player's swap
// before starting another's, since sSwappedPlayer remembers a single player.
void SwapCarPreviewState(int32_t player) {
    if (player < 0 || player >= 4) return;
    std::swap(gCarPreview, sPlayerPreviews[player]);
    sSwappedPlayer = sSwappedPlayer == player ? -1 : player;
}

int32_t GetSwappedPreviewPlayer() { return sSwappedPlayer; }

// Yaw about the vertical axis comes first, then pitch about the resulting horizontal axis. With
// yaw a quarter turn and pitch 0, (x, y, z) becomes (z, y, -x).
VECTOR3 RotatePreviewPoint(const VECTOR3& v) {
    const float cy = std::cos(gCarPreview.yaw), sy = std::sin(gCarPreview.yaw);
    const float cp = std::cos(gCarPreview.pitch), sp = std::sin(gCarPreview.pitch);
    const float x = sy * v.z + cy * v.x;
    const float h = cy * v.z - sy * v.x;
    return {x, cp * v.y - sp * h, sp * v.y + cp * h};
}

void RotatePreview(float dx, float dy, float stickX, float stickY, float dt) {
    const float sx = StickAxis(stickX), sy = StickAxis(stickY);
    // The stick is a rate and is scaled by dt; the mouse delta is already a distance and is not.
    // One second of full stick adds 2.5 radians, a 100-unit drag to the right subtracts 1.2. fmod
    // keeps the sign, so yaw may be negative.
    gCarPreview.yaw = std::fmod(gCarPreview.yaw + sx * dt * 2.5f - dx * 0.012f, kTwoPi);
    gCarPreview.pitch =
        std::clamp(gCarPreview.pitch + dy * 0.012f - 2.0f * sy * dt, -PREVIEW_PITCH_LIMIT, PREVIEW_PITCH_LIMIT);
}

void ApplyPreviewAutoTurn(float stickX, float stickY, float dt) {
    if (InsideDeadZone(stickX, stickY)) gCarPreview.yaw = std::fmod(gCarPreview.yaw + PREVIEW_AUTO_TURN * dt, kTwoPi);
}

void HandlePreviewPointer(float x, float y, float w, float h) {
    const float dt = gFrameDt;
    const POINTER_INPUT_STATE& pointer = gPointerInput;
    CarPreviewState& p = gCarPreview;
    if (!PointerInputAllowed(pointer)) {
        // Ending the drag here makes the stale lastMouse position harmless: the next allowed frame
        // starts with a zero mouse delta.
        p.dragging = 0;
        p.yaw = std::fmod(p.yaw + PREVIEW_AUTO_TURN * dt, kTwoPi);
        return;
    }
    float px = 0.0f, py = 0.0f;
    PointerCanvasPosition(pointer, &px, &py);
    // The rectangle shrinks about the canvas centre (320, 240) on one axis at most. With
    // gAspectScale 1.25, s is 1 and t is 0.8, so an edge at y = 40 is tested at 80.
    const float s = std::min(gAspectScale, 1.0f), t = std::min(1.0f / gAspectScale, 1.0f);
    const bool over = PointerOverFocusedWindow(pointer) && px >= (x - 320.0f) * s + 320.0f &&
                      px <= (x + w - 320.0f) * s + 320.0f && py >= (y - 240.0f) * t + 240.0f &&
                      py <= (y + h - 240.0f) * t + 240.0f;
    const bool held = (pointer.buttons & POINTER_BUTTON_LEFT) != 0;
    const INPUT_STICK& stick = PreviewStick();
    // The rectangle matters only for starting a drag; one under way continues outside it until the
    // button is released.
    if (held && p.dragging) {
        RotatePreview(px - p.lastMouseX, py - p.lastMouseY, stick.x, stick.y, dt);
    } else {
        RotatePreview(0.0f, 0.0f, stick.x, stick.y, dt);
        if (held && over) {
            p.dragging = 1;
        } else {
            p.dragging = 0;
            ApplyPreviewAutoTurn(stick.x, stick.y, dt);
        }
    }
    p.lastMouseX = px;
    p.lastMouseY = py;
}
