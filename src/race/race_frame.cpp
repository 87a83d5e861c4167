// UpdateRaceFrame, the replay's playback loop, the background race's update
// and the per-car CPU callback of the race test runner.
#include "race/race_frame.h"

#include <cmath>
#include <stdexcept>

#include "devtools/devtools_services.h"
#include "devtools/section_profiler.h"
#include "frontend/frontend_services.h"
#include "level/custom_animations.h"
#include "level/level_info.h"
#include "level/visiboxes.h"
#include "level/world_file.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/sparks.h"
#include "scene/world_callbacks.h"
#include "objects/world_object.h"
#include "objects/world_warps.h"
#include "online/online_services.h"
#include "physics/body_collision.h"
#include "physics/force_fields.h"
#include "physics/physics_services.h"
#include "physics/skid_marks.h"
#include "physics/water_volumes.h"
#include "physics/wheel_contacts.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "race/race_overlays.h"
#include "race/race_services.h"
#include "race/rocket_view.h"
#include "race/split_screen.h"
#include "race/view_transform.h"
#include "replay/replay_services.h"
#include "scene/dynamic_lights.h"
#include "scene/effect_polys.h"
#include "scene/scene_services.h"

// Counts updates of the live and the background race. Photo mode and the replay viewer return from
// UpdateRaceFrame before it moves.
uint32_t gFrameCounter = 0;
float gRaceFrameDt = 0.0f;
float gHudPulse = 0.0f;
float gHudPulsePhase = 0.0f;
// Points at the caller's menu action and may be null; then reads give RACE_ACTION_NONE and writes
// are dropped.
int32_t* gRaceMenuAction = nullptr;
// Starts as an identity view at the origin, so the projection has a valid matrix before a camera
// exists.
RACE_VIEW gRaceView = {{{{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}}}, {0.0f, 0.0f, 0.0f}, 0.0f, 0.0f};

