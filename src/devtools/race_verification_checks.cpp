// The built-in checks of the race test commands. Each drives real game code
// on the running race with synthetic frame times and compares what comes out
// with fixed expectations: a PASS line when it holds, its message thrown when
// it does not. Each puts back what it changed before its PASS line, except
// the car switch (the new car stays) and the debug finish (everyone stays
// finished); a failure leaves the race as it got.
#include "devtools/race_verification_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "ai/race_progress.h"
#include "devtools/devtools_services.h"
#include "objects/bomb.h"
#include "objects/battle_star.h"
#include "objects/object_types.h"
#include "objects/objects_services.h"
#include "objects/world_object.h"
#include "online/online_services.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/cameras.h"
#include "race/race_clock.h"
#include "race/race_load.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "race/split_screen.h"
#include "render/draw_list.h"
#include "replay/replay_services.h"
#include "scene/view_state.h"
#include "replay/ghost_cars.h"
#include "vehicle/car_catalogue.h"

namespace {

// Throws and never returns, so code after a failed condition may rely on that condition holding.
void Fail(const char* message) { throw std::runtime_error(message); }

// The flush gets the line out at once, so it is not lost in the buffer if a later step ends the
// process.
void Pass(const char* line)
{
    std::printf("PASS %s\n", line);
    std::fflush(stdout);
}

PLAYER_SLOT& LocalPlayer()
{
    if (!gViewPlayer || !gViewPlayer->body) Fail("Race test commands need a running race");
    return *gViewPlayer;
}

// The clamp keeps loops over participants within gPlayerSlots whatever the setup's entry count
// says.
int32_t ParticipantCount() { return std::clamp(gRaceSetup.entryCount, 0, PLAYER_SLOT_COUNT); }

// The draw list as it was: the checks that run the HUD many times in one
// frame keep only the frame's own draws.
struct DRAW_LIST_MARK {
    // Sizes are taken when the mark is constructed and cut back in the destructor, so a check that
    // throws halfway also drops its extra draws. The lists are only ever shortened: one that has
    // become smaller than its mark stays as it is.
    size_t vertices = gFrameVertices.size();
    size_t batches = gFrameBatches.size();
    ~DRAW_LIST_MARK()
    {
        if (gFrameVertices.size() > vertices) gFrameVertices.resize(vertices);
        if (gFrameBatches.size() > batches) gFrameBatches.resize(batches);
    }
};

} // namespace

// Length of frame number `frame`, counted from 1, in whole milliseconds at `rate` frames per
// second. It is the difference of two rounded-down running totals, so rounding never accumulates.
// At 144 the first three frames last 6, 7 and 7 ms (totals 6, 13, 20), and at 2000 they alternate
// between 0 and 1. Any 2 * rate frames counted from the first add up to exactly 2000 ms. The rate
// must not be 0.
uint32_t BattleCheckFrameMs(int32_t frame, int32_t rate)
{
    return uint32_t(int64_t(frame) * 1000 / rate - int64_t(frame - 1) * 1000 / rate);
}

