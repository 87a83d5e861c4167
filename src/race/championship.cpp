// The running championship: its start with the CPU field, the set-up of each
// round's race and the step to the next round or the retry.
#include "race/championship.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "frontend/frontend_services.h"
#include "level/level_queries.h"
#include "platform/random.h"
#include "race/cup_levels.h"
#include "race/progress_flags.h"
#include "race/race_checks.h"
#include "race/race_services.h"
#include "vehicle/car_info.h"
#include "vehicle/opponent_choice.h"

PODIUM_INFO gPodiumInfo = {};
std::vector<int32_t> gCupCarPools[CUP_RATING_COUNT];
std::vector<int32_t> gCupEligibleCars;
int32_t gCupFieldCars[CUP_ENTRANTS] = {};

namespace {

constexpr int32_t kStockCarLimit = 49;         // stock cars 0..48
constexpr int32_t kConsoleCarFirst = 35;       // cars 35..48 come with level 20

// CPU cars of each rating in the field of cups 1..4; the custom cup draws
// from cup 1's row.
constexpr int32_t kCupRatingCounts[5][CUP_RATING_COUNT] = {
    {},
    {7, 0, 0, 0, 0},
    {0, 4, 3, 0, 0},
    {0, 0, 4, 3, 0},
    {0, 0, 1, 3, 3},
};

int Draw() { return ks::gGameplayRandom.Next(); }

bool IsCupEligible(int32_t cup, int32_t car)
{
    const bool inRange = cup == CUP_CUSTOM || (car < kStockCarLimit && (gLevel20Installed || car < kConsoleCarFirst));
    return inRange && GetCarInfoExt(car)->cpuSelectable != 0 && !IsReservedCpuCar(car);
}

void FillCarPools(int32_t cup)
{
    for (std::vector<int32_t>& pool : gCupCarPools) {
        pool.clear();
        pool.reserve(size_t(std::max(gCarCount, 0)));
    }
    gCupEligibleCars.clear();
    for (int32_t car = 0; gCarInfo && car < gCarCount; car++) {
        const int32_t rating = gCarInfo[car].rating;
        if (rating < 0 || rating >= CUP_RATING_COUNT || !IsCupEligible(cup, car)) continue;
        gCupCarPools[rating].push_back(car);
        gCupEligibleCars.push_back(car);
    }
}

[[noreturn]] void ThrowNoCandidate() { throw std::runtime_error("Championship requires a CPUSelectable car"); }

int32_t DrawFrom(const std::vector<int32_t>& cars) { return cars[size_t(Draw()) % cars.size()]; }

// One CPU car of the rating: one not in the field yet, else any of the
// rating (repeats allowed), else any eligible car.
int32_t DrawFieldCar(int32_t rating, int32_t taken)
{
    if (gCupEligibleCars.empty()) ThrowNoCandidate();
    const std::vector<int32_t>& pool = gCupCarPools[rating];
    std::vector<int32_t> candidates;
    for (int32_t car : pool)
        if (std::find(gCupFieldCars, gCupFieldCars + taken, car) == gCupFieldCars + taken) candidates.push_back(car);
    if (!candidates.empty()) return DrawFrom(candidates);
    if (!pool.empty()) return DrawFrom(pool);
    return DrawFrom(gCupEligibleCars);
}

bool IsValidCup(int32_t cup) { return cup >= 1 && cup < CUP_COUNT; }

// The rounds the cup runs: its count, at most ten; 0 for no cup.
int32_t CupRoundCount(int32_t cup)
{
    return IsValidCup(cup) ? std::clamp(gCups[cup].roundCount, 0, CUP_MAX_ROUNDS) : 0;
}

template <size_t N>
void CopyTerminated(char (&field)[N], const char* text)
{
    std::memset(field, 0, N);
    if (text) std::memcpy(field, text, strnlen(text, N - 1));
}

} // namespace

int32_t GetCupPlacePoints(int32_t place)
{
    static constexpr int32_t kPoints[CUP_ENTRANTS] = {10, 6, 4, 3, 2, 1, 0, 0};
    return place >= 0 && place < CUP_ENTRANTS ? kPoints[place] : 0;
}

