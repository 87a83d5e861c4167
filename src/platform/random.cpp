#include "platform/random.h"

namespace ks {

RandomGenerator gGameplayRandom;
RandomGenerator gPresentationRandom;

void SeedRandom(uint32_t seed) { gGameplayRandom.Seed(seed); }
int Random() { return gGameplayRandom.Next(); }
float RandomUnit() { return gGameplayRandom.NextUnit(); }
uint32_t GetRandomState() { return gGameplayRandom.State(); }
void SetRandomState(uint32_t state) { gGameplayRandom.SetState(state); }

} // namespace ks
