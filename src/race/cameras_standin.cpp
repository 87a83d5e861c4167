// Stand-ins until the cameras are built: eight zeroed records that are
// allocated and freed, and setters that only set the target.
#include "race/cameras.h"

CAMERA gCameras[CAMERA_COUNT] = {};
CAMERA* gCurrentCamera = nullptr;
CAMERA* gRocketCamera = nullptr;
int32_t gCameraViewChoice[4] = {};
int32_t gCameraNodeCount = 0;

void ResetCameras() {
    for (CAMERA& camera : gCameras) camera = CAMERA{-1, -1, nullptr, 0};
    gRocketCamera = nullptr;
    gCurrentCamera = nullptr;
}

CAMERA* AllocCamera(int kind) {
    for (CAMERA& camera : gCameras)
        if (camera.inUse == 0) {
            camera.inUse = kind;
            return &camera;
        }
    return nullptr;
}

void SetFollowCamera(CAMERA* camera, WORLD_OBJECT* target, int32_t) {
    if (camera) camera->target = target;
}
void SetGridCamera(CAMERA* camera, WORLD_OBJECT* target, int32_t, int32_t) {
    if (camera) camera->target = target;
}
void SetCameraByType(CAMERA* camera, WORLD_OBJECT* target, int32_t) {
    if (camera) camera->target = target;
}
void SetNodeCamera(CAMERA* camera, WORLD_OBJECT* target) {
    if (camera) camera->target = target;
}
void StopCamerasFollowing(WORLD_OBJECT* target) {
    for (CAMERA& camera : gCameras)
        if (camera.target == target) camera.target = nullptr;
}
int32_t ReadCameraNodes(FILE*) { return 0; }   // no node is read in this build
