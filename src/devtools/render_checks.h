// Checks of the scene renderer's per-frame code that no single frame shows.
// Each prints its PASS line on the standard output stream or throws
// std::runtime_error with what went wrong.
#pragma once

// Flickering lights take 60 decisions a second of frame time at any frame
// rate, none while paused, and a light with divisor 0 still toggles.
void TestLightFlicker();
