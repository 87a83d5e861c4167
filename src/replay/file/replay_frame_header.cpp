/*
 * Writes and reads the header of a frame record field by field, both in the same order, which is
 * the file layout.
 */
#include "replay/file/replay_frame_header.h"

#include "replay/file/replay_header.h"

void WriteReplayFrameHeader(const ReplayFrameHeader& header, ks::ByteWriter& out)
{
    out.U32(header.payloadSize);
    out.U32(header.payloadHash);
    out.U32(header.stateSize);
    // Sits at byte 12, off 8-byte alignment, so copying the struct whole would usually bring
    // padding into the file.
    WriteU64(out, header.baseOffset);
    out.U32(header.stateHash);
    out.U32(header.payloadSizeAgain);
    out.U32(header.sampleTimeMs);
}

ReplayFrameHeader ReadReplayFrameHeader(ks::ByteReader& in)
{
    ReplayFrameHeader header;
    header.payloadSize = in.U32();
    header.payloadHash = in.U32();
    header.stateSize = in.U32();
    header.baseOffset = ReadU64(in);
    header.stateHash = in.U32();
    header.payloadSizeAgain = in.U32();
    header.sampleTimeMs = in.U32();
    return header;
}
