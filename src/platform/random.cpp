#include "platform/random.h"

namespace ks {

static uint32_t sRandomState = 1;

void SeedRandom(uint32_t seed) { sRandomState = seed; }

int Random() {
    sRandomState = sRandomState * 214013u + 2531011u;
    return static_cast<int>((sRandomState >> 16) & 0x7FFFu);
}

float RandomUnit() { return static_cast<float>(Random()) / static_cast<float>(kRandMax); }

uint32_t GetRandomState() { return sRandomState; }
void SetRandomState(uint32_t state) { sRandomState = state; }

} // namespace ks
