// Driving AI services the race session and the player slots call, and the two
// AI blocks that every
// player slot carries. Both blocks are placeholders: the AI driver and the race
// progress along the position nodes fill them in.
#pragma once
#include <cstdint>

struct PLAYER_SLOT;

// The CPU driver's state: zone tracking, AI nodes and catch-up.
struct AI_DRIVER {
    int32_t state;            // 3 after a respawn or a reposition
};

// A car's progress along the position nodes, beside the slot's lap distance.
struct RACE_PROGRESS {
    int32_t zone;             // the AI zone the car is in, -1 none
    int32_t firstProgress;    // 1 until the first progress update after a reset
};

extern int32_t gStartPositionNode;   // the level's start node of the position nodes

void FindCarZone(PLAYER_SLOT* player);
bool UpdateCarZone(PLAYER_SLOT* player);
// Updates lapDistance and the lap fraction; 1 on a counted forward crossing of
// the lap line. overshootMs (may be null) receives the milliseconds after it.
int32_t ComputeRaceProgress(PLAYER_SLOT* player, int32_t* overshootMs);
void InitAiDriver(PLAYER_SLOT* player);

// Points the CPU drivers at one of the four difficulty profiles: 0 the
// default, 1..3 by championship cup.
void SelectAiProfile(int32_t profile);
