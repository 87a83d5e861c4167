// libFuzzer target for replay files: the input is written as a file and opened
// as a ReplayStream. An accepted file must expand to the header (chunk-area
// end moved), its expanded size of frame stream and its geometry; any failure
// must be a runtime error that leaves no cache file behind. Headers claiming
// more than a few MiB of frame stream are skipped, so runs stay small.
//
//   build/fuzz/fuzz/replay_container_fuzz -max_len=1100000 corpus/
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/binary_io.h"
#include "replay/file/replay_header.h"
#include "replay/file/replay_stream.h"

namespace fs = std::filesystem;

static void Check(bool ok) {
    if (!ok) __builtin_trap();
}

static bool CacheIsEmpty() {
    std::error_code error;
    for (const auto& e : fs::directory_iterator("cache", error))
        if (e.path().filename().string().rfind("replay-expanded-", 0) == 0) return false;
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A folder of its own: the current directory is the data folder of the expansion.
    static const bool init = [] {
        static char folder[] = "/tmp/kestrune-replay-fuzz-XXXXXX";
        Check(mkdtemp(folder) != nullptr);
        fs::current_path(folder);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        });
        return true;
    }();
    (void)init;
    constexpr uint64_t kLargestStream = 4u << 20;
    if (size >= REPLAY_HEADER_SIZE) {
        ks::ByteReader in(data + REPLAY_HEADER_EXPANDED_SIZE_OFFSET, 8);
        if (ReadU64(in) > kLargestStream) return 0;
    }
    {
        std::ofstream file("input.ktr", std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(data), std::streamsize(size));
        Check(bool(file));
    }
    try {
        ReplayStream stream("input.ktr");
        Check(stream.is_open() && !stream.expandedPath.empty());
        ks::ByteReader in(data, size);
        const ReplayHeader header = ReadReplayHeader(in);
        const uint64_t expandedSize = REPLAY_HEADER_SIZE + header.expandedSize + (size - header.chunkAreaEnd);
        Check(fs::file_size(stream.expandedPath) == expandedSize);
        std::vector<uint8_t> head(REPLAY_HEADER_SIZE);
        stream.read(reinterpret_cast<char*>(head.data()), std::streamsize(head.size()));
        Check(bool(stream));
        // Everything but the chunk-area end is the file's own header.
        Check(std::memcmp(head.data(), data, REPLAY_HEADER_CHUNK_END_OFFSET) == 0);
        Check(std::memcmp(head.data() + REPLAY_HEADER_GEOMETRY_COUNT_OFFSET,
                          data + REPLAY_HEADER_GEOMETRY_COUNT_OFFSET,
                          REPLAY_HEADER_SIZE - REPLAY_HEADER_GEOMETRY_COUNT_OFFSET) == 0);
        ks::ByteReader end(head.data() + REPLAY_HEADER_CHUNK_END_OFFSET, 8);
        Check(ReadU64(end) == REPLAY_HEADER_SIZE + header.expandedSize);
        // The geometry block, copied byte for byte at the end.
        const uint64_t geometry = size - header.chunkAreaEnd;
        std::vector<uint8_t> tail(geometry + 1);
        stream.seekg(std::streamoff(REPLAY_HEADER_SIZE + header.expandedSize));
        stream.read(reinterpret_cast<char*>(tail.data()), std::streamsize(tail.size()));
        Check(uint64_t(stream.gcount()) == geometry && std::memcmp(tail.data(), data + header.chunkAreaEnd, geometry) == 0);
    } catch (const std::runtime_error&) {
    }
    Check(CacheIsEmpty());
    return 0;
}
