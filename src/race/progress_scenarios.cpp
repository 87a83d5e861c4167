/*
 * Checks saved progress, unlocks and cup routes by driving the game's own globals rather than a
 * separate model. A scenario copies the live state into a SAVED_PROGRESS, redirects
 * gSaveDirectory, sets progress flags and reads the unlock queries back through Require.
 * Persistence is tested by saving, wiping the structs in memory and loading, so that a passing
 * check must have got its value from the file. Car availability and the cup tables are derived
 * from that state, so they are refreshed after a change and once more after the final restore.
 */
#include "race/progress_scenarios.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "level/level_queries.h"
#include "platform/file_access.h"
#include "race/cup_levels.h"
#include "race/name_cheats.h"
#include "race/progress.h"
#include "race/progress_flags.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

// Throws at the first condition that fails, so a later step can build on what the earlier ones
// proved, and a scenario reaches its final printf with all its checks held.
void Require(bool condition, const char* message)
{
    if (!condition) throw std::runtime_error(message);
}

// The range test comes first so that gCarInfo is not read outside the catalogue. A car number past
// gCarCount counts as not selectable, which lets the roster count run to 34 whatever the catalogue
// holds.
bool Selectable(int32_t car) { return car >= 0 && car < gCarCount && gCarInfo[car].selectable != 0; }

// Sets `bits` on every stock level 0..12 of the cup tier.
void AddTierBits(int32_t tier, int32_t bits)
{
    // The loop ends at 12, so level 20 gets no bits here even when it belongs to the tier.
    // TestConsoleEditionProgress relies on that gap.
    for (int32_t level = 0; level <= 12; ++level)
        if (GetLevelEntry(level)->cupTier == tier) *GetLevelProgressFlags(level) |= bits;
}

// While a custom arena is current (gCustomArenaLevel is 0 or more) the stock stars live in
// gParkedStarProgress. The result is a reference, so callers change the real record in place.
STAR_PROGRESS& StockArenaRecord() { return gCustomArenaLevel >= 0 ? gParkedStarProgress : gStarProgress; }

// What every scenario changes and puts back.
struct SAVED_PROGRESS {
    // The member initialisers take the copies, so declaring a SAVED_PROGRESS is the snapshot. It
    // has to stand before the first change a scenario makes.
    GAME_PROGRESS game = gGameProgress;
    STAR_PROGRESS stars = gStarProgress;
    std::string saveDirectory = gSaveDirectory;

    // Puts back the stored state but not what is derived from it; callers follow it with
    // RefreshCarAvailability or InitCupTables.
    void Restore() const
    {
        gGameProgress = game;
        gStarProgress = stars;
        gSaveDirectory = saveDirectory;
    }
};

void SetLevelPath(int32_t level, const char* path)
{
    // The copy is bounded by the entry's buffer: a longer path is cut and still ends in a
    // terminator.
    std::snprintf(GetLevelEntry(level)->path, LEVEL_PATH_SIZE, "%s", path);
}

} // namespace

void TestProgressRoundTrip()
{
    const SAVED_PROGRESS saved;
    gSaveDirectory = "build/progress-test";
    if (gStockProgressActive) *GetLevelProgressFlags(0) |= PROGRESS_PRACTICE_STAR;
    SetCupLevelsFlag20(1);
    gStarProgress = STAR_PROGRESS{};
    gStarProgress.total = 20;
    // Two stars with different ids: the check after the load reads both the count and the second
    // id, 7, so restoring the count alone would not pass.
    gStarProgress.collected = 2;
    gStarProgress.ids[0] = 3;
    gStarProgress.ids[1] = 7;

    // Index 21 exists from 22 levels up. With fewer levels the custom part is skipped and the
    // stock part still runs.
    const bool custom = gLevelCount >= 22;
    const int32_t customValue = custom ? *GetLevelProgressFlags(21) : 0;
    if (custom && gStockProgressActive) *GetLevelProgressFlags(21) |= PROGRESS_SINGLE_RACE_WON | PROGRESS_PRACTICE_STAR;

    SaveProgress();
    // Level 21 is cleared by itself besides the two structs, so its flags after LoadProgress can
    // come from nowhere but the file.
    if (custom) *GetLevelProgressFlags(21) = 0;
    gGameProgress = GAME_PROGRESS{};
    gStarProgress = STAR_PROGRESS{};
    LoadProgress();

    if (custom) {
        const int32_t want = PROGRESS_SINGLE_RACE_WON | PROGRESS_PRACTICE_STAR;
        Require((*GetLevelProgressFlags(21) & want) == want, "Custom progress roundtrip failed");
        *GetLevelProgressFlags(21) = customValue;
    }
    Require((*GetLevelProgressFlags(0) & PROGRESS_PRACTICE_STAR) && AllCupLevelsHaveFlag20(1) &&
                gStarProgress.collected == 2 && gStarProgress.ids[1] == 7,
            "Progress roundtrip failed");

    saved.Restore();
    // Car availability still reflects the test's progress at this point and has to be worked out
    // again from the restored one.
    RefreshCarAvailability();
    std::printf("PASS original practice/cup/star progress persistence\n");
}

