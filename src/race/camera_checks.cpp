/*
 * Runs two self-checking scenarios on scratch cars and cameras, one for the mounted car camera and
 * one for the camera key. Each builds a slot and a body that point at each other, calls the real
 * camera functions and compares the result with numbers worked out by hand. Both change global
 * state, so each saves what it touches first: the mount test through a guard object, the key test
 * through a kept copy that is restored on both exits. A failed comparison throws, so a PASS line
 * appears only after the whole scenario held.
 */
#include "race/camera_checks.h"

#include <cmath>
#include <cstdio>
#include <memory>
#include <stdexcept>

#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "platform/file_access.h"
#include "platform/local_input.h"
#include "race/cameras.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"

namespace {

// A body at rest with this orientation at the origin, owned by the slot.
void SetScratchPose(WORLD_OBJECT* object, const MATRIX3& m)
{
    // The body stores its orientation twice, so matrix and quaternion are set together; a pose
    // with one of them stale would give different answers depending on which is read.
    object->body.matrix = m;
    MatrixToQuaternion(&m, &object->body.quat);
}

// Rows are the right, up and look axes. A quarter turn (0.25) has c = 0 and s = 1, so right
// becomes (0, 0, 1) and look becomes (-1, 0, 0).
MATRIX3 HeadingMatrix(float revolutions)
{
    const double a = double(revolutions) * double(kRevolution);
    const float c = float(std::cos(a)), s = float(std::sin(a));
    return {{{c, 0.0f, s}, {0.0f, 1.0f, 0.0f}, {-s, 0.0f, c}}};
}

// The comparison is strict and false for NaN, so a NaN result fails a check instead of slipping
// through.
bool Near(float a, float b, float tolerance = 1e-4f) { return std::fabs(a - b) < tolerance; }
bool RowNear(const MATRIX3& m, int row, VECTOR3 v)
{
    return Near(m.m[row][0], v.x) && Near(m.m[row][1], v.y) && Near(m.m[row][2], v.z);
}

// --- The attached car camera -----------------------------------------------------------

// Keeps car 0's camera settings and centre of mass (making a one-car table
// when there is none) and puts them back, also when a check throws.
class CarZeroCameraGuard {
public:
    // Whether cars existed is recorded before AllocateCarInfo can change the answer; the
    // destructor depends on it.
    CarZeroCameraGuard() : hadCars_(gCarCount > 0 && gCarInfo)
    {
        if (!hadCars_) AllocateCarInfo(1);
        ext_ = *GetCarInfoExt(0);
        com_ = gCarInfo[0].com;
    }
    // The settings go back first, while car 0's table entry still exists. The centre of mass is
    // restored only into a table that was there before; a table made by the guard is given up
    // instead.
    ~CarZeroCameraGuard()
    {
        *GetCarInfoExt(0) = ext_;
        if (hadCars_) gCarInfo[0].com = com_;
        else AllocateCarInfo(0);
    }
    // A copy would run the restore a second time, possibly after the table has been given up.
    CarZeroCameraGuard(const CarZeroCameraGuard&) = delete;
    CarZeroCameraGuard& operator=(const CarZeroCameraGuard&) = delete;

private:
    bool hadCars_;
    CAR_INFO_EXT ext_;
    VECTOR3 com_;
};

void CheckAttached(bool ok)
{
    if (!ok) ThrowAssetError("Camera test", "Optional car camera transform mismatch");
}

} // namespace

