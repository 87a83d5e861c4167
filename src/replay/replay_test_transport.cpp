// The viewer and transport steps, on a viewed replay: moving the position,
// the buttons through the scripted input, the cameras, the timing of every
// playback mode and scrubbing while paused.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/audio_services.h"
#include "audio/mixer.h"
#include "audio/sound_events.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "race/cameras.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "replay/file/replay_frames.h"
#include "replay/file/replay_header.h"
#include "replay/replay_load.h"
#include "replay/replay_particle_cache.h"
#include "replay/replay_playback.h"
#include "replay/replay_services.h"
#include "replay/replay_test_steps.h"
#include "replay/replay_viewer.h"

namespace {

constexpr float kBenchFrameDt = 1.0f / 60.0f;
constexpr int32_t kBenchUpdates = 120;
// 30 updates of 1/60 s make half a second, the 500 ms used in the expected position of AudioScrub.
constexpr int32_t kScrubUpdates = 30;

void Fail(const char* message) { throw std::runtime_error(message); }

uint32_t Duration() { return gReplayHeader.durationMs; }

// The clamp keeps the table lookup in range whatever the index holds.
double Speed() { return ReplaySpeeds[std::clamp(gReplaySpeedIndex, 0, REPLAY_SPEED_COUNT - 1)]; }

// One viewer frame with the scripted action.
void ViewerFrame(int32_t action)
{
    gLocalInputs[0].menuAction = action;
    UpdateReplayViewer();
}

// The viewer state a check changes, put back when it ends.
struct SavedTransport {
    // The initialisers read the globals when an object is made, so declaring one takes the
    // snapshot. It has no destructor: the values go back only when Restore is called.
    bool paused = gReplayPaused;
    int32_t selected = gReplaySelectedButton;
    int32_t speed = gReplaySpeedIndex;
    double position = gReplayPositionMs;
    float frameDt = gFrameDt;
    float rate = gReplayScriptedRate;
    bool hidden = gReplayOverlayHidden;
    void Restore() const
    {
        gReplayPaused = paused;
        gReplaySelectedButton = selected;
        gReplaySpeedIndex = speed;
        gReplayPositionMs = position;
        gFrameDt = frameDt;
        gReplayScriptedRate = rate;
        gReplayOverlayHidden = hidden;
        // Not a saved value: the scripted input is always left at -1, the value the checks pass
        // for a frame without an action.
        gLocalInputs[0].menuAction = -1;
    }
};

void ShowRestored(const SavedTransport& saved)
{
    // The variables go back first, since the forced show uses the restored position and Speed()
    // the restored index. Sound pitch and last rate are then set to that same speed, so no
    // scrubbing rate lingers.
    saved.Restore();
    ShowReplayTime(true, gReplayPositionMs);
    SetGlobalSoundPitchScale(float(Speed()));
    gReplayLastRate = float(Speed());
}

// ---- the render switches ARCHIVE_CHECK compares -------------------------------------

void DirtyRender()
{
    const MENU_RACE_OPTIONS& configured = gMenuRaceOptions;
    // Each switch is set to the opposite of the configured one, so it differs under any
    // configuration and Check can tell whether playback set it back.
    gRenderOptions.envMapping = configured.envMapping ? 0 : 1;
    gRenderOptions.mirrors = configured.mirrors ? 0 : 1;
    gRenderOptions.trackInstances = configured.trackInstances ? 0 : 1;
}

// ---- the buttons ---------------------------------------------------------------------

void ControlsCheck()
{
    const SavedTransport saved;
    // The destructor restores the state when one of the checks below throws as well. It also sets
    // the frame index to -1, which Check treats as no frame shown.
    struct Restore {
        const SavedTransport& saved;
        ~Restore()
        {
            saved.Restore();
            gReplayFrameIndex = -1;
        }
    } restore{saved};
    // With no frame time and no scripted rate, the frames below carry button presses but no
    // playback time.
    gFrameDt = 0.0f;
    gReplayScriptedRate = 0.0f;

    gReplaySelectedButton = REPLAY_BUTTON_PLAY;
    const bool paused = gReplayPaused;
    ViewerFrame(MENU_CONFIRM);
    if (gReplayPaused == paused) Fail("Replay play/pause button failed");
    // The first press must change the pause flag and Start must change it back, so the pair works
    // from either starting state.
    ViewerFrame(MENU_START);
    if (gReplayPaused != paused) Fail("Replay Start button failed");

    const double lowTrigger = ReplayTriggerSpeed(0.2), midTrigger = ReplayTriggerSpeed(0.5);
    // Trigger values of 0 and 0.04 must give no speed at all, a full pull exactly 16, and values
    // between must rise with the pull.
    if (ReplayTriggerSpeed(0.0) != 0.0 || ReplayTriggerSpeed(0.04) != 0.0 || ReplayTriggerSpeed(1.0) != 16.0 ||
        !(lowTrigger < midTrigger && midTrigger < 16.0))
        Fail("Replay analog transport response failed");
    // For a 10000 ms replay, points left and right of the timeline clamp to 0 and 10000, and 320
    // falls in the middle at 5000. A replay of zero length must give 0.
    if (ReplayTimelineTimeAt(10000, -50.0) != 0.0 || ReplayTimelineTimeAt(10000, 900.0) != 10000.0 ||
        ReplayTimelineTimeAt(10000, 320.0) != 5000.0 || ReplayTimelineTimeAt(0, 38.0) != 0.0)
        Fail("Replay timeline dragging bounds failed");

    gReplaySelectedButton = REPLAY_BUTTON_HIDE;
    const bool hidden = gReplayOverlayHidden;
    ViewerFrame(MENU_CONFIRM);
    if (gReplayOverlayHidden == hidden) Fail("Replay hide HUD failed");
    ViewerFrame(MENU_CONFIRM);
    if (gReplayOverlayHidden != hidden) Fail("Replay restore HUD failed");

    gReplaySelectedButton = REPLAY_BUTTON_SPEED;
    const int32_t speed = gReplaySpeedIndex;
    ViewerFrame(MENU_CONFIRM);
    // The speed wraps round: from the last index the button goes back to 0.
    if (gReplaySpeedIndex != (speed + 1) % REPLAY_SPEED_COUNT) Fail("Replay speed button failed");
    std::printf("PASS replay transport: play, pause, analog speed, timeline bounds and playback speed\n");
}

// ---- the cameras ---------------------------------------------------------------------

void CameraViews()
{
    const int32_t mode = gReplayCameraMode;
    // The camera mode is put back and applied again on every way out, including a failure halfway
    // through the loop.
    struct Restore {
        int32_t mode;
        ~Restore()
        {
            gReplayCameraMode = mode;
            ApplyReplayCamera();
        }
    } restore{mode};
    const int32_t entry = gReplayFollowedEntry;
    // Null for an entry outside the slots or a slot without a car; the first pass of the loop then
    // fails.
    const WORLD_OBJECT* car =
        entry >= 0 && entry < PLAYER_SLOT_COUNT ? gPlayerSlots[entry].body : nullptr;
    for (int32_t m = 0; m < 4; m++) {
        gReplayCameraMode = m;
        ApplyReplayCamera();
        const CAMERA* c = gCurrentCamera;
        if (!c || !car || c->target != car) Fail("Replay does not use the driving camera views");
        const int32_t view = ReplayCameraView(m);
        // A negative view means the mode has no driving view, so the camera must be in node mode
        // and the offset test does not apply.
        if (view < 0) {
            if (c->mode != CAMERA_MODE_NODE) Fail("Replay does not use the driving camera views");
            continue;
        }
        const int32_t expectedMode = view == 2 ? CAMERA_MODE_ATTACHED : CAMERA_MODE_FOLLOW;
        if (c->mode != expectedMode) Fail("Replay does not use the driving camera views");
        // Straight after a switch the offset must already equal its target; a difference would be
        // left over from the mode before.
        if (c->offset.x != c->targetOffset.x || c->offset.y != c->targetOffset.y || c->offset.z != c->targetOffset.z)
            Fail("Replay driving camera inherited a stale offset");
    }
    std::printf("PASS replay cameras: native far, close, cockpit and replay rail views\n");
}

// ---- timing every playback mode -----------------------------------------------------------

void TransportBench()
{
    const SavedTransport saved;
    struct Mode {
        int32_t speedIndex;
        float rate;
    };
    // The first five rows play at each speed index without scrubbing. The last four scrub forward
    // and back at rates 2 and 16 with the speed index held at 2.
    const Mode modes[] = {{0, 0.0f}, {1, 0.0f}, {2, 0.0f}, {3, 0.0f}, {4, 0.0f},
                          {2, 2.0f}, {2, -2.0f}, {2, 16.0f}, {2, -16.0f}};
    bool overBudget = false, rebuilt = false;
    for (int32_t m = 0; m < int32_t(std::size(modes)); m++) {
        gReplayPaused = false;
        gReplaySpeedIndex = modes[m].speedIndex;
        gReplayScriptedRate = modes[m].rate;
        // Every mode starts in the middle, which leaves room to run in both directions.
        gReplayPositionMs = 0.5 * Duration();
        ShowReplayTime(true, gReplayPositionMs);
        // Read after the positioning seek, so that only seeks made by the timed updates count.
        const uint64_t seeks = gReplaySeekCount;
        gFrameDt = kBenchFrameDt;
        std::vector<double> times;
        for (int32_t i = 0; i < kBenchUpdates; i++) {
            const auto start = std::chrono::steady_clock::now();
            ViewerFrame(-1);
            times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
            gFrameDt = kBenchFrameDt;
        }
        // Forward scrubbing at +2 stays within the 250 ms a frame that
        // playback simulates forward; +16 moves 266.7 ms a frame and re-seeks.
        if (m == 5 && gReplaySeekCount != seeks) rebuilt = true;
        // Tested after each mode, so that an overrun in one is not hidden by a smaller cache in a
        // later one.
        if (gReplayDecodeContext.cachedBytes > REPLAY_DECODE_CACHE_LIMIT ||
            gReplayParticleCacheBytes > REPLAY_PARTICLE_CACHE_BUDGET)
            overBudget = true;
        double sum = 0.0;
        for (double t : times) sum += t;
        // Sorting makes the percentile a plain lookup: 95 percent of the 120 updates is index 114,
        // so a change to kBenchUpdates must change that index too.
        std::sort(times.begin(), times.end());
        std::printf("REPLAY BENCH mode=%d mean=%.3f p95=%.3f max=%.3f ms raw=%zu cache=%zu\n", m,
                    sum / double(times.size()), times[114], times.back(), gReplayDecodeContext.last.size(),
                    size_t(gReplayDecodeContext.cachedBytes));
    }
    std::fflush(stdout);
    ShowRestored(saved);
    // Failures wait in flags until here because nothing restores the state on a throw from inside
    // the loop.
    if (rebuilt) Fail("Forward scrubbing rebuilt the scene");
    if (overBudget) Fail("Replay transport cache exceeded its memory budget");
}

// ---- scrubbing while paused ---------------------------------------------------------------

void AudioScrub()
{
    const SavedTransport saved;
    SeekReplayForTest(0.5 * Duration());
    bool failed = false;
    for (const float rate : {2.0f, -2.0f}) {
        // The start is read again for each rate, so the reverse run begins where the forward run
        // ended.
        const double start = gReplayPositionMs;
        gReplayScriptedRate = rate;
        for (int32_t i = 0; i < kScrubUpdates; i++) {
            gFrameDt = kBenchFrameDt;
            ViewerFrame(-1);
        }
        // At rate 2, half a second moves the position by 1000 ms: from 30000 to 31000, then back
        // to 30000. The clamp covers replays too short for the full distance.
        const double expected = std::clamp(start + double(rate) * 500.0, 0.0, double(Duration()));
        // Beyond landing within 0.1 ms, the replay must still be paused and no longer marked as
        // scrubbing.
        if (std::fabs(gReplayPositionMs - expected) > 0.1 || !gReplayPaused || gReplayScrubbing) failed = true;
    }
    ShowRestored(saved);
    // The voices follow the restored pause flag; without an audio device object there is nothing
    // to set.
    if (gAudio) SetAllVoicesPaused(gAudio, gReplayPaused);
    if (failed) Fail("Paused replay scrubbing failed or left transport state active");
    std::printf("PASS replay audio transport: continuous forward/reverse scrubbing while paused\n");
}

void At(const std::string& argument)
{
    double ms = 0.0;
    if (!ParseReplayTestTime(argument, Duration(), &ms)) throw std::runtime_error("Invalid replay test time: " + argument);
    SeekReplayForTest(ms);
}

} // namespace

