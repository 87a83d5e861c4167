// Where the race HUD's speed bars and weapon icons sit on the HUD page
// (texture page 86, gfx/fxpage2.bmp). The HUD widgets read them, and the
// content generator paints its pictures at the same places
// (objects/effect_atlas.h).
#pragma once
#include <cstdint>

constexpr int32_t HUD_SPEED_BAR_COUNT = 7;
constexpr int32_t HUD_WEAPON_COUNT = 11;   // weapons 0..10
constexpr int32_t HUD_ATLAS_SIZE = 1024;   // the HUD page as one atlas

// One bar of the speed meter, from the slowest (0) to the fastest (6).
struct HUD_SPEED_BAR {
    int16_t u, v, w, h;     // the unlit image on a 256 x 256 page; the lit one is 25 texels lower
    int16_t cx, cy;         // the bar's reference point in HUD units
    int16_t unlit[4];       // {x0, y0, x1, y1} in texels of the 1024 x 1024 atlas
    int16_t lit[4];
};

inline constexpr HUD_SPEED_BAR kHudSpeedBars[HUD_SPEED_BAR_COUNT] = {
    {143, 128, 15, 14, 492, 466, {570, 513, 630, 574}, {568, 614, 630, 675}},
    {119, 128, 16, 16, 504, 449, {476, 515, 538, 578}, {476, 617, 538, 678}},
    {95, 128, 19, 18, 521, 435, {383, 515, 452, 585}, {383, 617, 450, 683}},
    {71, 128, 19, 19, 542, 424, {288, 515, 358, 587}, {288, 617, 358, 686}},
    {47, 128, 21, 21, 566, 416, {192, 515, 265, 591}, {193, 617, 264, 688}},
    {23, 128, 22, 22, 591, 410, {98, 514, 174, 592}, {95, 616, 173, 693}},
    {0, 128, 22, 24, 618, 408, {6, 514, 83, 593}, {4, 615, 83, 695}},
};

// Per weapon (shockwave, firework, fireworks, bomb, water bomb, electropulse,
// oil, ball, turbo, clone, global): its icon number in the weapon icon atlas
// (frontend/weapon_icons.h) and its 32 x 32 cell {u, v} on a 256 x 256 page.
inline constexpr int32_t kWeaponAtlasIcon[HUD_WEAPON_COUNT] = {0, 1, 2, 4, 6, 3, 5, 7, 9, 8, 10};
inline constexpr int16_t kWeaponFallbackCell[HUD_WEAPON_COUNT][2] = {
    {0, 224}, {64, 225}, {96, 224}, {32, 224}, {128, 224}, {224, 224},
    {192, 224}, {0, 192}, {32, 192}, {160, 224}, {96, 192},
};
