/*
 * Turns the words after "--race" into a RACE_OPTION, starting from defaults and overwriting those
 * that were given, and throws std::runtime_error for a track, mode or cup out of range.
 */
#include "app/race_option.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

static const int32_t kFirstRaceMode = 1;   // Time Trial
static const int32_t kLastRaceMode = 9;    // Stunt Arena
static const int32_t kChampionshipMode = 7;
static const int32_t kLastCup = 5;         // 1..4 stock cups, 5 the custom cup tests

RACE_OPTION ParseRaceOption(int argc, char** argv, int at, int32_t levelCount, FindLevelIndexFn findLevel) {
    RACE_OPTION race{-1, 0, 0, 2, 1};
    // The race arguments: TRACK is argument at+1; the list ends at the first "--"
    // argument from argument 5 on.
    int end = at + 1;
    while (end < argc && !(end >= 5 && std::strncmp(argv[end], "--", 2) == 0)) end++;
    // For "game --race 3 1 0 7 5", at is 1, end is 7 and count is 5.
    int count = end - (at + 1);
    if (count < 1) throw std::runtime_error("--race requires a track");
    const char* track = argv[at + 1];
    // A leading digit makes the word an index, so a folder name that starts with one is not looked
    // up by name.
    race.track = std::isdigit(static_cast<unsigned char>(track[0])) ? std::atoi(track) : findLevel(track);
    if (race.track < 0) throw std::runtime_error("Unknown test track");
    if (race.track >= levelCount)
        throw std::runtime_error("--race track index " + std::to_string(race.track) + " is not a level (0.." +
                                 std::to_string(levelCount - 1) + ")");
    if (count >= 2) race.reverse = std::atoi(argv[at + 2]);
    if (count >= 3) race.mirror = std::atoi(argv[at + 3]);
    if (count >= 4) race.mode = std::atoi(argv[at + 4]);
    if (race.mode < kFirstRaceMode || race.mode > kLastRaceMode)
        throw std::runtime_error("--race mode must be 1..9, not " + std::to_string(race.mode));
    // In other modes a fifth word is ignored and the cup stays 1, which passes the check below.
    if (race.mode == kChampionshipMode && count >= 5) race.cup = std::atoi(argv[at + 5]);
    if (race.cup < 1 || race.cup > kLastCup)
        throw std::runtime_error("--race cup must be 1..5, not " + std::to_string(race.cup));
    return race;
}