void TestUnlocks()
{
    const SAVED_PROGRESS saved;
    // The game mode is not part of SAVED_PROGRESS, so it is kept here and put back by hand at the
    // end.
    const int32_t savedMode = gSession.gameMode;
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    gSaveDirectory = "build/unlocks-test";
    // An active cheat would open cars and tracks by itself and hide whether the progress rules
    // lock them.
    gCheatCar33 = gCheatAllTracks = gCheatAllCars = 0;
    gGameProgress = GAME_PROGRESS{};
    gStarProgress = STAR_PROGRESS{};
    RefreshCarAvailability();

    // The Tindrel Ferrago mode follows the stock arena's stars.
    Require(!IsStockArenaComplete(), "Empty arena unlocked Tindrel");
    STAR_PROGRESS& arena = StockArenaRecord();
    arena.total = 20;
    arena.collected = 19;
    // All 20 ids are filled while collected is still 19, so the next check shows that a full id
    // list does not complete the arena. Raising collected to 20, equal to total, does.
    for (int32_t k = 0; k < 20; ++k) arena.ids[k] = uint8_t(k);
    Require(!IsStockArenaComplete(), "Incomplete arena unlocked Tindrel");
    arena.collected = 20;
    Require(IsStockArenaComplete(), "Completed arena did not unlock Tindrel");
    SaveProgress();
    // The record is emptied between save and load, otherwise the check would pass on the value
    // still in memory.
    StockArenaRecord() = STAR_PROGRESS{};
    LoadProgress();
    Require(IsStockArenaComplete(), "Tindrel unlock did not survive reload");
    StockArenaRecord() = STAR_PROGRESS{};

    // The starting roster.
    for (int32_t car = FIRST_CUSTOM_CAR; car < gCarCount; ++car)
        Require(Selectable(car) || !IsCarInstalled(car), "Installed add-on car unexpectedly locked");
    // Being selectable and being unlocked are separate questions: all 13 levels must be selectable
    // here, while the count below expects just 4 of them to be unlocked.
    for (int32_t level = 0; level <= 12; ++level)
        Require(IsLevelSelectable(level), "Stock race track missing from selection");
    int32_t cars = 0, tracks = 0;
    // Cars 0 to 34 are counted, which leaves out the Ombrix cars 35 to 48. Each true result adds
    // 1, and the sum must be 8.
    for (int32_t car = 0; car <= 34; ++car) cars += Selectable(car);
    for (int32_t level = 0; level <= 12; ++level) tracks += IsLevelNormalUnlocked(level);
    Require(cars == 8 && tracks == 4 && IsLevelNormalUnlocked(1) && !IsLevelNormalUnlocked(4),
            "Incorrect PC starting roster");
    Require(!Selectable(9), "Cup reward unlocked at startup");

    // Winning cup 1 must open exactly one step: car 9 and level 4 become available, level 7 stays
    // shut.
    SetCupLevelsFlag20(1);
    RefreshCarAvailability();
    Require(Selectable(9) && IsLevelNormalUnlocked(4) && !IsLevelNormalUnlocked(7),
            "Bronze reward did not unlock exactly silver content");

    // The variants of level 0 open in a chain, tested link by link from here: forward trials open
    // reversed, reversed trials open mirrored, and mirrored trials open reversed mirrored. At each
    // link the following variant is checked to be still locked.
    if (gStockProgressActive) AddTierBits(1, PROGRESS_TRIAL_FORWARD | PROGRESS_PRACTICE_STAR | PROGRESS_SINGLE_RACE_WON);
    RefreshCarAvailability();
    Require(Selectable(10) && Selectable(12) && IsLevelReversedUnlocked(0) && !IsLevelMirrorUnlocked(0),
            "Single/practice/trial rewards missing");

    AddTierBits(1, PROGRESS_TRIAL_REVERSED);
    RefreshCarAvailability();
    Require(IsLevelMirrorUnlocked(0) && !IsLevelReversedMirrorUnlocked(0), "Reverse trial reward incorrect");

    AddTierBits(1, PROGRESS_TRIAL_MIRRORED);
    SaveProgress();
    gGameProgress = GAME_PROGRESS{};
    // With progress empty this locks car 9 again. No refresh follows LoadProgress, so the check
    // also requires the load to bring car availability up to date.
    RefreshCarAvailability();
    LoadProgress();
    Require(Selectable(9) && IsLevelReversedMirrorUnlocked(0) && IsLevelNormalUnlocked(4),
            "Saved unlocks not restored");

    // Matching ignores case but wants the whole name: one extra letter makes SOPLUNEx fail. The
    // two accepted calls also switch their cheats on, which the loops below depend on.
    Require(!CheckCheatName("SOPLUNEx") && CheckCheatName("soplune") && CheckCheatName("BrAmWiCk"),
            "Name cheat matching failed");
    for (int32_t level = 0; level <= 12; ++level)
        Require(IsLevelReversedUnlocked(level) && IsLevelMirrorUnlocked(level),
                "SOPLUNE did not unlock track variants");
    for (int32_t car = 0; car < gCarCount; ++car)
        Require(Selectable(car) || !IsCarInstalled(car), "BRAMWICK did not unlock car");

    // Saves while both cheats are active, then clears cheats and progress before loading. Car 23
    // and level 7 were open through cheats alone, so finding them locked shows that the file holds
    // earned progress only.
    SaveProgress();
    gCheatCar33 = gCheatAllTracks = gCheatAllCars = 0;
    gGameProgress = GAME_PROGRESS{};
    LoadProgress();
    RefreshCarAvailability();
    Require(!Selectable(23) && !IsLevelNormalUnlocked(7), "Cheats contaminated permanent progress");

    saved.Restore();
    gSession.gameMode = savedMode;
    RefreshCarAvailability();
    std::printf("PASS PC defaults, cup/single/practice/trial unlocks, variants, save/reload, exact name cheats and "
                "session-only override\n");
}

