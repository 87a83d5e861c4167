// Loading a replay for viewing: every byte of the file checked (header, the
// installed track, cars and skins, each frame record and state, the timeline,
// the object ids) before anything is installed, and the small mappings the
// replay screens share. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "replay/file/replay_header.h"
#include "replay/replay_sounds.h"

// The playback inputs a successful full load installs (with gReplayStream,
// gReplayHeader and gReplayDecodeContext).
extern std::vector<uint64_t> gReplayFrameOffsets;                    // expanded offset of each frame record
extern std::vector<uint32_t> gReplayFrameTimes;                      // sample time of each frame, non-decreasing
extern std::vector<std::vector<ReplaySoundEvent>> gReplayFrameSounds;   // the sound events of each frame
extern std::vector<std::vector<uint32_t>> gReplayLapMarkers;         // per player slot: times its lap count rose
extern int32_t gReplayObjectIdBound;   // above every recorded object id, at least the entry count
// The replay a queue-only load accepted: its path, and its header with the
// grid rewritten for playback. Kept apart from gReplayHeader, which a replay
// being viewed still reads, until the full load installs it.
extern std::string gQueuedReplayPath;
extern ReplayHeader gQueuedReplayHeader;

// Checks the replay at path and installs it for playback. queueOnly checks
// the header and the installed content only and queues the path (the full
// load follows at full black, StartQueuedReplay). Throws std::runtime_error;
// nothing installed changes then:
//   "Unsupported or damaged replay"    header unreadable or out of range, or a race setup
//                                      field the race load would not take
//   "Replay track is not installed"    level not found or not installed
//   "Invalid replay identity"          a car path, skin path or entry name without a terminator
//   "A replay car is not installed"    no installed catalogue car with the recorded path
//   "A replay skin is not installed"   no skin of that car with the recorded path
// and, in a full load, the stream's, frame codec's and state's messages and
//   "Invalid replay object identity"   an object id of 0x40000000 or more
//   "Invalid replay timeline"          a sample time going backwards or past the duration
//   "Unexpected replay frame trailer"  bytes between the last frame and the geometry block
void LoadReplayFile(const std::string& path, bool queueOnly);

// The time under x on the viewer's timeline bar (x 38 .. 602 of the 640-wide canvas).
double ReplayTimelineTimeAt(uint32_t durationMs, double x);
// The playback speed of an analogue trigger value 0 .. 1: 0 at rest, 16 fully pressed.
double ReplayTriggerSpeed(double trigger);
// The file the verification steps fill with only the magic to check that a
// truncated replay is refused.
const char* GetReplayCorruptTestPath();
