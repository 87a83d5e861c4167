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
// The live particles and trails stored under gReplayFrameIndex, unless the
// cache holds that frame already.
void CacheReplayParticles();

extern ReplayState gReplayDisplayState;   // the state shown this frame
extern bool gReplayScrubbing;             // the viewer drags the timeline: no sound stops, no camera snap

// Brings the world to playback time t (ms): re-seeks when asked, when nothing
// is applied yet, when t lies behind the applied time or more than 250 ms
// ahead; otherwise simulates forward in steps of at most 8 ms, applying each
// frame it passes; then shows the state interpolated at t.
void ShowReplayTime(bool seek, double t);
// Resets the world from frame k: the cached frame's particles when the cache
// holds k, else frame k rounded down to a multiple of 8.
void SeekReplayFrame(int32_t k);
// One step of what frames do not record: the handlers of the objects animated
// between frames, and when dt (s) > 0 particles, aerials, texture animations
// and wind.
void AdvanceReplayEffects(double dt);
