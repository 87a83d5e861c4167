// The game's random generator: the classic 15-bit linear congruential
// generator (state * 214013 + 2531011, result = bits 16..30 of the state).
// Replays, AI and effects depend on its exact sequence, so nothing in the game
// calls the C library's rand.
//
// It runs as two streams of one generator type:
//   gGameplayRandom      everything that changes the simulation: race set-up and
//                        grid, physics, AI, pickups and weapons, bots, wind,
//                        respawn; anything stored in replays or sent to peers.
//                        The race load seeds it from the race's randomSeed.
//   gPresentationRandom  draws that only change what is seen or heard: camera
//                        shake, view jitter, fireworks, backdrop cuts, visual
//                        sparks, light flicker, music choice.
// A race therefore simulates the same whether it is drawn or not, with one view
// or four, on every peer and in replay.
#pragma once
#include <cstdint>

namespace ks {

constexpr int kRandMax = 32767;

class RandomGenerator {
public:
    void Seed(uint32_t seed) { state_ = seed; }   // like srand: the state becomes the seed
    int Next() {                                   // 0..32767
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 0x7FFFu);
    }
    float NextUnit() { return static_cast<float>(Next()) / static_cast<float>(kRandMax); }  // 0..1 inclusive
    uint32_t State() const { return state_; }      // for save/restore around deterministic runs
    void SetState(uint32_t state) { state_ = state; }

private:
    uint32_t state_ = 1;
};

extern RandomGenerator gGameplayRandom;
extern RandomGenerator gPresentationRandom;

// The gameplay stream under its older names.
void SeedRandom(uint32_t seed);
int Random();                     // 0..32767
float RandomUnit();               // Random() / 32767.0f, 0..1 inclusive
uint32_t GetRandomState();
void SetRandomState(uint32_t state);

} // namespace ks
