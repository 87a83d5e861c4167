/*
 * Builds the replay header and moves it to and from its stored bytes, field by field.
 * WriteReplayHeader and ReadReplayHeader must name the same fields in the same order, which is the
 * file layout itself. The race setup travels inside the header as an opaque image that only the
 * two setup functions convert.
 */
#include "replay/file/replay_header.h"

#include <cstring>

ReplayHeader gRecordingHeader;
ReplayHeader gReplayHeader;

void InitReplayHeader(ReplayHeader& header)
{
    // Zeroing everything also leaves each path an empty, terminated string.
    std::memset(&header, 0, sizeof header);
    std::memcpy(header.magic, REPLAY_MAGIC, sizeof header.magic);
    header.version = REPLAY_VERSION;
    header.headerSize = REPLAY_HEADER_SIZE;
}

void WriteReplayHeader(const ReplayHeader& header, ks::ByteWriter& out)
{
    // The first five fields take 8 + 4 x 4 = 24 bytes, which is where the setup image has to
    // start.
    out.Bytes(header.magic, sizeof header.magic);
    out.U32(header.version);
    out.U32(header.headerSize);
    out.U32(header.frameCount);
    out.U32(header.durationMs);
    out.Bytes(header.raceSetup, sizeof header.raceSetup);
    out.U32(header.rulesValue);
    out.Bytes(header.carPaths, sizeof header.carPaths);
    out.Bytes(header.skinPaths, sizeof header.skinPaths);
    WriteU64(out, header.chunkAreaEnd);
    out.U32(header.geometryCount);
    WriteU64(out, header.expandedSize);
}

ReplayHeader ReadReplayHeader(ks::ByteReader& in)
{
    ReplayHeader header;
    in.Bytes(header.magic, sizeof header.magic);
    header.version = in.U32();
    header.headerSize = in.U32();
    header.frameCount = in.U32();
    header.durationMs = in.U32();
    in.Bytes(header.raceSetup, sizeof header.raceSetup);
    header.rulesValue = in.U32();
    in.Bytes(header.carPaths, sizeof header.carPaths);
    in.Bytes(header.skinPaths, sizeof header.skinPaths);
    header.chunkAreaEnd = ReadU64(in);
    header.geometryCount = in.U32();
    header.expandedSize = ReadU64(in);
    return header;
}

void SetReplayHeaderSetup(ReplayHeader& header, const RACE_SETUP& setup)
{
    ks::ByteWriter image;
    WriteRaceSetup(setup, image);
    // Copies the full 1,856 bytes, so WriteRaceSetup has to produce at least that many.
    std::memcpy(header.raceSetup, image.bytes.data(), sizeof header.raceSetup);
}

RACE_SETUP GetReplayHeaderSetup(const ReplayHeader& header, int32_t carCount)
{
    ks::ByteReader image(header.raceSetup, sizeof header.raceSetup);
    return ReadRaceSetup(image, carCount);
}
