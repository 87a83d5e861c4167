// The 32-byte header of a frame record in the frame stream, followed directly
// by the record's payload (the delta program that rebuilds its state).
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/binary_io.h"

constexpr size_t REPLAY_FRAME_HEADER_SIZE = 32;
constexpr uint32_t REPLAY_PAYLOAD_LIMIT = 12582912;   // 12 MiB
constexpr uint32_t REPLAY_STATE_MIN = 12;
constexpr uint32_t REPLAY_STATE_LIMIT = 4194304;      // 4 MiB
constexpr uint32_t REPLAY_KEYFRAME_INTERVAL = 48;     // frame k is a keyframe when k is a multiple of 48

struct ReplayFrameHeader {
    uint32_t payloadSize;        // 1..12 MiB
    uint32_t payloadHash;        // HashBytesFnv1a of the payload
    uint32_t stateSize;          // decoded serialised state, 12 B..4 MiB
    uint64_t baseOffset;         // expanded offset of the base record; 0 for a keyframe
    uint32_t stateHash;          // HashBytesFnv1a of the decoded state
    uint32_t payloadSizeAgain;   // must equal payloadSize
    uint32_t sampleTimeMs;       // the state's first word
};

// payloadSize, payloadHash, stateSize, baseOffset (u64 at 12), stateHash, payloadSizeAgain, sampleTimeMs.
static_assert(4 + 4 + 4 + 8 + 4 + 4 + 4 == REPLAY_FRAME_HEADER_SIZE);

void WriteReplayFrameHeader(const ReplayFrameHeader& header, ks::ByteWriter& out);
ReplayFrameHeader ReadReplayFrameHeader(ks::ByteReader& in);
