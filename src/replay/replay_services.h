// Replay services the shell calls: replay viewing state and the benchmark player.
#pragma once

extern bool gReplayViewing;        // a replay is being viewed (driving bindings are off)
extern bool gReplayOverlayHidden;

void LoadBenchmarkInput(const char* path);  // throws "Invalid benchmark ..." messages
bool FinishBenchmark();                     // true once the benchmark race has ended
