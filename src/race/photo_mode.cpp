// Entering and leaving photo mode, its controls and its camera.
#include "race/photo_mode.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/audio_services.h"
#include "audio/music.h"
#include "audio/sound_events.h"
#include "frontend/player_settings_values.h"
#include "level/visiboxes.h"
#include "online/online_services.h"
#include "platform/frame_clock.h"
#include "platform/pointer_input.h"
#include "race/race_frame.h"
#include "race/session_state.h"
#include "race/view_transform.h"
#include "replay/replay_services.h"

// Flies a free camera through a paused race. EnterPhotoMode saves the camera, the pause flag and
// the wall time, then breaks the camera down into yaw, pitch, roll and field of view. From then on
// these values are the master: ApplyPhotoCamera rebuilds the matrix and zoom from them, while the
// position lives in the camera itself. UpdatePhotoInput passes the frame's devices to
// HandlePhotoInput, which changes the values, moves the camera and raises save requests.
// LeavePhotoMode copies the saved record back over the flown one.
bool gPhotoModeActive = false;
bool gPhotoSaveRequested = false;
bool gPhotoHudKeyHeld = false;
bool gPhotoCaptureHeld = false;
bool gPhotoOverlayHidden = false;
float gPhotoYaw = 0.0f;
float gPhotoPitch = 0.0f;
float gPhotoRoll = 0.0f;
float gPhotoFov = 60.0f;
CAMERA gPhotoSavedCamera = {};
int32_t gPhotoSavedPaused = 0;
uint32_t gPhotoFrozenWallMs = 0;
std::wstring gPhotoMessage;
std::chrono::steady_clock::time_point gPhotoMessageUntil = {};
VECTOR3 gPhotoBaselinePos = {0.0f, 0.0f, 0.0f};
float gPhotoBaselineRaceTime = 0.0f;

PHOTO_MODE_SERVICES gPhotoModeServices = {
    .PauseAllSounds = [] { PauseAllSounds(); },
    .ResumeAllSounds = [] { ResumeAllSounds(); },
    .PauseTrackMusic = [] { PauseTrackMusic(); },
    .ResumeTrackMusic = [] { ResumeTrackMusic(); },
    .HasAudio = [] { return gAudio != nullptr; },
};

namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kHalfCanvasHeight = 240.0f;
constexpr float kFocalBase = 512.0f;   // a camera's focal length is zoom + 512

void ClearMenuAction() {
    // An action still pending would be carried across the change of mode. The pointer may be null.
    if (gRaceMenuAction) *gRaceMenuAction = RACE_ACTION_NONE;
}

// The view of the current camera as it stands, shaken by `shake`.
void SetCameraView(const CAMERA& camera, float shake) {
    SetProjectionViewport(0.0f, 0.0f, 640.0f, 480.0f, camera.zoom + kFocalBase);
    UpdateCameraVisiboxMask(camera.pos);
    SetViewTransform(&camera.matrix, &camera.pos, shake);
}

} // namespace

bool IsPhotoModeAllowed() {
    return gCurrentCamera && !gBackgroundRaceActive && !gSplitRaceActive && !gOnlineSessionActive;
}

float PhotoStickValue(int32_t raw) {
    const float v = float(raw) / 32767.0f;
    const float size = std::fabs(v);
    // Rescaling from the edge of the dead zone lets motion start at 0 without a jump: half travel
    // gives (0.5 - 0.18) / 0.82 = 0.39. copysign then puts the direction back.
    if (size < PHOTO_DEAD_ZONE) return 0.0f;
    return std::copysign((size - PHOTO_DEAD_ZONE) / (1.0f - PHOTO_DEAD_ZONE), v);
}

float PhotoZoomForFov(float fov) {
    // Half the field in radians is fov * pi / 360, and 240 / tan of that is the focal length. For
    // 60 degrees it is 415.7, so the zoom is -96.3; wide views have a negative zoom.
    return kHalfCanvasHeight / std::tan(fov * std::numbers::pi_v<float> / 360.0f) - kFocalBase;
}

float PhotoFovForZoom(float zoom) {
    // The inverse of PhotoZoomForFov: zoom 0 gives 2 * atan(240 / 512), about 50.2 degrees. Past
    // the limits the clamp loses the original zoom.
    const float fov = 2.0f * std::atan(kHalfCanvasHeight / (zoom + kFocalBase)) * kDegreesPerRadian;
    return std::clamp(fov, PHOTO_FOV_MIN, PHOTO_FOV_MAX);
}

