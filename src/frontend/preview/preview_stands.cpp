// The preview cars: made beside a delivered box, glued to the platform they
// land on, and the checks the scripted runs make of them.
#include <algorithm>
#include <cmath>
#include <exception>

#include "frontend/frontend_services.h"
#include "frontend/menu_checks.h"
#include "frontend/preview/car_stands.h"
#include "frontend/world/frontend_camera.h"
#include "level/custom_animations.h"
#include "objects/world_object.h"
#include "physics/car_setup.h"
#include "physics/player_slots.h"
#include "physics/wheel_contacts.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"

namespace {

constexpr float kPresentDistance = 600.0f;
constexpr float kPresentRight = 150.0f;
constexpr float kPresentDown = 50.0f;
constexpr float kPlatformDistance = 230.0f;
// Largest difference in one matrix element that still counts as not turned, roughly 0.6 degrees
// for a small turn.
constexpr float kTurnedLimit = 0.01f;
const VECTOR3 kCarBesideBox{20.0f, -10.0f, 0.0f};

// Compares the pointer with the list without following it, so a remembered platform that has left
// the list is noticed before its body is read.
bool IsAnimated(const WORLD_OBJECT* object) {
    return object && std::find(gAnimatedObjects.begin(), gAnimatedObjects.end(), object) != gAnimatedObjects.end();
}

MATRIX3 MatrixFromRows(VECTOR3 a, VECTOR3 b, VECTOR3 c) {
    MATRIX3 m;
    SetMatrixRow(m, 0, a);
    SetMatrixRow(m, 1, b);
    SetMatrixRow(m, 2, c);
    return m;
}

// For a pure rotation the transpose is the inverse, which is how Attach uses it.
MATRIX3 Transposed(const MATRIX3& m) {
    MATRIX3 t;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) t.m[r][c] = m.m[c][r];
    return t;
}

// The stand's car while it is still a car of this level (the slots of a
// level that was unloaded are free or belong to other cars).
PLAYER_SLOT* PreviewCarOf(int32_t player) {
    if (player < 0 || player >= MENU_PLAYER_COUNT) return nullptr;
    PLAYER_SLOT* slot = gCarStands[player].previewCar;
    return slot && slot->body && slot->type == PLAYER_DEMO ? slot : nullptr;
}

// The clamp keeps gMenuPlayer usable as an index into the per-player arrays.
int32_t MenuPlayer() { return std::clamp(gMenuPlayer, 0, MENU_PLAYER_COUNT - 1); }

bool AnyWheelTouches(const CAR& car) {
    for (const WHEEL& w : car.wheels)
        if (w.flags & WHEEL_CONTACT_BITS) return true;
    return false;
}

// Where the attached body belongs this frame.
VECTOR3 ExpectedPosition(int32_t player) {
    const PLATFORM_ATTACHMENT& a = gPlatformAttachments[player];
    // On an animated platform the remembered local position follows the platform's present pose.
    // Otherwise the body stays at the x and z it was made at, at the height it had when it
    // attached.
    if (IsAnimated(a.platform)) {
        const RIGID_BODY& p = a.platform->body;
        return TransformPoint(p.matrix, p.pos, VECTOR3{a.localPosition[0], a.localPosition[1], a.localPosition[2]});
    }
    const VECTOR3& stand = gStandPositions[player];
    return VECTOR3{stand.x, a.height, stand.z};
}

// Records the landing pose once. SyncPreviewCar has already put the body at the stand's x, z and
// orientation, so the pose stored here is relative to those and not to whatever the fall did to
// the body.
void Attach(int32_t player, PLAYER_SLOT* slot) {
    PLATFORM_ATTACHMENT& a = gPlatformAttachments[player];
    RIGID_BODY& b = slot->body->body;
    a.attached = 1;
    a.height = b.pos.y;
    a.platform = nullptr;
    // The first wheel on the floor decides. If it rests on something not animated the platform
    // stays null, whatever the other wheels touch.
    for (const WHEEL& w : slot->car.wheels)
        if (w.flags & WHEEL_ON_FLOOR) {
            a.platform = IsAnimated(w.trail.object) ? w.trail.object : nullptr;
            break;
        }
    if (a.platform) {
        const RIGID_BODY& p = a.platform->body;
        const VECTOR3 local = WorldToLocal(p.matrix, b.pos - p.pos);
        a.localPosition[0] = local.x;
        a.localPosition[1] = local.y;
        a.localPosition[2] = local.z;
        const MATRIX3 inverse = Transposed(p.matrix);
        MATRIX3 relative;
        // Body times inverse platform gives the relative rotation; SyncPreviewCar multiplies it by
        // the platform's current matrix to get the body back. While the platform has not turned,
        // that yields the landing orientation again, up to rounding.
        MultiplyMatrix(&b.matrix, &inverse, &relative);
        std::copy(&relative.m[0][0], &relative.m[0][0] + 9, a.localRotation);
    }
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) a.suspension[i] = slot->car.wheels[i].suspPos;
}

