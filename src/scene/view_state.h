// The view of the last SetViewTransform, as the scene drawers read it. The
// race, frontend and intro views set it before anything of a view is drawn.
#pragma once
#include "physics/maths.h"

extern VECTOR3 gViewEye;              // eye position in world units
extern MATRIX3 gViewCameraMatrix;     // camera orientation as passed, without shake: row 0 side, row 1 up, row 2 look
