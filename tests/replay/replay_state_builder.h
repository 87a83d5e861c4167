// Replay states for the replay tests, benchmarks and fuzz seeds: random but
// valid states (every section filled, every count and index inside its
// limits), in f32 as capture would give them.
#pragma once
#include <cstdint>
#include <random>

#include "replay/file/replay_state.h"

namespace kstest {

struct ReplayStateShape {
    uint32_t cars = 4;               // players in slots 0..cars-1, also the entry count
    bool objects = true;             // one object of each interesting type
    uint32_t particles = 20;
    uint32_t trails = 4;
    uint32_t skidRefs = 12;
    uint32_t sounds = 3;
    uint32_t stars = 2;
    uint32_t usedLights = 40;        // the other lights stay free (with leftover bytes in memory)
    bool escapes = true;             // a few fields out of the code range (and a NaN)
};

ReplayState MakeRandomReplayState(std::mt19937& random, const ReplayStateShape& shape, uint32_t sampleTimeMs);

// A valid splash record: particles with ages on both sides of 16 and a live
// count that agrees, points around origin.
std::vector<uint8_t> MakeSplashData(std::mt19937& random, const float origin[3]);

} // namespace kstest
