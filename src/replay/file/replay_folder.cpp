/*
 * Picks the replay folder by the test switch and reports the recording's failure flag.
 */
#include "replay/file/replay_folder.h"

#include "replay/replay_sounds.h"

bool gReplayTestMode = false;

std::string GetReplayFolder() { return gReplayTestMode ? "build/test-replays" : "replays"; }

bool IsReplayWriterFailed() { return gReplayRecordingFailed.load(); }