namespace {

enum { UPDATE_SETUP, UPDATE_AI, UPDATE_PHYSICS, UPDATE_TRIGGERS, UPDATE_TIMERS, UPDATE_SPARKS, UPDATE_SCENE };

SectionProfiler7& UpdateProfiler()
{
    static SectionProfiler7 profiler("raceUpdate", "setup", "ai", "physics", "triggers", "timers", "sparks",
                                     "scene");
    return profiler;
}

int32_t MenuAction() { return gRaceMenuAction ? *gRaceMenuAction : RACE_ACTION_NONE; }
void SetMenuAction(int32_t action)
{
    if (gRaceMenuAction) *gRaceMenuAction = action;
}

// An online race goes on while the local player is paused, so just the offline pause stops the
// race logic.
bool PausedOffline() { return gSession.paused && !gOnlineSessionActive; }

// The counters and lists every race update starts from empty.
void ResetFrameCounters()
{
    // Must run before anything in the frame adds polygons or callbacks; entries left from the last
    // frame would be handled a second time.
    gTranslucentPolyCount = 0;
    gEffectPolyCount = 0;
    ClearWorldCallbacks();
}

// Steps the current camera (the start-grid sweep stands still while a launched
// online race waits or the race is paused) and hands its view to gRaceView,
// which the verification views may then override.
void StepCurrentCamera()
{
    CAMERA* camera = gCurrentCamera;
    if (!camera) return;
    const float frameDt = gFrameDt;
    // The frame time is zeroed for this one step and then put back. UpdateRaceFrame does not call
    // this during an offline pause, so there the pause test matters for online races; the
    // background race calls it regardless.
    if (camera->mode == CAMERA_MODE_GRID && (IsOnlineRaceWaiting() || gSession.paused)) gFrameDt = 0.0f;
    StepCamera(camera);
    gFrameDt = frameDt;
}

// The cameras of the further split players' views (1..count-1), each stepped
// with its player as the view player.
void StepSplitViewCameras()
{
    CAMERA* const camera = gCurrentCamera;
    PLAYER_SLOT* const player = gViewPlayer;
    // Limits the count to 0..4: a count of 6 steps views 1 to 3, and a negative count steps none.
    // View 0 is left to StepCurrentCamera.
    const int32_t players = gSplitPlayerCount < 0 ? 0 : gSplitPlayerCount > 4 ? 4 : gSplitPlayerCount;
    for (int32_t i = 1; i < players; ++i) {
        // Skips views without a camera, and the current camera, which has already moved this
        // frame.
        if (!gSplitViewCameras[i] || gSplitViewCameras[i] == camera) continue;
        // The view player and the current camera are switched together, so the step sees a
        // matching pair. Both originals are put back after the loop.
        gViewPlayer = gSplitPlayerCars[i];
        gCurrentCamera = gSplitViewCameras[i];
        StepCamera(gCurrentCamera);
    }
    gCurrentCamera = camera;
    gViewPlayer = player;
}

// The current camera's view as the projection takes it.
void TakeCameraView()
{
    const CAMERA* camera = gCurrentCamera;
    // Without a camera gRaceView keeps its last values, and the projection goes on using them.
    if (!camera) return;
    gRaceView.orientation = camera->matrix;
    gRaceView.eye = camera->pos;
    gRaceView.zoom = camera->zoom;
    gRaceView.shake = camera->shake;
}

// The view of the race: the whole canvas at the camera's focal length, the
// visibility boxes of the eye, then the view transform.
void SetRaceProjection()
{
    // Zoom is added to a base focal length of 512, so a zoom of 0 gives 512 and a positive zoom
    // narrows the view.
    SetProjectionViewport(0.0f, 0.0f, 640.0f, 480.0f, gRaceView.zoom + 512.0f);
    UpdateCameraVisiboxMask(gRaceView.eye);
    SetViewTransform(&gRaceView.orientation, &gRaceView.eye, gRaceView.shake);
}

// Step 5 of the update: the finish turns back into confirm, a championship's
// results take over from the pause screen, and start, pause (or confirm
// after the finish) open the pause screen.
void HandlePauseAndResults()
{
    const PLAYER_SLOT* v = gViewPlayer;
    const bool finished = v && v->finishTimeMs != 0;
    const bool championship = gSession.gameMode == GAME_MODE_CHAMPIONSHIP;
    int32_t a = MenuAction();

    // After the finish, back acts as confirm. The changed action is written back at the end, so
    // the race screens later in the frame see it too.
    if (finished && !gCurrentStateEngine && a == RACE_ACTION_BACK) a = RACE_ACTION_CONFIRM;
    // Only state 0 moves to 2, so further presses do not restart the results. Missing CPU times
    // are estimated first, unless gViewFinishTimeMs shows that a finish time was already taken.
    if (championship && finished && gChampionship.raceEndState == 0 &&
        (a == RACE_ACTION_START || a == RACE_ACTION_CONFIRM || a == RACE_ACTION_PAUSE)) {
        if (gViewFinishTimeMs == 0) EstimateCpuFinishTimes();
        gChampionship.raceEndState = 2;
    }
    if (!gCurrentStateEngine && finished && (a == RACE_ACTION_CONFIRM || a == RACE_ACTION_START))
        TryOpenOnlineResultMenu();
    // Confirm asks for the menu only after the finish; during the race it passes through
    // unchanged, whereas start and pause ask at any time.
    const bool asks = (a == RACE_ACTION_CONFIRM && finished) || a == RACE_ACTION_START || a == RACE_ACTION_PAUSE;
    const bool resultsTakeOver =
        championship && (finished || gChampionship.raceEndState != 0 || gViewFinishTimeMs != 0);
    if (!gSplitRaceActive && !gCurrentStateEngine && asks && !resultsTakeOver) {
        OpenInGameMenu();
        gSession.paused = 1;
        // The press is used up by opening the menu. Left in place, it would be read again as input
        // for the menu it has just opened.
        a = RACE_ACTION_NONE;
    }
    SetMenuAction(a);
}

// The skid marks of the piano-key pose: one fixed white mark along the key.
void SetSingleWhiteSkidMark(const VECTOR3& at)
{
    // Emptying the store first leaves exactly one mark, however often the pose runs.
    gSkidMarks.next = 0;
    gSkidMarks.count = 0;
    SKID_POINT a = {};
    a.point = at;
    a.dir = {0.0f, 0.0f, 1.0f};
    // Up is negative y, so this normal points straight up from the key.
    a.normal = {0.0f, -1.0f, 0.0f};
    a.halfWidth = 8.0f;
    SKID_POINT b = a;
    b.point = at + VECTOR3{0.0f, 0.0f, 40.0f};
    AddSkidMark(&a, &b, 0xFFFFFFFFu);
}

// The piano-key verification pose: for the trigger pass only, the viewed car
// stands alone on a key with its wheels pressing it (or just released).
void RunPianoKeyTriggers(int32_t mode)
{
    // Without a car to pose, the trigger pass still runs in its ordinary form.
    PLAYER_SLOT* v = gViewPlayer;
    if (!v || !v->body) {
        UpdateTriggers();
        return;
    }
    static const VECTOR3 kWhiteKey = {1093.5547f, -342.5f, -6485.0f};
    static const VECTOR3 kBlackKey = {1111.4063f, -342.5f, -6325.0f};
    const VECTOR3 at = mode == PIANO_BLACK_PRESSED ? kBlackKey : kWhiteKey;
    // The pressed poses add bit 0x100 to the released value 0x1, and that bit is the whole
    // difference between them.
    const uint32_t wheelFlags = mode == PIANO_RELEASED ? 0x1u : 0x101u;

    // Everything the pose changes is remembered first: the list ends, the car's links, the
    // complete CAR and the body's position. The full copy also undoes what the triggers change
    // inside the car.
    PLAYER_SLOT* const list = gPlayerList;
    PLAYER_SLOT* const tail = gPlayerListTail;
    PLAYER_SLOT* const next = v->next;
    PLAYER_SLOT* const prev = v->prev;
    const CAR car = v->car;
    const VECTOR3 pos = v->body->body.pos;

    // The car becomes the only list member, so the trigger pass cannot meet another car on the
    // keys.
    gPlayerList = gPlayerListTail = v;
    v->next = v->prev = nullptr;
    v->body->body.pos = at;
    for (WHEEL& wheel : v->car.wheels) {
        wheel.centre = at;
        wheel.flags = wheelFlags;
    }
    UpdateTriggers();

    v->car = car;
    v->body->body.pos = pos;
    v->next = next;
    v->prev = prev;
    gPlayerList = list;
    gPlayerListTail = tail;
    // Placed after the restore, as the mark depends only on the key's position and not on the car.
    SetSingleWhiteSkidMark(at);
}

// Replaces eye and orientation only; zoom and shake stay as TakeCameraView left them.
void LookAt(const VECTOR3& eye, const VECTOR3& target)
{
    gRaceView.eye = eye;
    BuildLookMatrix(&eye, &target, &gRaceView.orientation);
}

// The position of the local car the custom-animation camera follows; null
// without one.
const VECTOR3* LocalCarPosition()
{
    const PLAYER_SLOT* v = gViewPlayer;
    return v && v->body ? &v->body->body.pos : nullptr;
}

// The verification views of the race test commands, in the order they win.
void ApplyRaceTestViews()
{
    // Each active view overwrites gRaceView, so the last one wins: the explicit eye and target at
    // the end beat all the others.
    RACE_TEST_VIEWS& t = gRaceTestViews;
    if (t.waterView != WATER_VIEW_OFF) {
        VECTOR3 c;
        if (FindWaterVolumeCentre(gObjectList, &c)) {
            SetFogRange(gLevelInfo.FOGSTART, gLevelInfo.VERTFOGSTART, gLevelInfo.VERTFOGEND);
            // The eye sits 800 above and 1000 in front of the water's centre. For the sky view the
            // target is 1800 above the centre, 1000 higher than the eye and 1000 ahead, so the
            // camera looks up at 45 degrees.
            LookAt(c + VECTOR3{0.0f, -800.0f, -1000.0f},
                   t.waterView == WATER_VIEW_SKY ? VECTOR3{c.x, c.y - 1800.0f, c.z} : c);
        }
    }
    if (t.pianoMode != PIANO_OFF) {
        const VECTOR3 key = {1111.40625f, -342.5f, -6400.0f};
        const VECTOR3 eye = key + VECTOR3{0.0f, -450.0f, -100.0f};
        LookAt(eye, key);
        // The piano camera is the current camera, so the keys' notes are
        // heard from where they are seen.
        if (CAMERA* camera = gCurrentCamera) {
            camera->pos = eye;
            camera->matrix = gRaceView.orientation;
        }
    }
    if (t.pickupView) {
        VECTOR3 pickup;
        if (GetFirstActivePickupPosition(&pickup)) LookAt(pickup + VECTOR3{0.0f, -30.0f, -280.0f}, pickup);
    }
    if (t.customAnimationCameraOn) {
        VECTOR3 eye, target;
        if (FrameCustomAnimationCamera(LocalCarPosition(), &eye, &target)) LookAt(eye, target);
    }
    if (t.particleView == PARTICLE_VIEW_WINDOW) {
        // The target circles the fixed eye at a radius of 1000, half a radian per second, so a
        // full turn takes about 12.6 seconds.
        t.windowAngle += gFrameDt * 0.5f;
        LookAt({9500.0f, 400.0f, -2000.0f},
               {9500.0f + 1000.0f * std::sin(t.windowAngle), 300.0f, -2000.0f + 1000.0f * std::cos(t.windowAngle)});
    } else if (t.particleView == PARTICLE_VIEW_WET_SPRAY) {
        // This mode leaves the camera alone. It collects the spark types met so far; the bits add
        // up over the frames, so the two types need not be alive together.
        if (gSparkTypeCounts[WET_SPRAY_SPARK] > 0) t.wetSprayTypesSeen |= WET_SPRAY_SEEN;
        if (gSparkTypeCounts[WET_MIST_SPARK] > 0) t.wetSprayTypesSeen |= WET_MIST_SEEN;
    } else if (t.particleView >= 0) {
        // A value of 0 or more is the number an emitter object carries. A level without that
        // emitter raises an error, so the command cannot pass while showing the wrong place.
        const WORLD_OBJECT* emitter = FindObjectByTypeAndWord(OBJECT_TYPE_SPARK_EMITTER, t.particleView);
        if (!emitter) throw std::runtime_error("Particle test emitter not found");
        const VECTOR3 at = emitter->body.pos;
        LookAt(at + VECTOR3{0.0f, -80.0f, -350.0f}, at);
    }
    if (t.viewEnabled) LookAt(t.viewEye, t.viewTarget);
}

// The HUD pulse, car poses, lights, textures and the world's update callbacks.
void UpdateScene(bool animateTextures)
{
    UpdateCarPosesWobble();
    UpdateLights();
    if (animateTextures) UpdateTextureAnimations();
    // The list is emptied before the callbacks run, so anything they add belongs to this frame.
    ResetWorldDrawList();
    RunWorldUpdateCallbacks();
}

} // namespace

