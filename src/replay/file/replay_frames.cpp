/*
 * Turns serialised states into frame records and back. The encoder predicts each frame from the
 * one before it, so frames must be encoded in recording order. The reader follows base offsets
 * back to a keyframe or a state it still holds, then applies the deltas forwards. The decode
 * context carries the last state, its offset and depth, and an optional cache from call to call.
 */
#include "replay/file/replay_frames.h"

#include <cstring>
#include <stdexcept>

#include "platform/binary_io.h"
#include "replay/file/replay_frame_header.h"
#include "replay/file/replay_hash.h"
#include "replay/file/replay_prediction.h"
#include "replay/file/replay_state_format.h"

ReplayDecodeContext gReplayDecodeContext;

namespace {

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

bool ReadExactly(std::istream& in, void* out, size_t n)
{
    in.read(static_cast<char*>(out), std::streamsize(n));
    return bool(in) && size_t(in.gcount()) == n;
}

} // namespace

uint64_t EncodeReplayFrame(ReplayFrameEncoder& encoder, std::vector<uint8_t> state,
                           std::vector<ReplaySegment> segments, int32_t entryCount, uint64_t streamSize,
                           std::vector<uint8_t>& out)
{
    if (state.size() > REPLAY_STATE_LIMIT) Fail("Replay frame too large");
    // Frames 0, 48, 96 and so on stand alone; a frame between them builds on its predecessor, so a
    // chain has at most 47 deltas.
    const bool keyframe = encoder.frame % REPLAY_KEYFRAME_INTERVAL == 0;
    uint32_t sampleTime = 0;
    if (state.size() >= 4) std::memcpy(&sampleTime, state.data(), 4);
    std::vector<uint8_t> payload;
    if (keyframe) {
        payload = EncodeReplayDelta(state, segments, {}, {}, {});
    } else {
        const std::vector<uint8_t> predicted = PredictReplayStateBytes(encoder.previous, entryCount, sampleTime);
        payload = EncodeReplayDelta(state, segments, predicted, encoder.previousSegments, encoder.previous);
    }
    // Counts from the start of the file with its chunks expanded, so a base offset is not 0 and
    // that value can mark a keyframe.
    const uint64_t offset = REPLAY_HEADER_SIZE + streamSize;
    ks::ByteWriter record;
    WriteReplayFrameHeader({uint32_t(payload.size()), HashBytesFnv1a(payload), uint32_t(state.size()),
                            keyframe ? 0 : encoder.previousOffset, HashBytesFnv1a(state), uint32_t(payload.size()),
                            sampleTime},
                           record);
    out.insert(out.end(), record.bytes.begin(), record.bytes.end());
    out.insert(out.end(), payload.begin(), payload.end());
    // The encoder moves on only once the record is complete, so a throw during encoding leaves it
    // at the previous frame.
    encoder.frame++;
    encoder.previous = std::move(state);
    encoder.previousSegments = std::move(segments);
    encoder.previousOffset = offset;
    return REPLAY_FRAME_HEADER_SIZE + payload.size();
}

void InitReplayDecodeContext(ReplayDecodeContext& context) { context = ReplayDecodeContext(); }

