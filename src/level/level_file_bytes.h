// Whole-file reads for the level readers: binary level files are read into
// memory once and then parsed field by field with ks::ByteReader, so that no
// count in a file can make a reader run past the end.
#pragma once
#include <cstdint>
#include <cstdio>
#include <vector>

// Reads the rest of an open file. False on a read error.
inline bool ReadRestOfFile(FILE* file, std::vector<uint8_t>& out)
{
    out.clear();
    uint8_t chunk[65536];
    for (;;) {
        size_t n = std::fread(chunk, 1, sizeof chunk, file);
        out.insert(out.end(), chunk, chunk + n);
        if (n < sizeof chunk) return !std::ferror(file);
    }
}
