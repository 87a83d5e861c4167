// The 3-D intro scene: a flying car bursts through the logo banner and follows
// its recorded path with the rainbow ribbon behind it, the logo drops into the
// scene and two cars drive past the camera. A table of nine timed steps drives
// it; its own fixed 8 ms physics steps run inside each frame.
//
// StartIntroSequence, UpdateIntroFrame, DrawIntroFrame, EndIntroSequence and
// TestIntroSounds are the frame loop's (frontend/frontend_services.h); the
// state below is open for the checks and the tests. Main thread only.
#pragma once
#include <cstdint>
#include <memory>

#include "frontend/intro/intro_keyframes.h"
#include "platform/maths.h"

struct CAMERA;
struct FORCE_FIELD;
struct LIGHT;
struct PLAYER_SLOT;
struct WORLD_OBJECT;

constexpr int32_t INTRO_STEP_COUNT = 9;
constexpr int32_t INTRO_CAR_COUNT = 3;
constexpr int32_t INTRO_VIEWPOINT_COUNT = 4;
constexpr int32_t INTRO_LOGO_TYPE = 37;
constexpr int32_t INTRO_LANDING_SOUND = 13;

struct INTRO_CAMERA_POS {
    VECTOR3 eye;
    VECTOR3 lookAt;
    QUAT orientation;   // from eye and look-at, filled at the start
};

extern int32_t gIntroStep;                      // 0..8
extern int32_t gIntroFinished;                  // set by step 8
extern PLAYER_SLOT* gIntroCars[INTRO_CAR_COUNT];   // the flying car, then the two drive-by cars
extern CAMERA* gIntroCamera;
extern float gIntroCameraSpeed;                 // per second
extern FORCE_FIELD* gIntroForceField;
extern WORLD_OBJECT* gIntroLogoObject;
extern int32_t gIntroImpactHandled;
extern LIGHT* gIntroLight;
extern float gIntroStepTimers[INTRO_STEP_COUNT];
extern INTRO_CAMERA_POS gIntroViewpoints[INTRO_VIEWPOINT_COUNT];
extern std::unique_ptr<KEY_ANIMATION> gIntroAnimation;   // the flight path, null without one

// Step 0 of the scene: banner, cars, fields, camera (the last part of the start).
void ResetIntroScene();
// The running scene's camera goal.
int32_t GetIntroCameraGoal();
// True while the scene is built (StartIntroSequence ran, EndIntroSequence not yet).
bool IsIntroSceneBuilt();