namespace {
RACE_TEST_VIEWS StartTestViews()
{
    RACE_TEST_VIEWS t = {};
    // Zeroing does not switch this field off, because 0 is a valid emitter number; the weapon
    // field likewise starts at -1.
    t.particleView = PARTICLE_VIEW_OFF;
    t.weapon = -1;
    return t;
}
} // namespace

RACE_TEST_VIEWS gRaceTestViews = StartTestViews();

void ClearRaceTestViews()
{
    // Switches off just these views. The particle view, the custom animation camera and the weapon
    // keep their settings; ResetRaceTestViews is the call that returns everything to its start
    // values.
    RACE_TEST_VIEWS& t = gRaceTestViews;
    t.viewEnabled = 0;
    t.secondViewEnabled = 0;
    t.pickupView = 0;
    t.pianoMode = PIANO_OFF;
    t.waterView = WATER_VIEW_OFF;
}

void ResetRaceTestViews() { gRaceTestViews = StartTestViews(); }

void RunPlaybackSteps()
{
    // Whole steps are taken from the last remainder plus this frame. If a step were 10 ms, a
    // remainder of 4 and a frame of 33 would make 37: three steps, with 7 kept for the next frame.
    const uint32_t total = gStepRemainderMs + gFrameMs;
    uint32_t steps = total / PHYSICS_STEP_MS;
    const float frameDt = gFrameDt;
    gFrameDt = PHYSICS_STEP_SECONDS;
    if (steps > MAX_STEPS_PER_FRAME) {
        steps = MAX_STEPS_PER_FRAME;
        // Time beyond the step limit is carried over rather than dropped, so a slow frame is
        // caught up on later ones and playback keeps its place in the recording.
        gStepRemainderMs = total - MAX_STEPS_PER_FRAME * PHYSICS_STEP_MS;
    } else {
        gStepRemainderMs = total - steps * PHYSICS_STEP_MS;
    }
    gStepsThisFrame = steps;
    for (uint32_t step = 0; step < steps; ++step) {
        // The clock moves first, so the events due by the end of this step are applied before
        // controls and movement use them. Swapping the two would replay input one step late.
        gRaceClockMs += PHYSICS_STEP_MS;
        PlayReplayEventsUntil(gRaceClockMs);
        ProcessPlayerControls();
        WobbleGravity(float(gRaceClockMs) / 1000.0f, gLevelInfo.ROCK[0], gLevelInfo.ROCK[1], gLevelInfo.ROCK[2],
                      gLevelInfo.ROCK[3]);
        MoveAllObjects();
        CollideAllObjects();
        CountOnlineStepStatistics();
        UpdateWindGusts();
    }
    gFrameDt = frameDt;
}

