// Replay files for the replay tests, the benchmarks and the fuzz seeds:
// synthetic serialised states with their segment lists, the frame stream the
// delta codec makes of them, and replay files that carry a frame stream in
// chunks of chosen sizes and forms.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "replay/file/replay_delta.h"
#include "replay/file/replay_header.h"

namespace kstest {

// A serialised state and the segments that cover it.
struct ReplayTestState {
    std::vector<uint8_t> bytes;
    std::vector<ReplaySegment> segments;
};

// States of a race that moves a little every frame: a time word, cars whose
// records drift word by word, small 6-byte records that flip now and then, a
// block that stays zero. About 100 bytes per car.
std::vector<ReplayTestState> MakeReplayTestStates(uint32_t frames, uint32_t cars, uint32_t seed);

// The frame stream of the states: one record a state, a keyframe every 48
// frames, every other frame encoded against the frame before it (which also
// stands in as its prediction).
std::vector<uint8_t> MakeReplayFrameStream(const std::vector<ReplayTestState>& states);

enum class ChunkForm {
    Writer,   // as the writer makes it (WriteReplayChunk, with this process's compressor)
    Zstd,     // a zstd frame made here, whatever this process's compressor
    Raw,      // stored raw
};
struct ReplayChunkPlan {
    size_t rawSize;
    ChunkForm form;
};

struct BuiltReplay {
    std::vector<uint8_t> bytes;             // the whole file
    std::vector<size_t> chunkOffsets;       // file offset of each chunk header
    ReplayHeader header;
};

// A replay file of frameCount frames that carries frameStream in the planned
// chunks (their raw sizes must add up to the stream) and ends with geometry.
BuiltReplay BuildReplayFile(const std::vector<uint8_t>& frameStream, uint32_t frameCount,
                            const std::vector<ReplayChunkPlan>& chunks, const std::vector<uint8_t>& geometry);

// Plans chunks of at most 524,288 raw bytes over a stream, all of one form.
std::vector<ReplayChunkPlan> PlanChunks(size_t streamSize, ChunkForm form);

// What ReplayStream must produce for a built file: the header with the
// chunk-area end moved to the end of the frame stream, the stream, the geometry.
std::vector<uint8_t> ExpectedExpansion(const BuiltReplay& replay, const std::vector<uint8_t>& frameStream,
                                       const std::vector<uint8_t>& geometry);

// Bytes that zstd cannot shrink.
std::vector<uint8_t> NoiseBytes(size_t size, uint32_t seed);

} // namespace kstest
