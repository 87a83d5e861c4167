// The view of the last SetProjectionViewport / SetViewTransform, as the scene
// drawers read it. The race, frontend and intro views set it before anything
// of a view is drawn; until then it holds a view along +z from the origin on
// the whole 640 x 480 canvas.
#pragma once
#include <cstdint>

#include "platform/maths.h"
#include "physics/projection.h"   // gViewMatrix, gViewTranslation, gScreenCentre, gDepthRange

extern VECTOR3 gViewEye;              // eye position in world units
extern MATRIX3 gViewCameraMatrix;     // camera orientation as passed, without shake: row 0 side, row 1 up, row 2 look

extern float gNearPlane;              // 4
extern float gFarPlane;               // the level's draw distance

// Distance fog: amount = 255 - (far - view z) * gFogScale, held to 0..255;
// 256 / fog range, large enough for no distance fog when the level has none.
extern float gFogScale;
// Where distance fog begins (moved 65535 beyond the far plane when the level
// has none; 0 under height fog). Height fog itself is gWorldMirror's
// vertFogStart and vertFogScale.
extern float gFogStart;

// The four side planes of the view volume (left, top, right, bottom) with
// normals pointing out of it: a point inside has a negative distance to all
// four. The view transform sets them with SetViewSidePlanes.
extern PLANE gViewPlanes[4];
// Side planes through the eye and the corners eye +- halfWidth row 0 +-
// halfHeight row 1 + focal row 2 of the orientation (rows side, up, look).
void SetViewSidePlanes(const VECTOR3& eye, const MATRIX3& orientation, float halfWidth, float halfHeight,
                       float focal);

// The viewport of the last SetProjectionViewport in canvas units, as eight
// values: left, bottom, left, right, top, right, top, bottom (right = x + w - 1,
// bottom = y + h - 1). The view transform reads the edges, the HUD left and top.
extern float gViewRect[8];
// World to camera axes without projection, shake or mirroring: the transpose
// of the orientation passed to SetViewTransform, and the eye through its rows
// negated (-eye.row0, -eye.row1, -eye.row2).
extern MATRIX3 gCameraAxes;
extern VECTOR3 gCameraAxesOffset;
// The camera record (0..7) of the view being drawn: drawers of per-view state
// index their arrays with it.
extern int8_t gViewCameraSlot;

// The view's camera stands inside a fog box: the view set-up copies the
// camera's fog-box flag here, and neither the sky nor the clouds are drawn.
extern uint8_t gViewInFogBox;

// The split-screen view being drawn (0..3); scene caches are kept per view.
extern int32_t gSplitViewIndex;
// The scene's view slot: gSplitViewIndex held to 0..3 in a split-screen race,
// else 0.
int32_t SceneViewSlot();