void UpdateRaceFrame()
{
    // Photo mode: the race stands still and only the photo camera moves.
    if (gPhotoModeActive) {
        // Leaving ends the frame at once; the race itself moves again from the next update.
        if (UpdatePhotoInput()) {
            LeavePhotoMode();
            return;
        }
        gSession.paused = 1;
        // The wall clock is set back to the frozen moment on each photo frame, so code that reads
        // it finds no time passing.
        gWallTimeMs = gPhotoFrozenWallMs;
        gFrameDt = 0.0f;
        SetMenuAction(RACE_ACTION_NONE);
        gTranslucentPolyCount = 0;
        gEffectPolyCount = 0;
        ApplyPhotoCamera();
        return;
    }
    // The modes are tested in order of priority, and each one that applies replaces the rest of
    // the update.
    if (gReplayViewing) {
        UpdateReplayViewer();
        return;
    }
    if (gBackgroundRaceActive) {
        UpdateBackgroundRace();
        return;
    }

    SectionProfiler7& profiler = UpdateProfiler();
    UpdateFreecamInput();
    profiler.BeginFrame();
    SendOnlineControls();
    ++gFrameCounter;
    HandleCameraChangeKey();
    UpdateSplitRace();
    HandlePauseAndResults();

    // Has to precede UpdateRaceTimers: during an offline pause the countdown pushes its end time
    // on by gRaceFrameMs, so a stale value would make it drift.
    gRaceFrameMs = gFrameMs;
    gRaceFrameDt = gFrameDt;
    ResetFrameCounters();

    const bool onlineWaiting = IsOnlineRaceWaiting();
    // A pause stops the logic offline only; an online race that waits and a playback that has run
    // out stop it as well.
    const bool logic = !PausedOffline() && !onlineWaiting && !IsEventPlaybackEnded();
    if (logic) {
        UpdateMessageDrum();
        gSlickRegionCount = 0;
        profiler.EndSection(UPDATE_SETUP);
        UpdateRaceOrderAndObjects();
        profiler.EndSection(UPDATE_AI);
        if (gPlaybackStepping) RunPlaybackSteps();
        else RunPhysicsSteps();
        profiler.EndSection(UPDATE_PHYSICS);
        if (gRaceTestViews.pianoMode != PIANO_OFF) RunPianoKeyTriggers(gRaceTestViews.pianoMode);
        else UpdateTriggers();
        profiler.EndSection(UPDATE_TRIGGERS);
    }

    PLAYER_SLOT* v = gViewPlayer;
    // Ghost samples are taken only from a local player whose countdown is over and whose lap
    // timing has begun, so waiting on the grid is not recorded.
    if (!gSession.paused && gGhostsEnabled && gCountdownMs == 0 && v && v->type == PLAYER_LOCAL &&
        v->progress.timingPending == 0)
        CaptureGhostSample(&v->car);

    if (!onlineWaiting) {
        // Outside the logic block on purpose: a paused countdown must still be updated each frame
        // to have its end time moved.
        UpdateRaceTimers();
        // Offline, pickups stand still in a pause. Online, the host alone updates them, paused or
        // not.
        if ((!gOnlineSessionActive && !gSession.paused) || (gOnlineSessionActive && gOnlineIsHost)) UpdatePickups();
    }
    profiler.EndSection(UPDATE_TIMERS);
    if (!gSession.paused) UpdateSparks();
    profiler.EndSection(UPDATE_SPARKS);

    UpdateOnlineRace();
    // A pause stops the texture animations, but the world callbacks still run, so the paused scene
    // goes on being drawn.
    UpdateScene(!gSession.paused);

    // The camera; the start-grid sweep stands while the race waits or is paused.
    if (!PausedOffline()) {
        StepCurrentCamera();
        if (!gSplitRaceActive) UpdateRocketView();
        else if (!gSession.paused) StepSplitViewCameras();
    }
    // From here the order decides which view wins: the camera's, then the test views, then the
    // free camera. The projection is set last because it reads the final gRaceView.
    TakeCameraView();

    ApplyRaceTestViews();
    ApplyFreecamView();
    CaptureReplaySample();
    profiler.EndSection(UPDATE_SCENE);
    profiler.EndFrame();

    SetRaceProjection();
}

