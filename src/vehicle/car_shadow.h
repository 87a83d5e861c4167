// Per-car shadow settings from the car parameters (TSHADOW, SHADOWTABLE,
// SHADOWINDEX), kept by car id.
#pragma once
#include <cstdint>
#include <map>
#include <string>

struct TextureHandle;

struct CAR_SHADOW {
    std::string imagePath;             // the car's own shadow image (normalised)
    TextureHandle* texture = nullptr;  // loaded on first use
    uint8_t loadTried = 0;
    uint8_t hasTable = 0;
    float table[5] = {};               // left, right, front, back, height offset
    int32_t stockIndex = -1;           // stock rectangle 0..27, -1 none
};

extern std::map<int32_t, CAR_SHADOW> gCarShadows;

// Finds or creates the car's entry. A path (not null) replaces the image and
// forgets the loaded texture; table (not null) sets the five values; an index
// other than -2 sets the stock rectangle.
void SetCarShadowInfo(int32_t car, const char* path, const float* table, int32_t index);