void SyncPreviewCar(int32_t player, PLAYER_SLOT* slot) {
    PLATFORM_ATTACHMENT& a = gPlatformAttachments[player];
    CAR& car = slot->car;
    RIGID_BODY& b = slot->body->body;
    const VECTOR3& stand = gStandPositions[player];
    // Only x, z and the rotation are pinned at first. Height and vertical speed stay free, so the
    // car can drop until a wheel reports the floor.
    b.pos.x = stand.x;
    b.pos.z = stand.z;
    b.vel.x = b.vel.z = 0.0f;
    b.angVel = VECTOR3{0.0f, 0.0f, 0.0f};
    b.matrix = gCarStands[player].standMatrix;
    MatrixToQuaternion(&b.matrix, &b.quat);

    if (!a.attached) {
        for (const WHEEL& w : car.wheels)
            if (w.flags & WHEEL_ON_FLOOR) {
                Attach(player, slot);
                break;
            }
    }
    if (a.attached) {
        // The recorded height holds for a car on fixed ground and is the fallback once the
        // platform is no longer animated; the branch below replaces it for a moving one.
        b.pos.y = a.height;
        b.vel.y = 0.0f;
        if (IsAnimated(a.platform)) {
            const RIGID_BODY& p = a.platform->body;
            b.pos = ExpectedPosition(player);
            MATRIX3 relative;
            std::copy(a.localRotation, a.localRotation + 9, &relative.m[0][0]);
            MultiplyMatrix(&relative, &p.matrix, &b.matrix);
            MatrixToQuaternion(&b.matrix, &b.quat);
        }
    }

    car.steer = 0.0f;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        WHEEL& w = car.wheels[i];
        w.suspVel = w.spinVel = w.suspAccel = w.spinAccel = 0.0f;
        if (a.attached) w.suspPos = a.suspension[i];
        w.matrix = w.visualMatrix = b.matrix;
        // Wheels are rebuilt from the body pose just set, so this must follow the attachment step.
        // Setting previous and current points alike leaves no apparent wheel movement between
        // frames.
        w.centre = w.prevCentre = TransformPoint(b.matrix, b.pos, car.wheelRest[i] + VECTOR3{0.0f, w.suspPos, 0.0f});
        w.anchorPos = w.prevAnchorPos = TransformPoint(b.matrix, b.pos, car.wheelAnchor[i]);
    }
    // Clears the controls so that no leftover input drives the car.
    slot->controls.steer = slot->controls.throttle = 0;
    slot->controls.buttons = slot->controls.pressed = slot->controls.held = 0;
}

// Exact comparison is intended: SyncPreviewCar copies the body's matrix into each wheel, so any
// difference means something changed afterwards.
bool Same(const MATRIX3& a, const MATRIX3& b) {
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (a.m[r][c] != b.m[r][c]) return false;
    return true;
}

} // namespace

void CreatePreviewCar(int32_t player, const VECTOR3& position) {
    if (player < 0 || player >= MENU_PLAYER_COUNT) return;
    CAR_STAND& stand = gCarStands[player];
    // Also bounds the retries, so a catalogue in which no car can be built ends the loop.
    const int32_t attempts = gCarCount;   // no cars, no attempt
    bool made = false;
    for (int32_t attempt = 0; attempt < attempts && !made; ++attempt) {
        int32_t& profileCar = ProfileCarOf(player);
        const int32_t car = profileCar;
        PLAYER_SLOT* slot = nullptr;
        try {
            slot = CreatePlayer(PLAYER_DEMO, CONTROL_SOURCE_NONE, car, &position, &stand.standMatrix);
            // Getting no slot is not held against the car: nothing is disabled and the previous
            // preview stays.
            if (!slot) return;
            ApplyCarSkinToPlayer(slot, GetCarSelectedSkin(car));
            // The old car goes only after the new one has its skin, so a failure before this point
            // leaves it standing. It must be looked up before previewCar is overwritten, or the
            // new car would be the one removed.
            if (PLAYER_SLOT* old = PreviewCarOf(player)) RemovePlayer(old);
            stand.previewCar = slot;
            made = true;
        } catch (const std::exception& error) {
            if (slot) RemovePlayer(slot);
            ReportContentError("Car selection", error.what());
            // Disabled before the search for a successor. If car 4 fails and 5 is next, the
            // profile changes to 5 and the loop tries that; getting the same car back means there
            // is no alternative.
            if (car >= 0 && car < gCarCount) gCarInfo[car].selectable = 0;
            const int32_t next = NextSelectableCar(car);
            if (next == car) return;
            profileCar = next;
            if (player == MenuPlayer()) gSession.menuCar = next;
        }
    }
    if (!made) return;
    // Reached only on success. The cleared attachment lets the new car fall and attach afresh.
    gStandPositions[player] = position;
    gPlatformAttachments[player] = PLATFORM_ATTACHMENT{};
}

