// Photo mode: entering and leaving (pause flag, sounds, the camera record),
// the refusals, the controls and their limits, the lens, saving and the
// frozen race.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <stdexcept>
#include <string>

#include "frontend/player_settings_values.h"
#include "online/online_services.h"
#include "physics/physics_step.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/pointer_input.h"
#include "race/photo_mode.h"
#include "race/race_clock.h"
#include "race/race_fixture.h"
#include "race/race_load.h"
#include "race/session_state.h"
#include "replay/replay_services.h"
#include "test_support.h"

namespace {

// The logging services append one word each, with a trailing space, so a test compares the whole
// string and thereby checks both which calls were made and their order. It grows until it is
// cleared, so clear it just before the step to be measured.
std::string gSoundLog;

const PHOTO_MODE_SERVICES kLoggingServices = {
    .PauseAllSounds = [] { gSoundLog += "pause-all "; },
    .ResumeAllSounds = [] { gSoundLog += "resume-all "; },
    .PauseTrackMusic = [] { gSoundLog += "music-off "; },
    .ResumeTrackMusic = [] { gSoundLog += "music-on "; },
    .HasAudio = [] { return true; },
};

// The globals photo mode reads and writes, kept and put back around each test.
class PhotoModeTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The whole camera table is copied, since ResetCameras and AllocCamera below work on it.
        // TearDown writes the copy back in place, so the separately saved gCurrentCamera pointer
        // points at its old contents again.
        std::memcpy(cameras_, gCameras, sizeof cameras_);
        current_ = gCurrentCamera;
        session_ = gSession;
        background_ = gBackgroundRaceActive;
        split_ = gSplitRaceActive;
        online_ = gOnlineSessionActive;
        replay_ = gReplayViewing;
        music_ = gPlayerSettings.music_enabled;
        services_ = gPhotoModeServices;
        pointer_ = gPointerInput;
        wall_ = gWallTimeMs;

        // From here on the test has a known start: logging sounds, none of the states that refuse
        // photo mode, music on, not paused, and one fresh camera. A test sets just the values it
        // wants to differ.
        gPhotoModeServices = kLoggingServices;
        gSoundLog.clear();
        gBackgroundRaceActive = 0;
        gSplitRaceActive = 0;
        gOnlineSessionActive = false;
        gReplayViewing = false;
        gPlayerSettings.music_enabled = 1;
        gSession.paused = 0;
        gPointerInput = {};
        ResetCameras();
        gCurrentCamera = AllocCamera(1);
        gCurrentCamera->pos = {100.0f, -50.0f, 300.0f};
        gCurrentCamera->zoom = 256.0f;
    }
    void TearDown() override {
        // Leaving comes first, while the test's camera and the logging services are still in
        // place. Done after the restores below, it would put the test's camera record and pause
        // flag over the restored ones. It also runs when the test has already left photo mode.
        LeavePhotoMode();
        gPhotoSaveRequested = false;
        gPhotoMessage.clear();
        std::memcpy(gCameras, cameras_, sizeof cameras_);
        gCurrentCamera = current_;
        gSession = session_;
        gBackgroundRaceActive = background_;
        gSplitRaceActive = split_;
        gOnlineSessionActive = online_;
        gReplayViewing = replay_;
        gPlayerSettings.music_enabled = music_;
        gPhotoModeServices = services_;
        gPointerInput = pointer_;
        gWallTimeMs = wall_;
    }

    // Photo mode on with the angles and lens given, the camera placed by them.
    void EnterWith(float yaw, float pitch, float roll, float fov) {
        // Entry reads the angles and the field of view from the camera, so the requested values
        // have to be assigned after it. ApplyPhotoCamera then carries them into the camera's
        // matrix and zoom.
        EnterPhotoMode();
        ASSERT_TRUE(gPhotoModeActive);
        gPhotoYaw = yaw;
        gPhotoPitch = pitch;
        gPhotoRoll = roll;
        gPhotoFov = fov;
        ApplyPhotoCamera();
        // Entry treats the controls as already held, so that a button still down from before does
        // nothing. Clearing both flags lets the first press a test sends count at once.
        gPhotoHudKeyHeld = gPhotoCaptureHeld = false;
        gPhotoSaveRequested = false;
    }

    CAMERA cameras_[CAMERA_COUNT];
    CAMERA* current_ = nullptr;
    SESSION_STATE session_{};
    int32_t background_ = 0;
    uint8_t split_ = 0;
    bool online_ = false, replay_ = false;
    int32_t music_ = 1;
    PHOTO_MODE_SERVICES services_{};
    POINTER_INPUT_STATE pointer_{};
    uint32_t wall_ = 0;
};

