// A record of the start-up and shutdown steps the entry passes, for tests that
// check their order. Off (null) in normal runs. With KESTRUNE_STARTUP_TIMES
// set, each step is also printed to stderr as "startup <ms> <step>", the
// milliseconds on the monotonic clock (the clock std::chrono::steady_clock
// reads), so that a launcher can set them against its own start time.
#pragma once
#include <string>
#include <vector>

extern std::vector<std::string>* gStartupTrace;
extern bool gStartupTimes;

void PrintStartupTime(const char* step);

inline void TraceStartupStep(const char* step) {
    if (gStartupTrace) gStartupTrace->emplace_back(step);
    if (gStartupTimes) PrintStartupTime(step);
}
