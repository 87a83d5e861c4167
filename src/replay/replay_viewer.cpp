// One frame of a viewed replay: controls, position, sounds, camera, and the
// frame prepared as the race update would.
#include "replay/replay_viewer.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>

#include "audio/audio_services.h"
#include "audio/mixer.h"
#include "audio/sound_events.h"
#include "physics/player_frame.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"
#include "race/camera_nodes.h"
#include "race/cameras.h"
#include "race/race_frame.h"
#include "race/race_load.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "render/draw_list.h"
#include "replay/file/replay_folder.h"
#include "replay/file/replay_frames.h"
#include "replay/file/replay_stream.h"
#include "replay/file/replay_header.h"
#include "replay/replay_load.h"
#include "replay/replay_playback.h"
#include "replay/replay_services.h"

namespace {

// Advances a viewed replay by one frame and brings sound and camera into line with it.
// UpdateReplayViewer takes an intent from the devices or the script, lets a button act, moves
// gReplayPositionMs, shows that time, then handles sounds, the camera and the prepared view, in
// that order. The camera steps borrow gFrameDt and put it back afterwards. While rewinding, a
// small time budget goes to reading earlier frames into the decoding cache.
ReplayViewerDevices ReadDevices()
{
    ReplayViewerDevices d{};
    d.keys = gDeviceInput.keys;
    d.pad = &gDeviceInput.lastPad;
    SDL_Window* focus = SDL_GetKeyboardFocus();
    d.focused = focus != nullptr;
    d.inputBlocked = gRebindAction >= 0 || gWaitInputRelease;
    int mx = 0, my = 0;
    d.mouseDown = (SDL_GetMouseState(&mx, &my) & SDL_BUTTON(SDL_BUTTON_LEFT)) != 0;
    int w = 1, h = 1;
    if (focus) SDL_GetWindowSize(focus, &w, &h);
    ReplayMouseToCanvas(float(mx), float(my), w, h, gAspectScale, &d.mouseX, &d.mouseY);
    return d;
}

// The recorded sounds of the frames passed between two positions, in the
// direction of play.
void PlayPassedFrameSounds(double from, double to)
{
    // The interval is open at lo and closed at hi, so steps that join up sound a frame once: 100
    // to 150 and then 150 to 200 plays a frame at 150 in the first step alone.
    const double lo = std::min(from, to), hi = std::max(from, to);
    const size_t n = std::min(gReplayFrameTimes.size(), gReplayFrameSounds.size());
    if (to >= from) {
        for (size_t i = 0; i < n; ++i)
            if (gReplayFrameTimes[i] > lo && gReplayFrameTimes[i] <= hi) PlayReplaySounds(gReplayFrameSounds[i]);
    } else {
        // The unsigned index is tested before it is decremented, so the loop ends cleanly after
        // frame 0 and does nothing when n is 0.
        for (size_t i = n; i-- > 0;)
            if (gReplayFrameTimes[i] > lo && gReplayFrameTimes[i] <= hi) PlayReplaySounds(gReplayFrameSounds[i]);
    }
}

void SetEffectVoicesPaused(bool paused)
{
    if (gAudio) SetAllVoicesPaused(gAudio, paused);
}

std::chrono::steady_clock::time_point gPrefetchStart;

bool IsFrameCached(int32_t frame)
{
    // Frames out of range count as cached, which keeps the prefetch from passing them to
    // ReadFrameAhead, where the offset is indexed unchecked.
    if (frame < 0 || size_t(frame) >= gReplayFrameOffsets.size()) return true;
    return gReplayDecodeContext.cache.count(gReplayFrameOffsets[size_t(frame)]) != 0;
}

void ReadFrameAhead(int32_t frame)
{
    // A stream left in a failed state would ignore the seek, so its flags are cleared first.
    gReplayStream.clear();
    gReplayStream.seekg(std::streamoff(gReplayFrameOffsets[size_t(frame)]));
    try {
        ReadReplayFrameBytes(gReplayStream, gReplayHeader, gReplayDecodeContext, 0);
    } catch (const std::exception&) {
        // a damaged frame is reported when playback reaches it
    }
}

double PrefetchElapsedMs()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - gPrefetchStart).count();
}

} // namespace

int32_t PrefetchReplayBlockBefore(int32_t frameIndex, uint64_t lastStateBytes, const ReplayPrefetchOps& ops,
                                  double budgetMs)
{
    // Rounds down to the start of the block: frame 100 gives b = 96, and the loop then covers
    // frames 48 to 95.
    const int32_t b = frameIndex < 0 ? 0 : frameIndex / 48 * 48;
    // With 96 states the limit admits states of up to 349525 bytes. Frames of the first block have
    // nothing before them.
    if (b <= 0 || lastStateBytes * 96 > 33554432u) return 0;
    int32_t reads = 0;
    for (int32_t f = b - 48; f < b && reads < 3; ++f) {
        // The time is checked before a read, not during it, so one slow read can still overrun the
        // budget.
        if (ops.elapsedMs() >= budgetMs) break;
        if (ops.isCached(f)) continue;
        ops.read(f);
        ++reads;
    }
    return reads;
}

