// The viewer's controls: the control map, the bar's hit areas and what a
// button does.
#include "replay/replay_viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/local_input.h"
#include "race/photo_mode.h"
#include "race/session_state.h"
#include "replay/replay_load.h"
#include "replay/replay_playback.h"
#include "replay/replay_services.h"

// Turns keys, pad, mouse or scripted menu actions into an intent for the frame, and carries out
// what the bar's buttons and the playback rate ask for. The viewer's state lives in these globals.
// A reader compares the devices with the previous frame's held state to find new presses, and
// ActivateReplayButton and AdvanceReplayPosition then change pause, speed, camera and position.
// ResetReplayViewer has to run before a new session, or the last one's state carries over.
double gReplayPositionMs = 0.0;
int32_t gReplaySpeedIndex = 2;
float gReplayLastRate = 1.0f;
// All bits set means every control counts as already held, so a key still down when the viewer
// opens must be released before it can act.
int32_t gReplayHeldButtons = -1;
int32_t gReplaySelectedButton = 0;
bool gReplayOverlayHidden = false;
bool gReplayMouseWasDown = true;
bool gReplayDraggingTimeline = false;
float gReplayScriptedRate = 0.0f;
int32_t gReplayFollowedEntry = 0;
int32_t gReplayCameraMode = 0;

const double ReplaySpeeds[REPLAY_SPEED_COUNT] = {0.25, 0.5, 1.0, 2.0, 4.0};

// Rewind and forward have no row because they act while held, through ReplayScrubRate. When
// several controls go down in the same frame, the later row wins.
const ReplayControl kReplayControls[REPLAY_CONTROL_COUNT] = {
    {REPLAY_BUTTON_PLAY, 44 /* Space */, PAD_SOUTH, PAD_START},
    {REPLAY_BUTTON_SPEED, SCANCODE_S, PAD_DPAD_UP, -1},
    {REPLAY_BUTTON_PLAYER, 19 /* P */, PAD_LEFT_SHOULDER, -1},
    {REPLAY_BUTTON_CAMERA, SCANCODE_C, PAD_RIGHT_SHOULDER, -1},
    {REPLAY_BUTTON_EXIT, SCANCODE_ESCAPE, PAD_EAST, -1},
    {REPLAY_BUTTON_PHOTO, 9 /* F */, PAD_NORTH, -1},
    {REPLAY_BUTTON_HIDE, SCANCODE_H, PAD_WEST, -1},
};

namespace {

constexpr float kTimelineTop = 378.0f, kTimelineBottom = 402.0f, kTimelineLeft = 38.0f, kTimelineRight = 602.0f;
constexpr float kButtonsTop = 405.0f, kButtonsBottom = 457.0f, kButtonsLeft = 18.0f, kButtonsRight = 618.0f;

// The range check also turns away the -1 that marks a missing second button.
bool PadDown(const GAMEPAD_STATE* pad, int32_t button)
{
    return pad && pad->id != 0 && button >= 0 && button < kPadButtonCount && pad->buttons[button];
}

bool KeyDown(const uint8_t* keys, int32_t scancode)
{
    return keys && scancode >= 0 && scancode < kKeyStateCount && keys[scancode] != 0;
}

} // namespace

// The id must match as well, so a stored state that belongs to a different pad does not count.
bool IsLastGamepadButtonDown(int32_t button)
{
    return gLastGamepadId != 0 && gDeviceInput.lastPad.id == gLastGamepadId &&
           PadDown(&gDeviceInput.lastPad, button);
}

int32_t ReplayControlsDown(const ReplayViewerDevices& devices)
{
    int32_t down = 0;
    for (const ReplayControl& c : kReplayControls) {
        if (KeyDown(devices.keys, c.scancode) || PadDown(devices.pad, c.padButton) ||
            PadDown(devices.pad, c.padButton2))
            down |= 1 << c.button;
    }
    return down;
}

double ReplayScrubRate(const ReplayViewerDevices& devices)
{
    double rate = 0.0;
    if (devices.pad && devices.pad->id != 0) {
        // Full travel, 32767, maps to 1.0, and negative axis values are clamped to 0.
        const double right = std::clamp(devices.pad->axes[AXIS_RIGHT_TRIGGER] / 32767.0, 0.0, 1.0);
        const double left = std::clamp(devices.pad->axes[AXIS_LEFT_TRIGGER] / 32767.0, 0.0, 1.0);
        rate = ReplayTriggerSpeed(right) - ReplayTriggerSpeed(left);
    }
    const double step = KeyDown(devices.keys, SCANCODE_LEFT_SHIFT) ? 16.0 : 2.0;
    // An arrow key replaces the trigger rate instead of adding to it, and left wins when both
    // arrows are down.
    if (KeyDown(devices.keys, SCANCODE_LEFT)) rate = -step;
    else if (KeyDown(devices.keys, SCANCODE_RIGHT)) rate = step;
    return rate;
}

