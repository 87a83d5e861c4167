/*
 * Builds the record a race is loaded from, together with the matching session values.
 * SetupRaceForMode copies the render switches, lets a benchmark, replay, online room or
 * split-screen race take over, and only then acts on the game mode. The offline path empties the
 * grid, appends the human entry, then the opponents, and settles cars and start slots last. An
 * entry's index and its gridSlot are separate: humans come first in the array but start at the
 * back. The game mode has to be stored before entries are added, because the entry limit depends
 * on it.
 */
#include "race/race_setup.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "ai/ai_services.h"
#include "frontend/player_settings_values.h"
#include "level/level_queries.h"
#include "online/online_services.h"
#include "platform/random.h"
#include "race/race_services.h"
#include "replay/replay_services.h"
#include "vehicle/car_info.h"
#include "vehicle/car_skins.h"
#include "vehicle/opponent_choice.h"

RACE_SETUP gRaceSetup = {};
RACE_SETUP gSavedRaceSetup = {};
RENDER_OPTIONS gRenderOptions{};

namespace {

constexpr int32_t kTindrelFirstCar = 29;   // cars 29..32 are the four Tindrel toy cars
constexpr int32_t kTindrelPlayerCar = 32;
constexpr int32_t kStockLevelCount = 21;
constexpr int32_t kRatingCount = 5;        // RATING 0 Rookie .. 4 Pro

// The draws share one stream, so an added call or a changed order of calls alters later results
// for the same stream state.
int Draw() { return ks::gGameplayRandom.Next(); }

// Also false while there is no car table, so loops that use it as their end condition simply run
// zero times.
bool ValidCar(int32_t car) { return gCarInfo && car >= 0 && car < gCarCount; }

const char* CarName(int32_t car) { return ValidCar(car) ? gCarInfo[car].name : ""; }

// At most size - 1 characters; the rest of the field is zero.
template <size_t N>
void CopyTerminated(char (&field)[N], const char* text) {
    // The whole field is cleared because WriteRaceSetup stores all its bytes; the tail of a longer
    // earlier name would otherwise be stored too. Null text leaves the field empty.
    std::memset(field, 0, N);
    if (text) std::memcpy(field, text, strnlen(text, N - 1));
}

// The opponents of a single race: the player's car for every entry with the
// same-car setting, else random cars of the rating filter, least used first.
void AddSingleRaceOpponents(int32_t cars) {
    const bool sameCar = gPlayerSettings.single_same_car != 0;
    for (int32_t slot = 1; slot < cars; slot++) {
        // Rebuilt for each opponent, since the previous pass appended an entry. The human's car is
        // in the list from the start.
        int32_t taken[GRID_ENTRY_MAX];
        const int32_t takenCount = std::clamp(gRaceSetup.entryCount, 0, GRID_ENTRY_MAX);
        for (int32_t i = 0; i < takenCount; i++) taken[i] = gRaceSetup.entries[i].car;
        const int32_t car = sameCar ? gSelectedCar
                                    : PickRandomOpponentCar(gPlayerSettings.single_bot_rating, gSelectedCar, taken,
                                                            takenCount);
        // The slot is provisional: AssignGridOrder replaces it once the whole grid exists.
        AddGridEntry(GRID_KIND_CPU, slot, car, CONTROL_SOURCE_NONE, 0, CarName(car));
    }
}

// Fills the grid to 30 entries, which needs game mode 3 already in gRaceSetup; under the ordinary
// limit AddGridEntry would refuse everything after the 16th. Slot 1 takes name 0 and slot 29 name
// 28. The car is provisional until ShuffleTindrelGrid.
void AddTindrelOpponents() {
    for (int32_t slot = 1; slot < GRID_ENTRY_MAX; slot++)
        AddGridEntry(GRID_KIND_CPU, slot, kTindrelPlayerCar, CONTROL_SOURCE_NONE, 0,
                     gBotNames[(slot - 1) % BOT_NAME_COUNT]);
}

// Modes 1, 2, 3, 8, 9 and 17: one human entry, the mode's opponents, and the
// chosen level, variant, laps and pickups in both records.
void SetupOfflineRace(int32_t mode, int32_t cars) {
    RACE_SETUP& setup = gRaceSetup;
    setup.gameMode = mode;
    std::memset(setup.levelFolder, 0, sizeof setup.levelFolder);
    setup.entryCount = 0;
    setup.localEntry = 0;
    setup.humanCount = 0;
    setup.randomSeed = DrawRaceSeed();
    // Only a time trial starts from slot 5. In the modes that call AssignGridOrder this slot is
    // overwritten.
    const int32_t humanSlot = mode == GAME_MODE_TIME_TRIAL ? 5 : 0;
    const int32_t humanCar = mode == GAME_MODE_TINDREL_FERRAGO ? kTindrelPlayerCar : gSelectedCar;
    AddGridEntry(GRID_KIND_HUMAN, humanSlot, humanCar, CONTROL_SOURCE_LOCAL, 0, gLocalPlayers[0].name);

    // The mode adjusts local copies, so the menu's own choices survive, and both records later
    // receive the same final values.
    int32_t level = gMenuRaceOptions.track;
    int32_t mirror = gMenuRaceOptions.mirror;
    int32_t reverse = gMenuRaceOptions.reverse;
    int32_t laps = gMenuRaceOptions.laps;
    int32_t pickups = gMenuRaceOptions.pickups;
    switch (mode) {
    case GAME_MODE_TIME_TRIAL:
        pickups = 0;
        gSession.trialGhost = gMenuRaceOptions.trialGhost;
        break;
    case GAME_MODE_SINGLE_RACE:
        AddSingleRaceOpponents(cars);
        // Must follow the opponents, because the slots are dealt from the final entryCount.
        AssignGridOrder();
        if (gSession.randomTracks) level = PickRandomStockLevel();
        gSession.randomCars = 0;
        break;
    case GAME_MODE_TINDREL_FERRAGO:
        AddTindrelOpponents();
        // Deals cars only, the human's included, while the next call deals start slots only.
        ShuffleTindrelGrid();
        AssignGridOrder();
        if (gSession.randomTracks) level = PickRandomStockLevel();
        break;
    case GAME_MODE_PRACTICE:
        pickups = 0;
        break;
    case GAME_MODE_STUNT_ARENA:
        mirror = 0;
        reverse = 0;
        pickups = 0;
        // Overrides the player's setting, which SetupRaceForMode stored just before.
        gSession.physicsMode = PHYSICS_MODE_ARCADE;
        break;
    case GAME_MODE_TEST_DRIVE:
        laps = -1;
        pickups = 1;
        break;
    default:
        break;
    }

    gSession.levelIndex = level;
    gSession.mirror = mirror;
    gSession.reverse = reverse;
    gSession.laps = laps;
    gSession.pickups = pickups;
    setup.laps = laps;
    setup.mirror = mirror;
    setup.reverse = reverse;
    setup.pickups = pickups;
    // Without a row the folder stays as cleared above, so no earlier race's folder is left behind.
    if (const LEVEL_ENTRY* row = GetLevelEntry(level))
        CopyTerminated(setup.levelFolder, row->path);
}

// Mode 7: the AI profile of the cup, then round 1 of a new championship.
void SetupChampionshipRace() {
    const int32_t cup = gMenuRaceOptions.cup;
    // Cup 4 takes profile 3, cups 2 and 3 take profile 2, and any other cup profile 1. This
    // replaces the profile 0 selected by SetupRaceForMode.
    SelectAiProfile(cup == 4 ? 3 : cup == 2 || cup == 3 ? 2 : 1);
    StartChampionship();
    StartChampionshipRace();
}

} // namespace