void TestAttachedCarCamera()
{
    {
        // The inner block ends the guard's life before the PASS line is printed. The reference to
        // car 0's settings below must not outlive it.
        CarZeroCameraGuard guard;
        CAR_INFO_EXT& ext = *GetCarInfoExt(0);
        // Fields not assigned below, such as fixedOffset, keep their defaults until the mount
        // checks near the end change them.
        ext = CAR_INFO_EXT{};   // the default record
        ext.useDefault = 0;
        ext.hoodOffset = {10.0f, -50.0f, -30.0f};
        ext.rearOffset = {20.0f, -40.0f, 30.0f};
        ext.camAttached = 1;
        ext.hoodLook = 0.0f;
        ext.rearLook = 0.0f;
        gCarInfo[0].com = {2.0f, 4.0f, 6.0f};

        auto slot = std::make_unique<PLAYER_SLOT>();
        auto object = std::make_unique<WORLD_OBJECT>();
        // Index 0 ties the scratch car to the one record the guard protects.
        slot->car.carInfoIndex = 0;
        slot->car.scale = 0.5f;
        slot->body = object.get();
        object->owner = slot.get();
        object->type = OBJECT_TYPE_CAR_BODY;
        object->cameraFactor = 1.0f;
        SetScratchPose(object.get(), gIdentityMatrix);
        WORLD_OBJECT* target = object.get();
        CAMERA camera{};

        // Own bonnet offset: (HOODOFFSET + COM) x scale, then its pitch.
        SetAttachedCamera(&camera, target, ATTACHED_ROW_BONNET);
        // Traced: x (10 + 2) x 0.5 = 6, y (-50 + 4) x 0.5 = -23, z (-30 + 6) x 0.5 = -12.
        CheckAttached(Near(camera.targetOffset.x, 6.0f) && Near(camera.targetOffset.y, -23.0f) &&
                      Near(camera.targetOffset.z, -12.0f));
        OrientAttachedCamera(&camera);
        CheckAttached(Near(camera.matrix.m[2][2], 1.0f, 1e-6f));
        // Changed without calling SetAttachedCamera again, so the check also proves that the pitch
        // is read when orienting and not when the mount is set. An eighth of a turn is 45 degrees,
        // whose cosine is 0.7071.
        ext.hoodLook = 0.125f;
        OrientAttachedCamera(&camera);
        CheckAttached(Near(camera.matrix.m[2][2], 0.70710677f));

        // Any heading: the pitch tilts only about the car's own right axis.
        for (float heading : {0.0f, 0.125f, 0.25f, 0.5f, 0.75f}) {
            const MATRIX3 m = HeadingMatrix(heading);
            SetScratchPose(target, m);
            const VECTOR3 right = MatrixRow(m, 0);
            SetAttachedCamera(&camera, target, ATTACHED_ROW_BONNET);
            OrientAttachedCamera(&camera);
            // The right row must stay level and equal the car's own, while the look row's vertical
            // part must exceed 0.7, just under sin 45 = 0.7071. Its sign is not tested. hoodLook
            // is still 0.125 from above.
            CheckAttached(std::fabs(camera.matrix.m[0][1]) < 1e-4f && std::fabs(camera.matrix.m[2][1]) > 0.7f &&
                          RowNear(camera.matrix, 0, right));
            ext.rearLook = 0.125f;
            SetAttachedCamera(&camera, target, ATTACHED_ROW_REAR);
            OrientRearAttachedCamera(&camera);
            // Looking backwards flips the right axis, hence the factor -1; the pitch must still
            // leave that axis level.
            CheckAttached(std::fabs(camera.matrix.m[0][1]) < 1e-4f && std::fabs(camera.matrix.m[2][1]) > 0.7f &&
                          RowNear(camera.matrix, 0, right * -1.0f));
        }

        // The rear view without pitch looks straight back.
        SetScratchPose(target, gIdentityMatrix);
        ext.rearLook = 0.0f;
        SetAttachedCamera(&camera, target, ATTACHED_ROW_REAR);
        OrientRearAttachedCamera(&camera);
        // Traced: x (20 + 2) x 0.5 = 11 and z (30 + 6) x 0.5 = 18. The look row's z of -1 is the
        // half turn.
        CheckAttached(Near(camera.targetOffset.x, 11.0f) && Near(camera.targetOffset.z, 18.0f) &&
                      Near(camera.matrix.m[2][2], -1.0f, 1e-6f));

        // A fixed mount turns with the pitched car; a free one keeps its height.
        const float p = 0.785398f;
        const float c = std::cos(p), s = std::sin(p);
        // A 45 degree pitch about the right axis. Along these rows an offset with y = -18 and z =
        // 18 ends at height -18c + 18s = 0, far from the -18 it has on a level car.
        SetScratchPose(target, MATRIX3{{{1.0f, 0.0f, 0.0f}, {0.0f, c, -s}, {0.0f, s, c}}});
        camera.offset = camera.targetOffset;
        MoveAttachedCamera(&camera);
        // Taken before fixedOffset is cleared; the second move overwrites camera.pos.
        const float fixedHeight = camera.pos.y;
        ext.fixedOffset = 0;
        MoveAttachedCamera(&camera);
        // Only a difference of more than one unit is required, not which mount is higher.
        CheckAttached(std::fabs(camera.pos.y - fixedHeight) > 1.0f);

        // The default mount sits on the body's box.
        ext.useDefault = 1;
        // The box must be filled in before the mount is set. The custom offset would give y = -23
        // and z = -12, so the values expected below cannot come from it.
        target->body.shape.modelBox = {-10.0f, 10.0f, -20.0f, 10.0f, -40.0f, 40.0f};
        SetAttachedCamera(&camera, target, ATTACHED_ROW_BONNET);
        CheckAttached(Near(camera.targetOffset.y, -60.0f) && Near(camera.targetOffset.z, -20.0f));
    }
    std::fprintf(stderr,
                 "PASS attached car camera: custom/default offsets, CoM, scaling, pitch, rear view and fixed offset\n");
    std::fflush(stderr);
}

// --- The camera key ---------------------------------------------------------------------