void InitPreviewCarPoses() {
    // The pointers are dropped without removing the cars they named.
    for (CAR_STAND& stand : gCarStands) {
        stand.previewCar = nullptr;
        stand.shownBox = nullptr;
        stand.dialogFlag = 0;
    }
    const FRONTEND_CAMERA_POS& list = gFrontendCameraPositions[2];
    const FRONTEND_CAMERA_POS& dialog = gFrontendCameraPositions[3];
    MATRIX3 m2, m3;
    QuaternionToMatrix(&list.orientation, &m2);
    QuaternionToMatrix(&dialog.orientation, &m3);
    const VECTOR3 right = MatrixRow(m2, 0), up = MatrixRow(m2, 1), look = MatrixRow(m2, 2);
    const VECTOR3 look3 = MatrixRow(m3, 2);
    // Flattening the look direction keeps the platform and stand axes level even when the list
    // camera is tilted.
    const VECTOR3 back = NormalizeVector(VECTOR3{look.x, 0.0f, look.z}) * -1.0f;
    const VECTOR3 side = CrossProduct(right, back);
    const MATRIX3 platformMatrix = MatrixFromRows(right, back, side);
    QUAT platformRotation;
    MatrixToQuaternion(&platformMatrix, &platformRotation);
    // The car stands side-on to the list camera: if that camera looks along +z with +x to its
    // right, the car's first row is (0, 0, 1) and its look row (-1, 0, 0).
    const MATRIX3 standMatrix = MatrixFromRows(back * -1.0f, side, right * -1.0f);
    const VECTOR3 present = list.eye + look * kPresentDistance + right * kPresentRight - up * kPresentDown;
    // The horizontal part of the look direction is not renormalised, so a tilted camera brings the
    // platform nearer: at 60 degrees of tilt, 230 units shrink to 115.
    const VECTOR3 platform{dialog.eye.x + kPlatformDistance * look3.x, 0.0f, dialog.eye.z + kPlatformDistance * look3.z};
    for (CAR_STAND& stand : gCarStands) {
        stand.presentPosition = present;
        stand.platformPosition = platform;
        stand.platformRotation = platformRotation;
        stand.standMatrix = standMatrix;
    }
    // Must follow the loop above, because CreatePreviewCar reads standMatrix. The offset's y of
    // -10 starts the car above the platform, from where it drops.
    CreatePreviewCar(0, platform + kCarBesideBox);
}

void SyncPreviewCarsToPlatforms() {
    for (int32_t p = 0; p < MENU_PLAYER_COUNT; ++p)
        if (PLAYER_SLOT* slot = PreviewCarOf(p)) SyncPreviewCar(p, slot);
}

bool CarPreviewMatchesPlatform() {
    const int32_t p = MenuPlayer();
    const PLAYER_SLOT* slot = PreviewCarOf(p);
    const PLATFORM_ATTACHMENT& a = gPlatformAttachments[p];
    if (!slot || !a.attached) return false;
    const RIGID_BODY& b = slot->body->body;
    // Recomputed from the platform's present pose and compared exactly, so the result is true only
    // while neither car nor platform has moved since the last SyncPreviewCarsToPlatforms.
    const VECTOR3 expected = ExpectedPosition(p);
    if (b.pos.x != expected.x || b.pos.y != expected.y || b.pos.z != expected.z) return false;
    if (b.vel.x != 0.0f || b.vel.y != 0.0f || b.vel.z != 0.0f) return false;
    if (b.angVel.x != 0.0f || b.angVel.y != 0.0f || b.angVel.z != 0.0f) return false;
    for (int i = 0; i < CAR_WHEEL_COUNT; ++i) {
        const WHEEL& w = slot->car.wheels[i];
        if (w.suspVel != 0.0f || w.spinVel != 0.0f || w.suspAccel != 0.0f || w.spinAccel != 0.0f) return false;
        if (w.suspPos != a.suspension[i] || !Same(w.matrix, b.matrix)) return false;
    }
    return true;
}

bool IsRememberedCarSelected() {
    const PLAYER_SLOT* slot = PreviewCarOf(0);
    return slot && slot->car.carInfoIndex == gSelectedCar;
}

bool CarPreviewIsStationary() {
    const int32_t p = MenuPlayer();
    const PLAYER_SLOT* slot = PreviewCarOf(p);
    // No car counts as stationary. An unattached car does too while no wheel has contact; touching
    // without being attached does not.
    if (!slot) return true;
    if (gPlatformAttachments[p].attached) return CarPreviewMatchesPlatform();
    return !AnyWheelTouches(slot->car);
}

bool CarPreviewOnPlatform() {
    if (!CarPreviewMatchesPlatform()) return false;
    const int32_t p = MenuPlayer();
    if (!IsAnimated(gPlatformAttachments[p].platform)) return false;
    // True once riding the platform has turned the car away from its stand orientation; one
    // element off by more than the limit is enough. A car that has just landed, or has come full
    // circle, gives false.
    const MATRIX3& body = PreviewCarOf(p)->body->body.matrix;
    const MATRIX3& stand = gCarStands[p].standMatrix;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (std::fabs(body.m[r][c] - stand.m[r][c]) > kTurnedLimit) return true;
    return false;
}
