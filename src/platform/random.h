// The game's one random generator: the classic 15-bit linear congruential
// generator (state * 214013 + 2531011, result = bits 16..30 of the state).
// Replays, AI and effects depend on its exact sequence, so nothing in the game
// calls the C library's rand.
//
// It runs as two streams of one type:
//   gGameplayRandom      everything that changes the simulation (race set-up,
//                        physics, AI, pickups, weapons, wind, respawn; what is
//                        stored in replays or sent to peers);
//   gPresentationRandom  draws that only change what is shown or heard
//                        (camera shake, view jitter, fireworks, light flicker,
//                        music choice).
// A race therefore simulates the same drawn or not, with one view or four.
#pragma once
#include <cstdint>

namespace ks {

constexpr int kRandMax = 32767;

struct RandomStream {
    uint32_t state = 1;

    void Seed(uint32_t seed) { state = seed; }
    int Next() {                  // 0..32767
        state = state * 214013u + 2531011u;
        return static_cast<int>((state >> 16) & 0x7FFFu);
    }
    float Unit() { return static_cast<float>(Next()) / static_cast<float>(kRandMax); }
};

extern RandomStream gGameplayRandom;
extern RandomStream gPresentationRandom;

} // namespace ks
