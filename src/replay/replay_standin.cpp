// Stand-ins until replays are built: no replay is viewed.
#include "replay/replay_services.h"

#include <stdexcept>

bool gReplayViewing = false;
bool gReplayOverlayHidden = false;

void LoadBenchmarkInput(const char*) {
    throw std::runtime_error("Benchmark replays are not available in this build");
}
bool FinishBenchmark() { return false; }

EVENT_REPLAY gEventReplay = {};   // no ring, not recording
void RecordCarControlEvent(WORLD_OBJECT*) {}
void ReadSampleControls(PLAYER_SLOT*) {}