// Entry silences everything in each case; what leaving brings back depends on the state before.
// The sounds resume if the race was neither paused nor a replay. The music resumes if it is
// enabled and the race was either running or a replay. So a paused replay with music on logs just
// "music-on ", and a paused race logs nothing.
TEST_F(PhotoModeTest, LeavingRestoresThePauseFlagAndTheSoundsAsOnEntry) {
    struct CASE {
        const char* what;
        int32_t paused;
        bool replay;
        int32_t music;
        const char* leaveLog;
    } const cases[] = {
        {"racing", 0, false, 1, "resume-all music-on "},
        {"racing, music off", 0, false, 0, "resume-all "},
        {"racing a replay", 0, true, 1, "music-on "},
        {"paused", 1, false, 1, ""},
        {"paused replay", 1, true, 1, "music-on "},
        {"paused replay, music off", 1, true, 0, ""},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        gSession.paused = c.paused;
        gReplayViewing = c.replay;
        gPlayerSettings.music_enabled = c.music;
        gSoundLog.clear();
        EnterPhotoMode();
        EXPECT_TRUE(gPhotoModeActive);
        EXPECT_EQ(gSession.paused, 1);
        EXPECT_EQ(gSoundLog, "pause-all music-off ");
        gSoundLog.clear();
        LeavePhotoMode();
        EXPECT_FALSE(gPhotoModeActive);
        // Photo mode sets the pause flag itself, so leaving has to return the flag found on entry
        // and not simply clear it: a race that was paused before stays paused.
        EXPECT_EQ(gSession.paused, c.paused);
        EXPECT_EQ(gSoundLog, c.leaveLog);
    }
}

TEST_F(PhotoModeTest, EnteringIsRefusedWherePhotoModeIsNotAllowed) {
    struct CASE {
        const char* what;
        void (*arrange)();
    } const cases[] = {
        {"behind the menus", [] { gBackgroundRaceActive = 1; }},
        {"split-screen race", [] { gSplitRaceActive = 1; }},
        {"online", [] { gOnlineSessionActive = true; }},
        {"no camera", [] { gCurrentCamera = nullptr; }},
    };
    // Kept because the last case nulls gCurrentCamera. The loop puts the camera and the three
    // flags back before each arrange call, so exactly one reason to refuse is in force at a time.
    CAMERA* const camera = gCurrentCamera;
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.what);
        gBackgroundRaceActive = 0;
        gSplitRaceActive = 0;
        gOnlineSessionActive = false;
        gCurrentCamera = camera;
        c.arrange();
        gSoundLog.clear();
        EXPECT_FALSE(IsPhotoModeAllowed());
        EnterPhotoMode();
        EXPECT_FALSE(gPhotoModeActive);
        // A refused entry must leave no trace: neither the pause flag nor the sounds may have been
        // touched, since no matching leave would undo them.
        EXPECT_EQ(gSession.paused, 0);
        EXPECT_EQ(gSoundLog, "");
    }
}

TEST_F(PhotoModeTest, EnteringTwiceKeepsTheFirstRecord) {
    EnterPhotoMode();
    const CAMERA entered = gPhotoSavedCamera;
    // The camera is moved between the two entries so that a second recording would differ from the
    // first. If the second entry did record, leaving would return to the moved position and the
    // original one would be lost.
    gCurrentCamera->pos.x += 500.0f;
    EnterPhotoMode();
    EXPECT_TRUE(SameCameraRecord(gPhotoSavedCamera, entered));
}

TEST_F(PhotoModeTest, TheLensFollowsTheFieldOfView) {
    // The zoom is 240 / tan(fov / 2) - 512. For 60 degrees the half angle is pi / 6, which gives
    // 415.7 - 512 = -96.3, so a negative zoom is an ordinary value here.
    EXPECT_NEAR(PhotoZoomForFov(60.0f), 240.0f / std::tan(std::numbers::pi_v<float> / 6.0f) - 512.0f, 1e-3f);
    EXPECT_NEAR(PhotoZoomForFov(60.0f), -96.3f, 0.05f);
    EnterWith(0.0f, 0.0f, 0.0f, 60.0f);
    EXPECT_NEAR(gCurrentCamera->zoom, -96.3f, 0.05f);
    // Entry reads the field of view back from the zoom, within the limits.
    struct CASE {
        // The last two zooms lie outside the limits. 5000 gives 2 * atan(240 / 5512), about 5
        // degrees, which is raised to 15; -400 gives 2 * atan(240 / 112), about 130 degrees, which
        // is lowered to 120.
        float zoom, fov;
    } const cases[] = {{PhotoZoomForFov(60.0f), 60.0f}, {PhotoZoomForFov(33.0f), 33.0f}, {5000.0f, 15.0f}, {-400.0f, 120.0f}};
    for (const CASE& c : cases) EXPECT_NEAR(PhotoFovForZoom(c.zoom), c.fov, 1e-3f) << c.zoom;
}

