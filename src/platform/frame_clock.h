// The clocks of the current frame. The frame loop writes them once per frame;
// the physics step sets gFrameDt to its own step while its handlers run. Every
// subsystem reads them.
#pragma once
#include <cstdint>

extern float gFrameDt;        // frame time in seconds (0.008 inside a physics step)
extern uint32_t gFrameMs;     // simulated milliseconds of this frame
extern uint32_t gWallTimeMs;  // grows by gFrameMs each frame
extern uint32_t gRealFrameMs; // measured milliseconds of this frame
