// Car shadows: the quad drawn under a car, from the car's own image and bounds
// (TSHADOW, SHADOWTABLE) or from one of 28 stock rectangles (SHADOWINDEX).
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

// The shadow quad: bounds in car space and texture texels of a 256 x 256 page.
struct SHADOW_RECT {
    float left, right, front, back, heightOffset;
    float u, v, width, height;
};

constexpr int32_t STOCK_SHADOW_COUNT = 28;
extern const SHADOW_RECT gStockCarShadowRects[STOCK_SHADOW_COUNT];
extern std::map<int32_t, CAR_SHADOW> gCarShadows;

// Finds or creates the car's entry. A path (not null) replaces the image and
// forgets the loaded texture; table (not null) sets the five values; an index
// other than -2 sets the stock rectangle.
void SetCarShadowInfo(int32_t car, const char* path, const float* table, int32_t index);

// Fills the rect for the car's shadow. True when the car's own image is bound
// in texture page 84; false otherwise (with a stock index 0..27 the rect then
// holds that stock row). Table values replace the bounds, moved by the car's
// centre of mass.
bool GetCarShadowTexture(int32_t car, SHADOW_RECT* rect);

// After the custom cars are sorted: ids[i] is the id that the car now at id
// 49 + i had before. Stock ids keep their entries.
void RemapCustomCarShadows(const int32_t* ids, int32_t count);
