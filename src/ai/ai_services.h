// Driving AI services the race session calls.
#pragma once
#include <cstdint>

// Points the CPU drivers at one of the four difficulty profiles: 0 the
// default, 1..3 by championship cup.
void SelectAiProfile(int32_t profile);