void StartChampionship()
{
    CHAMPIONSHIP_STATE& c = gChampionship;
    const int32_t cup = gMenuRaceOptions.cup;
    // A cup without rounds has nothing to race, and nothing could end it.
    if (CupRoundCount(cup) == 0) throw std::runtime_error("Championship cup has no rounds");
    c.cup = cup;
    c.round = 0;
    c.triesLeft = CUP_START_TRIES;
    c.nextAction = CUP_NEXT_NOTHING;
    gPodiumInfo = PODIUM_INFO{};

    FillCarPools(cup);
    gCupFieldCars[0] = gSelectedCar;
    int32_t n = 1;
    const int32_t* counts = kCupRatingCounts[cup == CUP_CUSTOM ? 1 : cup];
    for (int32_t rating = 0; rating < CUP_RATING_COUNT; rating++) {
        for (int32_t i = 0; i < counts[rating] && n < CUP_ENTRANTS; i++) {
            gCupFieldCars[n] = DrawFieldCar(rating, n);
            n++;
        }
    }
    for (; n < CUP_ENTRANTS; n++) {
        if (gCupEligibleCars.empty()) ThrowNoCandidate();
        gCupFieldCars[n] = DrawFrom(gCupEligibleCars);
    }

    for (int32_t k = 0; k < CUP_ENTRANTS; k++) {
        CHAMP_STANDING& s = c.standings[k];
        s = CHAMP_STANDING{};
        s.slot = k;
        s.car = gCupFieldCars[k];
        std::fill(std::begin(s.place), std::end(s.place), -1);
        c.sortedStandings[k] = s;
    }
}

void StartChampionshipRace()
{
    CHAMPIONSHIP_STATE& c = gChampionship;
    if (c.round < 0 || c.round >= CupRoundCount(c.cup)) throw std::runtime_error("Championship cup has no rounds");
    const CUP_ROUND& round = gCups[c.cup].rounds[c.round];

    gSession.gameMode = GAME_MODE_CHAMPIONSHIP;
    gSession.pickups = gMenuRaceOptions.pickups;
    gSession.levelIndex = round.level;
    gSession.mirror = round.mirror;
    gSession.reverse = round.reverse;
    gSession.laps = round.laps;

    RACE_SETUP& setup = gRaceSetup;
    setup.entryCount = 0;
    setup.humanCount = 0;
    setup.localEntry = 0;
    std::memset(setup.levelFolder, 0, sizeof setup.levelFolder);
    setup.gameMode = GAME_MODE_CHAMPIONSHIP;
    setup.mirror = round.mirror;
    setup.reverse = round.reverse;
    setup.laps = round.laps;
    setup.pickups = gMenuRaceOptions.pickups;
    // Each round, and each retry, races from a seed of its own.
    setup.randomSeed = DrawRaceSeed();
    if (const LEVEL_ENTRY* row = GetLevelEntry(round.level)) CopyTerminated(setup.levelFolder, row->path);

    AddGridEntry(GRID_KIND_HUMAN, 0, c.standings[0].car, CONTROL_SOURCE_LOCAL, 0, gLocalPlayers[0].name);
    for (int32_t h = 1; h < CUP_ENTRANTS; h++) {
        CHAMP_STANDING& s = c.standings[h];
        if (c.cup == CUP_CUSTOM) s.car = PickCupBotCars(c.round, h - 1, gSelectedCar);
        const char* name = gCarInfo && s.car >= 0 && s.car < gCarCount ? gCarInfo[s.car].name : "";
        AddGridEntry(GRID_KIND_CPU, h, s.car, CONTROL_SOURCE_NONE, 0, name);
    }
    AssignGridOrder();
}

int AdvanceChampionship()
{
    CHAMPIONSHIP_STATE& c = gChampionship;
    if (c.nextAction == CUP_NEXT_ROUND) {
        c.round += 1;
    } else if (c.nextAction == CUP_NEXT_RETRY) {
        if (c.triesLeft < 1) return 0;
        c.triesLeft -= 1;
    } else {
        return 0;
    }
    // The cup goes on while rounds are left; it ends once the round reaches
    // or passes the count.
    if (c.round < CupRoundCount(c.cup)) {
        StartChampionshipRace();
        return 1;
    }
    gPodiumInfo.cupFinished = 1;
    for (int32_t i = 0; i < 3; i++) gPodiumInfo.cars[i] = c.sortedStandings[i].car;
    gPodiumInfo.playerCar = c.standings[0].car;
    gPodiumPending = true;
    if (gPodiumInfo.playerPlace == 1) SetCupLevelsFlag20(c.cup);
    SaveProgress();
    return 0;
}

bool IsCupResultWon() { return gPodiumInfo.cupFinished != 0 && gPodiumInfo.playerPlace == 1; }

int32_t GetCupResultPlayerPlace() { return gPodiumInfo.playerPlace; }

void SetChampionshipTriesLeft(int32_t tries) { gChampionship.triesLeft = tries; }
