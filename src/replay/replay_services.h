// Replay services the shell calls: replay viewing state and the benchmark player.
#pragma once
#include <cstdint>

extern bool gReplayViewing;        // a replay is being viewed (driving bindings are off)
extern bool gReplayOverlayHidden;

void LoadBenchmarkInput(const char* path);  // throws "Invalid benchmark ..." messages
bool FinishBenchmark();                     // true once the benchmark race has ended

// --- The in-race event ring and the car recorders of the physics step ----------------
struct WORLD_OBJECT;
struct PLAYER_SLOT;
struct EVENT_REPLAY {
    uint8_t* buffer;           // null until the ring is made
    int32_t recording;         // the record handlers run in every physics step
};
extern EVENT_REPLAY gEventReplay;
// Record handler of human and CPU cars.
void RecordCarControlEvent(WORLD_OBJECT* object);
// Control source of sample-driven cars.
void ReadSampleControls(PLAYER_SLOT* slot);
