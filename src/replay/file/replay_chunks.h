// The chunk layer of replay files: between the header and the geometry block
// a replay file holds chunks, each a 16-byte header and its stored bytes (the
// raw bytes, or their zstd frame when that is smaller). The raw bytes of all
// chunks, in file order, are the frame stream.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <vector>

#include "platform/binary_io.h"

constexpr size_t REPLAY_CHUNK_HEADER_SIZE = 16;
constexpr uint32_t REPLAY_CHUNK_RAW_LIMIT = 524288;   // raw bytes of one chunk, at most

struct ReplayChunkHeader {
    uint32_t storedSize;   // bytes after this header, at least 1
    uint32_t rawSize;      // frame-stream bytes carried: storedSize <= rawSize <= 524,288
    uint32_t rawHash;      // HashBytesFnv1a of the raw bytes
    uint32_t storedHash;   // HashBytesFnv1a of the stored bytes
};

void WriteReplayChunkHeader(const ReplayChunkHeader& header, ks::ByteWriter& out);
ReplayChunkHeader ReadReplayChunkHeader(ks::ByteReader& in);

// Writes the first n bytes (1 to 524,288) of the pending frame stream as one
// chunk (CompressChunk forms the stored bytes) to the recording file, checks
// the file, and drops those bytes from the front of pending. Throws
// "Replay chunk write failed" when the file rejects it.
void WriteReplayChunk(std::vector<uint8_t>& pending, size_t n, std::ostream& file);
