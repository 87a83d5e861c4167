/*
 * Defines the shared frame clocks, all zero until first written.
 */
#include "platform/frame_clock.h"

float gFrameDt = 0.0f;
uint32_t gFrameMs = 0;
uint32_t gWallTimeMs = 0;
uint32_t gRealFrameMs = 0;
