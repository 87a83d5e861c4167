// The next-race page's start row: the race set-up and the session rewritten
// from the page's choice, in place, for the restart of the race.
#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>

#include "frontend/menu/menu_controller.h"
#include "frontend/menu/message_pages.h"
#include "frontend/player_settings_values.h"
#include "frontend/screens/in_game_menu.h"
#include "frontend/screens/next_race_page.h"
#include "level/level_queries.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"
#include "vehicle/opponent_choice.h"

namespace {

// The message box keeps a pointer to its text.
wchar_t sStartFailure[128] = L"";

template <size_t N>
void CopyTerminated(char (&field)[N], const char* text) {
    std::memset(field, 0, N);
    if (text) std::memcpy(field, text, strnlen(text, N - 1));
}

const char* CarName(int32_t car) { return gCarInfo && car >= 0 && car < gCarCount ? gCarInfo[car].name : ""; }

GRID_ENTRY& LocalEntry(RACE_SETUP& setup) {
    setup.localEntry = std::clamp(setup.localEntry, 0, GRID_ENTRY_MAX - 1);
    return setup.entries[setup.localEntry];
}

// 1. Track, laps and the local human's car.
void SetTrackLapsAndCar(const NEXT_RACE_CHOICE& c, RACE_SETUP& setup) {
    if (const LEVEL_ENTRY* row = GetLevelEntry(c.track)) CopyTerminated(setup.levelFolder, row->path);
    setup.laps = c.laps;
    GRID_ENTRY& local = LocalEntry(setup);
    if (local.car != c.car) {
        local.car = c.car;
        local.skin = GetCarSelectedSkin(c.car);
    }
    gSession.menuCar = c.car;
}

// 3. The variant and the mode. The race set-up carries the variant too: the
// replay of the new race describes it from there.
void SetVariantAndMode(NEXT_RACE_CHOICE& c, RACE_SETUP& setup) {
    gSession.randomTracks = 0;
    ClampPauseNextRaceVariant();
    gMenuRaceOptions.mirror = gSession.mirror = setup.mirror = c.mirrored;
    gMenuRaceOptions.reverse = gSession.reverse = setup.reverse = c.reversed;
    setup.gameMode = gSession.gameMode = c.mode;
    // As the Stunt Arena set-up of a new race (the clamp has already cleared
    // both variants: an arena has none).
    if (c.mode == GAME_MODE_STUNT_ARENA) gSession.physicsMode = PHYSICS_MODE_ARCADE;
}

// 4. One car: the local human alone, at entry 0, without pickups.
void KeepLocalHumanOnly(NEXT_RACE_CHOICE& c, RACE_SETUP& setup) {
    gSession.pickups = 0;
    c.carCount = 1;
    setup.entries[0] = LocalEntry(setup);
    setup.localEntry = 0;
    setup.humanCount = 1;
    setup.pickups = 0;
}

// 5. CPU entries up to the car count, or entries dropped down to it. Humans
// are never dropped.
void FitEntryCount(NEXT_RACE_CHOICE& c, RACE_SETUP& setup) {
    c.carCount = std::clamp(c.carCount, std::max(setup.humanCount, 1), GetNextRaceCarLimit(c.mode));
    setup.entryCount = std::clamp(setup.entryCount, 0, GRID_ENTRY_MAX);
    while (setup.entryCount < c.carCount) {
        const int32_t index = setup.entryCount;
        const int32_t car = PickRandomCpuCar();
        setup.entries[index] = GRID_ENTRY{};
        if (!AddGridEntry(GRID_KIND_CPU, index, car, CONTROL_SOURCE_NONE, 0, CarName(car))) break;
    }
    setup.entryCount = std::min(setup.entryCount, c.carCount);
    c.carCount = setup.entryCount;
}

// 6. Single Race opponents: the player's car, or cars of the rating filter
// that the grid holds least often so far.
void ChooseOpponents(const NEXT_RACE_CHOICE& c, RACE_SETUP& setup) {
    gPlayerSettings.single_same_car = c.sameCar;
    gPlayerSettings.single_bot_rating = c.botRating;
    int32_t taken[GRID_ENTRY_MAX];
    int32_t takenCount = 0;
    for (int32_t i = 0; i < setup.entryCount; i++)
        if (setup.entries[i].kind != GRID_KIND_CPU) taken[takenCount++] = setup.entries[i].car;
    for (int32_t i = 0; i < setup.entryCount; i++) {
        GRID_ENTRY& entry = setup.entries[i];
        if (entry.kind != GRID_KIND_CPU) continue;
        entry.car = c.sameCar ? c.car : PickRandomOpponentCar(c.botRating, c.car, taken, takenCount);
        taken[takenCount++] = entry.car;
        entry.skin = 0;
        CopyTerminated(entry.name, CarName(entry.car));
    }
}

void Rewrite(NEXT_RACE_CHOICE& c) {
    RACE_SETUP& setup = gRaceSetup;
    const bool singleCar = IsSingleCarMode();
    SetTrackLapsAndCar(c, setup);
    if (!singleCar) gMenuRaceOptions.pickups = c.pickups;
    SetVariantAndMode(c, setup);
    if (singleCar) KeepLocalHumanOnly(c, setup);
    FitEntryCount(c, setup);
    if (c.mode == GAME_MODE_SINGLE_RACE) ChooseOpponents(c, setup);
    if (!singleCar) AssignGridOrder();
}

void ShowStartFailure(const char* what) {
    size_t n = 0;
    for (; what && what[n] && n + 1 < std::size(sStartFailure); n++)
        sStartFailure[n] = static_cast<wchar_t>(static_cast<unsigned char>(what[n]));
    sStartFailure[n] = L'\0';
    gMessageBox.Show(nullptr, sStartFailure, L"OK", nullptr);
}

} // namespace

bool StartNextRace() {
    // Everything the start may touch, put back when the grid cannot be built:
    // the paused race goes on as it was.
    const RACE_SETUP setup = gRaceSetup;
    const SESSION_STATE session = gSession;
    const MENU_RACE_OPTIONS options = gMenuRaceOptions;
    const PLAYER_SETTINGS_VALUES settings = gPlayerSettings;
    const NEXT_RACE_CHOICE choice = gNextRaceChoice;
    const uint32_t gameplay = ks::gGameplayRandom.state;
    try {
        Rewrite(gNextRaceChoice);
    } catch (const std::exception& e) {
        gRaceSetup = setup;
        gSession = session;
        gMenuRaceOptions = options;
        gPlayerSettings = settings;
        gNextRaceChoice = choice;
        ks::gGameplayRandom.state = gameplay;
        ShowStartFailure(e.what());
        return false;
    }
    gNextRaceStarted = 1;
    ShowMenu(nullptr);
    return true;
}
