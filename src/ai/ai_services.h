// Driving AI services the race session and the player slots call, and the two
// AI blocks that every player slot carries: the CPU driver's (a placeholder
// beyond its zone tracking until the driver is built) and the race progress
// (ai/race_progress.h).
#pragma once
#include <cstdint>

#include "ai/ai_profile.h"
#include "ai/race_progress.h"

struct PLAYER_SLOT;

// The CPU driver's state: zone tracking, AI nodes and catch-up.
struct AI_DRIVER {
    int32_t aiInZone;             // 1 while the car lies in an AI zone box
    int32_t aiZoneFileIndex;      // file position of the zone box the car is in, -1 none
    int32_t aiZoneId;             // zone id of that box, -1 none
    int32_t aiZoneBox;            // index of the box among the boxes of that id, -1 none
    int32_t aiPrevZoneFileIndex;  // the previous aiZoneFileIndex
    int32_t state;                // 3 after a respawn or a reposition
};

// The first box of the id that holds the car (within its axis-aligned bounds
// and its three slabs) becomes the car's zone box: the previous file index is
// kept, then the box's file index, the id and the box's index within the id are
// stored. False, changing nothing, when none does or the id is not one of the
// level's.
bool FindCarZoneInId(PLAYER_SLOT* player, int32_t id);
// The same over every id from 0. Without zones the three values become -1
// (the previous file index is kept first) and the result is false.
bool FindCarZone(PLAYER_SLOT* player);
void InitAiDriver(PLAYER_SLOT* player);
// The CPU driver's control source, once per physics step: fills the slot's
// CONTROL_INPUT (the speed commands 0x2000..0x8000 among its buttons).
void ControlAiCar(PLAYER_SLOT* player);
// Puts the car back on the track (where depends on the mode); driver state 3.
void RepositionCarOnTrack(PLAYER_SLOT* player);
