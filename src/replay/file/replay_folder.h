// Where saved replays go, and the writer's failure flag as the save reads it.
#pragma once
#include <string>

// Set by the replay verification scenarios: their replays go to a build folder.
extern bool gReplayTestMode;

// "replays", or "build/test-replays" while gReplayTestMode is set; relative to
// the data folder.
std::string GetReplayFolder();

// True once the replay writer has failed in this recording (a chunk could not
// be written, a frame could not be encoded).
bool IsReplayWriterFailed();
