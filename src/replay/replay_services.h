// Replay services the shell calls: replay viewing state and the benchmark player.
#pragma once
#include <string>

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
