// The camera key: the view player's camera cycles through the far chase,
// near chase and bonnet views (single view: race/cameras.h's
// HandleCameraChangeKey; split-screen: each player's own view).
#pragma once
#include <cstdint>

struct CAMERA;
struct WORLD_OBJECT;

// A chase camera with the far row goes to the near row, one with the near
// row (or beyond) to the bonnet view, any other to the far row; the new
// remembered view (0 far, 1 near, 2 bonnet), -1 when none.
int32_t CycleViewCamera(CAMERA* camera, WORLD_OBJECT* target);

// Each split player's camera key was held last frame (a press cycles their
// view); cleared when the split race's views are prepared.
extern int32_t gSplitCameraButtonHeld[4];
