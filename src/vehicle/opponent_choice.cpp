/*
 * Picks random cars for CPU opponents and steps, names and resolves the rating filter that narrows
 * the pick. PickRandomOpponentCar runs each car of the table through IsCarRandomEligible and the
 * rating, then weighs the rest against the cars already taken, so repeated calls with a growing
 * taken list spread the cars evenly.
 */
#include "vehicle/opponent_choice.h"

#include <vector>

#include "frontend/frontend_services.h"
#include "platform/random.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_info.h"

namespace {

bool ValidCar(int32_t car) { return car >= 0 && car < gCarCount; }

bool HasCpuCarOfRating(int32_t rating) {
    for (int32_t car = 0; car < gCarCount; car++)
        if (gCarInfo[car].rating == rating && GetCarInfoExt(car)->cpuSelectable) return true;
    return false;
}

} // namespace

int32_t ResolveRatingFilter(int32_t filter, int32_t playerCar) {
    if (filter == -2 && ValidCar(playerCar)) return gCarInfo[playerCar].rating;
    return filter;
}

const wchar_t* GetRatingFilterName(int32_t filter) {
    if (filter == -2) return L"Same as player";
    if (filter < 0 || filter > 4) return L"Any";
    const wchar_t* text = gTextTable[187 + filter];
    return text ? text : L"";
}

int32_t CycleRatingFilter(int32_t filter, int32_t direction) {
    static const int32_t kCycle[7] = {-2, -1, 0, 1, 2, 3, 4};
    int32_t at = 0;
    for (int32_t i = 0; i < 7; i++)
        if (kCycle[i] == filter) at = i;
    // Stepping back adds 6 instead of -1, which keeps the operand of % non-negative: from index 0,
    // (0 + 6) % 7 is 6, rating 4.
    const int32_t step = direction >= 0 ? 1 : 6;
    for (int32_t tries = 0; tries < 7; tries++) {
        at = (at + step) % 7;
        const int32_t value = kCycle[at];
        if (value < 0 || HasCpuCarOfRating(value)) return value;
    }
    return filter;
}

bool IsReservedCpuCar(int32_t car) { return car == 22 || (car >= 27 && car <= 34); }

bool IsCarRandomEligible(int32_t car) {
    return ValidCar(car) && IsCarInstalled(car) && GetCarInfoExt(car)->cpuSelectable && !IsReservedCpuCar(car);
}

int32_t PickRandomOpponentCar(int32_t filter, int32_t playerCar, const int32_t* taken, int32_t takenCount) {
    // With no valid player car, -2 stays as it is and, being negative, filters nothing.
    const int32_t rating = filter == -2 && ValidCar(playerCar) ? gCarInfo[playerCar].rating : filter;
    std::vector<int32_t> least;
    int32_t leastCount = 0;
    for (int32_t car = 0; car < gCarCount; car++) {
        if (!IsCarRandomEligible(car)) continue;
        if (rating >= 0 && gCarInfo[car].rating != rating) continue;
        int32_t uses = 0;
        for (int32_t i = 0; taken && i < takenCount; i++)
            if (taken[i] == car) uses++;
        // A lower count restarts the list and an equal one extends it. With taken = {3, 3, 5} and
        // cars 3, 5 and 7 eligible, it goes {3}, {5}, {7}.
        if (least.empty() || uses < leastCount) {
            least.assign(1, car);
            leastCount = uses;
        } else if (uses == leastCount) {
            least.push_back(car);
        }
    }
    if (least.empty()) return playerCar;
    return least[ks::gGameplayRandom.Next() % static_cast<int32_t>(least.size())];
}
