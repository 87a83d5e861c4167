// The view transform: turns a camera into the view state every drawer of a
// view reads (physics/projection.h, scene/view_state.h). Callers set the
// viewport first, then UpdateCameraVisiboxMask(eye) and SetViewTransform, in
// that order, before anything of the view is drawn.
#pragma once
#include "platform/maths.h"

// Where on the 640 x 480 canvas the view lies (canvas units) and its focal
// length S (a camera's zoom + 512): gViewScale, gScreenCentre, gFocalLength,
// gFocalScale (S scaled by the view's share of the canvas, the window's shape
// folded in through gAspectScale) and gViewRect.
void SetProjectionViewport(float x, float y, float w, float h, float focalLength);

// The eye, the view rotation and the side planes. `shake` above or below 0
// turns the view by a fresh random jitter of up to 0.005 revolution per unit
// on each axis, drawn from the presentation stream (the simulation never
// sees it); 0 draws nothing. A mirrored track negates the first column of
// gViewMatrix only: gCameraAxes and the side planes keep the true orientation.
void SetViewTransform(const MATRIX3* orientation, const VECTOR3* eye, float shake);