namespace {

// The globals that the key test overwrites. The pointers are borrowed, and the member order must
// match the braced initialiser in TestCameraKeys.
struct CAMERA_KEY_TEST_STATE {
    CAMERA* currentCamera;
    PLAYER_SLOT* viewPlayer;
    int32_t gameMode;
    int32_t paused;
    int32_t viewChoice;
    LocalInputState input;
};

// The key released with one call, then every kept value back.
void RestoreCameraKeyTest(const CAMERA_KEY_TEST_STATE& kept)
{
    // The handler remembers the key in a static that only a call can change. Without this release
    // it would still count the key as down and ignore the next real press.
    gLocalInputs[0].actions[INPUT_ACTION_CAMERA] = 0;
    HandleCameraChangeKey();
    gCurrentCamera = kept.currentCamera;
    gViewPlayer = kept.viewPlayer;
    gSession.gameMode = kept.gameMode;
    gSession.paused = kept.paused;
    gCameraViewChoice[0] = kept.viewChoice;
    gLocalInputs[0] = kept.input;
}

// A press: one call with the key released, one with it held.
void PressCameraKey()
{
    gLocalInputs[0].actions[INPUT_ACTION_CAMERA] = 0;
    HandleCameraChangeKey();
    // Any non-zero value counts as down. The key stays held on return, which the held-key check
    // relies on.
    gLocalInputs[0].actions[INPUT_ACTION_CAMERA] = 255;
    HandleCameraChangeKey();
}

void CheckKeys(bool ok, const char* message)
{
    if (!ok) throw std::runtime_error(message);
}

// Both values are compared because a subType has meaning only within its mode.
bool InView(const CAMERA& c, int32_t mode, int32_t subType) { return c.mode == mode && c.subType == subType; }

} // namespace

void TestCameraKeys()
{
    const CAMERA_KEY_TEST_STATE kept{gCurrentCamera, gViewPlayer,          gSession.gameMode,
                                     gSession.paused, gCameraViewChoice[0], gLocalInputs[0]};
    auto slot = std::make_unique<PLAYER_SLOT>();
    auto object = std::make_unique<WORLD_OBJECT>();
    object->owner = slot.get();
    object->type = OBJECT_TYPE_CAR_BODY;
    object->cameraFactor = 1.0f;
    SetScratchPose(object.get(), gIdentityMatrix);
    slot->body = object.get();
    CAMERA camera{};
    gViewPlayer = slot.get();
    gCurrentCamera = &camera;
    gSession.paused = 0;
    // Cleared input also keeps the standings button up, so the handler calls cannot toggle the
    // race HUD.
    gLocalInputs[0] = LocalInputState{};
    try {
        // HandleCameraChangeKey does not test gameMode; the loop would catch a mode in which the
        // key stopped working.
        for (int32_t mode : {2, 7, 1, 8, 9, 17, 3, 6}) {
            gSession.gameMode = mode;
            SetGridCamera(&camera, object.get(), 0, 0);
            PressCameraKey();
            CheckKeys(camera.mode == CAMERA_MODE_GRID, "Camera input interrupted the countdown sweep");

            // Leaves the grid view without the key, as a direct handover would. The next press
            // must go from the far row to the near one.
            SetFollowCamera(&camera, object.get(), FOLLOW_ROW_FAR);
            PressCameraKey();
            CheckKeys(InView(camera, CAMERA_MODE_FOLLOW, FOLLOW_ROW_NEAR),
                      "Camera switching remained locked after a direct follow handoff");
            HandleCameraChangeKey();   // still held
            CheckKeys(InView(camera, CAMERA_MODE_FOLLOW, FOLLOW_ROW_NEAR), "Held camera key cycled repeatedly");
            PressCameraKey();
            CheckKeys(InView(camera, CAMERA_MODE_ATTACHED, ATTACHED_ROW_BONNET), "Camera did not enter the incar view");
            PressCameraKey();
            CheckKeys(InView(camera, CAMERA_MODE_FOLLOW, FOLLOW_ROW_FAR), "Camera cycle did not return to the follow view");

            // Both refused presses are judged by the single check below. One wrong step would show
            // the near view and two the bonnet view, so neither can pass for the far view in a
            // cycle of three.
            gSession.paused = 1;
            PressCameraKey();
            gSession.paused = 0;
            slot->finishTimeMs = 1;
            PressCameraKey();
            // The slot serves the next mode too, and a finish time left set would block its
            // presses.
            slot->finishTimeMs = 0;
            CheckKeys(InView(camera, CAMERA_MODE_FOLLOW, FOLLOW_ROW_FAR), "Camera switched while paused or after finishing");
        }
    } catch (...) {
        // The slot, body and camera are still alive here, so the globals stop pointing at them
        // before they are destroyed.
        RestoreCameraKeyTest(kept);
        throw;
    }
    RestoreCameraKeyTest(kept);
    std::printf("PASS camera cycle across race modes, sweep lock, held key, pause and finish\n");
    std::fflush(stdout);
}
