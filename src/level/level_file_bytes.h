// Whole-file reads for the level readers: binary level files are read into
// memory once and then parsed field by field with ks::ByteReader, so that no
// count in a file can make a reader run past the end.
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <vector>

// Reads the rest of an open file. False on a read error.
inline bool ReadRestOfFile(FILE* file, std::vector<uint8_t>& out)
{
    out.clear();
    // A regular file is read straight into a buffer of its size; whatever
    // else (a pipe, a file that grows meanwhile) is read on in chunks.
    struct stat info;
    const long at = std::ftell(file);
    if (at >= 0 && fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > at) {
        out.resize(size_t(info.st_size - at));
        const size_t n = std::fread(out.data(), 1, out.size(), file);
        out.resize(n);
        if (n < size_t(info.st_size - at)) return !std::ferror(file);
    }
    uint8_t chunk[65536];
    for (;;) {
        size_t n = std::fread(chunk, 1, sizeof chunk, file);
        out.insert(out.end(), chunk, chunk + n);
        if (n < sizeof chunk) return !std::ferror(file);
    }
}
