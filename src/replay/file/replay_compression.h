// Chunk compression of replay files: zstd, with one compression and one
// decompression context made among the static initialisers, before any game
// thread exists. The writer thread (and the save that runs after it has
// drained) uses the compression context, the main thread the decompression
// context; neither is locked.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// zstd level of replay chunks.
constexpr int REPLAY_ZSTD_LEVEL = 3;

// Frees any contexts and makes both again; with KESTRUNE_TEST_NO_COMPRESSION
// in the environment (whatever its value) makes neither, so the process
// stores every chunk raw and cannot open a compressed one. A context that
// cannot be made stays absent; nothing is reported.
void InitCompressionApi();
bool HasReplayCompressor();
bool HasReplayDecompressor();

// The stored bytes of a chunk of raw bytes (1 to 524,288), or of the encoded
// bytes of the geometry block (any non-empty size): one zstd frame
// made with an output capacity of exactly raw.size() bytes when that works and
// gains; the raw bytes themselves otherwise (no compressor, an error, no gain).
std::vector<uint8_t> CompressChunk(std::span<const uint8_t> raw);

// Expands stored bytes that must be exactly one zstd frame to exactly
// out.size() bytes; false on anything else or without a decompressor.
bool DecompressChunk(std::span<const uint8_t> stored, std::span<uint8_t> out);
