// What the menu scripts read of the title screen, the frontend camera, the
// loading screen and the fade.
#include "frontend/menu_checks.h"

#include "frontend/frontend_services.h"
#include "frontend/world/frontend_camera.h"
#include "frontend/world/title_screen.h"
#include "race/cameras.h"

void RequireLoadingScreen() {}
void RequireFadeOverlay() {}

bool IsSplashScreenCurrent() { return gCurrentStateEngine == &gSplashScreen; }

void GetFrontendCameraPlacement(VECTOR3& position, VECTOR3& target) {
    const FRONTEND_CAMERA* controller = gFrontendCamera;
    position = controller && controller->camera ? controller->camera->pos : VECTOR3{};
    target = controller && controller->target ? controller->target->eye : position;
}

VECTOR3 GetFrontendCameraPositionEntry(int32_t index) {
    return IsFrontendCameraIndex(index) ? gFrontendCameraPositions[index].eye : VECTOR3{};
}
