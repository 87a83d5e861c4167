// The game's random generator: the classic 15-bit linear congruential
// generator (state * 214013 + 2531011, result = bits 16..30 of the state).
// Replays, AI and effects depend on its exact sequence, so nothing in the game
// calls the C library's rand.
//
// It runs as two instances with the same interface:
//   gGameplayRandom      everything that changes the simulation: race set-up and
//                        grid, physics, AI, pickups and weapons, bots, wind,
//                        respawn; seeded from the race's random seed
//   gPresentationRandom  what is only seen or heard: camera shake, view jitter,
//                        fireworks, backdrop cuts, visual sparks, light flicker,
//                        music choice
// so a race simulates the same drawn or not, with one view or four, on every
// peer and in replay. Code with a private sequence (a benchmark, a test) may
// keep a RandomStream of its own.
#pragma once
#include <cstdint>

namespace ks {

constexpr int kRandMax = 32767;

struct RandomStream {
    uint32_t state = 1;   // srand(1) is the classic start
};

extern RandomStream gGameplayRandom;
extern RandomStream gPresentationRandom;

void SeedRandom(RandomStream& stream, uint32_t seed);   // like srand: the state becomes the seed
int Random(RandomStream& stream);                       // 0..32767
float RandomUnit(RandomStream& stream);                 // Random() / 32767.0f, 0..1 inclusive

} // namespace ks
