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
