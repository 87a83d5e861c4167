// The race set-up of a split race: the session and gRaceSetup from the split
// session's choices, one human entry per player in player order, then the
// CPU cars.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "frontend/frontend_services.h"
#include "level/level_queries.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "race/split_screen.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/opponent_choice.h"

// Turns the split session's choices into the race that will be loaded, writing the shared values
// to both gSession and gRaceSetup. SetupSplitRace settles the mode, then the level and laps, then
// the grid: the humans go in first, AddSplitBots adds to them, and AssignGridOrder runs on the
// complete list. This array carries the CPU cars from one call to the next, so that later rounds
// of cups 1 to 4 meet the opponents picked in round 0.
int32_t gSplitBotCars[GRID_ENTRY_MAX] = {};

namespace {

// A CPU car the split race may take: installed and, while the session asks
// for a rating, of that rating.
bool IsSplitBotCarUsable(int32_t car) {
    // The sign test has to come first, because car is used as an index into gCarInfo below.
    if (car < 0 || !IsCarInstalled(car)) return false;
    return !(gSplitSetupActive && gSplitCarRating != -1 && gCarInfo[car].rating != gSplitCarRating);
}

// Cup 5 has its own picker, a later round of another cup takes the stored cars, and everything
// else draws at random. The cars already on the grid are passed to that draw as taken.
void AddSplitBots(int32_t count) {
    RACE_SETUP& setup = gRaceSetup;
    std::vector<int32_t> taken;
    for (int32_t i = 0; i < setup.entryCount; ++i) taken.push_back(setup.entries[i].car);
    for (int32_t k = 0; k < count && k < GRID_ENTRY_MAX; ++k) {
        int32_t car;
        if (gSplitGameMode == GAME_MODE_CHAMPIONSHIP && gSplitCup == 5)
            car = PickCupBotCars(gSplitCupRound, k, SplitPlayerCar(0));
        else if (gSplitGameMode == GAME_MODE_CHAMPIONSHIP && gSplitCupRound > 0)
            car = gSplitBotCars[k];
        else
            car = PickRandomOpponentCar(gSplitCarRating, SplitPlayerCar(0), taken.data(), int32_t(taken.size()));
        const bool cupCar = gSplitGameMode == GAME_MODE_CHAMPIONSHIP && gSplitCup == 5;
        // The first car that cannot be used ends the whole fill, so the grid may hold fewer bots
        // than count.
        if (!cupCar && !IsSplitBotCarUsable(car)) return;
        // Cup 5 cars skip the installed and rating tests; just a negative index stops them.
        if (cupCar && car < 0) return;
        taken.push_back(car);
        gSplitBotCars[k] = car;
        // With the grid full the loop still goes on, so that the remaining picks are stored in
        // gSplitBotCars.
        if (setup.entryCount >= GetGridEntryLimit(setup)) continue;
        AddGridEntry(GRID_KIND_CPU, setup.entryCount, car, CONTROL_SOURCE_NONE, 0, gCarInfo[car].name);
    }
}

} // namespace

void SetupSplitRace() {
    const int32_t players = std::clamp(gSplitPlayerCount, 0, SPLIT_MAX_PLAYERS);
    // Humans and bots together stay within 16: two players leave room for 14 bots. The reduced
    // number is written back to the session.
    gSplitBotCount = std::clamp(gSplitBotCount, 0, std::max(0, 16 - players));

    // A championship round runs as a single race; code that needs to know about the cup tests
    // gSplitGameMode.
    int32_t mode = GAME_MODE_SINGLE_RACE;
    if (gSplitGameMode == GAME_MODE_BATTLE_TAG) {
        gSplitCarCollision = 1;
        mode = GAME_MODE_BATTLE_TAG;
    } else if (gSplitGameMode == GAME_MODE_STUNT_ARENA) {
        mode = GAME_MODE_STUNT_ARENA;
    }
    gSession.gameMode = mode;

    int32_t level = gMenuRaceOptions.track, laps = gMenuRaceOptions.laps, mirror = 0, reverse = 0;
    if (gSplitGameMode == GAME_MODE_CHAMPIONSHIP && gSplitCup >= 1 && gSplitCup <= 5) {
        const CUP& cup = gCups[gSplitCup];
        const CUP_ROUND& round = cup.rounds[std::clamp(gSplitCupRound, 0, 9)];
        level = round.level;
        laps = round.laps;
        mirror = round.mirror;
        reverse = round.reverse;
        // The round's level and laps replace the menu's choice for good, not just for this race.
        gMenuRaceOptions.track = level;
        gMenuRaceOptions.laps = laps;
    }

    RACE_SETUP& setup = gRaceSetup;
    std::memset(setup.levelFolder, 0, sizeof setup.levelFolder);
    setup.entryCount = 0;
    setup.humanCount = 0;
    setup.localEntry = 0;
    setup.gameMode = mode;
    setup.randomSeed = DrawRaceSeed();
    gSession.levelIndex = level;
    setup.mirror = gSession.mirror = mirror;
    setup.reverse = gSession.reverse = reverse;
    // These values overrule the menu's laps, so they must be set before laps is stored.
    if (mode == GAME_MODE_BATTLE_TAG) laps = 0;
    else if (mode == GAME_MODE_STUNT_ARENA) laps = -1;
    setup.laps = gSession.laps = laps;
    const int32_t pickups = mode != GAME_MODE_STUNT_ARENA && gMenuRaceOptions.pickups ? 1 : 0;
    setup.pickups = gSession.pickups = pickups;
    if (const LEVEL_ENTRY* row = GetLevelEntry(level)) {
        std::snprintf(setup.levelFolder, sizeof setup.levelFolder, "%s", row->path);
    }

    for (int32_t i = 0; i < players; ++i) {
        // Stopping at the first refusal keeps the entries in player order without a gap, and the
        // entry just added is then at entryCount - 1.
        if (!AddGridEntry(GRID_KIND_HUMAN, i, SplitPlayerCar(i), CONTROL_SOURCE_LOCAL, 0, SplitPlayerName(i)))
            break;
        setup.entries[setup.entryCount - 1].skin = gSplitPlayers[i].skin;
    }
    AddSplitBots(gSplitBotCount);
    AssignGridOrder();
}
