// The frame loop's time step, read by code that runs inside a frame.
#pragma once

extern float gFrameDt;  // seconds simulated by the current frame