uint32_t DrawRaceSeed() {
    // 32 bits from three 15-bit draws.
    const uint32_t high = static_cast<uint32_t>(Draw());
    // Separate statements fix the order of the draws; inside one expression the language would
    // leave it open.
    const uint32_t middle = static_cast<uint32_t>(Draw());
    const uint32_t low = static_cast<uint32_t>(Draw());
    // The first draw fills bits 17 to 31, the second bits 2 to 16, and the third gives only its
    // two lowest bits. Draws of 1, 1 and 7 make 131072 + 4 + 3 = 131079.
    return (high << 17) | (middle << 2) | (low & 3u);
}

int32_t GetGridEntryLimit(const RACE_SETUP& setup) {
    return setup.gameMode == GAME_MODE_TINDREL_FERRAGO ? GRID_ENTRY_MAX : GRID_ENTRY_LIMIT;
}

bool AddGridEntry(int32_t kind, int32_t gridSlot, int32_t car, int32_t controlSource, int32_t rosterId,
                  const char* name) {
    RACE_SETUP& setup = gRaceSetup;
    // Tested before anything is written, so a refused entry leaves the record untouched.
    if (setup.entryCount >= GetGridEntryLimit(setup)) return false;
    GRID_ENTRY& entry = setup.entries[setup.entryCount];
    entry.kind = kind;
    entry.gridSlot = gridSlot;
    entry.car = car;
    entry.skin = kind == GRID_KIND_HUMAN ? GetCarSelectedSkin(car) : 0;
    entry.outOfPlay = 0;
    entry.reserved20 = 0;
    entry.controlSource = controlSource;
    entry.rosterId = rosterId;
    CopyTerminated(entry.name, name);
    // AssignGridOrder takes the first humanCount entries to be the humans, so humans have to be
    // added before CPU entries.
    if (kind == GRID_KIND_HUMAN) setup.humanCount++;
    setup.entryCount++;
    return true;
}

