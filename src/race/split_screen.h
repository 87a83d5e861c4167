// Local split-screen set-up: which input device belongs to which player.
// Local input reads it every frame and reports join presses to it.
#pragma once
#include <cstdint>

struct SPLIT_SETUP {
    bool active;           // the split-screen set-up is open
    bool joiningOpen;      // new players may still join
    int32_t playerCount;   // 0..4
    uint64_t deviceIds[4]; // in join order; 0 = keyboard, else the pad's id
};

extern SPLIT_SETUP gSplitSetup;
// The car rating the split-screen players choose from (0..4), -1 any.
extern int32_t gSplitCarRating;
extern uint8_t gSplitDeviceConnected[4];  // false while the player's pad is not open

// A join press of a device (0 keyboard, else the pad id). Only while the
// set-up is active: a device already assigned keeps its player; else it takes
// over the first player whose pad is marked not connected; else, while joining
// is open and fewer than 4 players exist, it becomes a new player.
// Returns the player index, or -1 when the press was not taken.
int32_t AssignSplitPlayerSlot(uint64_t deviceId);

// Cars of a split-screen race collide with each other (1, the default) or pass
// through each other (0).
extern uint8_t gSplitCarCollision;
