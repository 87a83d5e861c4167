// The frontend camera. Behind the menus the frontend world is seen through one
// camera that glides between 24 fixed viewpoints: every screen names the
// viewpoint that belongs to it, and entering or leaving a screen starts a
// short eased flight (0.85 s, whatever its length) from wherever the camera is
// to that viewpoint. One controller, gFrontendCamera, steers the camera record
// it is handed; it leaves the camera alone while the race behind the menus
// runs or the camera follows an object, but keeps recording the requested
// viewpoint so that the right one is used when it may move again.
//
// World units, +Y down. Main thread only.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct CAMERA;

constexpr int32_t FRONTEND_CAMERA_POSITION_COUNT = 24;

// One viewpoint: where the eye is and what it looks at; the orientation is
// derived from the two (FillFrontendCameraOrientations).
struct FRONTEND_CAMERA_POS {
    VECTOR3 eye;
    VECTOR3 lookAt;
    QUAT orientation;
};

// The viewpoints in use; a backdrop level may replace entries (then the
// orientations are filled again).
extern FRONTEND_CAMERA_POS gFrontendCameraPositions[FRONTEND_CAMERA_POSITION_COUNT];
// The built-in viewpoints (orientation zero).
extern const FRONTEND_CAMERA_POS kStockFrontendCameraPositions[FRONTEND_CAMERA_POSITION_COUNT];

struct FRONTEND_CAMERA {
    CAMERA* camera;                   // the steered record; null until one is attached
    float elapsed;                    // seconds since the current move started, at most moveTime
    float moveTime;                   // seconds a move takes (0.85, or 0.25 for the race-start swoop)
    VECTOR3 startEye;                 // pose when the current move started
    QUAT startOrientation;            // ... sign-aligned with the goal, so the move turns the short way
    VECTOR3 goalEye;                  // where the current move ends
    QUAT goalOrientation;
    int32_t index;                    // the viewpoint last requested, also when the move was refused
    FRONTEND_CAMERA_POS* target;      // the entry of the last requested move
    FRONTEND_CAMERA_POS* lastMoveTarget;  // the entry of the last accepted move; null after creation
};

// The controller of the frontend (null until CreateFrontendCamera).
extern FRONTEND_CAMERA* gFrontendCamera;

// The orientation of every viewpoint from its eye and look-at: the look
// matrix (rows right, up, look; right horizontal) as a quaternion.
void FillFrontendCameraOrientations();
// Takes a full-canvas camera record, makes it a free camera, index 0, no
// targets, fills the orientations; returns the controller.
FRONTEND_CAMERA* CreateFrontendCamera(FRONTEND_CAMERA* controller);

// A viewpoint index the controller takes: 0..23. Others are refused whole:
// they are neither placed nor recorded.
bool IsFrontendCameraIndex(int32_t index);
// The interface the menus and the frame loop use on gFrontendCamera
// (frontend/frontend_services.h): CreateFrontendCamera(), AttachFrontendCamera,
// SetFrontendCameraMoveTime, JumpFrontendCamera, GetFrontendCameraIndex,
// MoveFrontendCamera and UpdateFrontendCamera.
//
// JumpFrontendCamera records the index and, unless refused (no camera, the
// race behind the menus runs, the camera follows an object), puts the camera
// on the viewpoint at once; it starts no move.
//
// MoveFrontendCamera starts a flight to the viewpoint and returns the index
// requested before it; -1 with nothing changed for an index outside 0..23.
// The move is refused (the index is still recorded) under the jump's
// conditions and when it asks for the viewpoint of the last accepted move.
//
// UpdateFrontendCamera: one frame of the flight, t = sin(pi/2 * elapsed /
// moveTime): the eye moves linearly, the orientation by slerp, both by t; the
// view is pushed to the renderer; then elapsed grows by gFrameDt up to the
// move time. A finished move holds the goal exactly.
