// The clocks of the current frame. The frame loop writes them once per frame;
// the physics step sets gFrameDt to its own step while its handlers run. Every
// subsystem reads them.
#pragma once
#include <cstdint>

extern float gFrameDt;        // frame time in seconds (0.008 inside a physics step)
extern uint32_t gFrameMs;     // simulated milliseconds of this frame
extern uint32_t gWallTimeMs;  // grows by gFrameMs each frame
extern uint32_t gRealFrameMs; // measured milliseconds of this frame

// Sums and differences of the signed millisecond values taken from the wall
// clock, modulo 2^32, so that they stay right when the clock wraps.
inline int32_t WallClockAdd(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t WallClockSub(int32_t a, int32_t b)
{
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