void AssignGridOrder() {
    RACE_SETUP& setup = gRaceSetup;
    const int32_t count = std::clamp(setup.entryCount, 0, GRID_ENTRY_MAX);
    const int32_t humans = std::clamp(setup.humanCount, 0, count);
    // With 16 entries and two humans, entry 0 gets slot 15 and entry 1 slot 14.
    for (int32_t i = 0; i < humans; i++) setup.entries[i].gridSlot = count - 1 - i;
    // The CPU entries take the front slots 0..n-1, drawn without replacement.
    int32_t left = count - humans;
    int32_t slots[GRID_ENTRY_MAX];
    for (int32_t i = 0; i < left; i++) slots[i] = i;
    for (int32_t i = humans; i < count; i++) {
        // The loop runs exactly count - humans times, so left is at least 1 here and the remainder
        // is defined.
        const int32_t index = Draw() % left;
        setup.entries[i].gridSlot = slots[index];
        // Closes the gap left by the drawn slot: taking index 1 from 0, 1, 2 leaves 0, 2.
        std::copy(slots + index + 1, slots + left, slots + index);
        left--;
    }
}

void ShuffleTindrelGrid() {
    RACE_SETUP& setup = gRaceSetup;
    const int32_t count = std::clamp(setup.entryCount, 0, GRID_ENTRY_MAX);
    const int32_t start = Draw() % 4;
    // A start of 2 gives 31, 32, 29, 30, 31 and so on, which keeps the four cars' numbers within
    // one of each other.
    for (int32_t i = 0; i < count; i++) setup.entries[i].car = kTindrelFirstCar + (start + i) % 4;
    for (int32_t j = count; j >= 2; j--) {
        // k may equal j - 1, which leaves that car in place; an even shuffle needs this case.
        // Names and slots do not move with the cars.
        const int32_t k = Draw() % j;
        std::swap(setup.entries[j - 1].car, setup.entries[k].car);
    }
}

int32_t PickRandomCpuCar() {
    int32_t count = 0;
    for (int32_t car = 0; ValidCar(car); car++)
        if (gCarInfo[car].selectable) count++;
    if (count == 0) throw std::runtime_error("No selectable cars installed");
    int32_t wanted = Draw() % count;
    // The && lowers wanted only at selectable cars. With wanted 1 the first selectable car brings
    // it to 0 and the second is returned.
    for (int32_t car = 0; ValidCar(car); car++)
        if (gCarInfo[car].selectable && wanted-- == 0) return car;
    return -1;   // not reached
}

int32_t PickRandomStockLevel() {
    auto eligible = [](int32_t level) { return IsLevelSelectable(level) && IsLevelNormalUnlocked(level); };
    int32_t count = 0;
    for (int32_t level = 0; level < kStockLevelCount; level++)
        if (eligible(level)) count++;
    if (count == 0) throw std::runtime_error("Random tracks: no stock track is selectable and unlocked in this mode");
    // Counts from 1 because the loop below decrements before comparing: a wanted of 1 returns the
    // first eligible level.
    int32_t wanted = Draw() % count + 1;
    for (int32_t level = 0; level < kStockLevelCount; level++)
        if (eligible(level) && --wanted == 0) return level;
    return -1;   // not reached
}

void CopySceneSwitches() {
    const MENU_RACE_OPTIONS& menu = gMenuRaceOptions;
    gRenderOptions.envMapping = menu.envMapping;
    gRenderOptions.mirrors = menu.mirrors;
    gRenderOptions.shadows = menu.shadows;
    gRenderOptions.dynamicLights = menu.dynamicLights;
}

void CopyWorldEnvironmentSettings() {
    const MENU_RACE_OPTIONS& menu = gMenuRaceOptions;
    CopySceneSwitches();
    gRenderOptions.trackInstances = menu.trackInstances;
    gRenderOptions.skidMarks = menu.skidMarks;
    // Half a unit per level: level 1 gives 0.5 and level 2 gives 1.0.
    gRenderOptions.sparkDensity = static_cast<float>(menu.sparkLevel) * 0.5f;
}

