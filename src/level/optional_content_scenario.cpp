/*
 * Checks that cars, race modes, cups and tracks offered to the player match what is installed.
 * TestOptionalContent runs the catalogue checks first and the random car picks second; the first
 * failed check throws, so the PASS line is reached only when both succeed. The variant text
 * changes just the expectations for the championship mode and the cups.
 */
#include "level/optional_content_scenario.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "level/level_queries.h"
#include "level/level_table.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

void Check(bool ok, const char* failure) {
    if (!ok) throw std::runtime_error(failure);
}

constexpr int32_t kRandomPicks = 100;
// The open flag plus the unlock flag of each of the four ways to drive a track.
constexpr uint32_t kOpenInEveryVariant = LEVEL_OPEN | LEVEL_NORMAL_UNLOCKED | LEVEL_MIRROR_UNLOCKED |
                                         LEVEL_REVERSED_UNLOCKED | LEVEL_REVERSED_MIRROR_UNLOCKED;

bool IsTrackKind(LEVEL_KIND kind) {
    return kind == LEVEL_KIND_RACE || kind == LEVEL_KIND_BATTLE || kind == LEVEL_KIND_STUNT ||
           kind == LEVEL_KIND_CUSTOM_RACE;
}

} // namespace

void CheckOptionalContentCatalogue(const char* variant) {
    const bool bronze = std::strcmp(variant, "bronze") == 0;
    const bool custom = std::strcmp(variant, "custom") == 0;

    int32_t installedCars = 0;
    for (int32_t car = 0; car < gCarCount; car++) {
        const bool installed = IsCarInstalled(car);
        // Compared both ways: a missing car that can be selected fails, and so does an installed
        // car that cannot.
        Check(installed == (gCarInfo[car].selectable != 0), "Missing car offered or installed car locked");
        if (installed) installedCars++;
    }
    // One direction only, as an installed car may be left out of the CPU choice.
    for (int32_t car = 0; car < gCarCount; car++)
        Check(IsCarInstalled(car) || !GetCarInfoExt(car)->cpuSelectable, "Missing CPU car offered");

    Check(gFullInstallation == 0 && installedCars == 2 && !IsIntroInstalled() && !AreTindrelCarsInstalled(),
          "Minimal installation detection failed");
    Check(IsGameModeAvailable(GAME_MODE_SINGLE_RACE) && !IsGameModeAvailable(GAME_MODE_STUNT_ARENA) &&
              !IsGameModeAvailable(GAME_MODE_BATTLE_TAG) && !IsGameModeAvailable(GAME_MODE_TINDREL_FERRAGO),
          "Unavailable game modes were offered");
    // Either variant is enough to open the mode: "bronze" through a stock cup, "custom" through a
    // saved championship.
    Check(IsGameModeAvailable(GAME_MODE_CHAMPIONSHIP) == (bronze || custom),
          "Championship availability does not match installed content");
    // With "bronze" cup 1 must be playable and cups 2 to 4 not; with any other variant all four
    // must be refused.
    for (int32_t cup = 1; cup <= 4; cup++)
        Check(IsCupPlayable(cup) == (bronze && cup == 1), "Incomplete stock cup offered");

    for (int32_t level = 0; level < gLevelCount; level++) {
        const LEVEL_ENTRY* row = GetLevelEntry(level);
        // Empty rows, other level kinds and tracks that are not installed carry no unlock
        // requirement here.
        if (!row || !IsTrackKind(row->kind) || !IsLevelInstalled(level)) continue;
        // Comparing with the whole mask demands all five bits; a plain non-zero test would pass
        // with one.
        Check((row->flags & kOpenInEveryVariant) == kOpenInEveryVariant,
              "Installed track or track variant remained locked");
    }
}

void CheckRandomCarPicks(int32_t (*pick)()) {
    // The picks are random, so a single call would say little about the choice.
    for (int32_t i = 0; i < kRandomPicks; i++)
        Check(IsCarInstalled(pick()), "Random car picked missing stock content");
}

void TestOptionalContent(const char* variant) {
    CheckOptionalContentCatalogue(variant);
    CheckRandomCarPicks(PickRandomCpuCar);
    std::printf("PASS optional content: installed cars only, unlocked tracks, filtered modes and cups\n");
    std::fflush(stdout);
}
