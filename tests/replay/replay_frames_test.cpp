// Frame records: keyframe cadence, base chains and their limits, the
// last-decoded shortcut and the decoded-state cache.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/binary_io.h"
#include "replay/file/replay_frame_header.h"
#include "replay/file/replay_frames.h"
#include "replay/file/replay_quantize.h"
#include "replay/file/replay_state_format.h"
#include "replay/replay_recording.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An expanded stream in memory: a header's room, then the frame records.
struct FrameStream {
    std::string bytes;
    std::vector<uint64_t> offsets;   // of each record
    std::vector<Bytes> states;       // each frame's serialised state
    ReplayHeader header;
};

// Frames of the synthetic race, encoded in order; skipKeyframeAt numbers a
// frame that is made a delta although it is due to be a keyframe.
FrameStream Encode(uint32_t frames, uint32_t skipKeyframeAt = ~0u)
{
    FrameStream s;
    s.header = kstest::MakeRecordingHeader(4);
    s.bytes.assign(REPLAY_HEADER_SIZE, '\0');
    ReplayFrameEncoder encoder;
    for (ReplayState& state : kstest::MakeRecordingSamples(frames, 4, 5)) {
        state.skidMarks.clear();
        QuantizeReplayState(state, true);
        std::vector<ReplaySegment> segments;
        Bytes bytes = SerializeReplayState(state, &segments);
        s.states.push_back(bytes);
        if (encoder.frame == skipKeyframeAt) encoder.frame++;
        std::vector<uint8_t> record;
        s.offsets.push_back(s.bytes.size());
        EncodeReplayFrame(encoder, bytes, segments, 4, s.bytes.size() - REPLAY_HEADER_SIZE, record);
        s.bytes.append(record.begin(), record.end());
    }
    s.header.chunkAreaEnd = s.bytes.size();
    return s;
}

ReplayFrameHeader HeaderAt(const FrameStream& s, size_t frame)
{
    ks::ByteReader in(reinterpret_cast<const uint8_t*>(s.bytes.data()) + s.offsets[frame], REPLAY_FRAME_HEADER_SIZE);
    return ReadReplayFrameHeader(in);
}

std::string ReadError(std::istream& in, const FrameStream& s, ReplayDecodeContext& context, size_t frame)
{
    in.clear();
    in.seekg(std::streamoff(s.offsets[frame]));
    try {
        ReadReplayFrameBytes(in, s.header, context, 0);
    } catch (const std::runtime_error& e) {
        return e.what();
    }
    return "(read)";
}

TEST(ReplayFrames, KeyframesEvery48AndSeekingDecodesOneChain)
{
    const FrameStream s = Encode(49);
    for (size_t k = 0; k < 49; k++) EXPECT_EQ(HeaderAt(s, k).baseOffset == 0, k == 0 || k == 48) << k;
    EXPECT_EQ(HeaderAt(s, 5).baseOffset, s.offsets[4]);

    std::istringstream in(s.bytes);
    ReplayDecodeContext context;
    InitReplayDecodeContext(context);
    in.seekg(std::streamoff(s.offsets[47]));
    uint32_t depth = 0;
    EXPECT_EQ(ReadReplayFrameBytes(in, s.header, context, 0, &depth), s.states[47]);
    EXPECT_EQ(depth, 47u);
    EXPECT_EQ(context.framesDecoded, 48u);
    EXPECT_EQ(uint64_t(std::streamoff(in.tellg())), s.offsets[48]);
    EXPECT_EQ(ReadReplayFrameBytes(in, s.header, context, 0, &depth), s.states[48]);
    EXPECT_EQ(depth, 0u);
    EXPECT_EQ(context.framesDecoded, 49u);
    // The record decoded last comes back without decoding.
    in.seekg(std::streamoff(s.offsets[48]));
    EXPECT_EQ(ReadReplayFrameBytes(in, s.header, context, 0), s.states[48]);
    EXPECT_EQ(context.framesDecoded, 49u);
    // Every frame read in order decodes once.
    InitReplayDecodeContext(context);
    in.seekg(std::streamoff(s.offsets[0]));
    for (size_t k = 0; k < 49; k++) EXPECT_EQ(ReadReplayFrameBytes(in, s.header, context, 0), s.states[k]) << k;
    EXPECT_EQ(context.framesDecoded, 49u);
}

