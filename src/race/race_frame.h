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

#include "platform/maths.h"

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
// The view state of the race test commands (devtools/race_test_commands.h).
// With every switch at its start value the frame behaves as in a race. The
// race update applies the views to gRaceView in this order, a later one
// winning: water or sky, piano, pickup, custom animation, particle, fixed.
constexpr int32_t WATER_VIEW_OFF = 0;
constexpr int32_t WATER_VIEW_WATER = 1;          // frames the first live water volume
constexpr int32_t WATER_VIEW_SKY = 2;            // looks up into the sky above it
constexpr int32_t PIANO_OFF = 0;
constexpr int32_t PIANO_WHITE_PRESSED = 1;
constexpr int32_t PIANO_RELEASED = 2;
constexpr int32_t PIANO_BLACK_PRESSED = 3;
constexpr int32_t PARTICLE_VIEW_OFF = -1;
constexpr int32_t PARTICLE_VIEW_WET_SPRAY = -2;  // notes the puddle spray sparks alive
constexpr int32_t PARTICLE_VIEW_WINDOW = -3;     // circles the window
constexpr int32_t PARTICLE_VIEW_BUBBLES = 2;     // emitter kinds of the shortcuts
constexpr int32_t PARTICLE_VIEW_POPCORN = 3;
constexpr int32_t PARTICLE_VIEW_STEAM = 4;
// Spark kinds of the puddle spray and their bits in wetSprayTypesSeen.
constexpr int32_t WET_SPRAY_SPARK = 29;
constexpr int32_t WET_MIST_SPARK = 30;
constexpr uint32_t WET_SPRAY_SEEN = 0x1;
constexpr uint32_t WET_MIST_SEEN = 0x2;

struct RACE_TEST_VIEWS {
    // Cleared by the race teardown (ClearRaceTestViews).
    int32_t viewEnabled;         // the fixed camera: from viewEye at viewTarget
    VECTOR3 viewEye;
    VECTOR3 viewTarget;
    int32_t secondViewEnabled;   // the second split-screen view's own fixed camera
    VECTOR3 secondViewEye;
    VECTOR3 secondViewTarget;
    int32_t waterView;           // WATER_VIEW_*
    int32_t pickupView;          // 1: frames the first pickup on the track
    int32_t pianoMode;           // PIANO_*: the local car held on a key for the trigger pass
    // Kept across races.
    int32_t particleView;        // PARTICLE_VIEW_*, or the emitter kind (0 or more) to frame
    float windowAngle;           // radians of the window orbit
    uint32_t wetSprayTypesSeen;  // WET_SPRAY_SEEN | WET_MIST_SEEN
    int32_t weapon;              // the weapon the WEAPON: command gave last, -1 none
    int32_t weaponAmmo;          // the local player's ammunition right after it
    uint8_t customAnimationCameraOn;   // frames the custom animated objects
};
extern RACE_TEST_VIEWS gRaceTestViews;
// The per-race views off (the race teardown); the particle view, the wet spray
// bits, the weapon record and the custom-animation camera stay.
void ClearRaceTestViews();
// Every field back to its value at program start.
void ResetRaceTestViews();

// A viewed replay runs none of the race update; its viewer calls these instead:
// the per-frame counters and world callback lists emptied, and then the world
// draw list, the warps of the shown shockwaves and blasts, the lights, the
// world update callbacks, the current camera's view and the projection.
void ResetRaceFrameCounters();
void PrepareReplayFrameView();
