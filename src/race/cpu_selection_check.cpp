/*
 * Runs the CPU car selection against pools it forces itself. It saves the globals it will touch,
 * clears every cpuSelectable flag, checks a grid and a championship field with one car allowed,
 * then a grid with none. The saved flags return before the opponent draws, so those run on the
 * real pool. Everything saved is put back on success, failure and exception alike, before a result
 * is reported.
 */
#include "race/cpu_selection_check.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/file_access.h"
#include "race/championship.h"
#include "race/race_services.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"
#include "vehicle/opponent_choice.h"

namespace {

constexpr int32_t kScarcePlayerCar = 26;
constexpr int32_t kOnlyCpuCar = 0;
constexpr int32_t kGridEntries = 8;
constexpr int32_t kOpponentDraws = 15;

// The scarce pool: car 0 fills every CPU entry of the grid and of the field.
bool ScarcePoolPasses()
{
    gSelectedCar = kScarcePlayerCar;
    // TestCpuSelectableCars has cleared every flag by now, so this makes a pool of exactly one
    // car.
    GetCarInfoExt(kOnlyCpuCar)->cpuSelectable = 1;
    gRaceSetup.entryCount = kGridEntries;
    FillCpuGridByRating();
    if (gRaceSetup.entryCount != kGridEntries) return false;
    for (int32_t k = 1; k < kGridEntries; k++)
        if (gRaceSetup.entries[k].car != kOnlyCpuCar) return false;
    StartChampionship();
    for (int32_t k = 1; k < CUP_ENTRANTS; k++)
        if (gChampionship.standings[k].car != kOnlyCpuCar) return false;
    return true;
}

// The empty pool: only the player's entry is left.
bool EmptyPoolPasses()
{
    // Clears the one flag ScarcePoolPasses set, so this check has to run after it.
    GetCarInfoExt(kOnlyCpuCar)->cpuSelectable = 0;
    gRaceSetup.entryCount = kGridEntries;
    FillCpuGridByRating();
    return gRaceSetup.entryCount == 1;
}

bool Qualifies(int32_t car, int32_t rating)
{
    return IsCarRandomEligible(car) && gCarInfo[car].rating == rating;
}

// Same-rating draws for car X: each within the rating, none used more often
// than another car that qualifies.
bool OpponentDrawsPass(int32_t x)
{
    const int32_t rating = gCarInfo[x].rating;
    // X counts as used once from the start, so with X, A and B qualifying, both A and B must be
    // drawn before X may come up.
    std::vector<int32_t> taken = {x};
    for (int32_t draw = 0; draw < kOpponentDraws; draw++) {
        const int32_t car = PickRandomOpponentCar(-2, x, taken.data(), int32_t(taken.size()));
        // The range test comes first because Qualifies indexes gCarInfo with the car.
        if (car < 0 || car >= gCarCount || !Qualifies(car, rating)) return false;
        const auto uses = std::count(taken.begin(), taken.end(), car);
        for (int32_t other = 0; other < gCarCount; other++)
            if (Qualifies(other, rating) && std::count(taken.begin(), taken.end(), other) < uses) return false;
        taken.push_back(car);
    }
    return true;
}

} // namespace

void TestCpuSelectableCars()
{
    const int32_t savedCar = gSelectedCar;
    const int32_t savedCup = gMenuRaceOptions.cup;
    const RACE_SETUP savedSetup = gRaceSetup;
    const CHAMPIONSHIP_STATE savedChampionship = gChampionship;
    const PODIUM_INFO savedPodium = gPodiumInfo;
    std::vector<int32_t> flags(size_t(std::max(gCarCount, 0)));
    for (int32_t car = 0; car < gCarCount; car++) {
        flags[size_t(car)] = GetCarInfoExt(car)->cpuSelectable;
        GetCarInfoExt(car)->cpuSelectable = 0;
    }
    auto restoreFlags = [&] {
        for (int32_t car = 0; car < gCarCount; car++) GetCarInfoExt(car)->cpuSelectable = flags[size_t(car)];
    };
    auto restoreAll = [&] {
        restoreFlags();
        gSelectedCar = savedCar;
        gMenuRaceOptions.cup = savedCup;
        gRaceSetup = savedSetup;
        gChampionship = savedChampionship;
        gPodiumInfo = savedPodium;
    };

    // Car 26 has to exist, so the test needs at least 27 cars; a false value here skips all later
    // checks.
    bool passed = gCarInfo && gCarCount > kScarcePlayerCar;
    try {
        gMenuRaceOptions.cup = 1;
        passed = passed && ScarcePoolPasses() && EmptyPoolPasses();
        restoreFlags();
        for (int32_t x = 0; passed && x < gCarCount; x++)
            if (IsCarRandomEligible(x)) passed = OpponentDrawsPass(x);
    } catch (...) {
        restoreAll();
        throw;
    }
    // The throw below is outside the try block, so the state must be restored before it.
    restoreAll();
    if (!passed) ThrowAssetError("CPU car test", "CPU eligibility, rating or unique-first selection failed");
    std::fprintf(stderr, "PASS CPUSelectable: single race, championship, scarce and empty opponent pool\n");
    std::fflush(stderr);
}
