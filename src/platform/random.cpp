/*
 * Defines the two shared random streams, each starting from state 1.
 */
#include "platform/random.h"

namespace ks {

RandomStream gGameplayRandom;
RandomStream gPresentationRandom;

} // namespace ks
