// The loading screen shown while a level, the menus or the track editor load,
// and the program logo drawn on it and over the title screen.
//
// The loading picture is one 544 x 408 picture in four quarters (texture
// pages 89 to 92, "gfx/loadlevel1.bmp" .. "gfx/loadlevel4.bmp"), framed by
// the menu box, with the logo at its top and what is loading below: for a
// race the game mode, the track with its variant, its length and the laps.
// A level may ship its own pictures in its override folders; a picture that
// cannot be decoded falls back to the stock one (frontend/picture_fallback.h).
#pragma once
#include <cstdint>

enum : int32_t {
    LOADING_RACE = 0,
    LOADING_MENUS = 1,
    LOADING_EDITOR = 2,
};

// The picture's rectangle on the canvas, and the program logo's place on it.
constexpr float LOADING_PICTURE_X = 48.0f, LOADING_PICTURE_Y = 36.0f;
constexpr float LOADING_PICTURE_WIDTH = 544.0f, LOADING_PICTURE_HEIGHT = 408.0f;
constexpr float LOADING_LOGO_Y = 84.5f, LOADING_LOGO_WIDTH = 480.0f;
constexpr int32_t LOADING_FIRST_PAGE = 89;
constexpr const char* PROGRAM_LOGO_FILE = "gfx/kestrune-logo.png";

// Before a level loads: the session level's overrides (with its reversed
// flag), textures refreshed for them, then "gfx/spru.bmp" into page 81 and
// the four quarters into pages 89..92.
void LoadLoadingScreen();
// The loading screen of a load of that kind (LOADING_...).
void DrawLoadingScreen(int kind);

// The logo centred at (x, y), `width` wide, its height from the picture's
// shape, with alpha 0..1 (clamped); loaded on first use and kept for the run.
void DrawProgramLogo(float x, float y, float width, float alpha);
// Drops the logo (the next draw loads it again).
void ReleaseProgramLogo();
