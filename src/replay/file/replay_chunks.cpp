/*
 * Cuts the front of the pending frame stream into one chunk on disk, and writes and reads the
 * header that precedes it. The two header functions share one field order, which is the file
 * layout, so they can only change together.
 */
#include "replay/file/replay_chunks.h"

#include <span>
#include <stdexcept>

#include "replay/file/replay_compression.h"
#include "replay/file/replay_hash.h"

void WriteReplayChunkHeader(const ReplayChunkHeader& header, ks::ByteWriter& out)
{
    out.U32(header.storedSize);
    out.U32(header.rawSize);
    out.U32(header.rawHash);
    out.U32(header.storedHash);
}

ReplayChunkHeader ReadReplayChunkHeader(ks::ByteReader& in)
{
    ReplayChunkHeader header;
    header.storedSize = in.U32();
    header.rawSize = in.U32();
    header.rawHash = in.U32();
    header.storedHash = in.U32();
    return header;
}

void WriteReplayChunk(std::vector<uint8_t>& pending, size_t n, std::ostream& file)
{
    // Zero is refused because CompressChunk would return no bytes, and a chunk stores at least 1.
    if (n == 0 || n > REPLAY_CHUNK_RAW_LIMIT || n > pending.size())
        throw std::invalid_argument("WriteReplayChunk: chunk size outside the pending bytes");
    const std::span<const uint8_t> raw(pending.data(), n);
    const std::vector<uint8_t> stored = CompressChunk(raw);
    ks::ByteWriter header;
    WriteReplayChunkHeader({uint32_t(stored.size()), uint32_t(n), HashBytesFnv1a(raw), HashBytesFnv1a(stored)},
                           header);
    file.write(reinterpret_cast<const char*>(header.bytes.data()), std::streamsize(header.Size()));
    file.write(reinterpret_cast<const char*>(stored.data()), std::streamsize(stored.size()));
    // Flushing first makes a buffered write error show in the test below; pending is cut only
    // after that, so a rejected chunk stays in memory.
    file.flush();
    if (!file) throw std::runtime_error("Replay chunk write failed");
    pending.erase(pending.begin(), pending.begin() + std::ptrdiff_t(n));
}
