// "--race TRACK [REVERSE [MIRROR [MODE [CUP]]]]" of scripted runs: an immediate
// race on the first frame.
#pragma once
#include <cstdint>

struct RACE_OPTION {
    int32_t track;    // level index
    int32_t reverse;  // 0 when absent
    int32_t mirror;   // 0 when absent
    int32_t mode;     // game mode, 2 (Single Race) when absent
    int32_t cup;      // championship cup for mode 7, 1 when absent; 5 runs the custom cup tests
};

// Looks a level up by folder name; negative when there is none.
using FindLevelIndexFn = int32_t (*)(const char* name);

// Parses the race arguments that follow argv[at] ("--race"); they end at the first
// argument from argument 5 on that begins with "--". Throws "Unknown test track"
// for a track that is no level, and an option error for a track index, mode or
// cup outside its table.
RACE_OPTION ParseRaceOption(int argc, char** argv, int at, int32_t levelCount, FindLevelIndexFn findLevel);