void TestConsoleEditionProgress()
{
    // This precondition is tested before anything is changed, so a failure here leaves nothing to
    // put back.
    Require(gStockProgressActive && IsLevelInstalled(20), "Ombrix test content missing");
    const SAVED_PROGRESS saved;
    const int32_t level20Value = *GetLevelProgressFlags(20);
    char level20Path[LEVEL_PATH_SIZE];
    // The whole path buffer is copied because SetLevelPath overwrites the entry in place, and this
    // copy is the one way back to the real path.
    std::memcpy(level20Path, GetLevelEntry(20)->path, sizeof level20Path);
    gSaveDirectory = "build/ombrix-progress-test";
    gGameProgress = GAME_PROGRESS{};
    *GetLevelProgressFlags(20) = 0;
    gCheatAllTracks = gCheatAllCars = 0;
    // Simulates an installation without level 20. The path must change before InitCupTables, since
    // the cup routes are chosen by whether the level is there.
    auto withoutLevel20 = [] {
        SetLevelPath(20, "D:\\build\\missing-glimvale-auto-test");
        InitCupTables();
    };
    auto withLevel20 = [&] {
        SetLevelPath(20, level20Path);
        InitCupTables();
    };

    withoutLevel20();
    Require(FindLevelIndex("track_20") == 20 && GetLevelEntry(20)->kind == LEVEL_KIND_RACE,
            "Glimvale must have a stable stock ID");
    Require(!IsLevelSelectable(20), "PC mode exposes Glimvale");
    // Without level 20, level 4 fills the first round of cup 2 and the second round of cup 3. Once
    // level 20 is back it takes both places.
    Require(gCups[2].rounds[0].level == 4 && gCups[3].rounds[1].level == 4, "PC cup routes changed");

    for (int32_t car = 35; car <= 48; ++car)
        Require(IsCarInstalled(car) && std::string(GetCarCataloguePath(car)) ==
                                           std::string(gStockCarFolders[car]) + "\\parameters.txt",
                "Ombrix car classified as custom or missing");
    Require(gCarInfo[36].obtain == 1 && !Selectable(36) && !Selectable(40), "Ombrix reward cars must start locked");

    SetCupLevelsFlag20(1);
    // The cup 1 win was recorded while level 20 was absent and must count for it all the same,
    // unlocking the level as soon as it appears.
    withLevel20();
    Require(!Selectable(36) && IsLevelNormalUnlocked(20),
            "Bronze cup must unlock Glimvale but not the Silver car reward");
    const CUP_ROUND& silver = gCups[2].rounds[0];
    const CUP_ROUND& gold = gCups[3].rounds[1];
    Require(silver.level == 20 && silver.laps == 4 && gold.level == 20 && gold.laps == 5 && gold.mirror &&
                gCups[4].rounds[2].laps == 8,
            "Ombrix cup routes mismatch expected layout");

    // AddTierBits stops at level 12, so level 20 lacks its trial. The same flags therefore fail
    // the tier while level 20 belongs to it and complete the tier once it is taken out.
    AddTierBits(2, PROGRESS_TRIAL_FORWARD);
    Require(!AllCupLevelsHaveFlag01(2), "OX time trials ignored Glimvale");
    withoutLevel20();
    Require(AllCupLevelsHaveFlag01(2), "PC time trials incorrectly require Glimvale");

    // Path and flags are both set before the one InitCupTables call. Car 40 is checked without a
    // RefreshCarAvailability, so that call has to bring the unlocks up to date as well.
    SetLevelPath(20, level20Path);
    *GetLevelProgressFlags(20) |= PROGRESS_TRIAL_FORWARD | PROGRESS_PRACTICE_STAR | PROGRESS_SINGLE_RACE_WON;
    InitCupTables();
    Require(AllCupLevelsHaveFlag01(2) && IsLevelReversedUnlocked(20),
            "Glimvale trial completion failed to unlock reverse tracks");
    Require(Selectable(40), "Silver time trials did not unlock the Ombrix car");

    SetCupLevelsFlag20(2);
    RefreshCarAvailability();
    Require(Selectable(36), "Silver championship did not unlock Gorvane");

    *GetLevelProgressFlags(20) &= ~PROGRESS_CUP_WON;
    // Level 20 has just lost its cup flag, so the file holds a cup 2 won on the other levels.
    // After loading, the cup must still count as complete and car 36 stay open.
    SaveProgress();
    *GetLevelProgressFlags(20) = 0;
    gGameProgress = GAME_PROGRESS{};
    LoadProgress();
    const int32_t earned = PROGRESS_TRIAL_FORWARD | PROGRESS_PRACTICE_STAR | PROGRESS_SINGLE_RACE_WON;
    Require((*GetLevelProgressFlags(20) & earned) == earned && AllCupLevelsHaveFlag20(1) &&
                AllCupLevelsHaveFlag20(2) && Selectable(36),
            "Ombrix and existing PC progress failed to persist together");

    // Tests the way back: with level 20 gone, the third round of cup 4 returns from 8 laps to 10.
    withoutLevel20();
    Require(gCups[4].rounds[2].laps == 10 && !IsLevelSelectable(20), "Missing Glimvale failed to restore PC rules");

    // InitCupTables comes last because it derives from the path, the progress and level 20's own
    // flags, all of which must be restored by then.
    SetLevelPath(20, level20Path);
    saved.Restore();
    *GetLevelProgressFlags(20) = level20Value;
    InitCupTables();
    std::printf("PASS Ombrix stock IDs, cup routes, unlocks, Glimvale objectives, progress persistence and PC "
                "restoration\n");
}