void ApplyReplayCamera()
{
    if (gReplayFollowedEntry < 0 || gReplayFollowedEntry >= PLAYER_SLOT_COUNT) return;
    PLAYER_SLOT* slot = &gPlayerSlots[gReplayFollowedEntry];
    // The view player changes even when there is no camera or body to place.
    gViewPlayer = slot;
    if (!gCurrentCamera || !slot->body) return;
    const int32_t view = ReplayCameraView(gReplayCameraMode);
    if (view < 0) SetNodeCamera(gCurrentCamera, slot->body);
    else SetCameraByType(gCurrentCamera, slot->body, view);
    PlaceReplayCamera();
}

void PlaceReplayCamera()
{
    if (!gCurrentCamera) return;
    // With no time passing: a paused viewer does not step the camera, and the
    // track-side camera takes its node only in a step.
    const float frameDt = gFrameDt;
    // StepCamera takes its time from the global, so that is zeroed for the call and then restored
    // for the rest of the frame.
    gFrameDt = 0.0f;
    StepCamera(gCurrentCamera);
    gFrameDt = frameDt;
}

void UpdateReplayViewer()
{
    const uint32_t duration = gReplayHeader.durationMs;
    bool seek = gReplayFrameIndex < 0;
    // Both values are taken before the controls run, because a button can flip the pause and a
    // drag writes the position directly.
    const bool pausedAtEntry = gReplayPaused;
    const double positionAtEntry = gReplayPositionMs;
    ResetRaceFrameCounters();

    const ReplayViewerIntent intent = gReplayTestMode ? ScriptedReplayViewerControls(gLocalInputs[0].menuAction)
                                                      : ReadReplayViewerControls(ReadDevices(), duration);
    seek = seek || intent.seek;
    // Buttons act before the position advances, so a pause or a new speed already counts in this
    // frame.
    if (intent.activate >= 0 && ActivateReplayButton(intent.activate, duration, gRaceSetup.entryCount)) return;

    const double rate = intent.rate;
    if (AdvanceReplayPosition(rate, gFrameDt, duration)) seek = true;
    if (seek || gReplayPaused != pausedAtEntry) SetEffectVoicesPaused(gReplayPaused);
    // Reaching the end in normal play pauses inside AdvanceReplayPosition, so that last step does
    // not count as moving although the position changed.
    const bool moving = !gReplayDraggingTimeline && gReplayPositionMs != positionAtEntry &&
                        !(gReplayPaused && rate == 0.0);

    const float r = rate != 0.0 ? float(rate) : float(ReplaySpeeds[std::clamp(gReplaySpeedIndex, 0, 4)]);
    // One-shot sounds are cut when the direction flips, for example from 1 to -2.
    if ((r < 0.0f) != (gReplayLastRate < 0.0f)) StopOneShotSounds();
    gReplayLastRate = r;
    SetGlobalSoundPitchScale(r);

    // Steps above 500 ms do not count as scrubbing: at rate 16 a 16 ms frame moves 256 ms and
    // qualifies, while a 50 ms frame moves 800 ms and plays no passed sounds.
    gReplayScrubbing = rate != 0.0 && std::fabs(gReplayPositionMs - positionAtEntry) <= 500.0;
    ShowReplayTime(seek, gReplayPositionMs);
    if (gReplayScrubbing && moving) PlayPassedFrameSounds(positionAtEntry, gReplayPositionMs);
    if (moving) {
        SetEffectVoicesPaused(false);
        for (PLAYER_SLOT* p = gPlayerList; p; p = p->next) UpdateCarSounds(p);
    } else {
        SetEffectVoicesPaused(true);
    }
    gSession.paused = 0;

    if (!(gReplayPaused && !seek && rate == 0.0) && gCurrentCamera) {
        const float frameDt = gFrameDt;
        // The camera runs at the size of the rate, without its sign, and at most 0.05 s per step:
        // rate -2 with 0.016 s gives 0.032 s.
        gFrameDt = std::min(std::fabs(r) * frameDt, 0.05f);
        StepCamera(gCurrentCamera);
        gFrameDt = frameDt;
    }
    gReplayScrubbing = false;

    if (rate < 0.0) {
        // PrefetchElapsedMs measures from this moment, so it must be set before the call.
        gPrefetchStart = std::chrono::steady_clock::now();
        PrefetchReplayBlockBefore(gReplayFrameIndex, gReplayDecodeContext.last.size(),
                                  {IsFrameCached, ReadFrameAhead, PrefetchElapsedMs}, 1.0);
    }

    PrepareReplayFrameView();
    // Clears the menu action so that the next frame does not carry it out again.
    gLocalInputs[0].menuAction = -1;
}
