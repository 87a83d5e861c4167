// Stand-ins until replays are built: no replay is viewed.
#include "replay/replay_services.h"

#include <stdexcept>

bool gReplayViewing = false;
bool gReplayOverlayHidden = false;
bool gPlaybackStepping = false;

bool StartQueuedReplay() { return true; }  // nothing is ever queued

void LoadBenchmarkInput(const char*) {
    throw std::runtime_error("Benchmark replays are not available in this build");
}
bool FinishBenchmark() { return false; }
