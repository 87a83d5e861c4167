// The photo-mode steps of menu scripts: entering, freezing, moving, saving,
// the controls and leaving, each checked against what photo mode promises.
#include "race/photo_mode.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/race_clock.h"
#include "race/race_load.h"
#include "race/session_state.h"

namespace {

// Runs one photo-mode step of a menu script at a time: RunPhotoTestStep picks the action by name,
// and a failed check leaves through the exception in Expect. The steps share the photo globals, so
// their order matters: photo mode must be on before a move, a save or the input check, and a
// baseline must be taken before the freeze is checked against it. The input check feeds made-up
// devices to HandlePhotoInput and puts the camera back between its parts and at the end.
void Expect(bool ok, const char* message) {
    if (!ok) throw std::runtime_error(message);
}

// The camera is tested too because MoveCamera and KeptPhotoState dereference it without a test of
// their own.
void RequireActive() { Expect(gPhotoModeActive && gCurrentCamera, "Photo mode inactive"); }

const VECTOR3* ViewCarPosition() { return gViewPlayer && gViewPlayer->body ? &gViewPlayer->body->body.pos : nullptr; }

// Exact on purpose: a frozen car may not move by even a rounding step.
bool SamePosition(const VECTOR3& a, const VECTOR3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The free camera and the controls' edges as the input check found them, put
// back between its steps and on every way out.
class KeptPhotoState {
public:
    KeptPhotoState()
        : yaw_(gPhotoYaw), pitch_(gPhotoPitch), roll_(gPhotoRoll), fov_(gPhotoFov), camera_(*gCurrentCamera),
          hidden_(gPhotoOverlayHidden) {}
    // ApplyPhotoCamera comes last, as it rebuilds the view from the angles and camera that Restore
    // has put back. The capture control is left marked as held, so a button that is still down
    // takes no photo.
    ~KeptPhotoState() {
        Restore();
        gPhotoOverlayHidden = hidden_;
        gPhotoCaptureHeld = true;
        ApplyPhotoCamera();
    }
    KeptPhotoState(const KeptPhotoState&) = delete;
    KeptPhotoState& operator=(const KeptPhotoState&) = delete;

    void Restore() const {
        gPhotoYaw = yaw_;
        gPhotoPitch = pitch_;
        gPhotoRoll = roll_;
        gPhotoFov = fov_;
        if (gCurrentCamera) *gCurrentCamera = camera_;
        // Drops the request raised by a simulated press, or SavePhoto would write a picture for
        // it.
        gPhotoSaveRequested = false;
    }
    float yaw() const { return yaw_; }
    float roll() const { return roll_; }
    float fov() const { return fov_; }
    bool Moved() const { return !SamePosition(gCurrentCamera->pos, camera_.pos); }

private:
    float yaw_, pitch_, roll_, fov_;
    CAMERA camera_;
    bool hidden_;
};

// Keyboard and mouse: W, Q and C held, both buttons, motion and two wheel units.
void CheckKeyboardAndMouse(const KeptPhotoState& kept) {
    uint8_t keys[kKeyStateCount] = {};
    keys[SCANCODE_W] = keys[SCANCODE_Q] = keys[SCANCODE_C] = 1;
    gPhotoCaptureHeld = false;
    // Two wheel units at 3 degrees take 6 off the field of view, say 60 to 54, and 20 units of
    // motion turn the yaw by 0.06 radians because the right button is down. The exact comparison
    // needs a starting field of at least 21, since the result is clamped at 15.
    HandlePhotoInput(nullptr, keys, PHOTO_MOUSE_LEFT | PHOTO_MOUSE_RIGHT, 10.0f, 2.0f, 0.025f, 20.0f);
    Expect(gPhotoSaveRequested && gPhotoFov == kept.fov() - 6.0f && gPhotoYaw != kept.yaw() &&
               gPhotoRoll != kept.roll() && kept.Moved(),
           "Photo keyboard/mouse controls failed");
}

// H flips the overlay once a press.
void CheckHideKey() {
    uint8_t keys[kKeyStateCount] = {};
    // The first press below needs gPhotoHudKeyHeld to be false. The keyboard check ran without H
    // and left it so, which is why that check comes first.
    gPhotoOverlayHidden = false;
    keys[SCANCODE_H] = 1;
    HandlePhotoInput(nullptr, keys, 0, 0.0f, 0.0f, 0.025f, 0.0f);
    Expect(gPhotoOverlayHidden, "Photo hide HUD failed");
    HandlePhotoInput(nullptr, keys, 0, 0.0f, 0.0f, 0.025f, 0.0f);
    Expect(gPhotoOverlayHidden, "Photo held HUD key toggled repeatedly");
    keys[SCANCODE_H] = 0;
    HandlePhotoInput(nullptr, keys, 0, 0.0f, 0.0f, 0.025f, 0.0f);
    keys[SCANCODE_H] = 1;
    HandlePhotoInput(nullptr, keys, 0, 0.0f, 0.0f, 0.025f, 0.0f);
    Expect(!gPhotoOverlayHidden, "Photo restore HUD failed");
}

// The virtual pad: left stick up, right stick right, the right trigger, the
// left shoulder, d-pad up and south held; one capture for the held press.
void CheckGamepad(const KeptPhotoState& kept, PhotoTestPadReader readPad) {
    Expect(readPad != nullptr, "Virtual gamepad unavailable");
    GAMEPAD_STATE held = {};
    held.axes[AXIS_LEFT_Y] = -24000;
    held.axes[AXIS_RIGHT_X] = 24000;
    held.axes[AXIS_RIGHT_TRIGGER] = 24000;
    held.buttons[PAD_LEFT_SHOULDER] = held.buttons[PAD_DPAD_UP] = held.buttons[PAD_SOUTH] = true;
    const GAMEPAD_STATE pad = readPad(held);
    gPhotoCaptureHeld = false;
    HandlePhotoInput(&pad, nullptr, 0, 0.0f, 0.0f, 0.025f, 0.0f);
    bool ok = gPhotoSaveRequested && gPhotoFov < kept.fov() && gPhotoYaw > kept.yaw() && gPhotoRoll < kept.roll() &&
              kept.Moved();
    // Cleared by hand, so that the second call shows whether a press that is still held raises it
    // again.
    gPhotoSaveRequested = false;
    HandlePhotoInput(&pad, nullptr, 0, 0.0f, 0.0f, 0.025f, 0.0f);
    ok = ok && !gPhotoSaveRequested;
    Expect(ok, "Photo gamepad controls or capture edge failed");
}

void RunInputCheck(PhotoTestPadReader readPad) {
    RequireActive();
    const KeptPhotoState kept;
    CheckKeyboardAndMouse(kept);
    kept.Restore();
    CheckHideKey();
    kept.Restore();
    CheckGamepad(kept, readPad);
    std::printf("PASS photo keyboard, mouse wheel, virtual gamepad axes/buttons and single capture per press\n");
    std::fflush(stdout);
}

void CheckFrozen() {
    Expect(gPhotoModeActive && gSession.paused && gWallTimeMs == gPhotoFrozenWallMs, "Photo mode did not freeze world");
    const VECTOR3* car = ViewCarPosition();
    // Both race times went through the same conversion to float, so an unchanged time compares
    // equal even where float cannot hold it exactly.
    Expect(car && SamePosition(*car, gPhotoBaselinePos) && float(gRaceTimeMs) == gPhotoBaselineRaceTime,
           "Photo simulation advanced");
    std::printf("PASS photo mode: frozen time and paused simulation\n");
    std::fflush(stdout);
}

void TakeBaseline() {
    const VECTOR3* car = ViewCarPosition();
    gPhotoBaselinePos = car ? *car : VECTOR3{0.0f, 0.0f, 0.0f};
    gPhotoBaselineRaceTime = float(gRaceTimeMs);
}

void MoveCamera() {
    RequireActive();
    gPhotoFov = 45.0f;
    // y grows downwards, so this raises the camera. It comes before ApplyPhotoCamera, which passes
    // the position on to the view.
    gCurrentCamera->pos.y -= 100.0f;
    gPhotoYaw += 0.3f;
    gPhotoRoll += 0.2f;
    ApplyPhotoCamera();
}

} // namespace

// A backward search from index 0 can match nowhere but at the start, which makes this a prefix
// test.
bool IsPhotoTestStep(const std::string& action) { return action.rfind("PHOTO_", 0) == 0; }

void RunPhotoTestStep(const std::string& step, PhotoTestPadReader readPad) {
    if (step == "PHOTO_INPUT_CHECK") {
        RunInputCheck(readPad);
    } else if (step == "PHOTO_ENTER") {
        // A refused entry is silent here and shows up in a later step that requires photo mode.
        EnterPhotoMode();
    } else if (step == "PHOTO_BASELINE") {
        TakeBaseline();
    } else if (step == "PHOTO_MOVE") {
        MoveCamera();
    } else if (step == "PHOTO_CHECK_SAVED") {
        // The text must equal the one SavePhotoPixels sets, and the step must run after the save
        // but before the overlay clears the message.
        Expect(gPhotoMessage == L"Photo saved to screenshots", "Photo save failed");
    } else if (step == "PHOTO_RESTORED") {
        Expect(!gPhotoModeActive && gCurrentCamera && SameCameraRecord(*gCurrentCamera, gPhotoSavedCamera),
               "Photo camera not restored");
    } else if (step == "PHOTO_SAVE") {
        RequireActive();
        gPhotoSaveRequested = true;
    } else if (step == "PHOTO_EXIT") {
        LeavePhotoMode();
    } else if (step == "PHOTO_CHECK") {
        CheckFrozen();
    } else {
        throw std::runtime_error("Unknown photo step: " + step);
    }
}