TEST_F(PhotoModeTest, EntryTakesTheAnglesFromTheCamera) {
    const struct {
        // Yaw and roll stay within half a turn and pitch within a quarter turn either way. Beyond
        // that, different angles can describe the same matrix, and the values read back need not
        // be the ones put in.
        float yaw, pitch, roll;
    } cases[] = {{0.0f, 0.0f, 0.0f}, {1.2f, -0.4f, 0.3f}, {-2.5f, 1.1f, -0.7f}};
    for (const auto& c : cases) {
        gPhotoYaw = c.yaw;
        gPhotoPitch = c.pitch;
        gPhotoRoll = c.roll;
        gPhotoFov = 50.0f;
        ApplyPhotoCamera();   // the camera's matrix and zoom from these angles
        EnterPhotoMode();
        EXPECT_NEAR(gPhotoYaw, c.yaw, 1e-4f);
        EXPECT_NEAR(gPhotoPitch, c.pitch, 1e-4f);
        EXPECT_NEAR(gPhotoRoll, c.roll, 1e-4f);
        EXPECT_NEAR(gPhotoFov, 50.0f, 1e-3f);
        LeavePhotoMode();
    }
}

TEST_F(PhotoModeTest, SticksHaveADeadZoneAndReachFullTravel) {
    const struct {
        int32_t raw;
        // Travel is rescaled from the edge of the dead zone, so it starts at 0 there and still
        // reaches 1. 5800 / 32767 is 0.177, inside the zone of 0.18; 16383 is half travel and
        // gives (0.5 - 0.18) / 0.82, about 0.39.
        float value;
    } cases[] = {{0, 0.0f}, {5800, 0.0f}, {-5800, 0.0f}, {32767, 1.0f}, {-32767, -1.0f}, {16383, (0.5f - 0.18f) / 0.82f}};
    for (const auto& c : cases) EXPECT_NEAR(PhotoStickValue(c.raw), c.value, 1e-4f) << c.raw;
}

