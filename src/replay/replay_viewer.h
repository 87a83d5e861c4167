// The replay viewer: a small media player over a viewed replay. Each frame it
// reads its controls (keys, the pad used last, the mouse on the bar, or the
// scripted rate and menu action in verification mode), turns them into a
// playback position and calls ShowReplayTime, keeps sounds and the camera in
// step and prepares the frame the way the race update would. Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/device_input.h"

extern double gReplayPositionMs;        // 0 .. the header's duration
extern int32_t gReplaySpeedIndex;       // into ReplaySpeeds
extern float gReplayLastRate;           // the rate the sound pitch used last frame
extern int32_t gReplayHeldButtons;      // bit per bar button: its control was down last frame
extern int32_t gReplaySelectedButton;   // 0..8
extern bool gReplayMouseWasDown;
extern bool gReplayDraggingTimeline;
extern float gReplayScriptedRate;       // the scrub rate of verification mode
extern int32_t gReplayFollowedEntry;    // the entry the camera follows and the bar names
extern int32_t gReplayCameraMode;       // 0 follow view 0, 1 attached, 2 follow view 1, 3 track-side
// gReplayOverlayHidden (replay/replay_services.h) is the hidden bar.

constexpr int32_t REPLAY_SPEED_COUNT = 5;
extern const double ReplaySpeeds[REPLAY_SPEED_COUNT];   // 0.25, 0.5, 1, 2, 4

// The bar's buttons.
enum : int32_t {
    REPLAY_BUTTON_PLAY = 0, REPLAY_BUTTON_REWIND = 1, REPLAY_BUTTON_FORWARD = 2, REPLAY_BUTTON_SPEED = 3,
    REPLAY_BUTTON_PLAYER = 4, REPLAY_BUTTON_CAMERA = 5, REPLAY_BUTTON_EXIT = 6, REPLAY_BUTTON_PHOTO = 7,
    REPLAY_BUTTON_HIDE = 8, REPLAY_BUTTON_COUNT = 9,
};
constexpr float REPLAY_BUTTON_WIDTH = 66.666664f;

// One row of the control map: the button a key or pad button activates.
struct ReplayControl {
    int32_t button;
    int32_t scancode;
    int32_t padButton;
    int32_t padButton2;   // -1 none
};
constexpr int32_t REPLAY_CONTROL_COUNT = 7;
extern const ReplayControl kReplayControls[REPLAY_CONTROL_COUNT];

// The viewer's view of the devices this frame (canvas units for the mouse).
struct ReplayViewerDevices {
    const uint8_t* keys;        // kKeyStateCount entries
    const GAMEPAD_STATE* pad;   // the pad used last, id 0 none
    bool focused;               // a window has keyboard focus
    bool inputBlocked;          // a binding capture runs or menu input waits for a release
    float mouseX, mouseY;       // canvas position
    bool mouseDown;             // the left button
};

// What the controls asked for this frame.
struct ReplayViewerIntent {
    int32_t activate;   // the button to activate, -1 none
    double rate;        // scrub rate, 0 none
    bool seek;          // a timeline drag moved the position
};

bool IsLastGamepadButtonDown(int32_t button);
// The held bits (1 << button) of the control map on these devices.
int32_t ReplayControlsDown(const ReplayViewerDevices& devices);
// The scrub rate of the arrows (Left Shift: x16) or else the triggers.
double ReplayScrubRate(const ReplayViewerDevices& devices);
// The bar button under a canvas point, -1 outside the button row.
int32_t ReplayBarButtonAt(float x, float y);
bool IsOnReplayTimeline(float x, float y);
// Window pixels to the 640 x 480 canvas for the aspect scale.
void ReplayMouseToCanvas(float x, float y, int32_t windowW, int32_t windowH, float aspectScale, float* cx,
                         float* cy);
// Reads the devices into the viewer state (held buttons, selection, drag,
// position while dragging) and returns what they asked for.
ReplayViewerIntent ReadReplayViewerControls(const ReplayViewerDevices& devices, uint32_t durationMs);
// Verification mode: the scripted rate and the menu action (2 previous
// button, 3 next, 5 toggle pause, 6 activate the selected one, 7 exit).
ReplayViewerIntent ScriptedReplayViewerControls(int32_t menuAction);

// Activates a bar button; true when it entered photo mode (the frame's
// update ends there).
bool ActivateReplayButton(int32_t button, uint32_t durationMs, int32_t entryCount);
// Moves gReplayPositionMs by the rate or the playback speed over dt seconds,
// clamped to the duration (reaching it pauses); true when a negative rate
// makes the move a seek.
bool AdvanceReplayPosition(double rate, double dt, uint32_t durationMs);
// The camera view SetCameraByType takes for a camera mode, -1 for the track-side cameras.
int32_t ReplayCameraView(int32_t mode);
// The current camera becomes the chosen camera mode on the followed car and
// is placed there at once; the view player becomes that car's.
void ApplyReplayCamera();
// Steps the current camera once with no time passing, so that it stands where
// its mode wants it now (a paused viewer does not step it).
void PlaceReplayCamera();
// The speed button's label ("%.2gx").
void FormatReplaySpeed(double speed, char* out, int32_t size);
// The start values of a viewing session.
void ResetReplayViewer(int32_t followedEntry);
// The bar's title: "Replay   mm:ss.mmm / mm:ss.mmm   name".
void FormatReplayTitle(uint32_t positionMs, uint32_t durationMs, const char* name, wchar_t* out, size_t size);

// Rewinding: the 48-frame block before the one holding frameIndex, read ahead
// so that the decoding context caches it. Nothing when that block would start
// before frame 0 or 96 states of lastStateBytes pass 32 MiB; frames already
// cached are skipped; at most 3 reads, and none once budgetMs has passed
// (elapsedMs since the start). Returns the reads done.
struct ReplayPrefetchOps {
    bool (*isCached)(int32_t frame);
    void (*read)(int32_t frame);
    double (*elapsedMs)();   // since the prefetch began
};
int32_t PrefetchReplayBlockBefore(int32_t frameIndex, uint64_t lastStateBytes, const ReplayPrefetchOps& ops,
                                  double budgetMs);
