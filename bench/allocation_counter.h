// Heap allocations of the benchmark program's main thread, counted while a
// benchmark asks for them (the program's operator new counts them):
//
//   kbench::BeginCountingAllocations();
//   DrawRaceHud();
//   const int64_t allocations = kbench::EndCountingAllocations();
#pragma once
#include <cstdint>

namespace kbench {

// Counts from 0 on this thread.
void BeginCountingAllocations();
// Stops counting and returns the allocations since the start.
int64_t EndCountingAllocations();

}  // namespace kbench
