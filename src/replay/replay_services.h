// Replay services the shell calls: replay viewing state and the benchmark player.
#pragma once

extern bool gReplayViewing;        // a replay is being viewed (driving bindings are off)
extern bool gReplayOverlayHidden;

void LoadBenchmarkInput(const char* path);  // throws "Invalid benchmark ..." messages
bool FinishBenchmark();                     // true once the benchmark race has ended
// Race set-up from a benchmark or a replay (SetupRaceForMode asks them first).
// False when no benchmark is loaded; otherwise builds the race from it and returns true.
bool CheckBenchmarkContent();
// False when no replay waits to be shown; otherwise copies its race setup into
// gRaceSetup and gSavedRaceSetup and returns true.
bool ApplyReplayRaceSetup();
