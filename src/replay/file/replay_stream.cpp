/*
 * Turns a compressed replay into a plain temporary file and hands it out as an ordinary input
 * stream. The constructor checks the header, compares the expanded size with the free disk space,
 * then writes a new header, the unpacked chunks and the geometry block in that order, and opens
 * the result. Failures on the way are thrown as exceptions, and the constructor removes the
 * partial file before passing them on. Ownership of the file follows expandedPath: moving a stream
 * hands the path over, and closing a stream deletes the file it names.
 */
#include "replay/file/replay_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/binary_io.h"
#include "replay/file/replay_chunks.h"
#include "replay/file/replay_compression.h"
#include "replay/file/replay_hash.h"
#include "replay/file/replay_header.h"

namespace fs = std::filesystem;

// Destroyed at normal program exit, which also deletes the cache file it still owns.
ReplayStream gReplayStream;
uint32_t gReplayExpandedFileCounter = 0;
uint64_t (*gReplayCacheFreeSpace)(const fs::path& folder) = QueryFreeSpace;

uint64_t QueryFreeSpace(const fs::path& folder)
{
    std::error_code error;
    const fs::space_info info = fs::space(folder, error);
    // The largest value makes the size check in Expand pass, so a folder whose free space cannot
    // be queried does not block viewing; a full disk then shows up as a write error.
    if (error || info.available == static_cast<std::uintmax_t>(-1)) return std::numeric_limits<uint64_t>::max();
    return info.available;
}

namespace {

constexpr char kCacheFolder[] = "cache";
constexpr size_t kCopyBlock = 1 << 20;

[[noreturn]] void Fail(const char* message) { throw std::runtime_error(message); }

// A short read counts as a failure, so callers need not look at gcount themselves.
bool ReadExactly(std::istream& in, void* out, size_t n)
{
    in.read(static_cast<char*>(out), std::streamsize(n));
    return in && size_t(in.gcount()) == n;
}

bool WriteAll(std::ostream& out, const void* bytes, size_t n)
{
    out.write(static_cast<const char*>(bytes), std::streamsize(n));
    return bool(out);
}

// Reads and checks the header; returns it with the source's size.
ReplayHeader ReadCheckedHeader(std::ifstream& source, uint64_t& fileSize)
{
    std::vector<uint8_t> bytes(REPLAY_HEADER_SIZE);
    if (!source.is_open() || !ReadExactly(source, bytes.data(), bytes.size())) Fail("Unsupported or damaged replay");
    ks::ByteReader in(bytes);
    const ReplayHeader header = ReadReplayHeader(in);
    const uint64_t frames = header.frameCount;
    // The order matters: frames is bounded before it is multiplied, so the products stay far below
    // the 64-bit limit. The bound on expandedSize also keeps the file size summed in Expand from
    // wrapping.
    if (!in.ok || std::memcmp(header.magic, REPLAY_MAGIC, sizeof REPLAY_MAGIC) != 0 ||
        header.version != REPLAY_VERSION || header.headerSize != REPLAY_HEADER_SIZE || frames < 1 ||
        frames > REPLAY_FRAME_LIMIT || header.expandedSize < frames * 32 ||
        header.expandedSize > frames * REPLAY_FRAME_RECORD_MAX)
        Fail("Unsupported or damaged replay");
    source.seekg(0, std::ios::end);
    const std::streamoff end = source.tellg();
    // A failed tellg gives size 0, which the next check refuses because chunkAreaEnd is at least
    // the header size.
    fileSize = end < 0 ? 0 : uint64_t(end);
    if (header.chunkAreaEnd < REPLAY_HEADER_SIZE || header.chunkAreaEnd > fileSize) Fail("Invalid replay chunks");
    source.seekg(std::streamoff(REPLAY_HEADER_SIZE));
    if (!source) Fail("Invalid replay chunks");
    return header;
}

// Reads every chunk of the chunk area and appends its raw bytes to out.
void ExpandChunks(std::ifstream& source, const ReplayHeader& header, std::ofstream& out)
{
    const uint64_t end = header.chunkAreaEnd;
    uint64_t position = REPLAY_HEADER_SIZE;
    uint64_t total = 0;
    std::vector<uint8_t> stored, raw;
    while (position < end) {
        uint8_t headerBytes[REPLAY_CHUNK_HEADER_SIZE];
        const bool headerRead = ReadExactly(source, headerBytes, sizeof headerBytes);
        position += REPLAY_CHUNK_HEADER_SIZE;
        ks::ByteReader in(headerBytes, sizeof headerBytes);
        const ReplayChunkHeader chunk = ReadReplayChunkHeader(in);
        // These checks come before the buffers are resized, so a damaged size cannot ask for more
        // than REPLAY_CHUNK_RAW_LIMIT bytes. The subtraction cannot wrap, because total never
        // passes expandedSize.
        if (!headerRead || chunk.storedSize < 1 || chunk.storedSize > chunk.rawSize ||
            chunk.rawSize > REPLAY_CHUNK_RAW_LIMIT || chunk.rawSize > header.expandedSize - total ||
            position + chunk.storedSize > end)
            Fail("Invalid replay chunk size");
        stored.resize(chunk.storedSize);
        // The hash of the stored bytes is compared first, so bytes that were damaged on disk are
        // refused before decompression.
        if (!ReadExactly(source, stored.data(), stored.size()) || HashBytesFnv1a(stored) != chunk.storedHash)
            Fail("Damaged replay chunk payload");
        position += chunk.storedSize;
        const std::vector<uint8_t>* bytes = &stored;
        // Equal sizes mean that the chunk was stored uncompressed, and its bytes are used as they
        // are.
        if (chunk.storedSize != chunk.rawSize) {
            raw.resize(chunk.rawSize);
            if (!DecompressChunk(stored, raw)) Fail("Damaged replay chunk compression");
            bytes = &raw;
        }
        if (HashBytesFnv1a(*bytes) != chunk.rawHash) Fail("Damaged replay chunk");
        // Flushing after each chunk makes a full disk show up here, with the fitting message,
        // rather than later in the geometry copy.
        if (!WriteAll(out, bytes->data(), bytes->size()) || !out.flush())
            Fail("Could not expand replay (check free disk space)");
        total += chunk.rawSize;
    }
    if (total != header.expandedSize) Fail("Incomplete replay chunks");
}

// Copies the geometry block (everything after the chunk area) and closes out.
void CopyGeometry(std::ifstream& source, uint64_t bytesLeft, std::ofstream& out)
{
    std::vector<char> block(kCopyBlock);
    while (bytesLeft > 0) {
        // A block of 2.5 MiB is copied as 1 MiB, 1 MiB and 0.5 MiB.
        const size_t n = size_t(std::min<uint64_t>(bytesLeft, block.size()));
        if (!ReadExactly(source, block.data(), n) || !WriteAll(out, block.data(), n))
            Fail("Could not expand replay geometry");
        bytesLeft -= n;
    }
    // Closing writes out what is still buffered, so the last write error can only be seen after
    // it.
    out.close();
    if (!out) Fail("Could not expand replay geometry");
}

// Steps up to the closed expanded file; `expanded` names it from the moment
// it is created, so the caller can delete it whatever fails.
void Expand(const fs::path& path, std::string& expanded)
{
    std::ifstream source(path, std::ios::binary);
    uint64_t fileSize = 0;
    ReplayHeader header = ReadCheckedHeader(source, fileSize);
    const uint64_t geometrySize = fileSize - header.chunkAreaEnd;

    fs::create_directories(kCacheFolder);
    // A few compressed bytes expand to 512 KiB: refuse what the disk cannot hold.
    const uint64_t expandedFileSize = REPLAY_HEADER_SIZE + header.expandedSize + geometrySize;
    // Checked before expanded gets a name, so a refusal here leaves no file to delete.
    if (expandedFileSize > gReplayCacheFreeSpace(kCacheFolder))
        Fail("Could not expand replay (check free disk space)");

    // The process id keeps two running programs apart, the counter two expansions within one of
    // them.
    const uint32_t number = ++gReplayExpandedFileCounter;
    expanded = std::string(kCacheFolder) + "/replay-expanded-" + std::to_string(getpid()) + "-" +
               std::to_string(number) + ".tmp";
    std::ofstream out(expanded, std::ios::binary | std::ios::trunc);
    ReplayHeader expandedHeader = header;
    // The chunk area now holds raw bytes, so its end moves: 1,000,000 expanded bytes after a
    // header of 17,504 end at 1,017,504, where the geometry starts.
    expandedHeader.chunkAreaEnd = REPLAY_HEADER_SIZE + header.expandedSize;
    ks::ByteWriter headerBytes;
    WriteReplayHeader(expandedHeader, headerBytes);
    if (!out.is_open() || !WriteAll(out, headerBytes.bytes.data(), headerBytes.Size()))
        Fail("Could not expand replay (check free disk space)");

    ExpandChunks(source, header, out);
    CopyGeometry(source, geometrySize, out);
}

void DeleteExpandedFile(std::string& path)
{
    if (path.empty()) return;
    std::error_code ignored;
    // The overload with an error code is used so that a file that cannot be removed raises no
    // exception; its path is forgotten all the same.
    fs::remove(path, ignored);
    path.clear();
}

} // namespace

