/*
 * Holds the progress records in memory and answers whether a whole cup tier carries a given
 * progress bit. The public tests share one loop and differ in the bit they pass; car and track
 * unlocks are built on their answers.
 */
#include "race/progress_flags.h"

#include "level/level_queries.h"
#include "race/cup_levels.h"
#include "race/race_services.h"

int32_t gPendingUnlockMessage = UNLOCK_MESSAGE_NONE;
GAME_PROGRESS gGameProgress = {};
int32_t gCustomLevelProgress[236] = {};
STAR_PROGRESS gStarProgress = {};

namespace {

// One level without the bit fails the tier: for bit 0x20, flags 0x21 and 0x01 give false because
// of the second. Levels that IsCupLevelIndex rejects are passed over and cannot block an unlock.
bool AllCupLevelsHave(int32_t tier, int32_t bit)
{
    for (int32_t level : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20}) {
        if (!IsCupLevelIndex(level)) continue;
        const LEVEL_ENTRY* entry = GetLevelEntry(level);
        if (!entry || entry->cupTier != tier) continue;
        if (!(*GetLevelProgressFlags(level) & bit)) return false;
    }
    return true;
}

} // namespace

bool AllCupLevelsHaveFlag01(int32_t tier) { return AllCupLevelsHave(tier, PROGRESS_TRIAL_FORWARD); }
bool AllCupLevelsHaveFlag02(int32_t tier) { return AllCupLevelsHave(tier, PROGRESS_TRIAL_REVERSED); }
bool AllCupLevelsHaveFlag04(int32_t tier) { return AllCupLevelsHave(tier, PROGRESS_TRIAL_MIRRORED); }
bool AllCupLevelsHaveFlag08(int32_t tier) { return AllCupLevelsHave(tier, PROGRESS_PRACTICE_STAR); }
bool AllCupLevelsHaveFlag10(int32_t tier) { return AllCupLevelsHave(tier, PROGRESS_SINGLE_RACE_WON); }
bool AllCupLevelsHaveFlag20(int32_t tier) { return AllCupLevelsHave(tier, PROGRESS_CUP_WON); }

void SetCupLevelsFlag20(int32_t tier)
{
    if (!gStockProgressActive) return;
    // Level 20 counts whether or not it is installed.
    for (int32_t level : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 20}) {
        const LEVEL_ENTRY* entry = GetLevelEntry(level);
        // The bit is added to the others, so trial and race results survive and a repeated win
        // changes nothing.
        if (entry && entry->cupTier == tier) *GetLevelProgressFlags(level) |= PROGRESS_CUP_WON;
    }
}
