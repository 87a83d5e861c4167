// Name cheats: a player name typed in the name entry that opens content or
// changes the cars for the rest of the session. The flags are never saved.
#pragma once
#include <cstdint>

extern int32_t gCheatAllCars;     // every installed car selectable
extern int32_t gCheatAllTracks;   // every level and variant open
extern int32_t gCheatCar33;       // car 33 selectable
// Set by their words and read by nothing else.
extern int32_t gCheatSpare1;
extern int32_t gCheatSpare2;
extern int32_t gCheatSpare3;
// gCheatWeapons (physics/car_controls.h) and gCheatHalfSize
// (physics/car_setup.h) are set here too.

// One row of the table: the flag it sets and its word, each byte the
// complement of an upper-case letter, ended by a zero byte (at most 11
// letters). The table ends with a row whose flag is null.
struct CHEAT_ENTRY {
    int32_t* flag;
    uint8_t word[12];
};
extern const CHEAT_ENTRY gCheatTable[9];

// 1 when the name matches a row's word exactly, ignoring case: sets the
// row's flag, refreshes the car availability and plays the cheat sound.
// 0 while the split-screen set-up is open, and for every other name.
int32_t CheckCheatName(const char* name);
