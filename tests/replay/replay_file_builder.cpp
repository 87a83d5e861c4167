/*
 * Turns seeded synthetic states into replay files in stages. Each state becomes a delta-encoded
 * record, the records joined together form one frame stream, and that stream is cut into chunks
 * between a header and a geometry block. Base offsets inside the records count from the header as
 * if the stream were stored unchunked, so they fit the expanded form that ExpectedExpansion
 * assembles and not positions in the chunked file. A chunk plan that does not cover the stream
 * exactly throws std::invalid_argument.
 */
#include "replay/replay_file_builder.h"

#include <zstd.h>

#include <random>
#include <sstream>
#include <stdexcept>

#include "platform/binary_io.h"
#include "replay/file/replay_chunks.h"
#include "replay/file/replay_frame_header.h"
#include "replay/file/replay_hash.h"
#include "replay/file/replay_words.h"

namespace kstest {

namespace {

// The kind fills the top 8 bits and the id the low 56, so Key(2, 3) is 0x0200000000000003. An id
// must stay below 2^56 or it would change the kind that MakeReplayTestStates reads back with a
// shift.
constexpr uint64_t Key(uint64_t kind, uint64_t id) { return kind << 56 | id; }

void AddSegment(ReplayTestState& state, uint64_t key, size_t length)
{
    // The offset is the size before the resize, so this push must come first. Segments therefore
    // lie end to end without gaps, and their bytes start at zero.
    state.segments.push_back({key, uint32_t(state.bytes.size()), uint32_t(length)});
    state.bytes.resize(state.bytes.size() + length);
}

} // namespace

std::vector<ReplayTestState> MakeReplayTestStates(uint32_t frames, uint32_t cars, uint32_t seed)
{
    std::mt19937 random(seed);
    constexpr size_t kCarBytes = 88, kFlagBytes = 6, kQuietBytes = 256;
    std::vector<ReplayTestState> states;
    ReplayTestState state;
    // The first frame: everything from the generator.
    AddSegment(state, Key(0, 0), 12);
    // Car c starts at 12 + 94 * c, so two cars give 12 + 188 + 256 = 456 bytes. Only the 88-byte
    // records are filled here; the 6-byte ones start at zero.
    for (uint32_t c = 0; c < cars; c++) {
        AddSegment(state, Key(1, c), kCarBytes);
        for (size_t i = 0; i < kCarBytes; i += 4)
            StoreWordLe(&state.bytes[state.segments.back().offset + i], random());
        AddSegment(state, Key(2, c), kFlagBytes);
    }
    AddSegment(state, Key(3, 0), kQuietBytes);
    for (uint32_t f = 0; f < frames; f++) {
        // MakeReplayFrameStream reads this first word back into the frame header. Its step of 125
        // matches the one in BuildReplayFile's duration.
        StoreWordLe(&state.bytes[0], f * 125);
        for (const ReplaySegment& s : state.segments) {
            const uint64_t kind = s.key >> 56;
            if (kind == 1 && random() % 4 != 0) {
                // A moving car: a few words move by small steps.
                for (size_t i = 0; i < 6; i++) {
                    uint8_t* word = &state.bytes[s.offset + 4 * (random() % (s.length / 4))];
                    // The step runs from -32 to 31. The same word may be drawn more than once in a
                    // frame, so fewer than six can change.
                    StoreWordLe(word, LoadWordLe(word) + int32_t(random() % 64) - 32);
                }
            } else if (kind == 2 && random() % 8 == 0) {
                // The mask is 1 to 255, never 0, so the XOR is sure to change the byte.
                state.bytes[s.offset + random() % s.length] ^= uint8_t(1 + random() % 255);
            }
        }
        states.push_back(state);
    }
    return states;
}

std::vector<uint8_t> MakeReplayFrameStream(const std::vector<ReplayTestState>& states)
{
    std::vector<uint8_t> stream;
    uint64_t previousOffset = 0;
    for (size_t k = 0; k < states.size(); k++) {
        const ReplayTestState& state = states[k];
        // Index 0 is always a keyframe, so states[k - 1] below exists whenever it is used.
        const bool keyframe = k % REPLAY_KEYFRAME_INTERVAL == 0;
        std::vector<uint8_t> payload;
        if (keyframe) {
            payload = EncodeReplayDelta(state.bytes, state.segments, {}, {}, {});
        } else {
            const ReplayTestState& base = states[k - 1];
            payload = EncodeReplayDelta(state.bytes, state.segments, base.bytes, base.segments, base.bytes);
        }
        // Taken before the record is appended, so it names the record's first byte, which the next
        // delta stores as its base.
        const uint64_t offset = REPLAY_HEADER_SIZE + stream.size();
        ks::ByteWriter record;
        // Base offset 0 marks a keyframe. The payload size is written twice and the reader refuses
        // a record where the two differ. One hash covers the encoded payload, the other the state
        // it must decode to.
        WriteReplayFrameHeader({uint32_t(payload.size()), HashBytesFnv1a(payload), uint32_t(state.bytes.size()),
                                keyframe ? 0 : previousOffset, HashBytesFnv1a(state.bytes),
                                uint32_t(payload.size()), LoadWordLe(state.bytes.data())},
                               record);
        record.Bytes(payload.data(), payload.size());
        stream.insert(stream.end(), record.bytes.begin(), record.bytes.end());
        previousOffset = offset;
    }
    return stream;
}

std::vector<ReplayChunkPlan> PlanChunks(size_t streamSize, ChunkForm form)
{
    std::vector<ReplayChunkPlan> plan;
    // 1,200,000 bytes give chunks of 524,288, 524,288 and 151,424. An empty stream gives an empty
    // plan.
    for (size_t done = 0; done < streamSize; done += REPLAY_CHUNK_RAW_LIMIT)
        plan.push_back({std::min<size_t>(REPLAY_CHUNK_RAW_LIMIT, streamSize - done), form});
    return plan;
}

BuiltReplay BuildReplayFile(const std::vector<uint8_t>& frameStream, uint32_t frameCount,
                            const std::vector<ReplayChunkPlan>& chunks, const std::vector<uint8_t>& geometry)
{
    BuiltReplay replay;
    std::vector<uint8_t> area;
    size_t done = 0;
    for (const ReplayChunkPlan& chunk : chunks) {
        if (chunk.rawSize == 0 || done + chunk.rawSize > frameStream.size())
            throw std::invalid_argument("BuildReplayFile: chunks beyond the frame stream");
        const uint8_t* raw = frameStream.data() + done;
        replay.chunkOffsets.push_back(REPLAY_HEADER_SIZE + area.size());
        if (chunk.form == ChunkForm::Writer) {
            std::vector<uint8_t> pending(raw, raw + chunk.rawSize);
            std::ostringstream file;
            // These bytes already include the chunk header, which the other branch has to write
            // itself.
            WriteReplayChunk(pending, chunk.rawSize, file);
            const std::string bytes = file.str();
            area.insert(area.end(), bytes.begin(), bytes.end());
        } else {
            std::vector<uint8_t> stored(raw, raw + chunk.rawSize);
            if (chunk.form == ChunkForm::Zstd) {
                stored.resize(ZSTD_compressBound(chunk.rawSize));
                const size_t size = ZSTD_compress(stored.data(), stored.size(), raw, chunk.rawSize, 3);
                // The chunk header has no field for the form, and a raw chunk has equal stored and
                // raw sizes. A zstd chunk must come out smaller to differ from it.
                if (ZSTD_isError(size) || size >= chunk.rawSize)
                    throw std::invalid_argument("BuildReplayFile: a zstd chunk of bytes that do not shrink");
                stored.resize(size);
            }
            ks::ByteWriter header;
            WriteReplayChunkHeader({uint32_t(stored.size()), uint32_t(chunk.rawSize),
                                    HashBytesFnv1a({raw, chunk.rawSize}), HashBytesFnv1a(stored)},
                                   header);
            area.insert(area.end(), header.bytes.begin(), header.bytes.end());
            area.insert(area.end(), stored.begin(), stored.end());
        }
        done += chunk.rawSize;
    }
    // The check in the loop stops a plan from overrunning; this one catches a plan that ends
    // early.
    if (done != frameStream.size()) throw std::invalid_argument("BuildReplayFile: chunks short of the frame stream");

    InitReplayHeader(replay.header);
    replay.header.frameCount = frameCount;
    // Eight frames span seven steps, 875 ms. Without the test for zero, the unsigned subtraction
    // would wrap.
    replay.header.durationMs = frameCount > 0 ? (frameCount - 1) * 125 : 0;
    replay.header.chunkAreaEnd = REPLAY_HEADER_SIZE + area.size();
    // The count stays 0 whatever geometry holds; those bytes are only appended.
    replay.header.geometryCount = 0;
    replay.header.expandedSize = frameStream.size();
    ks::ByteWriter file;
    WriteReplayHeader(replay.header, file);
    file.Bytes(area.data(), area.size());
    file.Bytes(geometry.data(), geometry.size());
    replay.bytes = std::move(file.bytes);
    return replay;
}

std::vector<uint8_t> ExpectedExpansion(const BuiltReplay& replay, const std::vector<uint8_t>& frameStream,
                                       const std::vector<uint8_t>& geometry)
{
    ReplayHeader header = replay.header;
    // This is the only field that changes; expandedSize already holds the frame stream's size.
    header.chunkAreaEnd = REPLAY_HEADER_SIZE + frameStream.size();
    ks::ByteWriter out;
    WriteReplayHeader(header, out);
    out.Bytes(frameStream.data(), frameStream.size());
    out.Bytes(geometry.data(), geometry.size());
    return out.bytes;
}

std::vector<uint8_t> NoiseBytes(size_t size, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes) b = uint8_t(random() >> 24);
    return bytes;
}

} // namespace kstest
