// Photo mode: the race frozen under a free camera that the player flies,
// turns, rolls and zooms, and the frame saved as a PNG picture.
//
// Entering keeps the whole current camera record and the session's pause
// flag aside, pauses the sounds and derives the free camera's angles and
// field of view from the camera. While it is on, the race update runs only
// the photo frame (UpdatePhotoInput, then the freeze and ApplyPhotoCamera),
// the race draw draws DrawPhotoOverlay instead of the HUD, and the frame
// loop calls SavePhoto after presenting. Leaving puts the camera record and
// the pause flag back and the sounds as the pause screen's resume does.
//
// Fixed controls (not rebindable): W/S A/D E/Q move, left Shift faster, the
// mouse looks while its right button is held, C/Z roll, the wheel zooms, the
// left button saves, H hides the overlay, Escape leaves. On the pad: the left
// stick moves, the triggers move down and up, the right stick looks, the
// shoulders roll, the d-pad zooms, south saves, west hides, east leaves.
// Main thread only.
#pragma once
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/device_input.h"
#include "platform/vector3.h"
#include "race/cameras.h"

struct RendererFacade;

constexpr float PHOTO_DEAD_ZONE = 0.18f;        // of a stick or trigger, as a share of full travel
constexpr float PHOTO_FOV_MIN = 15.0f;          // degrees
constexpr float PHOTO_FOV_MAX = 120.0f;
constexpr float PHOTO_PITCH_LIMIT = 1.55f;      // radians either way
constexpr float PHOTO_STICK_TURN = 1.7f;        // radians a second at full stick
constexpr float PHOTO_MOUSE_TURN = 0.003f;      // radians a mouse unit
constexpr float PHOTO_WHEEL_FOV = 3.0f;         // degrees a wheel unit
constexpr float PHOTO_DPAD_FOV = 40.0f;         // degrees a second
constexpr float PHOTO_SPEED = 800.0f;           // units a second
constexpr float PHOTO_FAST_SPEED = 2400.0f;     // with left Shift held
constexpr float PHOTO_MAX_DT = 0.05f;
constexpr uint32_t PHOTO_MOUSE_LEFT = 0x1;      // mouse button mask bits (SDL's)
constexpr uint32_t PHOTO_MOUSE_RIGHT = 0x4;

extern bool gPhotoModeActive;
extern bool gPhotoSaveRequested;       // a photo is written at the end of this frame
extern bool gPhotoHudKeyHeld;          // the hide-overlay control was held at the last input call
extern bool gPhotoCaptureHeld;         // the capture control was held at the last input call
extern bool gPhotoOverlayHidden;
extern float gPhotoYaw, gPhotoPitch, gPhotoRoll;   // radians; pitch within +-1.55
extern float gPhotoFov;                // vertical field of view in degrees, 15..120
extern CAMERA gPhotoSavedCamera;       // the current camera as it was on entry
extern int32_t gPhotoSavedPaused;      // the session's pause flag on entry
extern uint32_t gPhotoFrozenWallMs;    // the wall time on entry
extern std::wstring gPhotoMessage;     // the overlay's message, empty for none
extern std::chrono::steady_clock::time_point gPhotoMessageUntil;   // max(): no expiry
// The scenario's baselines: the view player's car position and the race time.
extern VECTOR3 gPhotoBaselinePos;
extern float gPhotoBaselineRaceTime;

// The sound calls of entering and leaving, so that tests can run them
// against fakes. gPhotoModeServices holds the game's own.
struct PHOTO_MODE_SERVICES {
    void (*PauseAllSounds)();
    void (*ResumeAllSounds)();
    void (*PauseTrackMusic)();
    void (*ResumeTrackMusic)();
    bool (*HasAudio)();                // an audio system exists
};
extern PHOTO_MODE_SERVICES gPhotoModeServices;

// Photo mode may be entered: a current camera exists and neither the race
// behind the menus, a split-screen race nor an online session runs.
bool IsPhotoModeAllowed();
// Nothing while photo mode is on or not allowed.
void EnterPhotoMode();
// Nothing while photo mode is off.
void LeavePhotoMode();

// A stick or trigger value raw / 32767 with the dead zone taken out: 0 within
// it, the rest rescaled to reach 1 at full travel.
float PhotoStickValue(int32_t raw);
// The camera zoom that spans `fov` degrees over the canvas height of 480, and
// back (clamped to 15..120).
float PhotoZoomForFov(float fov);
float PhotoFovForZoom(float zoom);

// One input call: `pad` null for none, `keys` (kKeyStateCount entries by SDL
// scancode) null for none, `buttons` the mouse button mask, dx and dy the
// relative mouse motion, `wheel` the wheel movement (positive away from the
// user narrows the view).
void HandlePhotoInput(const GAMEPAD_STATE* pad, const uint8_t* keys, uint32_t buttons, float dy, float wheel,
                      float dt, float dx);
// The photo frame's input from gDeviceInput and gPointerInput; true when
// Escape or the pad's east button asks to leave.
bool UpdatePhotoInput();
// The current camera's orientation, lens and view from the photo angles.
void ApplyPhotoCamera();
// The field of view and roll line and the message over the hint bar; nothing
// while a photo is requested or the overlay is hidden.
void DrawPhotoOverlay();

// --- Saving --------------------------------------------------------------------------
// base / "screenshots".
std::filesystem::path ScreenshotFolder(const std::filesystem::path& base);
// "photo-<ms>.png" in the folder, or "photo-<ms>-<n>.png" for the first n = 1,
// 2, ... that does not exist when that one does.
std::filesystem::path ChoosePhotoPath(const std::filesystem::path& folder, uint64_t ms);
// Writes the requested photo of the presented frame; nothing unless photo
// mode is on and a photo is requested.
void SavePhoto(RendererFacade& renderer);
// The same with the frame's pixels (width x height RGBA, top row first): the
// folder made, every alpha set to 255, the file written; the message set on
// success ("Photo saved to screenshots" for 3 s) and on failure ("Could not
// save photo", kept), the failure also on stderr ("Photo save failed: %s").
// Returns the file written, empty on failure.
std::filesystem::path SavePhotoPixels(std::vector<uint8_t>& pixels, int32_t width, int32_t height);

// --- Verification steps of menu scripts ----------------------------------------------
// The shell's virtual gamepad of the input check: attaches it, holds the
// buttons and axes of `held` (gamepad values), reads it back as the shell
// reads its pads and lets it go. Throws with the window system's error text.
using PhotoTestPadReader = GAMEPAD_STATE (*)(const GAMEPAD_STATE& held);
// Actions beginning "PHOTO_".
bool IsPhotoTestStep(const std::string& action);
// PHOTO_ENTER, PHOTO_BASELINE, PHOTO_CHECK, PHOTO_MOVE, PHOTO_SAVE,
// PHOTO_CHECK_SAVED, PHOTO_INPUT_CHECK, PHOTO_EXIT, PHOTO_RESTORED; a failed
// check throws its message.
void RunPhotoTestStep(const std::string& step, PhotoTestPadReader readPad);
