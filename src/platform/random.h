// The game's one random generator: the classic 15-bit linear congruential
// generator (state * 214013 + 2531011, result = bits 16..30 of the state).
// Replays, AI and effects depend on its exact sequence, so nothing in the game
// calls the C library's rand.
#pragma once
#include <cstdint>

namespace ks {

constexpr int kRandMax = 32767;

void SeedRandom(uint32_t seed);   // like srand: the state becomes the seed
int Random();                     // 0..32767
float RandomUnit();               // Random() / 32767.0f, 0..1 inclusive
uint32_t GetRandomState();        // for save/restore around deterministic runs
void SetRandomState(uint32_t state);

} // namespace ks
