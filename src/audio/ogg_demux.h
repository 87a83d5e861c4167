// The Ogg demultiplexer: the pages of the first Vorbis stream of an Ogg file
// that may carry other streams too (video beside the music).
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

constexpr size_t kMaxOggVorbisBytes = 67108864;   // 64 MiB

// The pages (header, segment table, payload, as in the file) of the stream
// chosen by the first beginning-of-stream page that carries a Vorbis
// identification header, up to its end-of-stream page or the end of the file.
// Empty when the file does not open or does not begin with "OggS"; empty too
// when no Vorbis stream is found. Throws "Invalid multiplexed Ogg page header",
// "Truncated Ogg segment table", "Truncated Ogg page payload", and "Multiplexed
// Ogg audio exceeds compressed buffer limit" beyond `limit` bytes.
std::vector<uint8_t> ExtractOggVorbisStream(const char* path, size_t limit = kMaxOggVorbisBytes);

// The same on an open file, read from its current position.
std::vector<uint8_t> ExtractOggVorbisPages(FILE* file, size_t limit = kMaxOggVorbisBytes);
