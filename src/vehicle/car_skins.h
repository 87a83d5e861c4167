// Car skins: images beside a car's texture page whose names extend its stem
// (car.bmp -> car_red.bmp) are alternative looks for the car.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct CAR_SKIN_SET {
    std::vector<std::string> imagePaths;  // [0] the TPAGE path as stored; then the skins as found
    std::vector<std::string> names;       // [0] "Default"; then the stem after the TPAGE stem
    int32_t selected = 0;
};
// One set per car id; the set of a car that is not installed is empty.
extern std::vector<CAR_SKIN_SET> gCarSkins;

void ScanCarSkins();                                     // rebuilds gCarSkins
int32_t GetCarSkinCount(int32_t car);                    // 0 not installed; 1 for an unknown id
int32_t GetCarSelectedSkin(int32_t car);
const char* GetCarSkinName(int32_t car);                 // the selected skin's name, else "Default"
const char* GetCarSkinImagePath(int32_t car, int32_t skin);
// Loads the skin's image into texture page 64 + slot, except in game mode 3 and
// while replaying a mode-3 race.
struct PLAYER_SLOT;
void ApplyCarSkinToPlayer(PLAYER_SLOT* slot, int32_t skin);
// Steps the car's selection (+1 / -1, wrapping) and re-skins its frontend demo cars.
void CycleCarSkin(int32_t car, int32_t step);
// Selects the first skin whose image path matches (normalised, '/' and lower case).
void SelectCarSkinByFileName(int32_t car, const char* imagePath);
// Skin index for every entry of the race setup: random for CPU entries, the car's selection otherwise.
void RandomizeAiSkins();