// Sets the globals as if a four-player split race were being set up over a background race, lets a
// bomb go off in that state, and compares the shake of the four listener cameras before and after.
void TestSplitBackdropBomb()
{
    WORLD_OBJECT* bomb = gObjectList;
    while (bomb && bomb->type != OBJECT_TYPE_BOMB) bomb = bomb->next;
    // The owner is needed as well as the bomb, because its car's bombPhase is written below.
    if (!bomb || !bomb->owner) Fail("Transition regression needs an armed bomb");

    const uint8_t splitRace = gSplitRaceActive, splitSetup = gSplitSetupActive;
    const int32_t players = gSplitPlayerCount, background = gBackgroundRaceActive;
    uint64_t devices[SPLIT_MAX_PLAYERS];
    std::memcpy(devices, gSplitDeviceIds, sizeof devices);
    CAMERA* listeners[4];
    std::memcpy(listeners, gSplitListenerCameras, sizeof listeners);
    // Split views not made yet stand in as cameras of their own, far away,
    // so that a bomb that reached for them would shake them.
    CAMERA sentinels[4] = {};
    for (int32_t i = 0; i < 4; ++i) {
        sentinels[i].pos = {1.0e6f, 1.0e6f, 1.0e6f};
        sentinels[i].shake = -1.0f;
        if (!gSplitListenerCameras[i]) gSplitListenerCameras[i] = &sentinels[i];
    }
    // Read after the empty entries are filled, since each of the four pointers is followed here.
    float listenerShakes[4];
    for (int32_t i = 0; i < 4; ++i) listenerShakes[i] = gSplitListenerCameras[i]->shake;

    gSplitRaceActive = 1;
    gSplitSetupActive = 1;
    gSplitPlayerCount = 4;
    gBackgroundRaceActive = 1;
    // Shared by the normal and the throwing path. It puts back the split state and the camera
    // pointers.
    auto restore = [&] {
        gSplitRaceActive = splitRace;
        gSplitSetupActive = splitSetup;
        gSplitPlayerCount = players;
        gBackgroundRaceActive = background;
        std::memcpy(gSplitDeviceIds, devices, sizeof devices);
        std::memcpy(gSplitListenerCameras, listeners, sizeof listeners);
    };
    bool touched = false;
    try {
        // With the blast timer at zero and the owner's car in phase 1, the single fuse update
        // below is expected to set the bomb off.
        static_cast<BOMB*>(bomb->data)->blast.timer = 0.0f;
        bomb->owner->car.bombPhase = 1;
        UpdateBombFuse(bomb);
        // The current camera may shake, as it shows the backdrop race itself. This has to run
        // before restore(), which can make entries null again.
        for (int32_t i = 0; i < 4; ++i)
            if (gSplitListenerCameras[i] != gCurrentCamera && gSplitListenerCameras[i]->shake != listenerShakes[i])
                touched = true;
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // Detonation is recognised by the object no longer having the fuse as its frame handler. Both
    // verdicts come after restore(), so a failure here does not leave the split state switched on.
    if (bomb->onFrame == UpdateBombFuse) Fail("Transition bomb did not detonate");
    if (touched) Fail("Transition bomb shook a split-screen camera");
    Pass("split launch: backdrop bomb detonated without accessing split cameras");
}

void CheckViewportFrustum()
{
    // a and b are the horizontal and vertical focal scales relative to the uncorrected ones. Their
    // ratio must be gAspectScale and the larger must be 1, so the correction may only shrink one
    // axis: with an aspect scale of 0.75, a is 0.75 and b is 1. The negated comparisons make a NaN
    // fail as well.
    const float a = gFocalScale.x / (gFocalLength * gViewScale.x);
    const float b = gFocalScale.y / (gFocalLength * gViewScale.y);
    if (!(std::fabs(a / b - gAspectScale) <= 0.0001f) || a > 1.0001f || b > 1.0001f ||
        !(std::fabs(std::max(a, b) - 1.0f) <= 0.0001f))
        Fail("Aspect correction cropped or stretched the baseline camera view");

    struct CANVAS_POINT {
        float x, y;
        bool inside;
    };
    // Points 2 units inside and 20 units outside each edge of a 640 by 480 canvas, at the middle
    // of that edge. The band between them is left untested, so small rounding at an edge does not
    // matter.
    static const CANVAS_POINT kPoints[] = {
        {2, 240, true},    {638, 240, true},   {320, 2, true},    {320, 478, true},
        {-20, 240, false}, {660, 240, false},  {320, -20, false}, {320, 500, false},
    };
    constexpr float kDepth = 1000.0f;
    const VECTOR3 right = MatrixRow(gViewCameraMatrix, 0), up = MatrixRow(gViewCameraMatrix, 1),
                  look = MatrixRow(gViewCameraMatrix, 2);
    for (const CANVAS_POINT& p : kPoints) {
        // Undoes the projection: a canvas offset times depth over focal scale gives the offset in
        // camera space. With centre 320 and a focal scale of 500, canvas x 638 becomes 318 * 1000
        // / 500 = 636 to the right.
        const float x = (p.x - gScreenCentre.x) * kDepth / gFocalScale.x;
        const float y = (p.y - gScreenCentre.y) * kDepth / gFocalScale.y;
        const VECTOR3 world = gViewEye + right * x + up * y + look * kDepth;
        bool culled = false;
        // The positive side of a plane is outside, and one such plane is enough to cull the point.
        for (const PLANE& plane : gViewPlanes)
            if (plane.nx * world.x + plane.ny * world.y + plane.nz * world.z + plane.d > 0.0f) culled = true;
        // Equal flags mean a mismatch either way: a visible point was culled or a hidden one was
        // kept.
        if (culled == p.inside) Fail("Camera culling does not match the rendered viewport");
    }
    Pass("viewport frustum edges");
}

// Runs the HUD for one simulated second at each rate. signTime must fall by 720 per second: from
// 640 to 280 after half a second, then to exactly 0 rather than on to -80.
void CheckArrowTiming()
{
    PLAYER_SLOT& local = LocalPlayer();
    const float frameDt = gFrameDt;
    const int32_t signIndex = local.signIndex;
    const float signTime = local.signTime;
    auto restore = [&] {
        gFrameDt = frameDt;
        local.signIndex = signIndex;
        local.signTime = signTime;
    };
    static const int32_t kRates[] = {30, 60, 144, 500, 1000, 2000};
    try {
        // Lives inside the try block, so the draws of all rates, 3734 HUD passes in total, are
        // trimmed on success and on failure alike.
        DRAW_LIST_MARK mark;
        for (const int32_t rate : kRates) {
            gFrameDt = 1.0f / float(rate);
            local.signIndex = 0;
            local.signTime = 640.0f;
            // The rates are all even, so rate / 2 is exactly half a second. The tolerance below
            // absorbs float error summed over up to 1000 steps.
            for (int32_t i = 0; i < rate / 2; ++i) DrawRaceHud();
            if (!(std::fabs(local.signTime - 280.0f) <= 0.1f)) Fail("Direction arrow timing depends on FPS");
            for (int32_t i = 0; i < rate / 2; ++i) DrawRaceHud();
            if (local.signTime != 0.0f) Fail("Direction arrow did not expire");
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
    Pass("direction arrow timing at 30 to 2000 FPS");
}

// Gives the local player a star of the check's own and steps it directly, with no real time
// passing. The countdown has to follow gRealFrameMs, not gFrameDt.
void CheckBattleTiming()
{
    // A star already in play would be replaced and then destroyed by the cleanup, so there must be
    // none at the start. That is also why gBattleStarObject can simply end as null.
    if (gOnlineSessionActive || gBattleStarObject)
        Fail("Battle timing fixture requires an offline race without a fox");
    PLAYER_SLOT& local = LocalPlayer();
    const uint32_t realFrameMs = gRealFrameMs, timeLeft = local.battleTimeLeftMs;
    const int32_t paused = gSession.paused;
    const float frameDt = gFrameDt;

    GiveBattleStar(nullptr, nullptr, &local);
    WORLD_OBJECT* star = gBattleStarObject;
    if (!star) Fail("Battle timing fixture requires an offline race without a fox");
    static const int32_t kRates[] = {30, 60, 144, 500, 1000, 2000};
    for (const int32_t rate : kRates) {
        local.battleTimeLeftMs = 120000;
        gFrameDt = 1.0f / float(rate);
        // Two simulated seconds. The frame lengths sum to exactly 2000 ms, so 120000 must become
        // 118000 with no tolerance.
        for (int32_t k = 1; k <= 2 * rate; ++k) {
            gRealFrameMs = BattleCheckFrameMs(k, rate);
            UpdateCarriedStar(star);
        }
        if (local.battleTimeLeftMs != 118000) Fail("Battle countdown depends on FPS");
    }
    // A slow frame whose simulation step is shorter than its real time: 250 ms against 50 ms. The
    // countdown must lose the full 250, giving 117750; following gFrameDt would give 117950.
    gRealFrameMs = 250;
    gFrameDt = 0.05f;
    UpdateCarriedStar(star);
    if (local.battleTimeLeftMs != 117750) Fail("Battle countdown loses time during a slow frame");
    // gRealFrameMs is still 250, so a countdown that ignored the pause would show at once.
    gSession.paused = 1;
    UpdateCarriedStar(star);
    if (local.battleTimeLeftMs != 117750) Fail("Offline pause advances battle countdown");

    DestroyObject(star);
    // The holder marks on the player and the car are cleared by hand along with the object, so the
    // player does not go on counting as the carrier.
    local.starHolder = 0;
    local.car.starTimer = 0.0f;
    gRealFrameMs = realFrameMs;
    local.battleTimeLeftMs = timeLeft;
    gSession.paused = paused;
    gFrameDt = frameDt;
    gBattleStarObject = nullptr;
    Pass("Battle countdown at 30 to 2000 FPS, slow frames and pause");
}

namespace {

// The folder of the local car's catalogue entry, after checking the index.
std::string LocalCarFolder(const PLAYER_SLOT& local)
{
    const int32_t car = local.car.carInfoIndex;
    // The sign is tested first, because a negative index cast to size_t would turn into a huge
    // one.
    if (car < 0 || size_t(car) >= gCarCatalogue.size()) Fail("Invalid car catalogue index");
    return CatalogueFolderName(gCarCatalogue[size_t(car)]);
}

} // namespace

void CheckDebugCarSwitch()
{
    PLAYER_SLOT& local = LocalPlayer();
    // A copy, not a reference, since the switch works on this same body. The comparison afterwards
    // is exact: the car must not move at all.
    const VECTOR3 at = local.body->body.pos;
    ExecuteConsoleCommand("/switchcar car06", true);
    if (gSelectedCar != local.car.carInfoIndex) Fail("Debug car selection did not match the live car");
    if (LocalCarFolder(local) != "car06") Fail("Debug switch did not load the requested car");
    const VECTOR3 now = local.body->body.pos;
    if (now.x != at.x || now.y != at.y || now.z != at.z) Fail("Debug switch moved the car");
    // A folder that does not exist and points outside the car folder must be refused, leaving the
    // car from the first switch in place.
    ExecuteConsoleCommand("/switchcar ../missing", true);
    if (LocalCarFolder(local) != "car06") Fail("Invalid debug command changed car");
    Pass("debug live car swap and invalid folder handling");
}

// Assigns race places that differ from slot order, so that a finish ranking by slot would be
// noticed. With four entries and the local player in slot 0, slots 1, 2 and 3 get places 3, 2 and
// 1.
void CheckDebugFinishRace()
{
    PLAYER_SLOT& local = LocalPlayer();
    const int32_t count = ParticipantCount();
    local.progress.racePlace = 0;
    for (int32_t j = 1; j < count; ++j)
        if (&gPlayerSlots[j] != &local) gPlayerSlots[j].progress.racePlace = count - j;

    // Neither a bad argument nor a call with false as its second argument may finish anyone. The
    // test below needs a local player who has not finished before the check starts.
    ExecuteConsoleCommand("/finishrace invalid", true);
    ExecuteConsoleCommand("/finishrace", false);
    if (local.finishTimeMs != 0) Fail("Invalid finish command changed race results");

    ExecuteConsoleCommand("/finishrace", true);
    for (int32_t i = 0; i < count; ++i) {
        const PLAYER_SLOT& p = gPlayerSlots[i];
        if (p.type == PLAYER_NONE) continue;
        // Everyone present must have a finish time, and the finishing place must equal the running
        // place set above.
        if (p.finishTimeMs == 0 || p.finishPlace != p.progress.racePlace)
            Fail("Debug finish did not preserve race standings");
    }
    const uint32_t finished = local.finishTimeMs;
    ExecuteConsoleCommand("/finishrace", true);
    if (local.finishTimeMs != finished) Fail("Repeated finish command changed results");
}

// Puts the car at x with the race clock at clockMs and records one ghost sample there. The clock
// and position stay changed, so the caller has to put them back.
void CaptureTrialSample(PLAYER_SLOT* local, float x, uint32_t clockMs)
{
    local->progress.timingPending = 0;   // the attempt counts again
    gRaceClockMs = clockMs;
    local->body->body.pos.x = x;
    if (!CaptureGhostSample(&local->car)) Fail("Trial regression sample was not recorded");
}

namespace {

// Holds the bytes themselves, not pointers into gGhostBuffers, so later writes to the stored ghost
// can be detected. Three samples are enough for the lap built by the trial check: two captured and
// one at the lap end.
struct STORED_GHOST_COPY {
    GHOST_INFO info;
    GHOST_SAMPLE samples[3];
};

STORED_GHOST_COPY CopyStoredGhost()
{
    STORED_GHOST_COPY copy;
    std::memcpy(&copy.info, gGhostBuffers.stored, sizeof copy.info);
    std::memcpy(copy.samples, gGhostBuffers.storedSamples, sizeof copy.samples);
    return copy;
}

bool SameStoredGhost(const STORED_GHOST_COPY& copy)
{
    return std::memcmp(&copy.info, gGhostBuffers.stored, sizeof copy.info) == 0 &&
           std::memcmp(copy.samples, gGhostBuffers.storedSamples, sizeof copy.samples) == 0;
}

void BeginTrialRecording(PLAYER_SLOT& local) { SetRecordingGhostOwner(local.car.carInfoIndex, local.playerName); }

} // namespace

// Takes the ghost recorder through aborted attempts, a clean lap and another aborted attempt,
// checking the recording and the stored ghost after each stage. Ghost records are emptied at the
// start and again at the end, so a best ghost held before the check is not kept.
void TestTrialReposition()
{
    PLAYER_SLOT& local = LocalPlayer();
    if (gSession.gameMode != GAME_MODE_TIME_TRIAL || !gGhostsEnabled)
        Fail("Trial reposition test requires a loaded time trial");
    const uint32_t clock = gRaceClockMs;
    const int32_t lastLap = local.car.lastLapMs;
    const int32_t lapStart = local.car.lapStartMs;
    const int32_t trialGhost = gSession.trialGhost;
    gSession.trialGhost = 1;
    ResetGhostRecords();
    BeginTrialRecording(local);

    // Aborted attempts: put back after two samples each, they leave nothing.
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Aborted attempts use negative x and the clean one positive x, so a leftover sample is
        // recognisable by its position. Repeating the attempt shows whether leftovers add up.
        CaptureTrialSample(&local, -1000.0f, 0);
        CaptureTrialSample(&local, -1100.0f, 100);
        RepositionCarOnTrack(&local);
        // CaptureTrialSample cleared timingPending, so a nonzero value here must come from the
        // reposition.
        if (gGhostBuffers.recording->sampleCount != 0 || local.progress.timingPending == 0 || gGhostCar)
            Fail("Aborted first trial attempt survived reposition");
    }
    // A clean attempt records only its own samples.
    CaptureTrialSample(&local, 1000.0f, 0);
    // The recording is not begun again before the clean attempt: after a reposition it has to be
    // ready for new samples as it is.
    CaptureTrialSample(&local, 1100.0f, 100);
    const GHOST_SAMPLE* recorded = gGhostBuffers.recordingSamples;
    if (gGhostBuffers.recording->sampleCount != 2 || recorded[0].timeMs != 0 || recorded[0].pos[0] != 1000 ||
        recorded[1].timeMs != 100 || recorded[1].pos[0] != 1100)
        Fail("New trial recording contains an abandoned attempt");
    // Its lap ends and becomes the best ghost.
    gRaceClockMs = 200;
    // Faked lap of 200 ms. The order matters: the lap-end sample completes the recording as its
    // third, the lap is then kept as the stored ghost, and only then can a ghost car be spawned
    // from it.
    local.car.lastLapMs = 200;
    local.car.lapStartMs = gRaceStartMs;
    RecordGhostLapEndSample(&local);
    KeepLapAsGhost();
    SpawnGhostCar();
    if (!gGhostCar || !gGhostValid || gGhostBuffers.stored->sampleCount != 3)
        Fail("Clean completed trial did not produce a best ghost");
    // A later aborted attempt leaves that ghost as it was.
    const STORED_GHOST_COPY best = CopyStoredGhost();
    // Starts a fresh recording, so the next samples should go there and not into the ghost just
    // kept.
    BeginTrialRecording(local);
    CaptureTrialSample(&local, -2000.0f, 0);
    CaptureTrialSample(&local, -2100.0f, 100);
    RepositionCarOnTrack(&local);
    // Unlike in the first attempts, the ghost car must still exist here: only the recording may be
    // emptied.
    if (gGhostBuffers.recording->sampleCount != 0 || !gGhostCar || !SameStoredGhost(best))
        Fail("Reposition damaged the best ghost or retained the next failed attempt");

    ResetGhostRecords();
    // Brings the car back from its faked x positions. The clock and lap values are restored
    // afterwards, so nothing the reposition writes to them remains.
    RepositionCarOnTrack(&local);
    gRaceClockMs = clock;
    local.car.lastLapMs = lastLap;
    local.car.lapStartMs = lapStart;
    gSession.trialGhost = trialGhost;
    Pass("trial: aborted attempts cleared without a ghost; clean lap and existing best preserved");
}