void EnterPhotoMode() {
    // A second entry would overwrite the saved camera with the free one and the saved pause flag
    // with 1, and leaving could no longer undo photo mode.
    if (gPhotoModeActive || !IsPhotoModeAllowed()) return;
    CAMERA& camera = *gCurrentCamera;
    gPhotoSavedCamera = camera;
    gPhotoSavedPaused = gSession.paused;
    gPhotoFrozenWallMs = gWallTimeMs;

    const float(&m)[3][3] = camera.matrix.m;
    // These three undo the matrix of ApplyPhotoCamera. Its row 2 is (sy * cp, sp, cy * cp) and its
    // middle column starts with sr * cp and cr * cp, so cp cancels in both atan2 calls. The clamp
    // keeps asin from giving NaN when rounding pushes the element just past 1.
    gPhotoPitch = std::asin(std::clamp(m[2][1], -1.0f, 1.0f));
    gPhotoYaw = std::atan2(m[2][0], m[2][2]);
    gPhotoRoll = std::atan2(m[0][1], m[1][1]);
    gPhotoFov = PhotoFovForZoom(camera.zoom);

    gPhotoMessage.clear();
    gPhotoMessageUntil = {};
    gPhotoModeActive = true;
    gPhotoSaveRequested = false;
    // A control already held on entry does not act until it is let go.
    gPhotoHudKeyHeld = true;
    gPhotoCaptureHeld = true;
    gSession.paused = 1;
    gPhotoOverlayHidden = false;

    // The sounds as when the race pauses.
    gPhotoModeServices.PauseAllSounds();
    if (gPhotoModeServices.HasAudio()) gPhotoModeServices.PauseTrackMusic();

    ClearMenuAction();
    // The mouse motion of this frame happened before photo mode.
    gPointerInput.relativeX = 0.0f;
    gPointerInput.relativeY = 0.0f;
}

void LeavePhotoMode() {
    if (!gPhotoModeActive) return;
    gSession.paused = gPhotoSavedPaused;
    gPhotoModeActive = false;
    gPhotoSaveRequested = false;
    // Must come before the SetCameraView below, which takes position, zoom and shake from this
    // record.
    if (gCurrentCamera) *gCurrentCamera = gPhotoSavedCamera;

    // The sounds as when the pause screen resumes the race; a race paused on
    // entry stays silent but for a viewed replay's music.
    const bool music = gPlayerSettings.music_enabled != 0;
    if (!gPhotoSavedPaused) {
        if (!gReplayViewing) gPhotoModeServices.ResumeAllSounds();
        if (music) gPhotoModeServices.ResumeTrackMusic();
    } else if (gReplayViewing && music) {
        gPhotoModeServices.ResumeTrackMusic();
    }

    ClearMenuAction();
    if (gCurrentCamera) SetCameraView(*gCurrentCamera, gCurrentCamera->shake);
}

void ApplyPhotoCamera() {
    if (!gCurrentCamera) return;
    CAMERA& camera = *gCurrentCamera;
    const float cy = std::cos(gPhotoYaw), sy = std::sin(gPhotoYaw);
    const float cp = std::cos(gPhotoPitch), sp = std::sin(gPhotoPitch);
    const float cr = std::cos(gPhotoRoll), sr = std::sin(gPhotoRoll);
    float(&m)[3][3] = camera.matrix.m;
    // The rows are the camera's right, down and forward axes. Angles of 0 give the identity, and a
    // yaw of a quarter turn points forward along +x. A change here needs the matching change in
    // EnterPhotoMode, or the view would jump on entry.
    m[0][0] = cr * cy - sr * sy * sp;
    m[0][1] = sr * cp;
    m[0][2] = -sr * cy * sp - sy * cr;
    m[1][0] = -cr * sy * sp - sr * cy;
    m[1][1] = cr * cp;
    m[1][2] = -cr * cy * sp + sr * sy;
    m[2][0] = sy * cp;
    m[2][1] = sp;
    m[2][2] = cy * cp;
    camera.zoom = PhotoZoomForFov(gPhotoFov);
    // Taken out of the record as well, so the picture stands still; the saved record brings the
    // shake back on leaving.
    camera.shake = 0.0f;
    SetCameraView(camera, 0.0f);
}

