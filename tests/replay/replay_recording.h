// Recordings for the replay tests and benchmarks: samples of a synthetic race
// that moves, and a replay file made of them by the writer thread, put
// together as the save does (header, the writer's chunks, geometry block).
#pragma once
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "replay/file/replay_header.h"
#include "replay/file/replay_state.h"

namespace kstest {

// Captured states of a race: cars moving, objects appearing and vanishing, a
// splash, particles that live on (same generation, same values) and are now
// and then reborn in their slot, skid marks laid and fading, sounds. Every
// 125 ms from 0.
std::vector<ReplayState> MakeRecordingSamples(uint32_t frames, uint32_t cars, uint32_t seed);

// The recorded race's header: entry count cars, nothing else set.
ReplayHeader MakeRecordingHeader(uint32_t cars);

struct Recording {
    std::vector<uint8_t> file;    // the replay file (empty when the recording failed)
    uint64_t expandedSize = 0;
    bool failed = false;
};

// The replay file the save puts together once the writer has drained: the
// header (frame count, duration, sizes, geometry count), the chunk area the
// writer wrote and the geometry block of the recording's table.
std::vector<uint8_t> AssembleReplayFile(ReplayHeader header, const std::string& chunkArea, uint64_t expandedSize,
                                        uint32_t frames, uint32_t durationMs);

// Runs the writer over the samples (waiting whenever 8 are queued, so none
// is skipped), drains it and puts the file together.
Recording RecordReplay(std::vector<ReplayState> samples, uint32_t cars);
// The same under a header of the caller's (its race setup and paths kept).
Recording RecordReplay(std::vector<ReplayState> samples, const ReplayHeader& header);

} // namespace kstest
