// Opponent cars for random and filtered CPU grids, with the rating filter of
// the race options: -2 same as the player's car, -1 any, 0..4 one rating.
#pragma once
#include <cstdint>

int32_t ResolveRatingFilter(int32_t filter, int32_t playerCar);
const wchar_t* GetRatingFilterName(int32_t filter);
// Steps through -2, -1, 0..4 (wrapping), skipping ratings without a CPU-selectable car.
int32_t CycleRatingFilter(int32_t filter, int32_t direction);
// The stock ids 22 and 27..34, which never race as CPU cars.
bool IsReservedCpuCar(int32_t car);
// Installed, CPU-selectable and not one of the stock ids 22 and 27..34.
bool IsCarRandomEligible(int32_t car);
// A uniform choice among the eligible cars of the wanted rating that occur
// least often in taken[0..takenCount-1]; the player's car when none matches.
int32_t PickRandomOpponentCar(int32_t filter, int32_t playerCar, const int32_t* taken, int32_t takenCount);
