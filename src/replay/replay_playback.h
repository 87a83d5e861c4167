// The playback clock's frames: A the latest frame not after the applied time,
// B the frame after it (at the last frame a copy of A), read on demand from
// the installed replay through the cached decoding context. Main thread only.
#pragma once
#include <cstdint>

#include "replay/file/replay_state.h"

extern ReplayState gReplayFrameA;
extern ReplayState gReplayFrameB;
extern int32_t gReplayFrameIndex;   // the frame in A, -1 none
extern double gReplayAppliedMs;     // playback time the world has been advanced to, -1 nothing applied
extern uint64_t gReplaySeekCount;   // re-seeks so far

// Reads frame i into A and frame i + 1 (A again at the last frame) into B.
// A read or decode error is thrown as the frame codec's runtime error.
void LoadReplayFrame(int32_t i);
// The end of a viewing session: the stream closed (its expanded file
// deleted), the frame index, frame sounds, lap markers, frames and particle
// cache emptied.
void CloseReplayPlayback();
// A viewed race just loaded: no frame held, nothing applied, playing, not
// scrubbing, no star collections.
void ResetReplayPlayback();
// The live particles and trails stored under gReplayFrameIndex, unless the
// cache holds that frame already.
void CacheReplayParticles();

extern ReplayState gReplayDisplayState;   // the state shown this frame
// The viewer's state that playback reads. Scrubbing (a short scrub this frame):
// no sound stop on a re-seek, no camera snap, and the frames passed play no
// sounds (the viewer plays them itself). Paused: the frames passed play none.
extern bool gReplayScrubbing;
extern bool gReplayPaused;

// Brings the world to playback time t (ms): re-seeks when asked, when nothing
// is applied yet, when t lies behind the applied time or more than 250 ms
// ahead; otherwise simulates forward in steps of at most 8 ms, applying each
// frame it passes (and playing its sounds unless this call re-seeked, the
// viewer is paused or scrubbing); then shows the state interpolated at t.
void ShowReplayTime(bool seek, double t);
// Resets the world from frame k: the cached frame's particles when the cache
// holds k, else frame k rounded down to a multiple of 8.
void SeekReplayFrame(int32_t k);
// One step of what frames do not record: the handlers of the objects animated
// between frames, and when dt (s) > 0 particles, aerials, texture animations
// and wind.
void AdvanceReplayEffects(double dt);
