// The two ghost records and their samples. Both start as ghosts with no lap.
#include "replay/replay_services.h"

namespace {

GHOST_INFO sGhostInfo[2] = {{0, {}, {}, GHOST_EMPTY_LAP_MS, 0}, {0, {}, {}, GHOST_EMPTY_LAP_MS, 0}};
GHOST_SAMPLE sGhostSamples[2][GHOST_SAMPLE_COUNT];

} // namespace

GHOST_BUFFERS gGhostBuffers = {&sGhostInfo[0], sGhostSamples[0], &sGhostInfo[1], sGhostSamples[1]};