int32_t ReplayBarButtonAt(float x, float y)
{
    if (y < kButtonsTop || y > kButtonsBottom || x < kButtonsLeft || x > kButtonsRight) return -1;
    // x = 100 gives 82 / 66.67 = 1.23, button 1. The right edge, x = 618, divides to 9, so the
    // clamp brings it back to the last button, 8.
    const int32_t b = int32_t(std::trunc((x - kButtonsLeft) / REPLAY_BUTTON_WIDTH));
    return std::clamp(b, 0, REPLAY_BUTTON_COUNT - 1);
}

bool IsOnReplayTimeline(float x, float y)
{
    return y >= kTimelineTop && y <= kTimelineBottom && x >= kTimelineLeft && x <= kTimelineRight;
}

void ReplayMouseToCanvas(float x, float y, int32_t windowW, int32_t windowH, float aspectScale, float* cx,
                         float* cy)
{
    // Just one axis is stretched about the centre: x when the scale is below 1, y when it is
    // above. At 0.75 the right edge of the window maps to 320 / 0.75 + 320 = 746.7, beyond the
    // canvas. A scale of zero or less counts as 1.
    const float a = aspectScale > 0.0f ? aspectScale : 1.0f;
    *cx = (x * 640.0f / float(std::max(windowW, 1)) - 320.0f) / std::min(a, 1.0f) + 320.0f;
    *cy = (y * 480.0f / float(std::max(windowH, 1)) - 240.0f) / std::min(1.0f / a, 1.0f) + 240.0f;
}

ReplayViewerIntent ReadReplayViewerControls(const ReplayViewerDevices& d, uint32_t durationMs)
{
    ReplayViewerIntent intent{-1, 0.0, false};
    // Marking all controls as held means that a key pressed during this time does not fire once
    // input returns. A drag ends here, and the position stays where it is.
    if (!d.focused || d.inputBlocked) {
        gReplayDraggingTimeline = false;
        gReplayHeldButtons = -1;
        gReplayMouseWasDown = d.mouseDown;
        return intent;
    }
    const int32_t down = ReplayControlsDown(d);
    for (const ReplayControl& c : kReplayControls) {
        const int32_t bit = 1 << c.button;
        // A press is a bit that is down now and was up last frame, so holding a key activates its
        // button once.
        if ((down & bit) && !(gReplayHeldButtons & bit)) {
            gReplaySelectedButton = c.button;
            intent.activate = c.button;
        }
    }
    gReplayHeldButtons = down;
    intent.rate = ReplayScrubRate(d);

    // Releasing the mouse is what ends a drag. The timeline area is tested just at the click, so
    // the cursor may leave it while dragging.
    if (!d.mouseDown) gReplayDraggingTimeline = false;
    const bool click = d.mouseDown && !gReplayMouseWasDown;
    if (!gReplayOverlayHidden && click) {
        if (IsOnReplayTimeline(d.mouseX, d.mouseY)) {
            gReplayDraggingTimeline = true;
        } else {
            const int32_t b = ReplayBarButtonAt(d.mouseX, d.mouseY);
            if (b >= 0) {
                gReplaySelectedButton = b;
                // Rewind and forward become selected but are not activated; the held-mouse branch
                // below gives them their rate.
                if (b != REPLAY_BUTTON_REWIND && b != REPLAY_BUTTON_FORWARD) intent.activate = b;
            }
        }
    }
    // The drag writes the position itself and clears the rate, so AdvanceReplayPosition adds no
    // movement of its own.
    if (gReplayDraggingTimeline) {
        intent.seek = true;
        gReplayPositionMs = ReplayTimelineTimeAt(durationMs, d.mouseX);
        intent.rate = 0.0;
    } else if (!gReplayOverlayHidden && d.mouseDown) {
        // Tested each frame while the button is down, so sliding off rewind stops its scrubbing. A
        // hit here overrides the rate from keys and triggers.
        const int32_t b = ReplayBarButtonAt(d.mouseX, d.mouseY);
        if (b == REPLAY_BUTTON_REWIND) intent.rate = -2.0;
        else if (b == REPLAY_BUTTON_FORWARD) intent.rate = 2.0;
    }
    gReplayMouseWasDown = d.mouseDown;
    return intent;
}

