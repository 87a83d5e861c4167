// libFuzzer target for the frame records and the geometry block of an
// expanded replay. The input is
//   u8 entry count, u32 geometry count, u32 frame-area length, the frame
//   area, the geometry block (the rest);
// it is laid out as an expanded stream (a header's room, the frame area, the
// block) and read frame by frame (with the cache on), through
// ReadReplayGeometryBlock, and again with ReadReplayFrameState.
//
//   build/fuzz/fuzz/replay_frames_fuzz corpus/
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>

#include "platform/binary_io.h"
#include "replay/file/replay_frames.h"
#include "replay/file/replay_geometry.h"
#include "replay/file/replay_state_format.h"

static void Check(bool ok) {
    if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ks::ByteReader in(data, size);
    const int32_t entryCount = in.U8() & 31;
    const uint32_t geometryCount = in.U32();
    const size_t areaWanted = in.U32();
    if (!in.ok) return 0;
    const size_t area = std::min(areaWanted, in.Remaining());
    std::string stream(REPLAY_HEADER_SIZE, '\0');
    stream.append(reinterpret_cast<const char*>(data + in.Position()), size - in.Position());
    ReplayHeader header;
    InitReplayHeader(header);
    std::memcpy(header.raceSetup + offsetof(RACE_SETUP, entryCount), &entryCount, 4);
    header.chunkAreaEnd = REPLAY_HEADER_SIZE + area;
    header.geometryCount = geometryCount;
    std::istringstream expanded(stream);

    ReplayDecodeContext context;
    InitReplayDecodeContext(context);
    context.caching = true;
    expanded.seekg(std::streamoff(REPLAY_HEADER_SIZE));
    for (int frame = 0; frame < 64; frame++) {
        const uint64_t at = uint64_t(std::streamoff(expanded.tellg()));
        if (at >= header.chunkAreaEnd) break;
        try {
            const std::vector<uint8_t> state = ReadReplayFrameBytes(expanded, header, context, 0);
            Check(uint64_t(std::streamoff(expanded.tellg())) > at);
            try {
                DecodeReplayState(state, header, true);
            } catch (const std::runtime_error&) {
            }
        } catch (const std::runtime_error&) {
            break;
        }
    }
    expanded.clear();
    try {
        expanded.seekg(std::streamoff(REPLAY_HEADER_SIZE));
        const std::vector<ReplayGeometryRecord> records = ReadReplayGeometryBlock(expanded, header);
        Check(records.size() == geometryCount);
        Check(uint64_t(std::streamoff(expanded.tellg())) == REPLAY_HEADER_SIZE);
    } catch (const std::runtime_error&) {
        return 0;
    }
    InitReplayDecodeContext(context);
    for (int frame = 0; frame < 64; frame++) {
        if (uint64_t(std::streamoff(expanded.tellg())) >= header.chunkAreaEnd) break;
        try {
            ReplayState state;
            ReadReplayFrameState(state, expanded, header, context);
            Check(state.skidMarks.size() == state.skidRefs.size());
        } catch (const std::runtime_error&) {
            break;
        }
    }
    return 0;
}