TEST_F(PhotoModeTest, WheelAndDpadStopAtTheFieldOfViewLimits) {
    const struct {
        const char* what;
        float wheel;
        int32_t dpad;   // -1 none
        float fov;
    } cases[] = {
        {"wheel forward", 1.0f, -1, 15.0f},
        {"wheel back", -1.0f, -1, 120.0f},
        {"d-pad up", 0.0f, PAD_DPAD_UP, 15.0f},
        {"d-pad down", 0.0f, PAD_DPAD_DOWN, 120.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EnterWith(0.0f, 0.0f, 0.0f, 60.0f);
        GAMEPAD_STATE pad = {};
        pad.id = 1;
        if (c.dpad >= 0) pad.buttons[c.dpad] = true;
        // Far more frames than needed, so the value has to be held at the limit. From 60 degrees
        // the wheel at 3 per call takes 15 calls to reach 15 degrees, and the d-pad at 40 * 0.05 =
        // 2 per call takes 30 calls to reach 120.
        for (int i = 0; i < 200; ++i) HandlePhotoInput(&pad, nullptr, 0, 0.0f, c.wheel, 0.05f, 0.0f);
        EXPECT_EQ(gPhotoFov, c.fov);
        EXPECT_NEAR(gCurrentCamera->zoom, PhotoZoomForFov(c.fov), 1e-3f);
        LeavePhotoMode();
    }
    // One wheel unit is 3 degrees; a second of d-pad 40.
    EnterWith(0.0f, 0.0f, 0.0f, 60.0f);
    HandlePhotoInput(nullptr, nullptr, 0, 0.0f, 2.0f, 0.02f, 0.0f);
    // The wheel does not depend on the frame time: 60 - 2 * 3 = 54 although the frame lasts 0.02
    // s. The d-pad does: the next call adds 40 * 0.05 = 2 degrees, which gives 56.
    EXPECT_EQ(gPhotoFov, 54.0f);
    GAMEPAD_STATE pad = {};
    pad.buttons[PAD_DPAD_DOWN] = true;
    HandlePhotoInput(&pad, nullptr, 0, 0.0f, 0.0f, 0.05f, 0.0f);
    EXPECT_NEAR(gPhotoFov, 56.0f, 1e-4f);
}

TEST_F(PhotoModeTest, PitchStopsAtItsLimitAndYawAndRollDoNot) {
    EnterWith(0.0f, 0.0f, 0.0f, 60.0f);
    // The fourth argument turns the pitch and the last one the yaw, as the second loop shows by
    // passing -100 and 0. Yaw gains 0.003 radians per mouse unit, so 100 calls of 100 units give
    // 30 radians; it is neither limited nor wrapped at a full turn.
    for (int i = 0; i < 100; ++i) HandlePhotoInput(nullptr, nullptr, PHOTO_MOUSE_RIGHT, 100.0f, 0.0f, 0.02f, 100.0f);
    EXPECT_EQ(gPhotoPitch, PHOTO_PITCH_LIMIT);
    EXPECT_NEAR(gPhotoYaw, 30.0f, 1e-3f);
    for (int i = 0; i < 100; ++i) HandlePhotoInput(nullptr, nullptr, PHOTO_MOUSE_RIGHT, -100.0f, 0.0f, 0.02f, 0.0f);
    EXPECT_EQ(gPhotoPitch, -PHOTO_PITCH_LIMIT);
    // The mouse looks only with its right button held.
    HandlePhotoInput(nullptr, nullptr, 0, 50.0f, 0.0f, 0.02f, 50.0f);
    EXPECT_EQ(gPhotoPitch, -PHOTO_PITCH_LIMIT);
    EXPECT_NEAR(gPhotoYaw, 30.0f, 1e-3f);
    uint8_t keys[kKeyStateCount] = {};
    keys[SCANCODE_C] = 1;
    // Holding C rolls at one radian per second, so 100 frames of 0.05 s give 5 radians. That is
    // past half a turn, which shows that roll is not wrapped either.
    for (int i = 0; i < 100; ++i) HandlePhotoInput(nullptr, keys, 0, 0.0f, 0.0f, 0.05f, 0.0f);
    EXPECT_NEAR(gPhotoRoll, 5.0f, 1e-3f);
}

TEST_F(PhotoModeTest, MovesAlongTheCameraRowsAtItsSpeed) {
    const struct {
        const char* what;
        int32_t key;
        bool shift;
        // The speed is 800 units per second, so a frame of 0.01 s moves 8 units, and shift makes
        // it three times as much, 24. The y axis points down, hence the positive step for E and
        // the negative one for Q.
        VECTOR3 step;   // with yaw, pitch and roll 0: rows x, y, z
    } cases[] = {
        {"D right", SCANCODE_D, false, {8.0f, 0.0f, 0.0f}},
        {"A left", SCANCODE_A, false, {-8.0f, 0.0f, 0.0f}},
        {"E down", SCANCODE_E, false, {0.0f, 8.0f, 0.0f}},
        {"Q up", SCANCODE_Q, false, {0.0f, -8.0f, 0.0f}},
        {"W forward", SCANCODE_W, false, {0.0f, 0.0f, 8.0f}},
        {"S back, faster", SCANCODE_S, true, {0.0f, 0.0f, -24.0f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EnterWith(0.0f, 0.0f, 0.0f, 60.0f);
        // Copied by value, because the move changes the same camera record in place.
        const VECTOR3 from = gCurrentCamera->pos;
        uint8_t keys[kKeyStateCount] = {};
        keys[c.key] = 1;
        if (c.shift) keys[SCANCODE_LEFT_SHIFT] = 1;
        HandlePhotoInput(nullptr, keys, 0, 0.0f, 0.0f, 0.01f, 0.0f);
        EXPECT_NEAR(gCurrentCamera->pos.x - from.x, c.step.x, 1e-3f);
        EXPECT_NEAR(gCurrentCamera->pos.y - from.y, c.step.y, 1e-3f);
        EXPECT_NEAR(gCurrentCamera->pos.z - from.z, c.step.z, 1e-3f);
        LeavePhotoMode();
    }
    // The pad: stick up is forward, the right trigger up, a turned camera
    // moves along its own look row.
    EnterWith(std::numbers::pi_v<float> / 2.0f, 0.0f, 0.0f, 60.0f);
    const VECTOR3 from = gCurrentCamera->pos;
    GAMEPAD_STATE pad = {};
    // A stick pushed up reads negative. With the yaw at a quarter turn the look row lies along x,
    // so forward changes x and leaves z alone. Stick and trigger together give the full 8 units on
    // each axis; the combined move is not shortened.
    pad.axes[AXIS_LEFT_Y] = -32767;
    pad.axes[AXIS_RIGHT_TRIGGER] = 32767;
    HandlePhotoInput(&pad, nullptr, 0, 0.0f, 0.0f, 0.01f, 0.0f);
    EXPECT_NEAR(gCurrentCamera->pos.x - from.x, 8.0f, 1e-3f);
    EXPECT_NEAR(gCurrentCamera->pos.y - from.y, -8.0f, 1e-3f);
    EXPECT_NEAR(gCurrentCamera->pos.z - from.z, 0.0f, 1e-3f);
}

TEST_F(PhotoModeTest, AHeldControlActsOncePerPress) {
    const struct {
        const char* what;
        uint32_t mouse;
        int32_t padButton;
        int32_t key;
    } saves[] = {{"left mouse button", PHOTO_MOUSE_LEFT, -1, -1}, {"south button", 0, PAD_SOUTH, -1}};
    for (const auto& c : saves) {
        SCOPED_TRACE(c.what);
        EnterWith(0.0f, 0.0f, 0.0f, 60.0f);
        GAMEPAD_STATE pad = {};
        if (c.padButton >= 0) pad.buttons[c.padButton] = true;
        int requests = 0;
        for (int i = 0; i < 10; ++i) {
            HandlePhotoInput(&pad, nullptr, c.mouse, 0.0f, 0.0f, 0.02f, 0.0f);
            if (gPhotoSaveRequested) ++requests;
            // Without this the flag raised by the first frame would still be set in the other
            // nine, and each would be counted as a new request.
            gPhotoSaveRequested = false;   // the frame loop's save takes the request
        }
        EXPECT_EQ(requests, 1);
        HandlePhotoInput(nullptr, nullptr, 0, 0.0f, 0.0f, 0.02f, 0.0f);   // let go
        HandlePhotoInput(&pad, nullptr, c.mouse, 0.0f, 0.0f, 0.02f, 0.0f);
        EXPECT_TRUE(gPhotoSaveRequested);
        LeavePhotoMode();
    }
    // A control already held when photo mode starts does nothing until let go.
    EnterPhotoMode();
    uint8_t keys[kKeyStateCount] = {};
    keys[SCANCODE_H] = 1;
    HandlePhotoInput(nullptr, keys, PHOTO_MOUSE_LEFT, 0.0f, 0.0f, 0.02f, 0.0f);
    EXPECT_FALSE(gPhotoSaveRequested);
    EXPECT_FALSE(gPhotoOverlayHidden);
    // The west button hides and shows like H.
    GAMEPAD_STATE pad = {};
    // A frame with nothing pressed releases the controls that entry marked as held. The west
    // button is then down for two frames: had the second one counted as a press too, it would have
    // shown the overlay again.
    HandlePhotoInput(&pad, nullptr, 0, 0.0f, 0.0f, 0.02f, 0.0f);
    pad.buttons[PAD_WEST] = true;
    HandlePhotoInput(&pad, nullptr, 0, 0.0f, 0.0f, 0.02f, 0.0f);
    HandlePhotoInput(&pad, nullptr, 0, 0.0f, 0.0f, 0.02f, 0.0f);
    EXPECT_TRUE(gPhotoOverlayHidden);
}

TEST_F(PhotoModeTest, FramesWithoutInputLeaveTheCaptureDisarmed) {
    EnterWith(0.0f, 0.0f, 0.0f, 60.0f);
    // Without focus the frame's input is ignored, but the capture is marked as held. The mouse
    // button that is down in the meantime therefore takes no photo, and has to be let go before it
    // can.
    gPointerInput.keyboardFocus = 0;
    gPointerInput.buttons = PHOTO_MOUSE_LEFT;
    gDeviceInput.keys[SCANCODE_ESCAPE] = 1;
    EXPECT_FALSE(UpdatePhotoInput());   // Escape counts only with focus
    EXPECT_TRUE(gPhotoCaptureHeld);
    EXPECT_FALSE(gPhotoSaveRequested);
    gPointerInput.keyboardFocus = 1;
    // A true result asks the caller to leave photo mode; UpdatePhotoInput does not leave by
    // itself. Escape and the east button both give it, once the window has focus and no release is
    // awaited.
    EXPECT_TRUE(UpdatePhotoInput());
    gDeviceInput.keys[SCANCODE_ESCAPE] = 0;
    gPointerInput.waitRelease = 1;
    EXPECT_FALSE(UpdatePhotoInput());
    gDeviceInput.lastPad.id = 3;
    gDeviceInput.lastPad.buttons[PAD_EAST] = true;
    gPointerInput.waitRelease = 0;
    EXPECT_TRUE(UpdatePhotoInput());
    // The fixture does not save gDeviceInput, so the test clears it itself; otherwise the east
    // button would still be down for later tests.
    gDeviceInput = {};
}

TEST_F(PhotoModeTest, LeavingPutsBackEveryFieldOfTheCamera) {
    // An address with no object behind it. The test just compares it, to see that the pointer
    // comes back unchanged.
    static WORLD_OBJECT* const kTarget = reinterpret_cast<WORLD_OBJECT*>(0x1000);
    // This gives the camera the update step of a follow camera, so the comparison at the end has
    // something to tell apart. The fields below are set after it so that their values stand when
    // the record is copied.
    SetFollowCamera(gCurrentCamera, nullptr, 0);
    gCurrentCamera->target = kTarget;
    gCurrentCamera->shake = 0.5f;
    gCurrentCamera->clock = 2.0f;
    const CAMERA before = *gCurrentCamera;
    EnterPhotoMode();
    uint8_t keys[kKeyStateCount] = {};
    // W moves, C rolls, the mouse with its right button looks and the wheel changes the lens, so
    // position, matrix and zoom all change. The check after it makes sure there is something for
    // leaving to put back.
    keys[SCANCODE_W] = keys[SCANCODE_C] = 1;
    HandlePhotoInput(nullptr, keys, PHOTO_MOUSE_RIGHT, 5.0f, 1.0f, 0.05f, 5.0f);
    EXPECT_FALSE(SameCameraRecord(*gCurrentCamera, before));
    LeavePhotoMode();
    EXPECT_TRUE(SameCameraRecord(*gCurrentCamera, before));
    EXPECT_EQ(gCurrentCamera->target, kTarget);
    EXPECT_EQ(gCurrentCamera->update, before.update);
}

TEST(SameCameraRecordTest, EveryKindOfFieldCounts) {
    CAMERA a = {};
    a.mode = CAMERA_MODE_FOLLOW;
    const struct {
        const char* what;
        // Each case changes one field of an otherwise equal copy. The case of zero's sign needs a
        // comparison of the bits, since -0.0f == 0.0f is true for floats.
        void (*change)(CAMERA&);
    } cases[] = {
        {"mode", [](CAMERA& c) { c.mode = CAMERA_MODE_FREE; }},
        {"update step", [](CAMERA& c) { c.update = UpdateFreeCamera; }},
        {"orient step", [](CAMERA& c) { c.orient = OrientFreeCamera; }},
        {"target", [](CAMERA& c) { c.target = reinterpret_cast<WORLD_OBJECT*>(0x10); }},
        {"matrix", [](CAMERA& c) { c.matrix.m[2][1] = 0.5f; }},
        {"quaternion", [](CAMERA& c) { c.quat.w = 1.0f; }},
        {"look start", [](CAMERA& c) { c.lookStart.z = 1.0f; }},
        {"zoom", [](CAMERA& c) { c.zoom = 1.0f; }},
        {"zero's sign", [](CAMERA& c) { c.shake = -0.0f; }},
        {"near point", [](CAMERA& c) { c.prevNearPoint.x = 1.0f; }},
        {"view height", [](CAMERA& c) { c.viewHeight = 480.0f; }},
        {"line of sight", [](CAMERA& c) { c.lineOfSight = 1; }},
    };
    for (const auto& c : cases) {
        CAMERA b = a;
        c.change(b);
        EXPECT_FALSE(SameCameraRecord(a, b)) << c.what;
    }
    // Padding bytes do not count.
    CAMERA c;
    // An assignment need not copy padding, so c may still hold 0xAB there while its fields equal
    // those of a. A memcmp over the whole record could then report a difference that is none.
    std::memset(&c, 0xAB, sizeof c);
    c = a;
    EXPECT_TRUE(SameCameraRecord(a, c));
}

// --- The script steps -----------------------------------------------------------

GAMEPAD_STATE FaithfulPad(const GAMEPAD_STATE& held) {
    // Echoes the controls the step asks for, under an id of its own, as a working virtual pad
    // would. DeadPad returns the same id with nothing held, so the pad is present but its controls
    // do not arrive; that fails with another message than a missing reader does.
    GAMEPAD_STATE pad = held;
    pad.id = 7;
    return pad;
}
GAMEPAD_STATE DeadPad(const GAMEPAD_STATE&) { return GAMEPAD_STATE{7, {}, {}}; }

TEST_F(PhotoModeTest, TheInputCheckPassesAndPutsEverythingBack) {
    EnterWith(0.4f, 0.1f, -0.2f, 50.0f);
    const CAMERA before = *gCurrentCamera;
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(RunPhotoTestStep("PHOTO_INPUT_CHECK", FaithfulPad));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PASS photo keyboard, mouse wheel, virtual gamepad axes/buttons and single capture per press\n");
    EXPECT_TRUE(SameCameraRecord(*gCurrentCamera, before));
    // Compared exactly: the check has to put back the numbers themselves, since angles worked out
    // again from the matrix could differ by rounding.
    EXPECT_EQ(gPhotoYaw, 0.4f);
    EXPECT_EQ(gPhotoFov, 50.0f);
    EXPECT_FALSE(gPhotoSaveRequested);
    // EnterWith had cleared this flag, so the check itself sets it on its way out. A capture
    // button still down afterwards does not take a photo.
    EXPECT_TRUE(gPhotoCaptureHeld);
    EXPECT_FALSE(gPhotoOverlayHidden);
}

TEST_F(PhotoModeTest, TheStepsReportWhatFailed) {
    const struct {
        const char* what;
        bool active;
        const char* step;
        PhotoTestPadReader pad;
        const char* message;
    } cases[] = {
        {"input check off", false, "PHOTO_INPUT_CHECK", FaithfulPad, "Photo mode inactive"},
        {"a pad that holds nothing", true, "PHOTO_INPUT_CHECK", DeadPad, "Photo gamepad controls or capture edge failed"},
        {"no pad", true, "PHOTO_INPUT_CHECK", nullptr, "Virtual gamepad unavailable"},
        {"move off", false, "PHOTO_MOVE", FaithfulPad, "Photo mode inactive"},
        {"save off", false, "PHOTO_SAVE", FaithfulPad, "Photo mode inactive"},
        {"check off", false, "PHOTO_CHECK", FaithfulPad, "Photo mode did not freeze world"},
        {"nothing saved", true, "PHOTO_CHECK_SAVED", FaithfulPad, "Photo save failed"},
        {"still on", true, "PHOTO_RESTORED", FaithfulPad, "Photo camera not restored"},
        {"a typo", true, "PHOTO_ENTRE", FaithfulPad, "Unknown photo step: PHOTO_ENTRE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.active) EnterWith(0.0f, 0.0f, 0.0f, 60.0f);
        // A success message left in place would let PHOTO_CHECK_SAVED pass, and the case that
        // expects a failed save would not throw.
        gPhotoMessage.clear();
        try {
            RunPhotoTestStep(c.step, c.pad);
            ADD_FAILURE() << "no failure";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.message);
        }
        LeavePhotoMode();
    }
}

TEST_F(PhotoModeTest, TheStepsEnterMoveSaveAndLeave) {
    RunPhotoTestStep("PHOTO_ENTER", nullptr);
    ASSERT_TRUE(gPhotoModeActive);
    // Read after entry, because entry sets the angles from the camera; the step then adds to
    // these. Its move of -100 in y is upwards.
    const float yaw = gPhotoYaw, roll = gPhotoRoll, y = gCurrentCamera->pos.y;
    RunPhotoTestStep("PHOTO_MOVE", nullptr);
    EXPECT_EQ(gPhotoFov, 45.0f);
    EXPECT_EQ(gCurrentCamera->pos.y, y - 100.0f);
    EXPECT_EQ(gPhotoYaw, yaw + 0.3f);
    EXPECT_EQ(gPhotoRoll, roll + 0.2f);
    EXPECT_NEAR(gCurrentCamera->zoom, PhotoZoomForFov(45.0f), 1e-3f);
    RunPhotoTestStep("PHOTO_SAVE", nullptr);
    EXPECT_TRUE(gPhotoSaveRequested);
    // No frame is drawn in this test, so nothing handles the save request. The message that a
    // successful save leaves is set by hand, as that is what PHOTO_CHECK_SAVED goes by.
    gPhotoMessage = L"Photo saved to screenshots";
    EXPECT_NO_THROW(RunPhotoTestStep("PHOTO_CHECK_SAVED", nullptr));
    RunPhotoTestStep("PHOTO_EXIT", nullptr);
    EXPECT_FALSE(gPhotoModeActive);
    EXPECT_NO_THROW(RunPhotoTestStep("PHOTO_RESTORED", nullptr));
    // One changed field is enough: PHOTO_RESTORED compares the whole camera record, so the step
    // has to run before the camera is updated again.
    gCurrentCamera->clock += 1.0f;   // a camera that moved on after leaving
    EXPECT_THROW(RunPhotoTestStep("PHOTO_RESTORED", nullptr), std::runtime_error);
}

// --- Saving ---------------------------------------------------------------------

class PhotoSaveTest : public PhotoModeTest {
protected:
    void SetUp() override {
        PhotoModeTest::SetUp();
        previous_ = std::filesystem::current_path();
        // With no data folder the photos go to the relative path "screenshots", so the working
        // directory decides where they land. TearDown moves back, or later tests would resolve
        // their relative paths in the scratch folder.
        std::filesystem::current_path(scratch_.path());
        EnterPhotoMode();
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        PhotoModeTest::TearDown();
    }
    kstest::ScratchDir scratch_;
    std::filesystem::path previous_;
};

TEST_F(PhotoSaveTest, ThePngIsTheFrameWithOpaqueAlpha) {
    const int32_t width = 5, height = 3;
    std::vector<uint8_t> pixels(width * height * 4);
    // Steps of 7 modulo 256 give 60 different bytes, so a swapped channel or a flipped row shows
    // up. A value of 255 would first come at i = 73, past the end, so each alpha byte in the file
    // must have been set by the save.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);   // alpha bytes are not 255
    // The expected bytes come from a copy, so the comparison does not depend on what saving does
    // to the buffer it is given.
    const std::vector<uint8_t> frame = pixels;
    const std::filesystem::path path = SavePhotoPixels(pixels, width, height);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.parent_path(), "screenshots");
    EXPECT_EQ(path.filename().string().rfind("photo-", 0), 0u);
    EXPECT_EQ(path.extension(), ".png");
    EXPECT_EQ(gPhotoMessage, L"Photo saved to screenshots");
    EXPECT_GT(gPhotoMessageUntil, std::chrono::steady_clock::now() + std::chrono::seconds(2));

    int w = 0, h = 0, channels = 0;
    // Asking for 0 channels makes stb_image report the file's own count instead of converting. The
    // check for 4 therefore proves that the file really has an alpha channel.
    unsigned char* decoded = stbi_load(path.c_str(), &w, &h, &channels, 0);
    ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    ASSERT_EQ(channels, 4);
    for (size_t i = 0; i < frame.size(); ++i)
        EXPECT_EQ(decoded[i], i % 4 == 3 ? 255 : frame[i]) << i;   // top row first
    stbi_image_free(decoded);
}

TEST_F(PhotoSaveTest, ASecondPhotoOfTheSameMillisecondGetsASuffix) {
    const std::filesystem::path folder = scratch_.path() / "taken";
    std::filesystem::create_directories(folder);
    EXPECT_EQ(ChoosePhotoPath(folder, 1234), folder / "photo-1234.png");
    // The file's existence is what counts, not its content. The temporary stream closes at the end
    // of the statement, so the file is there for the next call, which goes on to the first free
    // suffix.
    std::ofstream(folder / "photo-1234.png") << "x";
    EXPECT_EQ(ChoosePhotoPath(folder, 1234), folder / "photo-1234-1.png");
    std::ofstream(folder / "photo-1234-1.png") << "x";
    EXPECT_EQ(ChoosePhotoPath(folder, 1234), folder / "photo-1234-2.png");
    EXPECT_EQ(ChoosePhotoPath(folder, 1235), folder / "photo-1235.png");
    EXPECT_EQ(ScreenshotFolder(""), "screenshots");
    EXPECT_EQ(ScreenshotFolder("data"), std::filesystem::path("data") / "screenshots");
}

TEST_F(PhotoSaveTest, AFileInTheWayIsReportedAndPhotoModeStaysOn) {
    // A plain file with the folder's name keeps the folder from being created, which makes the
    // save fail without relying on file permissions.
    std::ofstream("screenshots") << "not a folder";
    std::vector<uint8_t> pixels(4 * 4 * 4, 0x40);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(SavePhotoPixels(pixels, 4, 4).empty());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("Photo save failed: ", 0), 0u) << err;
    EXPECT_EQ(gPhotoMessage, L"Could not save photo");
    EXPECT_EQ(gPhotoMessageUntil, std::chrono::steady_clock::time_point::max());   // kept until the next capture
    EXPECT_TRUE(gPhotoModeActive);
    EXPECT_EQ(kstest::ReadWholeFile("screenshots"), "not a folder");

    // A new capture clears the message; with the file gone it is saved.
    HandlePhotoInput(nullptr, nullptr, PHOTO_MOUSE_LEFT, 0.0f, 0.0f, 0.02f, 0.0f);
    HandlePhotoInput(nullptr, nullptr, 0, 0.0f, 0.0f, 0.02f, 0.0f);
    // This press is the one that counts. SetUp entered photo mode directly, so the capture began
    // as held: the first call is ignored, the second lets go, and the third makes the request and
    // clears the old message.
    HandlePhotoInput(nullptr, nullptr, PHOTO_MOUSE_LEFT, 0.0f, 0.0f, 0.02f, 0.0f);
    EXPECT_TRUE(gPhotoSaveRequested);
    EXPECT_TRUE(gPhotoMessage.empty());
    std::filesystem::remove("screenshots");
    const std::filesystem::path path = SavePhotoPixels(pixels, 4, 4);
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::is_regular_file(path));
    EXPECT_EQ(gPhotoMessage, L"Photo saved to screenshots");
}

