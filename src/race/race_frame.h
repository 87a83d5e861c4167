// The race frame. Once a race is loaded the frame loop calls UpdateRaceFrame
// and then DrawRaceFrame (race/race_services.h) every frame; the race behind
// the menus runs UpdateBackgroundRace and DrawBackgroundRaceFrame instead.
//
// The update decides what kind of frame this is (photo mode, a replay file
// viewed, the background race, or a race driven or replayed), opens the pause
// screen on the menu action, runs the object pass and the physics steps (or
// the replay's playback loop), then the triggers, timers, pickups, sparks, car
// poses, lights and camera, and last sets the projection and the view. While
// an offline race is paused its physics, triggers and sparks stand; the
// timers run on and move the start times with the pause.
//
// Profiling: "raceUpdate", "raceDraw" and "raceEffects" section profilers
// (devtools/section_profiler.h switches). Main thread only.
#pragma once
#include <cstdint>

#include "physics/maths.h"

struct WORLD_OBJECT;

extern uint32_t gFrameCounter;   // race updates so far
extern float gRaceFrameDt;       // this race frame's seconds, taken before the physics steps
extern float gHudPulse;          // sin(gHudPulsePhase) x 128 (UpdateCarPosesWobble advances both)
extern float gHudPulsePhase;     // radians; grows 3.6 per second of race frames

// Record 0's menu action, which the race update reads and rewrites (-1 none;
// codes below). The shell points it at its input record; null reads as none.
extern int32_t* gRaceMenuAction;
enum RACE_MENU_ACTION : int32_t {
    RACE_ACTION_NONE = -1,
    RACE_ACTION_START = 5,
    RACE_ACTION_CONFIRM = 6,
    RACE_ACTION_PAUSE = 7,
    RACE_ACTION_BACK = 8,
};

// The view the race frame hands to the projection: the current camera's
// orientation, eye, lens value (the focal length is zoom + 512) and shake,
// after the verification views below have had their say.
struct RACE_VIEW {
    MATRIX3 orientation;
    VECTOR3 eye;
    float zoom;
    float shake;
};
extern RACE_VIEW gRaceView;

// The lighter update of the race behind the menus: no pause, photo or replay
// branches, and while an online race is launched or a split-screen race runs
// its cars, timers and pickups stand while its camera moves on.
void UpdateBackgroundRace();

// One frame of a replay's playback from the event ring: whole 8 ms steps of
// gStepRemainderMs + gFrameMs, at most ten, the rest carried (nothing is
// skipped, so the race clock never jumps).
void RunPlaybackSteps();

// The race test runner's per-car callback: the car's owner thinks as a CPU
// driver for one frame, and keeps its own type.
void StepCarAsCpu(WORLD_OBJECT* body);

// --- Verification views ------------------------------------------------------------
// Set by the race test runner; with none set the frame behaves as in a race.
constexpr int32_t EMITTER_VIEW_OFF = -1;
constexpr int32_t EMITTER_VIEW_ORBIT = -3;       // circles the particle test field
constexpr int32_t EMITTER_VIEW_KINDS = -2;       // notes the particle kinds in use
struct RACE_TEST_VIEWS {
    int32_t pianoPose;       // 0 off; 1 and 2 the white key, 3 the black key
    int32_t objectView;      // 0 off; 1 behind the marked object, 2 looking above it
    int32_t pickupView;      // looks at the first placed pickup
    int32_t emitterView;     // EMITTER_VIEW_OFF, _ORBIT, _KINDS, or an emitter id (0 or more)
    float orbitAngle;        // of the orbit, radians
    uint32_t emitterKinds;   // EMITTER_VIEW_KINDS: bit k set when particle kind k is in use
    int32_t explicitView;    // looks from `eye` at `target`
    VECTOR3 eye;
    VECTOR3 target;
};
extern RACE_TEST_VIEWS gRaceTestViews;
// Every verification view off.
void ClearRaceTestViews();
