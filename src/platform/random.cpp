#include "platform/random.h"

namespace ks {

RandomStream gGameplayRandom;
RandomStream gPresentationRandom;

void SeedRandom(RandomStream& stream, uint32_t seed) { stream.state = seed; }

int Random(RandomStream& stream) {
    stream.state = stream.state * 214013u + 2531011u;
    return static_cast<int>((stream.state >> 16) & 0x7FFFu);
}

float RandomUnit(RandomStream& stream) {
    return static_cast<float>(Random(stream)) / static_cast<float>(kRandMax);
}

} // namespace ks
