/*
 * Flies one camera between the entries of a viewpoint table. Creating the controller fills the
 * table's orientations; a move request then records the wanted entry and, if allowed, takes the
 * camera's present pose as start and the entry as goal. The per-frame update blends between the
 * two, pushes the view to the renderer and advances the clock. The functions share one controller
 * through gFrontendCamera, and until that is set, requests and updates do nothing.
 */
#include "frontend/world/frontend_camera.h"

#include <algorithm>
#include <cmath>

#include "frontend/frontend_services.h"
#include "level/visiboxes.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "race/session_state.h"
#include "race/view_transform.h"

// An entry's place in the table is its viewpoint index. With +Y down, entry 0 looks along (33,
// -76, 996.5): almost along +Z and slightly upward.
const FRONTEND_CAMERA_POS kStockFrontendCameraPositions[FRONTEND_CAMERA_POSITION_COUNT] = {
    {{76.5f, -79.3f, -4462.6f}, {109.5f, -155.3f, -3466.1f}, {}},
    {{93.5f, -102.9f, -1926.7f}, {110.9f, -296.562f, -945.7f}, {}},
    {{863.5f, -1092.5f, 512.5f}, {1491.2f, -561.9f, 1082.2f}, {}},
    {{1355.5f, -166.2f, 864.4f}, {2204.6f, 360.0f, 911.5f}, {}},
    {{1589.6f, -81.8f, -1743.8f}, {2445.7f, -365.5f, -1311.8f}, {}},
    {{-212.5f, -664.6f, -706.8f}, {-212.5f, -901.3f, 134.4f}, {}},
    {{-1773.9f, -503.9f, -477.2f}, {-2657.6f, -41.1f, -546.7f}, {}},
    {{-1637.2f, -764.6f, 206.4f}, {-2420.9f, -224.8f, -101.0f}, {}},
    {{-1855.2f, -733.4f, 669.9f}, {-2503.0f, -83.4f, 271.3f}, {}},
    {{-2007.7f, -713.5f, 1026.9f}, {-2575.5f, -29.3f, 569.3f}, {}},
    {{-1171.6f, -137.8f, 834.4f}, {-2080.1f, -287.1f, 444.1f}, {}},
    {{-816.2f, -534.5f, -500.0f}, {-1591.0f, -392.4f, -1115.9f}, {}},
    {{527.1f, -930.5f, 1322.3f}, {1105.5f, -375.5f, 1922.1f}, {}},
    {{-521.2f, -2870.0f, -325.4f}, {-306.2f, -1894.6f, -276.3f}, {}},
    {{146.4f, -919.2f, -206.2f}, {35.6f, 33.0f, -78.3f}, {}},
    {{-696.8f, -493.2f, -1728.4f}, {-1611.2f, -510.2f, -2133.0f}, {}},
    {{2233.9f, -507.6f, -1393.0f}, {3125.8f, -664.1f, -968.6f}, {}},
    {{2026.2f, -407.2f, -1501.5f}, {2914.3f, -579.5f, -1075.5f}, {}},
    // 18, 19 and 23 share their eye; 23 looks lower.
    {{-1047.1f, -746.2f, 1165.8f}, {-1692.1f, -377.2f, 1835.1f}, {}},
    {{-1047.1f, -746.2f, 1165.8f}, {-1692.1f, -377.2f, 1835.1f}, {}},
    {{-1436.8f, -612.4f, 1353.8f}, {-1906.3f, -354.4f, 2198.2f}, {}},
    {{-1676.0f, -534.9f, 1268.1f}, {-1950.7f, -21.6f, 2081.1f}, {}},
    {{-1052.3f, -437.1f, 1770.1f}, {-1926.2f, -44.5f, 2056.7f}, {}},
    {{-1047.1f, -746.2f, 1165.8f}, {-1692.1f, 0.0f, 1835.1f}, {}},
};

FRONTEND_CAMERA_POS gFrontendCameraPositions[FRONTEND_CAMERA_POSITION_COUNT] = {
    kStockFrontendCameraPositions[0],  kStockFrontendCameraPositions[1],  kStockFrontendCameraPositions[2],
    kStockFrontendCameraPositions[3],  kStockFrontendCameraPositions[4],  kStockFrontendCameraPositions[5],
    kStockFrontendCameraPositions[6],  kStockFrontendCameraPositions[7],  kStockFrontendCameraPositions[8],
    kStockFrontendCameraPositions[9],  kStockFrontendCameraPositions[10], kStockFrontendCameraPositions[11],
    kStockFrontendCameraPositions[12], kStockFrontendCameraPositions[13], kStockFrontendCameraPositions[14],
    kStockFrontendCameraPositions[15], kStockFrontendCameraPositions[16], kStockFrontendCameraPositions[17],
    kStockFrontendCameraPositions[18], kStockFrontendCameraPositions[19], kStockFrontendCameraPositions[20],
    kStockFrontendCameraPositions[21], kStockFrontendCameraPositions[22], kStockFrontendCameraPositions[23],
};

FRONTEND_CAMERA* gFrontendCamera = nullptr;

