// CRC-32 of the game's own damage-checked files (progress blocks, stunt-arena
// records, ghost files). Polynomial 0x04C11DB7, but fed as 32-bit little-endian
// words, each word's bits lowest first, through a plain shift register (no
// reflection, no augmentation, no table). Stored files depend on exactly this.
#pragma once
#include <cstdint>
#include <cstdio>

// CRC of the whole words in data[0..count): count / 4 words, up to three
// trailing bytes ignored. Fewer than four bytes (or a negative count) give 0.
uint32_t Crc32Words(const void* data, int32_t count);

// Crc32Words over the file's first size bytes (size - 4 when skip is set, so a
// stored trailing CRC is left out). The stream position is restored. Returns 0
// without reading when the buffer cannot be allocated.
uint32_t FileCrc32(FILE* file, bool skip);
