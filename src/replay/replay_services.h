// Replay services the shell calls: replay viewing state and the benchmark player.
#pragma once
#include <string>
#include <cstdint>

extern bool gReplayViewing;        // a replay is being viewed (driving bindings are off)
extern bool gReplayOverlayHidden;

// Loads the replay the browser queued and applies its race setup: true when
// nothing was queued or it loaded, false (after showing the error) when it failed.
bool StartQueuedReplay();

void LoadBenchmarkInput(const char* path);  // throws "Invalid benchmark ..." messages
bool FinishBenchmark();                     // true once the benchmark race has ended
// Race set-up from a benchmark or a replay (SetupRaceForMode asks them first).
// False when no benchmark is loaded; otherwise builds the race from it and returns true.
bool CheckBenchmarkContent();
// False when no replay waits to be shown; otherwise copies its race setup into
// gRaceSetup and gSavedRaceSetup and returns true.
bool ApplyReplayRaceSetup();
extern bool gBenchmarkFinished;             // the benchmark race reached its termination event

// Script actions beginning "ARCHIVE_": the replay browser and playback steps.
bool IsReplayTestStep(const std::string& action);
void RunReplayTests(const std::string& action);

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