ReplayStream::ReplayStream(const fs::path& path)
{
    // The destructor does not run when a constructor throws, so the cleanup has to be done here.
    // Expand's own streams are already closed by then.
    try {
        Expand(path, expandedPath);
        open(expandedPath, std::ios::binary);
        if (!is_open()) Fail("Could not open expanded replay");
    } catch (...) {
        if (is_open()) close();
        DeleteExpandedFile(expandedPath);
        throw;
    }
}

// Moving the base leaves other.expandedPath untouched, so it can still be taken afterwards. The
// exchange empties it for certain; otherwise other's destructor could delete the file now in use.
ReplayStream::ReplayStream(ReplayStream&& other) noexcept
    : std::ifstream(std::move(other)), expandedPath(std::exchange(other.expandedPath, std::string()))
{
}

ReplayStream& ReplayStream::operator=(ReplayStream&& other) noexcept
{
    // Without this test a self-assignment would delete the very file the stream is reading.
    if (this != &other) {
        CloseReplayStream(*this);
        std::ifstream::operator=(std::move(other));
        expandedPath = std::exchange(other.expandedPath, std::string());
    }
    return *this;
}

ReplayStream::~ReplayStream() { CloseReplayStream(*this); }

void CloseReplayStream(ReplayStream& stream)
{
    if (stream.is_open()) stream.close();
    DeleteExpandedFile(stream.expandedPath);
}

void AdoptReplayStream(ReplayStream& stream)
{
    CloseReplayStream(gReplayStream);
    gReplayStream = std::move(stream);
}
