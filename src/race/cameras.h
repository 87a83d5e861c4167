// The eight camera records every view looks through, and the setters that put
// a camera into a mode. Until the cameras are built the records carry only
// their allocation and target: the setters set the target and nothing moves
// (cameras_standin.cpp).
#pragma once
#include <cstdint>
#include <cstdio>

struct WORLD_OBJECT;

constexpr int CAMERA_COUNT = 8;

struct CAMERA {
    int32_t mode;            // -1 after ResetCameras
    int32_t subType;
    WORLD_OBJECT* target;    // the object followed; null for none
    int32_t inUse;           // allocation kind; 0 free
};

extern CAMERA gCameras[CAMERA_COUNT];
extern CAMERA* gCurrentCamera;        // the camera being updated or drawn
extern CAMERA* gRocketCamera;         // the rocket view's camera, null none
extern int32_t gCameraViewChoice[4];  // the remembered view of split player 0..3 (0..2)
extern int32_t gCameraNodeCount;      // the level's track camera nodes

// Every record free with no target; no current or rocket camera.
void ResetCameras();
// The first free record, taken with the kind (1 the main view, 2 further
// views, 0 the frontend camera, which stays counted as free); null when all
// eight are in use.
CAMERA* AllocCamera(int kind);
// Follow the object with a row of the follow table (5 the orbit around a
// finished car).
void SetFollowCamera(CAMERA* camera, WORLD_OBJECT* target, int32_t row);
// The start-grid sweep toward the target from grid slot `slot`, handing over
// to split player `player`'s chosen view.
void SetGridCamera(CAMERA* camera, WORLD_OBJECT* target, int32_t slot, int32_t player);
// The chosen view 0..2 (far chase, near chase, bonnet) at once.
void SetCameraByType(CAMERA* camera, WORLD_OBJECT* target, int32_t view);
// The track-node camera, or the far chase view when no node is near.
void SetNodeCamera(CAMERA* camera, WORLD_OBJECT* target);
// Every camera that follows the object stops following it.
void StopCamerasFollowing(WORLD_OBJECT* target);
// Reads a level's camera-node file; the node count, -1 for a bad file.
int32_t ReadCameraNodes(FILE* file);
