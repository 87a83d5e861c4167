// The rocket view: a picture-in-picture window at the right of the screen that
// follows a homing rocket (object type 19) from behind and looks at what it
// homes on. Its camera is an ordinary record (gRocketCamera) in follow mode
// with row 6, opened by the rocket's start, stepped by the race update and
// drawn by the race draw; it goes as soon as the rocket is gone, the camera
// records are reset or the "rocket_camera" setting (gPlayerSettings) is off.
// Only one view exists at a time; split-screen races and the race behind the
// menus never open one. The option row of the settings pages is elsewhere.
// Main thread only.
#pragma once

struct CAMERA;
struct WORLD_OBJECT;

constexpr int ROCKET_OBJECT_TYPE = 19;

// The window in canvas units for an aspect scale a (gAspectScale): fx =
// min(a, 1), fy = min(1/a, 1), xr = floor(504 + max(0, (640/a - 640) / 2)),
// left = (xr - 320) fx + 320, top = 240 - 48 fy, 120 fx by 90 fy; the frame
// box is drawn in the 4:3 UI pass at (xr - 2, 190), 124 by 94.
struct ROCKET_VIEW_LAYOUT {
    float fx, fy;
    float xr;
    float left, top, width, height;
};
ROCKET_VIEW_LAYOUT GetRocketViewLayout(float aspectScale);

// The setting is on, the race behind the menus is not active, no split-screen
// race runs and a view player exists.
bool IsRocketCameraAvailable();
// gRocketCamera is in use and follows an object of the active list that is a
// rocket.
bool IsRocketViewLive();

// The rocket's start: when it homes on something, the view is available, the
// rocket was fired by the view player or at the view player's car, and no
// view exists, a camera record (kind 2) follows it; null when nothing opened
// (all eight records in use among the reasons).
CAMERA* StartRocketView(WORLD_OBJECT* rocket, const WORLD_OBJECT* homingTarget);
// The race update's step of the view (not in a split-screen race): stepped
// while the setting is on and the view is live, else released.
void UpdateRocketView();
// The camera record back to the free ones and no rocket view.
void ReleaseRocketView();

// The race draw's picture-in-picture view, after the effects: the scene seen
// from the rocket camera without HUD, countdown, markers or arrows, and its
// frame. Nothing while the race is paused or the view is not live.
void DrawRocketView();
