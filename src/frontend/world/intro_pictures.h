// The two full-screen pictures shown at an interactive start before the 3-D
// intro ("gfx/intro1.bmp", "gfx/intro2.bmp"). Each is loaded on first use and
// kept for the run; one that cannot be decoded falls back with a content
// error (frontend/picture_fallback.h).
#pragma once
#include <cstdint>

constexpr int32_t INTRO_PICTURE_COUNT = 2;

// Picture index + 1 over the canvas, opaque, with no blending or tests.
void DrawIntroPicture(int index);
// Drops the pictures (the next draw loads them again).
void ReleaseIntroPictures();
