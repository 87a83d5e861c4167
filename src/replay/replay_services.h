// Replay services the shell calls: replay viewing state and the benchmark player.
#pragma once

extern bool gReplayViewing;        // a replay is being viewed (driving bindings are off)
extern bool gReplayOverlayHidden;
extern bool gPlaybackStepping;     // playback advances one step at a time

// Loads the replay the browser queued and applies its race setup: true when
// nothing was queued or it loaded, false (after showing the error) when it failed.
bool StartQueuedReplay();

void LoadBenchmarkInput(const char* path);  // throws "Invalid benchmark ..." messages
bool FinishBenchmark();                     // true once the benchmark race has ended
