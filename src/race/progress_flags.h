// The progress bits of a level (GetLevelProgressFlags, level/level_queries.h)
// and the tier tests over the championship levels that turn them into
// unlocks, with the title screen's pending unlock message.
#pragma once
#include <cstdint>

enum PROGRESS_FLAG : int32_t {
    PROGRESS_TRIAL_FORWARD = 0x01,    // time trial under the forward challenge time
    PROGRESS_TRIAL_REVERSED = 0x02,   // ... reversed, under the reversed challenge time
    PROGRESS_TRIAL_MIRRORED = 0x04,   // ... mirrored, under the forward challenge time
    PROGRESS_PRACTICE_STAR = 0x08,
    PROGRESS_SINGLE_RACE_WON = 0x10,
    PROGRESS_CUP_WON = 0x20,
};

// The message the title screen shows next, -1 none.
enum UNLOCK_MESSAGE : int32_t {
    UNLOCK_MESSAGE_NONE = -1,
    UNLOCK_MESSAGE_NEW_CARS = 0,
    UNLOCK_MESSAGE_REVERSE = 1,         // reverse tracks of the running championship's cup
    UNLOCK_MESSAGE_MIRROR = 2,
    UNLOCK_MESSAGE_REVERSE_MIRROR = 3,
    UNLOCK_MESSAGE_TINDREL = 4,
};
extern int32_t gPendingUnlockMessage;

// True when every championship level (IsCupLevelIndex) whose cup tier is
// `tier` has the bit; also when no level has that tier.
bool AllCupLevelsHaveFlag01(int32_t tier);
bool AllCupLevelsHaveFlag02(int32_t tier);
bool AllCupLevelsHaveFlag04(int32_t tier);
bool AllCupLevelsHaveFlag08(int32_t tier);
bool AllCupLevelsHaveFlag10(int32_t tier);
bool AllCupLevelsHaveFlag20(int32_t tier);
// Marks the cup of that tier as won: progress bit 0x20 on every stock level
// 0..12 and 20 (installed or not) of the tier, while the stock progress is
// the active one.
void SetCupLevelsFlag20(int32_t tier);