void HandlePhotoInput(const GAMEPAD_STATE* pad, const uint8_t* keys, uint32_t buttons, float dy, float wheel,
                      float dt, float dx) {
    // These helpers turn a missing device into 0, so the sums below work with a keyboard, a pad,
    // both or neither.
    auto key = [keys](int32_t scancode) { return keys && keys[scancode] ? 1.0f : 0.0f; };
    auto button = [pad](int32_t b) { return pad && pad->buttons[b] ? 1.0f : 0.0f; };
    auto axis = [pad](int32_t a) { return pad ? PhotoStickValue(pad->axes[a]) : 0.0f; };

    // 1. Hide or show the overlay on a press.
    const bool hide = key(SCANCODE_H) != 0.0f || button(PAD_WEST) != 0.0f;
    if (hide && !gPhotoHudKeyHeld) gPhotoOverlayHidden = !gPhotoOverlayHidden;
    gPhotoHudKeyHeld = hide;

    // 2. Look: the right stick, or the mouse while its right button is held.
    gPhotoYaw += axis(AXIS_RIGHT_X) * dt * PHOTO_STICK_TURN;
    gPhotoPitch += axis(AXIS_RIGHT_Y) * dt * PHOTO_STICK_TURN;
    if (buttons & PHOTO_MOUSE_RIGHT) {
        // Mouse motion is already the distance of this frame, so unlike the stick it is not
        // multiplied by dt.
        gPhotoYaw += dx * PHOTO_MOUSE_TURN;
        gPhotoPitch += dy * PHOTO_MOUSE_TURN;
    }
    // The limit is about 88.8 degrees. Short of a right angle cp stays above 0, and yaw and roll
    // remain separate turns.
    gPhotoPitch = std::clamp(gPhotoPitch, -PHOTO_PITCH_LIMIT, PHOTO_PITCH_LIMIT);

    // 3. Roll.
    gPhotoRoll += (key(SCANCODE_C) + button(PAD_RIGHT_SHOULDER) - key(SCANCODE_Z) - button(PAD_LEFT_SHOULDER)) * dt;

    // 4. Field of view: the wheel in steps, the d-pad over time.
    gPhotoFov = gPhotoFov - wheel * PHOTO_WHEEL_FOV + (button(PAD_DPAD_DOWN) - button(PAD_DPAD_UP)) * dt * PHOTO_DPAD_FOV;
    gPhotoFov = std::clamp(gPhotoFov, PHOTO_FOV_MIN, PHOTO_FOV_MAX);

    // 5.-6. The new orientation, then the move along its rows.
    ApplyPhotoCamera();
    if (gCurrentCamera) {
        const float right = key(SCANCODE_D) - key(SCANCODE_A) + axis(AXIS_LEFT_X);
        const float down = key(SCANCODE_E) - key(SCANCODE_Q) + axis(AXIS_LEFT_TRIGGER) - axis(AXIS_RIGHT_TRIGGER);
        // A stick pushed up reads negative, hence the minus.
        const float forward = key(SCANCODE_W) - key(SCANCODE_S) - axis(AXIS_LEFT_Y);
        const float speed = key(SCANCODE_LEFT_SHIFT) != 0.0f ? PHOTO_FAST_SPEED : PHOTO_SPEED;
        const float(&m)[3][3] = gCurrentCamera->matrix.m;
        VECTOR3& pos = gCurrentCamera->pos;
        pos.x += (right * m[0][0] + down * m[1][0] + forward * m[2][0]) * speed * dt;
        pos.y += (right * m[0][1] + down * m[1][1] + forward * m[2][1]) * speed * dt;
        pos.z += (right * m[0][2] + down * m[1][2] + forward * m[2][2]) * speed * dt;
    }

    // 7. One photo a press.
    const bool capture = (buttons & PHOTO_MOUSE_LEFT) != 0 || button(PAD_SOUTH) != 0.0f;
    if (capture && !gPhotoCaptureHeld) {
        gPhotoSaveRequested = true;
        // A failure text has no expiry, so a new press is what removes it.
        gPhotoMessage.clear();
    }
    gPhotoCaptureHeld = capture;
}

bool UpdatePhotoInput() {
    const bool input = PointerInputAllowed(gPointerInput);
    const GAMEPAD_STATE* pad = gDeviceInput.lastPad.id != 0 ? &gDeviceInput.lastPad : nullptr;
    // Leaves before the held flags and the camera are touched; the caller does the actual leaving.
    if (input && (gDeviceInput.keys[SCANCODE_ESCAPE] || (pad && pad->buttons[PAD_EAST]))) return true;
    // Limits the jump after a slow frame: along one axis at most 800 * 0.05 = 40 units, or 120
    // with Shift.
    const float dt = std::clamp(gFrameDt, 0.0f, PHOTO_MAX_DT);
    if (input) {
        HandlePhotoInput(pad, gDeviceInput.keys, gPointerInput.buttons, gPointerInput.relativeY, gPointerInput.wheel,
                         dt, gPointerInput.relativeX);
    } else {
        // A button that is already down when input is allowed again must be let go before it can
        // take a photo.
        gPhotoCaptureHeld = true;
    }
    return false;
}
