// A record of the start-up and shutdown steps the entry passes, for tests that
// check their order. Off (null) in normal runs.
#pragma once
#include <string>
#include <vector>

extern std::vector<std::string>* gStartupTrace;

inline void TraceStartupStep(const char* step) {
    if (gStartupTrace) gStartupTrace->emplace_back(step);
}