// Reads the record at the stream's position and on success leaves the stream just behind it. The
// result also stays in context.last, where the recursive call below picks up its base.
std::vector<uint8_t> ReadReplayFrameBytes(std::istream& stream, const ReplayHeader& header,
                                          ReplayDecodeContext& context, uint32_t depth, uint32_t* chainDepth)
{
    const uint64_t p = uint64_t(std::streamoff(stream.tellg()));
    if (context.caching) {
        const auto hit = context.cache.find(p);
        if (hit != context.cache.end()) {
            // A hit must become the last state as well, since a caller waiting for its base looks
            // there and ignores the return value.
            context.lastOffset = p;
            context.last = hit->second.state;
            context.lastDepth = hit->second.depth;
            stream.seekg(std::streamoff(hit->second.end));
            if (chainDepth) *chainDepth = hit->second.depth;
            return hit->second.state;
        }
    }
    uint8_t headerBytes[REPLAY_FRAME_HEADER_SIZE];
    const bool headerRead = ReadExactly(stream, headerBytes, sizeof headerBytes);
    ks::ByteReader in(headerBytes, sizeof headerBytes);
    const ReplayFrameHeader frame = ReadReplayFrameHeader(in);
    const uint64_t base = frame.baseOffset;
    // A base must lie before its own record, so the recursion always moves back and ends.
    if (base != 0 && (depth > REPLAY_CHAIN_LIMIT - 1 || base < REPLAY_HEADER_SIZE || base >= p))
        Fail("Invalid replay keyframe");
    // The sizes are bounded before any buffer is allocated from them.
    if (!headerRead || frame.payloadSize == 0 || frame.payloadSize > REPLAY_PAYLOAD_LIMIT ||
        frame.payloadSizeAgain != frame.payloadSize || frame.stateSize < REPLAY_STATE_MIN ||
        frame.stateSize > REPLAY_STATE_LIMIT || p + REPLAY_FRAME_HEADER_SIZE + frame.payloadSize > header.chunkAreaEnd)
        Fail("Invalid replay frame size");
    std::vector<uint8_t> payload(frame.payloadSize);
    if (!ReadExactly(stream, payload.data(), payload.size()) || HashBytesFnv1a(payload) != frame.payloadHash)
        Fail("Damaged replay frame");
    // Tested after the payload is read, so the stream already stands at the next record.
    if (p == context.lastOffset) {
        if (chainDepth) *chainDepth = context.lastDepth;
        return context.last;
    }
    uint32_t newDepth = 0;
    std::vector<uint8_t> predicted;
    std::vector<uint8_t> baseState;
    if (base != 0) {
        // In forward playback the base is usually the last state and one delta is enough. A jump
        // to frame 50 with nothing held decodes 48, 49 and then 50.
        if (base != context.lastOffset) {
            const std::streampos after = stream.tellg();
            stream.seekg(std::streamoff(base));
            ReadReplayFrameBytes(stream, header, context, depth + 1);
            // Reading the base moved the stream, so it is put back behind this record's payload.
            stream.seekg(after);
        }
        newDepth = context.lastDepth + 1;
        // The depth argument counts only this call's recursion; this counts the whole chain,
        // including deltas already applied in the context.
        if (newDepth > REPLAY_CHAIN_LIMIT) Fail("Replay delta chain too long");
        // The prediction has to come out byte for byte as in the encoder, from the same base and
        // sample time, or the state hash below will not match.
        predicted = PredictReplayStateBytes(context.last, header, frame.sampleTimeMs);
        baseState = context.last;
    }
    std::vector<uint8_t> state = DecodeReplayDelta(payload, predicted, frame.stateSize, baseState);
    context.framesDecoded++;
    // Checked before the state enters the context, so a damaged one never serves as a base.
    if (HashBytesFnv1a(state) != frame.stateHash) Fail("Damaged replay state");
    context.lastOffset = p;
    context.last = state;
    context.lastDepth = newDepth;
    if (context.caching) {
        // Drops the states stored longest ago; a hit does not renew their place. A state larger
        // than the limit empties the cache and is stored all the same.
        while (context.cachedBytes + state.size() > REPLAY_DECODE_CACHE_LIMIT && !context.cacheOrder.empty()) {
            const auto oldest = context.cache.find(context.cacheOrder.front());
            context.cachedBytes -= oldest->second.state.size();
            context.cache.erase(oldest);
            context.cacheOrder.pop_front();
        }
        // The end offset lets a later hit skip the record without reading it.
        context.cache[p] = {state, p + REPLAY_FRAME_HEADER_SIZE + frame.payloadSize, newDepth};
        context.cacheOrder.push_back(p);
        context.cachedBytes += state.size();
    }
    if (chainDepth) *chainDepth = newDepth;
    return state;
}

void ReadReplayFrameState(ReplayState& state, std::istream& stream, const ReplayHeader& header,
                          ReplayDecodeContext& context)
{
    if (!context.geometryLoaded) {
        context.geometry = ReadReplayGeometryBlock(stream, header);
        context.geometryLoaded = true;
    }
    const std::vector<uint8_t> bytes = ReadReplayFrameBytes(stream, header, context, 0);
    // Decoding into a local keeps the caller's state untouched if this or the skid mark step
    // throws.
    ReplayState decoded = DecodeReplayState(bytes, header, true);
    RebuildReplaySkidMarks(decoded, context.geometry);
    MoveReplayState(state, decoded);
}
