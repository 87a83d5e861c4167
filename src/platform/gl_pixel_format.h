// The pixel format of every window the OpenGL back-end may draw on: double
// buffered RGBA with 8 alpha, 24 depth and 8 stencil bits. SDL picks a window's
// visual when the window is created, so this must be set before SDL_CreateWindow.
#pragma once

void SetGlPixelFormatAttributes();