void FillCpuGridByRating() {
    RACE_SETUP& setup = gRaceSetup;
    // 1. CPU-selectable cars by rating, without the player's car and the reserved cars.
    std::vector<int32_t> buckets[kRatingCount];
    for (int32_t car = 0; ValidCar(car); car++) {
        const int32_t rating = gCarInfo[car].rating;
        if (!GetCarInfoExt(car)->cpuSelectable || car == gSelectedCar || IsReservedCpuCar(car)) continue;
        // The rating indexes buckets, so a car rated outside 0..4 is left out.
        if (rating < 0 || rating >= kRatingCount) continue;
        buckets[rating].push_back(car);
    }
    // 2. Quotas from the player car's rating down: whole buckets while the grid
    // has room, the rest of the grid from the bucket that fills it.
    const int32_t wanted = std::clamp(setup.entryCount, 1, GRID_ENTRY_MAX) - 1;
    int32_t quota[kRatingCount] = {};
    int32_t room = wanted;
    const int32_t top = ValidCar(gSelectedCar) ? std::clamp(gCarInfo[gSelectedCar].rating, 0, kRatingCount - 1)
                                               : kRatingCount - 1;
    for (int32_t rating = top; rating >= 0; rating--) {
        const int32_t size = static_cast<int32_t>(buckets[rating].size());
        // With room for 10, a bucket of 4 is taken whole and leaves 6; a next bucket of 6 or more
        // then supplies those 6 and ends the loop. No quota exceeds its bucket.
        if (room - size < 1) {
            quota[rating] = room;
            break;
        }
        quota[rating] = size;
        room -= size;
    }
    // 3. Each rating's quota drawn uniformly from its bucket, without repeats.
    int32_t chosen[GRID_ENTRY_MAX];
    int32_t chosenCount = 0;
    // Runs from the lowest rating up, so the lowest-rated cars land in the first CPU entries.
    for (int32_t rating = 0; rating < kRatingCount; rating++) {
        for (int32_t n = 0; n < quota[rating]; n++) {
            int32_t car;
            // Redraws until the car is new. This ends because the quota is at most the bucket's
            // size and a car sits in one bucket only.
            do {
                car = buckets[rating][Draw() % static_cast<int32_t>(buckets[rating].size())];
            } while (std::find(chosen, chosen + chosenCount, car) != chosen + chosenCount);
            chosen[chosenCount++] = car;
        }
    }
    // 4. Entries 1.. take the chosen cars in drawing order, repeated when short.
    if (chosenCount == 0) {
        setup.entryCount = 1;
        return;
    }
    for (int32_t k = 1; k <= wanted; k++) {
        // Three chosen cars for five entries are dealt as first, second, third, first, second.
        const int32_t car = chosen[(k - 1) % chosenCount];
        setup.entries[k].car = car;
        CopyTerminated(setup.entries[k].name, CarName(car));
    }
}

void SetupRaceForMode() {
    // Done ahead of the early returns, so the render switches apply to those races too.
    CopyWorldEnvironmentSettings();
    // The replay is not tried once the benchmark check has returned true.
    if (CheckBenchmarkContent() || ApplyReplayRaceSetup()) return;
    gSession.physicsMode = gPlayerSettings.mode;
    SelectAiProfile(0);
    if (gOnlineSessionActive) {
        ApplyOnlineRaceSettings();
        return;
    }
    if (gSplitRaceActive) {
        SetupSplitRace();
        return;
    }
    const int32_t mode = gSession.gameMode;
    int32_t cars = gMenuRaceOptions.cars;
    if (mode != GAME_MODE_TINDREL_FERRAGO) cars = std::min(cars, GRID_ENTRY_LIMIT);
    switch (mode) {
    case GAME_MODE_TIME_TRIAL:
    case GAME_MODE_SINGLE_RACE:
    case GAME_MODE_TINDREL_FERRAGO:
    case GAME_MODE_PRACTICE:
    case GAME_MODE_STUNT_ARENA:
    case GAME_MODE_TEST_DRIVE:
        SetupOfflineRace(mode, cars);
        break;
    case GAME_MODE_CHAMPIONSHIP:
        SetupChampionshipRace();
        break;
    // Set up by the online session, a replay or the split-screen menus only:
    // the race asked for here would be the last one's setup.
    case GAME_MODE_MULTIPLAYER:
        throw std::runtime_error("Multiplayer races are not available in this build");
    case GAME_MODE_REPLAY:
        throw std::runtime_error("Replays are not available in this build");
    case GAME_MODE_BATTLE_TAG:
        throw std::runtime_error("Battle Tag is not available in this build");
    default:
        break;
    }
    // Needs the finished grid, since CPU entries are added with skin 0. The early returns above do
    // not reach it.
    RandomizeAiSkins();
}

int32_t FindRaceSetupLevel(const RACE_SETUP& setup) {
    // The search stays inside the field, so the lookup is never handed a string without an end.
    if (!std::memchr(setup.levelFolder, 0, sizeof setup.levelFolder)) return -1;
    return FindLevelIndex(setup.levelFolder);
}