void SeekReplayForTest(double ms)
{
    gReplayPaused = true;
    gReplayPositionMs = ms;
    ShowReplayTime(true, ms);
}

void RunReplayTransportStep(const REPLAY_TEST_CALL& call)
{
    // Leaving and flipping the render switches come before the playback test because neither needs
    // a viewed replay.
    if (call.step == REPLAY_STEP_EXIT) {
        gRaceEndRequest = 1;
        return;
    }
    if (call.step == REPLAY_STEP_DIRTY_RENDER) {
        DirtyRender();
        return;
    }
    if (!gReplayViewing) throw std::runtime_error("Replay viewer step requires playback");
    switch (call.step) {
    case REPLAY_STEP_AT: At(call.argument); break;
    case REPLAY_STEP_SEEK:
        // Unlike the AT step, this and the rewind only set the flag and the position and do not
        // show the frame themselves.
        gReplayPaused = true;
        gReplayPositionMs = 0.75 * Duration();
        break;
    case REPLAY_STEP_REWIND:
        gReplayPaused = true;
        gReplayPositionMs = 0.0;
        break;
    case REPLAY_STEP_CONTROLS_CHECK: ControlsCheck(); break;
    case REPLAY_STEP_CHECK_PLAYER:
        // This and the camera check press nothing; they test what an earlier scripted input has
        // left behind.
        if (gReplayFollowedEntry == gRaceSetup.localEntry) Fail("Replay player button did not switch player");
        break;
    case REPLAY_STEP_CHECK_CAMERA:
        if (gReplayCameraMode != 1) Fail("Replay camera button did not switch camera");
        break;
    case REPLAY_STEP_CAMERA_VIEWS: CameraViews(); break;
    case REPLAY_STEP_TRANSPORT_BENCH: TransportBench(); break;
    case REPLAY_STEP_AUDIO_SCRUB: AudioScrub(); break;
    default: break;
    }
    std::fflush(stdout);
}
