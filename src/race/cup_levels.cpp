/*
 * Holds the championship routes and adapts them to level 20. InitCupTables records whether the
 * level is installed, restores cups 2 to 4, applies the changed rounds and refreshes car
 * availability. IsCupLevelIndex and IsLevel20Unlocked answer from that recorded flag, so they
 * notice a change only after the next InitCupTables call.
 */
#include "race/cup_levels.h"

#include "level/level_queries.h"
#include "race/progress.h"
#include "race/race_checks.h"
#include "race/race_services.h"

int32_t gLevel20Installed = 0;

namespace {

constexpr CUP_ROUND Plain(int32_t level, int32_t laps) { return {level, laps, 0, 0}; }
constexpr CUP_ROUND Mirrored(int32_t level, int32_t laps) { return {level, laps, 1, 0}; }

// The stock cups: Bronze, Silver, Gold and Special.
constexpr CUP kStockCups[CUP_COUNT] = {
    {},
    {4, {Plain(0, 3), Plain(1, 4), Plain(2, 3), Plain(3, 5)}},
    {4, {Plain(4, 6), Mirrored(0, 4), Plain(5, 4), Plain(6, 4)}},
    {4, {Plain(7, 5), Mirrored(4, 8), Plain(8, 5), Plain(9, 5)}},
    {5, {Plain(10, 6), Plain(11, 6), {4, 10, 1, 1}, Mirrored(9, 6), Plain(12, 6)}},
    {},
};

// Cups 2..4 as they were before the first InitCupTables edited them.
CUP sPristineCups[CUP_COUNT];
bool sPristineTaken = false;

} // namespace

CUP gCups[CUP_COUNT] = {kStockCups[0], kStockCups[1], kStockCups[2], kStockCups[3], kStockCups[4], kStockCups[5]};

void InitCupTables()
{
    gLevel20Installed = IsLevelInstalled(20) ? 1 : 0;
    // The copies are taken once, before any edit; copying again later would keep the level 20
    // routes as the stock ones.
    if (!sPristineTaken) {
        for (int32_t cup = 2; cup <= 4; cup++) sPristineCups[cup] = gCups[cup];
        sPristineTaken = true;
    }
    for (int32_t cup = 2; cup <= 4; cup++) gCups[cup] = sPristineCups[cup];
    // The console edition's routes take in its extra level.
    if (gLevel20Installed) {
        // Level 4 moves to the second round and replaces mirrored level 0, so the cup still has
        // four rounds.
        gCups[2].rounds[0] = Plain(20, 4);
        gCups[2].rounds[1] = Plain(4, 6);
        gCups[3].rounds[1] = Mirrored(20, 5);
        gCups[4].rounds[2].laps = 8;
    }
    RefreshCarAvailability();
}

bool IsCupLevelIndex(int32_t level)
{
    return (level >= 0 && level <= 12) || (level == 20 && gLevel20Installed);
}

bool IsLevel20Unlocked() { return gLevel20Installed != 0; }