// --- The frozen race ------------------------------------------------------------

class PhotoRaceTest : public kstest::RaceFixture {};

TEST_F(PhotoRaceTest, TheRaceStandsStillAndResumesFromTheSameInstant) {
    // This fixture is not PhotoModeTest, so the services are saved here and put back at the end of
    // the test.
    const PHOTO_MODE_SERVICES services = gPhotoModeServices;
    gPhotoModeServices = kLoggingServices;
    SetUpRace(GAME_MODE_SINGLE_RACE);
    ASSERT_EQ(LoadRace(), "");
    StepFrames(400);   // past the countdown, the cars under way
    ASSERT_NE(gViewPlayer, nullptr);
    ASSERT_NE(gCurrentCamera, nullptr);
    std::vector<VECTOR3> cars;
    // A player without a body gets a zero vector, so that cars keeps the same indexes as
    // Players(); the comparison below skips those entries.
    for (PLAYER_SLOT* p : Players()) cars.push_back(p->body ? p->body->body.pos : VECTOR3{});
    const uint32_t raceTime = gRaceTimeMs, wall = gWallTimeMs;
    const uint32_t raceClock = gRaceClockMs;
    ASSERT_GT(raceTime, 0u);

    EnterPhotoMode();
    ASSERT_TRUE(gPhotoModeActive);
    StepFrames(30);
    // The frames are stepped but none of the three clocks may advance, and the positions are
    // compared exactly, so even a tiny drift of a car fails.
    EXPECT_EQ(gWallTimeMs, wall);
    EXPECT_EQ(gRaceTimeMs, raceTime);
    EXPECT_EQ(gRaceClockMs, raceClock);
    EXPECT_EQ(gSession.paused, 1);
    std::vector<PLAYER_SLOT*> players = Players();
    for (size_t i = 0; i < players.size(); ++i) {
        if (!players[i]->body) continue;
        EXPECT_EQ(players[i]->body->body.pos.x, cars[i].x) << i;
        EXPECT_EQ(players[i]->body->body.pos.z, cars[i].z) << i;
    }

    LeavePhotoMode();
    EXPECT_EQ(gSession.paused, 0);
    StepFrame(16);
    // A single frame of 16 ms moves both clocks by exactly 16. The 30 frames spent in photo mode
    // are not made up for afterwards.
    EXPECT_EQ(gWallTimeMs, wall + 16);
    EXPECT_EQ(gRaceTimeMs, raceTime + 16);
    gPhotoModeServices = services;
}

} // namespace