namespace {

constexpr float kHalfPi = 1.57079632679489661923f;

FRONTEND_CAMERA sFrontendCamera;

// The controller may place its camera: it has one, the race behind the menus
// is not running and the camera follows no object.
bool MayPlace(const FRONTEND_CAMERA& controller) {
    // The camera's `target` is the object it follows, not the controller's viewpoint entry of the
    // same name. The null test must come first.
    return controller.camera && !gBackgroundRaceActive && !controller.camera->target;
}

void NegateQuaternion(QUAT& q) {
    q.x = -q.x;
    q.y = -q.y;
    q.z = -q.z;
    q.w = -q.w;
}

float QuaternionDot(const QUAT& a, const QUAT& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

} // namespace

bool IsFrontendCameraIndex(int32_t index) { return index >= 0 && index < FRONTEND_CAMERA_POSITION_COUNT; }

// Must run again after an eye or look-at changes, since jumps and moves copy the stored
// orientation and do not read `lookAt`.
void FillFrontendCameraOrientations() {
    for (FRONTEND_CAMERA_POS& position : gFrontendCameraPositions) {
        MATRIX3 look;
        BuildLookMatrix(&position.eye, &position.lookAt, &look);
        MatrixToQuaternion(&look, &position.orientation);
    }
}

FRONTEND_CAMERA* CreateFrontendCamera(FRONTEND_CAMERA* controller) {
    *controller = FRONTEND_CAMERA{};
    // If no record is available the controller stays without a camera and starts steering once one
    // is attached.
    controller->camera = AllocCamera(0);
    if (controller->camera) SetFreeCamera(controller->camera);
    controller->moveTime = 0.85f;
    FillFrontendCameraOrientations();
    return controller;
}

void CreateFrontendCamera() {
    gFrontendCamera = CreateFrontendCamera(&sFrontendCamera);
    gCurrentCamera = gFrontendCamera->camera;
}

void AttachFrontendCamera(CAMERA* camera) {
    if (gFrontendCamera) gFrontendCamera->camera = camera;
    gCurrentCamera = camera;
}

void SetFrontendCameraMoveTime(float seconds) {
    // Zero or less is refused because the update divides by this time.
    if (gFrontendCamera && seconds > 0.0f) gFrontendCamera->moveTime = seconds;
}

int32_t GetFrontendCameraIndex() { return gFrontendCamera ? gFrontendCamera->index : 0; }

void JumpFrontendCamera(int index) {
    FRONTEND_CAMERA* controller = gFrontendCamera;
    if (!controller || !IsFrontendCameraIndex(index)) return;
    // Recorded before the refusal test, so GetFrontendCameraIndex reports the request even while
    // the camera may not be placed.
    controller->index = index;
    if (!MayPlace(*controller)) return;
    const FRONTEND_CAMERA_POS& position = gFrontendCameraPositions[index];
    controller->camera->pos = position.eye;
    controller->camera->quat = position.orientation;
    QuaternionToMatrix(&controller->camera->quat, &controller->camera->matrix);
}

int32_t MoveFrontendCamera(int index) {
    FRONTEND_CAMERA* controller = gFrontendCamera;
    if (!controller || !IsFrontendCameraIndex(index)) return -1;
    const int32_t previous = controller->index;
    controller->index = index;
    controller->target = &gFrontendCameraPositions[index];
    // Asking again for the entry of the last accepted move must not restart the flight: after a
    // move to 7, a second request for 7 returns 7 and leaves `elapsed` alone. A refusal by
    // MayPlace does not touch lastMoveTarget, so the same request can be accepted later.
    if (!MayPlace(*controller) || controller->target == controller->lastMoveTarget) return previous;
    controller->goalEye = controller->target->eye;
    controller->goalOrientation = controller->target->orientation;
    // Starting from the camera's present pose, not from the previous viewpoint, avoids a visible
    // jump when a move is requested in mid-flight.
    controller->startEye = controller->camera->pos;
    controller->startOrientation = controller->camera->quat;
    AlignQuaternionSign(&controller->goalOrientation, &controller->startOrientation);
    controller->lastMoveTarget = controller->target;
    controller->elapsed = 0.0f;
    return previous;
}

void UpdateFrontendCamera() {
    FRONTEND_CAMERA* controller = gFrontendCamera;
    if (!controller || !MayPlace(*controller)) return;
    CAMERA* camera = controller->camera;
    // Before any move the camera rests where it was put.
    if (controller->lastMoveTarget) {
        // The sine starts fast and slows into the goal: halfway through 0.85 s it is sin(pi/4), so
        // about 71 % of the way is done. Near pi/2 it is so flat that a rounding error in the
        // division still gives 1.
        const float t = std::clamp(std::sin(kHalfPi * controller->elapsed / controller->moveTime), 0.0f, 1.0f);
        // At the end of the flight the goal itself: start + (goal - start) * 1
        // can miss it by a rounding step.
        camera->pos = t < 1.0f ? controller->startEye + (controller->goalEye - controller->startEye) * t
                               : controller->goalEye;
        SlerpQuaternion(&controller->startOrientation, &controller->goalOrientation, t, &camera->quat);
        // Sign alignment may have left the flight on the opposite sign from the table's; this
        // returns to the stored one. Both signs are the same rotation, so the matrix does not
        // change.
        if (controller->target && QuaternionDot(camera->quat, controller->target->orientation) < 0.0f)
            NegateQuaternion(camera->quat);
        QuaternionToMatrix(&camera->quat, &camera->matrix);
    }
    // Runs even before any move, and only after the pose is settled, so that the visibility mask
    // and the view transform use the same position.
    SetProjectionViewport(camera->viewX, camera->viewY, camera->viewWidth, camera->viewHeight, camera->zoom + 512.0f);
    UpdateCameraVisiboxMask(camera->pos);
    SetViewTransform(&camera->matrix, &camera->pos, camera->shake);
    // Advancing last means that the first update after an accepted move shows the start pose, t =
    // 0. The cap keeps t at 1 once the flight is over.
    controller->elapsed = std::min(controller->elapsed + gFrameDt, controller->moveTime);
}