TEST(ReplayFrames, BadBasesAndChains)
{
    FrameStream s = Encode(50, 48);   // frame 48 a delta: a chain of 48 deltas
    std::istringstream in(s.bytes);
    ReplayDecodeContext context;
    InitReplayDecodeContext(context);
    in.seekg(std::streamoff(s.offsets[0]));
    for (size_t k = 0; k < 48; k++) ReadReplayFrameBytes(in, s.header, context, 0);
    EXPECT_EQ(ReadError(in, s, context, 48), "Replay delta chain too long");
    InitReplayDecodeContext(context);
    EXPECT_EQ(ReadError(in, s, context, 48), "Invalid replay keyframe");   // cold: recursion too deep

    // A base naming its own record, one after it, one inside the header.
    for (uint64_t base : {s.offsets[1], s.offsets[2], uint64_t(REPLAY_HEADER_SIZE - 1)}) {
        FrameStream bad = s;
        std::memcpy(&bad.bytes[bad.offsets[1] + 12], &base, 8);
        std::istringstream badIn(bad.bytes);
        InitReplayDecodeContext(context);
        EXPECT_EQ(ReadError(badIn, bad, context, 1), "Invalid replay keyframe") << base;
    }
    // Sizes, payload and state damage.
    struct Case {
        const char* what;
        size_t at;        // byte within record 1
        uint32_t value;   // written there as a word (or XORed into the byte when xor)
        bool xorByte;
        const char* message;
    };
    const Case cases[] = {
        {"payload size 0", 0, 0, false, "Invalid replay frame size"},
        {"repeated size differs", 24, 1, false, "Invalid replay frame size"},
        {"state size 11", 8, 11, false, "Invalid replay frame size"},
        {"state size above 4 MiB", 8, 4194305, false, "Invalid replay frame size"},
        {"payload hash", 4, 0x40, true, "Damaged replay frame"},
        {"a payload byte", 33, 0x40, true, "Damaged replay frame"},
        {"state hash", 20, 0x01, true, "Damaged replay state"},
    };
    for (const Case& c : cases) {
        FrameStream bad = s;
        char* at = &bad.bytes[bad.offsets[1] + c.at];
        if (c.xorByte) *at ^= char(c.value);
        else std::memcpy(at, &c.value, 4);
        std::istringstream badIn(bad.bytes);
        InitReplayDecodeContext(context);
        EXPECT_EQ(ReadError(badIn, bad, context, 1), c.message) << c.what;
    }
    FrameStream cut = s;
    cut.header.chunkAreaEnd = s.offsets[2] - 1;   // record 1 crosses the end of the frame area
    std::istringstream cutIn(cut.bytes);
    InitReplayDecodeContext(context);
    EXPECT_EQ(ReadError(cutIn, cut, context, 1), "Invalid replay frame size");
}

TEST(ReplayFrames, CacheKeepsTheNewest32MiB)
{
    const FrameStream s = Encode(300);
    std::istringstream in(s.bytes);
    ReplayDecodeContext context;
    InitReplayDecodeContext(context);
    context.caching = true;
    in.seekg(std::streamoff(s.offsets[0]));
    uint64_t total = 0;
    for (size_t k = 0; k < 300; k++) {
        ReadReplayFrameBytes(in, s.header, context, 0);
        total += s.states[k].size();
    }
    ASSERT_GT(total, REPLAY_DECODE_CACHE_LIMIT);
    EXPECT_LE(context.cachedBytes, REPLAY_DECODE_CACHE_LIMIT);
    EXPECT_GT(context.cachedBytes + s.states[0].size() * 2, REPLAY_DECODE_CACHE_LIMIT);
    EXPECT_EQ(context.cache.count(s.offsets[0]), 0u);
    EXPECT_EQ(context.cache.count(s.offsets[299]), 1u);
    EXPECT_EQ(context.cacheOrder.size(), context.cache.size());
    // A cached frame comes back without reading or decoding, the stream past it.
    const uint64_t decoded = context.framesDecoded;
    in.seekg(std::streamoff(s.offsets[250]));
    EXPECT_EQ(ReadReplayFrameBytes(in, s.header, context, 0), s.states[250]);
    EXPECT_EQ(context.framesDecoded, decoded);
    EXPECT_EQ(uint64_t(std::streamoff(in.tellg())), s.offsets[251]);
}

} // namespace