ReplayViewerIntent ScriptedReplayViewerControls(int32_t menuAction)
{
    ReplayViewerIntent intent{-1, double(gReplayScriptedRate), false};
    switch (menuAction) {
    case MENU_LEFT:
        // Adding the count before subtracting keeps the remainder from going negative: from 0 it
        // gives 8.
        gReplaySelectedButton = (gReplaySelectedButton + REPLAY_BUTTON_COUNT - 1) % REPLAY_BUTTON_COUNT;
        break;
    case MENU_RIGHT: gReplaySelectedButton = (gReplaySelectedButton + 1) % REPLAY_BUTTON_COUNT; break;
    case MENU_START: gReplayPaused = !gReplayPaused; break;
    case MENU_CONFIRM: intent.activate = gReplaySelectedButton; break;
    case MENU_BACK: intent.activate = REPLAY_BUTTON_EXIT; break;
    default: break;
    }
    return intent;
}

bool ActivateReplayButton(int32_t button, uint32_t durationMs, int32_t entryCount)
{
    switch (button) {
    case REPLAY_BUTTON_PLAY:
        // Playback pauses itself at the end, so Play there starts again from 0.
        if (gReplayPositionMs >= double(durationMs)) gReplayPositionMs = 0.0;
        gReplayPaused = !gReplayPaused;
        break;
    case REPLAY_BUTTON_SPEED: gReplaySpeedIndex = (gReplaySpeedIndex + 1) % REPLAY_SPEED_COUNT; break;
    case REPLAY_BUTTON_PLAYER:
        // The guard avoids a remainder by zero when there are no entries.
        if (entryCount > 0) gReplayFollowedEntry = (gReplayFollowedEntry + 1) % entryCount;
        ApplyReplayCamera();
        break;
    case REPLAY_BUTTON_CAMERA:
        gReplayCameraMode = (gReplayCameraMode + 1) % 4;
        ApplyReplayCamera();
        break;
    // This just requests the end; the viewer still finishes its frame.
    case REPLAY_BUTTON_EXIT: gRaceEndRequest = 1; break;
    case REPLAY_BUTTON_PHOTO: EnterPhotoMode(); return true;
    case REPLAY_BUTTON_HIDE:
        // A hidden bar blocks new clicks but not a running drag, so the drag is ended here.
        gReplayDraggingTimeline = false;
        gReplayOverlayHidden = !gReplayOverlayHidden;
        break;
    default: break;   // rewind and forward act while held, not on activation
    }
    return false;
}

bool AdvanceReplayPosition(double rate, double dt, uint32_t durationMs)
{
    // Seconds become milliseconds, and a negative dt counts as 0: 0.016 s at speed 2 moves 32 ms.
    const double step = std::max(dt, 0.0) * 1000.0;
    bool seek = false;
    // A scrub rate moves the position even while paused and replaces the playback speed.
    if (rate != 0.0) {
        gReplayPositionMs += step * rate;
        seek = rate < 0.0;
    } else if (!gReplayPaused && !gReplayDraggingTimeline) {
        gReplayPositionMs += step * ReplaySpeeds[std::clamp(gReplaySpeedIndex, 0, REPLAY_SPEED_COUNT - 1)];
    }
    gReplayPositionMs = std::clamp(gReplayPositionMs, 0.0, double(durationMs));
    // Scrubbing forward into the end pauses too, and a duration of 0 pauses at once.
    if (gReplayPositionMs >= double(durationMs)) gReplayPaused = true;
    return seek;
}

int32_t ReplayCameraView(int32_t mode)
{
    // Modes 1 and 2 map to views 2 and 1, so the order in which the button cycles differs from the
    // view numbers.
    static const int32_t kViews[4] = {0, 2, 1, -1};
    return kViews[std::clamp(mode, 0, 3)];
}

void FormatReplaySpeed(double speed, char* out, int32_t size) { std::snprintf(out, size_t(size), "%.2gx", speed); }

// Sets values without touching the camera, so ApplyReplayCamera still has to run for the followed
// entry to take effect. The scripted rate is left as it is.
void ResetReplayViewer(int32_t followedEntry)
{
    gReplayPositionMs = 0.0;
    gReplayPaused = false;
    gReplaySpeedIndex = 2;
    gReplayLastRate = 1.0f;
    gReplayHeldButtons = -1;
    gReplaySelectedButton = 0;
    gReplayOverlayHidden = false;
    gReplayMouseWasDown = true;
    gReplayDraggingTimeline = false;
    gReplayScrubbing = false;
    gReplayFollowedEntry = followedEntry;
    gReplayCameraMode = 0;
}
