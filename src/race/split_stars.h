// Per-player Stunt Arena stars of a split race: each player takes every star
// for themselves; a taken star stays in the world for the others and fades
// out only in its taker's view. The saved star record is never touched.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/maths.h"

// One taken star: the race time of the pickup and the velocity the fading
// star flies off with (half the car's x and z velocity, -64 upwards).
struct STAR_PICKUP {
    uint32_t timeMs;
    VECTOR3 velocity;
};

extern std::vector<uint8_t> gStarTaken[4];       // per split player, one byte per star index
extern std::vector<STAR_PICKUP> gStarPickups[4]; // per split player, one per star index
extern int32_t gSplitStars[4];                   // stars taken per split player

// gLevelStarCount from the arena's loaded stars; both lists of every player
// sized to it and cleared, no stars
// counted (at race load).
void ResetSplitStars();
