#include "platform/random.h"

namespace ks {

RandomStream gGameplayRandom;
RandomStream gPresentationRandom;

void SeedRandom(uint32_t seed) { gGameplayRandom.Seed(seed); }
int Random() { return gGameplayRandom.Next(); }
float RandomUnit() { return gGameplayRandom.Unit(); }
uint32_t GetRandomState() { return gGameplayRandom.state; }
void SetRandomState(uint32_t state) { gGameplayRandom.state = state; }

} // namespace ks
