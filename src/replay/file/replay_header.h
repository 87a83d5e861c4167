// The replay header: the fixed 17,504-byte record that starts a replay file,
// the recording in memory and the expanded cache file. Little-endian with no
// padding, so it is read and written field by field, never copied whole.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/binary_io.h"
#include "race/race_setup.h"
#include "race/race_setup_image.h"

constexpr char REPLAY_MAGIC[8] = {'K', 'T', 'R', 'E', 'P', 'L', 'A', 'Y'};
constexpr uint32_t REPLAY_VERSION = 11;
constexpr uint32_t REPLAY_HEADER_SIZE = 17504;
constexpr int32_t REPLAY_PATH_ENTRIES = 30;     // one car and one skin path per grid entry
constexpr int32_t REPLAY_PATH_SIZE = 260;       // 259 characters and the terminator
constexpr uint32_t REPLAY_FRAME_LIMIT = 2000000;
// A frame record is its 32-byte header and at most 12 MiB of payload.
constexpr uint64_t REPLAY_FRAME_RECORD_MAX = 12582944;

// Offsets of the fields in the stored header.
constexpr size_t REPLAY_HEADER_SETUP_OFFSET = 24;
constexpr size_t REPLAY_HEADER_RULES_OFFSET = REPLAY_HEADER_SETUP_OFFSET + RACE_SETUP_IMAGE_SIZE;
constexpr size_t REPLAY_HEADER_CAR_PATHS_OFFSET = REPLAY_HEADER_RULES_OFFSET + 4;
constexpr size_t REPLAY_HEADER_SKIN_PATHS_OFFSET =
    REPLAY_HEADER_CAR_PATHS_OFFSET + size_t(REPLAY_PATH_ENTRIES) * REPLAY_PATH_SIZE;
constexpr size_t REPLAY_HEADER_CHUNK_END_OFFSET =
    REPLAY_HEADER_SKIN_PATHS_OFFSET + size_t(REPLAY_PATH_ENTRIES) * REPLAY_PATH_SIZE;
constexpr size_t REPLAY_HEADER_GEOMETRY_COUNT_OFFSET = REPLAY_HEADER_CHUNK_END_OFFSET + 8;
constexpr size_t REPLAY_HEADER_EXPANDED_SIZE_OFFSET = REPLAY_HEADER_GEOMETRY_COUNT_OFFSET + 4;
static_assert(REPLAY_HEADER_RULES_OFFSET == 1880 && REPLAY_HEADER_CAR_PATHS_OFFSET == 1884);
static_assert(REPLAY_HEADER_SKIN_PATHS_OFFSET == 9684 && REPLAY_HEADER_CHUNK_END_OFFSET == 17484);
static_assert(REPLAY_HEADER_GEOMETRY_COUNT_OFFSET == 17492 && REPLAY_HEADER_EXPANDED_SIZE_OFFSET == 17496);
static_assert(REPLAY_HEADER_EXPANDED_SIZE_OFFSET + 8 == REPLAY_HEADER_SIZE);

struct ReplayHeader {
    char magic[8];                 // "KTREPLAY", no terminator
    uint32_t version;              // REPLAY_VERSION
    uint32_t headerSize;           // REPLAY_HEADER_SIZE
    uint32_t frameCount;           // 1..2,000,000 in a valid file
    uint32_t durationMs;           // sample time of the last frame
    uint8_t raceSetup[RACE_SETUP_IMAGE_SIZE];   // the recorded race's RACE_SETUP image
    uint32_t rulesValue;           // the session's console-edition rules value, 0..3
    char carPaths[REPLAY_PATH_ENTRIES][REPLAY_PATH_SIZE];    // catalogue path of each grid entry's car
    char skinPaths[REPLAY_PATH_ENTRIES][REPLAY_PATH_SIZE];   // image path of each grid entry's skin
    // End of the chunk area, which is where the geometry block starts; in an
    // expanded file, the end of the frame stream.
    uint64_t chunkAreaEnd;
    uint32_t geometryCount;        // records of the geometry block, at most 1,000,000
    uint64_t expandedSize;         // raw bytes of all chunks: the whole frame stream
};

extern ReplayHeader gRecordingHeader;   // the recording in progress
extern ReplayHeader gReplayHeader;      // the replay loaded for viewing

// Magic, version 11, size 17504, zeros everywhere else.
void InitReplayHeader(ReplayHeader& header);

void WriteReplayHeader(const ReplayHeader& header, ks::ByteWriter& out);
// Reads the 17,504 bytes as they are (no check); `in.ok` tells whether they were there.
ReplayHeader ReadReplayHeader(ks::ByteReader& in);

// The race setup kept in the header, as its image.
void SetReplayHeaderSetup(ReplayHeader& header, const RACE_SETUP& setup);
// Throws "Invalid race setup: ..." (ReadRaceSetup) for an image the race load
// must not take.
RACE_SETUP GetReplayHeaderSetup(const ReplayHeader& header, int32_t carCount);

// Little-endian u64, for the header and the frame records.
inline void WriteU64(ks::ByteWriter& out, uint64_t v)
{
    out.U32(uint32_t(v));
    out.U32(uint32_t(v >> 32));
}
inline uint64_t ReadU64(ks::ByteReader& in)
{
    const uint64_t low = in.U32();
    return low | (uint64_t(in.U32()) << 32);
}
