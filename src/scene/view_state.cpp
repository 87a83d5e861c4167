/*
 * Holds the globals that describe the view being drawn and works out its four side planes.
 * SetViewSidePlanes writes gViewPlanes from the eye and the four corners at the focal distance,
 * and a static initialiser runs it once for the default view. SceneViewSlot turns the split-screen
 * index into an array slot.
 */
#include "scene/view_state.h"

#include <algorithm>

#include "race/race_services.h"

VECTOR3 gViewEye = {0.0f, 0.0f, 0.0f};
MATRIX3 gViewCameraMatrix = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
float gNearPlane = 4.0f;
float gFarPlane = 10000.0f;
float gFogScale = 256.0f;
float gFogStart = 0.0f;
int32_t gSplitViewIndex = 0;
uint8_t gViewInFogBox = 0;
PLANE gViewPlanes[4] = {};
float gViewRect[8] = {0.0f, 479.0f, 0.0f, 639.0f, 0.0f, 639.0f, 0.0f, 479.0f};
MATRIX3 gCameraAxes = {{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}};
VECTOR3 gCameraAxesOffset = {0.0f, 0.0f, 0.0f};
int8_t gViewCameraSlot = 0;

void SetViewSidePlanes(const VECTOR3& eye, const MATRIX3& orientation, float halfWidth, float halfHeight,
                       float focal)
{
    const VECTOR3 side = MatrixRow(orientation, 0) * halfWidth, up = MatrixRow(orientation, 1) * halfHeight;
    const VECTOR3 ahead = eye + MatrixRow(orientation, 2) * focal;
    // For the default view a is (-320, -240, 512) and d is (320, 240, 512); y grows downward, so
    // the minus-up corners a and b span the top plane.
    const VECTOR3 a = ahead - side - up, b = ahead + side - up, c = ahead - side + up, d = ahead + side + up;
    PlaneFromPoints(&eye, &a, &c, &gViewPlanes[0]);   // left
    PlaneFromPoints(&eye, &b, &a, &gViewPlanes[1]);   // top
    PlaneFromPoints(&eye, &d, &b, &gViewPlanes[2]);   // right
    PlaneFromPoints(&eye, &c, &d, &gViewPlanes[3]);   // bottom
}

namespace {
// The default view: the whole canvas at focal length 512 from the origin.
const bool sDefaultPlanes = (SetViewSidePlanes(VECTOR3{0.0f, 0.0f, 0.0f}, gIdentityMatrix, 320.0f, 240.0f, 512.0f),
                             true);
} // namespace

int32_t SceneViewSlot()
{
    return gSplitRaceActive ? std::clamp<int32_t>(gSplitViewIndex, 0, 3) : 0;
}
