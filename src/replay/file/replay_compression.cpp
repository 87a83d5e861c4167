/*
 * Keeps one pair of zstd contexts for the process and uses them to shrink and expand single
 * blocks. Each block function tests the context it needs on every call, so an absent compressor
 * means raw storage and an absent decompressor a false result.
 */
#include "replay/file/replay_compression.h"

#include <zstd.h>

#include "platform/env_switch.h"

namespace {

struct CompressionState {
    ZSTD_CCtx* compressor = nullptr;
    ZSTD_DCtx* decompressor = nullptr;

    void Release()
    {
        // The zstd free functions accept null, and clearing the pointers lets InitCompressionApi
        // and later the destructor release again without a double free.
        ZSTD_freeCCtx(compressor);
        ZSTD_freeDCtx(decompressor);
        compressor = nullptr;
        decompressor = nullptr;
    }
    ~CompressionState() { Release(); }
};

CompressionState sCompression;   // constant-initialised, so it exists before the line below runs
[[maybe_unused]] const bool sCompressionReady = (InitCompressionApi(), true);

} // namespace

void InitCompressionApi()
{
    sCompression.Release();
    if (IsEnvSwitchSet("KESTRUNE_TEST_NO_COMPRESSION")) return;
    sCompression.decompressor = ZSTD_createDCtx();
    // Made second, so there is never a compressor without a decompressor.
    if (sCompression.decompressor) sCompression.compressor = ZSTD_createCCtx();
}

bool HasReplayCompressor() { return sCompression.compressor != nullptr; }
bool HasReplayDecompressor() { return sCompression.decompressor != nullptr; }

std::vector<uint8_t> CompressChunk(std::span<const uint8_t> raw)
{
    if (sCompression.compressor && !raw.empty()) {
        std::vector<uint8_t> stored(raw.size());
        const size_t size = ZSTD_compressCCtx(sCompression.compressor, stored.data(), stored.size(), raw.data(),
                                              raw.size(), REPLAY_ZSTD_LEVEL);
        // An equal size counts as no gain, so a stored size below the raw size marks a zstd frame:
        // of 1000 raw bytes, a frame of 999 is kept and one of 1000 dropped.
        if (!ZSTD_isError(size) && size < raw.size()) {
            stored.resize(size);
            return stored;
        }
    }
    return std::vector<uint8_t>(raw.begin(), raw.end());
}

bool DecompressChunk(std::span<const uint8_t> stored, std::span<uint8_t> out)
{
    if (!sCompression.decompressor) return false;
    // One frame exactly: nothing after it, no second frame.
    if (ZSTD_findFrameCompressedSize(stored.data(), stored.size()) != stored.size()) return false;
    const size_t size =
        ZSTD_decompressDCtx(sCompression.decompressor, out.data(), out.size(), stored.data(), stored.size());
    return !ZSTD_isError(size) && size == out.size();
}
