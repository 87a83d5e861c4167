// ReplayStream: a replay file checked and expanded into a cache file in the
// data folder ("cache/replay-expanded-<pid>-<n>.tmp"), then read as a seekable
// binary input stream: the header (its chunk-area end moved to the end of the
// frame stream), the whole frame stream, the geometry block. The stream owns
// its cache file and deletes it when closed or destroyed; a failed expansion
// leaves none behind. Main thread only.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

class ReplayStream : public std::ifstream {
public:
    ReplayStream() = default;   // closed, owning no cache file
    // Checks and expands the replay at path; open at offset 0 of the expanded
    // file on return. Throws std::runtime_error with the message of the first
    // check that fails:
    //   "Unsupported or damaged replay"     header unreadable, not "KTREPLAY" 11 of 17,504 bytes,
    //                                       frame count outside 1..2,000,000, or an expanded size
    //                                       outside [frames x 32, frames x 12,582,944]
    //   "Invalid replay chunks"             chunk-area end below 17,504 or past the end of the file
    //   "Could not expand replay (check free disk space)"
    //                                       the expanded file would not fit into the free space
    //                                       of the cache folder, or writing it failed
    //   "Invalid replay chunk size"         a chunk header unreadable, out of bounds or crossing
    //                                       the end of the chunk area
    //   "Damaged replay chunk payload"      stored bytes unreadable or their hash wrong
    //   "Damaged replay chunk compression"  not one zstd frame of exactly the raw size
    //   "Damaged replay chunk"              raw bytes with a wrong hash
    //   "Incomplete replay chunks"          fewer raw bytes than the expanded size
    //   "Could not expand replay geometry"  copying the geometry block or closing the file failed
    //   "Could not open expanded replay"
    // A failure to create the cache folder is thrown as its filesystem_error.
    explicit ReplayStream(const std::filesystem::path& path);
    ReplayStream(ReplayStream&& other) noexcept;
    // Closes this stream (deleting its cache file) and takes over other's file
    // and cache file; other is left closed, owning nothing.
    ReplayStream& operator=(ReplayStream&& other) noexcept;
    ~ReplayStream() override;

    std::string expandedPath;   // the cache file this stream owns, "" for none
};

// Closes the file (a failing close sets the fail state), deletes the cache
// file the stream owns and forgets its path.
void CloseReplayStream(ReplayStream& stream);
// Closes gReplayStream, then moves stream (file, state and cache file) into it.
void AdoptReplayStream(ReplayStream& stream);

extern ReplayStream gReplayStream;              // the replay being viewed
extern uint32_t gReplayExpandedFileCounter;     // incremented before each use: the first file is 1

// The free bytes of the folder an expansion writes to. Tests put in their own
// figure; a query that fails reports no limit.
extern uint64_t (*gReplayCacheFreeSpace)(const std::filesystem::path& folder);
uint64_t QueryFreeSpace(const std::filesystem::path& folder);
