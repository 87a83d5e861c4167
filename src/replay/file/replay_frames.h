// Frame records of the frame stream: each a 32-byte ReplayFrameHeader and the
// delta program that rebuilds one serialised state. Frame k of a recording is
// a keyframe (no references) when k is a multiple of 48; every other frame is
// encoded against the motion prediction from frame k - 1 and frame k - 1's own
// state, so a chain of bases ends at a keyframe within 47 steps.
#pragma once
#include <cstdint>
#include <deque>
#include <istream>
#include <unordered_map>
#include <vector>

#include "replay/file/replay_delta.h"
#include "replay/file/replay_geometry.h"
#include "replay/file/replay_header.h"
#include "replay/file/replay_state.h"

constexpr uint32_t REPLAY_CHAIN_LIMIT = 47;               // deltas after a keyframe, at most
constexpr uint64_t REPLAY_DECODE_CACHE_LIMIT = 33554432;  // 32 MiB of decoded states

// The encoding state of one recording (the writer thread's own).
struct ReplayFrameEncoder {
    uint32_t frame = 0;                       // the number of the next frame
    std::vector<uint8_t> previous;            // frame k - 1's serialised state
    std::vector<ReplaySegment> previousSegments;
    uint64_t previousOffset = 0;              // its record's expanded offset
};

// Encodes the serialised state (with its segments) as the encoder's next
// frame and appends the record to out; streamSize is the size of the frame
// stream before it, entryCount the recorded race's (for the prediction).
// Returns the record's size, 32 + payload. Throws "Replay frame too large" and
// "Replay delta too large".
uint64_t EncodeReplayFrame(ReplayFrameEncoder& encoder, std::vector<uint8_t> state,
                           std::vector<ReplaySegment> segments, int32_t entryCount, uint64_t streamSize,
                           std::vector<uint8_t>& out);

struct ReplayDecodeCacheEntry {
    std::vector<uint8_t> state;
    uint64_t end;      // the offset just past the record
    uint32_t depth;    // its chain depth
};

// What one open replay's reading keeps: the record decoded last, the
// geometry, and a first-in-first-out cache of decoded states by offset.
struct ReplayDecodeContext {
    uint64_t lastOffset = ~uint64_t(0);   // none
    std::vector<uint8_t> last;
    uint32_t lastDepth = 0;
    bool geometryLoaded = false;
    std::vector<ReplayGeometryRecord> geometry;
    std::unordered_map<uint64_t, ReplayDecodeCacheEntry> cache;
    std::deque<uint64_t> cacheOrder;
    uint64_t cachedBytes = 0;
    bool caching = false;
    uint64_t framesDecoded = 0;           // delta programs run, for the statistics
};

extern ReplayDecodeContext gReplayDecodeContext;   // the replay being viewed

void InitReplayDecodeContext(ReplayDecodeContext& context);

// Reads the frame record at the stream's position and returns its decoded
// serialised state (its chain depth in *chainDepth when given); the stream is
// left just past the record. header's chunk-area end is the end of the frame
// area; depth is the recursion depth, 0 for callers. Throws std::runtime_error:
//   "Invalid replay keyframe"      a base at or after the record, before the stream, or
//                                  recursion deeper than 46
//   "Invalid replay frame size"    sizes out of bounds or past the frame area
//   "Damaged replay frame"         payload unreadable or its hash wrong
//   "Replay delta chain too long"  a base chain above 47
//   "Damaged replay state"         the rebuilt state's hash wrong
//   and the delta decoder's and the state reader's messages.
std::vector<uint8_t> ReadReplayFrameBytes(std::istream& stream, const ReplayHeader& header,
                                          ReplayDecodeContext& context, uint32_t depth,
                                          uint32_t* chainDepth = nullptr);

// Loads the geometry once per context, reads the frame record at the stream's
// position and decodes its state with dequantisation, skid marks rebuilt.
void ReadReplayFrameState(ReplayState& state, std::istream& stream, const ReplayHeader& header,
                          ReplayDecodeContext& context);
