// Projection of world points to the 640 x 480 canvas with the current view.
// The view state is written by the view transform of each view (race session)
// and read here, by the scene drawers and by the HUD.
#pragma once
#include "platform/maths.h"

struct SCREEN_CENTRE {
    float x, y;               // canvas units
};

// far - near, far / (far - near) and far * near of the projection
// (near 4, far the level's draw distance).
struct DEPTH_RANGE {
    float range;
    float farRatio;
    float farNear;
};

// World to view: view = p.x * row 0 + p.y * row 1 + p.z * row 2 + gViewTranslation.
// Columns 0 and 1 carry the focal lengths, column 2 is the unscaled look axis,
// so the view z of a point is its depth in world units.
extern MATRIX3 gViewMatrix;
extern VECTOR3 gViewTranslation;    // the eye through gViewMatrix, negated
extern SCREEN_CENTRE gScreenCentre; // centre of the viewport
extern DEPTH_RANGE gDepthRange;

// The projection values of the view's viewport (SetProjectionViewport): the
// focal length S (the camera's zoom + 512), the viewport's size relative to
// the canvas (width / 640, height / 480) and the focal length per axis with
// the window's shape folded in, as columns 0 and 1 of gViewMatrix carry it.
struct AXIS_PAIR {
    float x, y;
};
extern float gFocalLength;
extern AXIS_PAIR gViewScale;
extern AXIS_PAIR gFocalScale;

// The depth range of a near and a far plane.
constexpr DEPTH_RANGE MakeDepthRange(float nearPlane, float farPlane)
{
    return {farPlane - nearPlane, farPlane / (farPlane - nearPlane), farPlane * nearPlane};
}

// With the current view. The view depth is not clamped: callers keep points in
// front of the near plane.
void ProjectToScreen(const VECTOR3* world, SCREEN_POINT* out);
// With a given view: the view depth is first raised to at least 1, and the
// extra depth shifts only the depth value.
void ProjectToScreenWithView(const MATRIX3* view, const VECTOR3* translation, const VECTOR3* world,
                             SCREEN_POINT* out, float extraDepth);