void UpdateBackgroundRace()
{
    ++gFrameCounter;
    gRaceFrameMs = gFrameMs;
    gRaceFrameDt = gFrameDt;
    ResetFrameCounters();
    // During an online or split race the background race does not advance, though its scene and
    // camera view are still prepared.
    const bool logic = !gInOnlineRace && !gSplitRaceActive;
    if (logic) {
        UpdateMessageDrum();
        gSlickRegionCount = 0;
        UpdateRaceOrderAndObjects();
        RunPhysicsSteps();
        UpdateTriggers();
        UpdateRaceTimers();
        UpdatePickups();
        UpdateSparks();
    }
    UpdateScene(logic);
    if (logic) UpdateBackgroundRaceCamera();
    const float frameDt = gFrameDt;
    // The camera is still stepped, but with no time passing, so it holds its place while the logic
    // stands.
    if (!logic) gFrameDt = 0.0f;
    StepCurrentCamera();
    gFrameDt = frameDt;
    TakeCameraView();
    SetRaceProjection();
}

void StepCarAsCpu(WORLD_OBJECT* body)
{
    PLAYER_SLOT* owner = body ? body->owner : nullptr;
    if (!owner) return;
    const int32_t type = owner->type;
    // The slot poses as a CPU player for this one call, so the AI steers a car of another type.
    // The real type must return straight afterwards, since other code picks its handling by it.
    owner->type = PLAYER_CPU;
    UpdateAIPlayerFrame(body);
    owner->type = type;
}

bool IsViewedPlayerFinished() { return gViewPlayer && gViewPlayer->finishTimeMs != 0; }

void ResetRaceFrameCounters() { ResetFrameCounters(); }

void PrepareReplayFrameView()
{
    // Prepares a frame without advancing anything: no physics, and the camera is taken where it
    // stands. The draw list is reset before the shown warps are registered.
    ResetWorldDrawList();
    RegisterShownWarps();
    UpdateLights();
    RunWorldUpdateCallbacks();
    TakeCameraView();
    SetRaceProjection();
}

void RequireRaceFrame() {}
