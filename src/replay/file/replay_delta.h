// The delta program of replay frame records. A payload is a sequence of
// operations, each a varint v (length v >> 2, never 0; kind v & 3) and its
// operands, that append bytes until the state is complete:
//   0 copy from prediction   O                    predicted[O .. O + L)
//   2 copy from base         O                    base[O .. O + L)
//   1 byte delta             N, O when N > 0, runs   L bytes from runs, the first N XORed with
//                                                    predicted[O ..]; a run varint r >= 2 gives
//                                                    r >> 1 bytes, literal (they follow) when odd,
//                                                    zero when even
//   3 word delta             N, O when N > 0, blocks L bytes as little-endian words: reference word
//                                                    predicted[O + 4i] (0 when 4i >= N) plus a
//                                                    difference; per 128-byte block a varint mask,
//                                                    then the zigzag varint of each flagged word
// The predicted state comes from the base frame's motion prediction and the
// base state is the base frame's own state; a keyframe has neither.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// A piece of a serialised state: bits 56..63 of the key the section kind,
// bits 0..55 the record within the section.
struct ReplaySegment {
    uint64_t key;
    uint32_t offset;
    uint32_t length;
};
static_assert(sizeof(ReplaySegment) == 16);

// The payload that rebuilds current. currentSegments cover current in order;
// baseSegments describe base (and the prediction made from it), the first of
// a repeated key counting. A segment matching its prediction or base becomes
// a copy (neighbouring copies of one source merge), anything else a byte
// delta or, when its length and reference length are multiples of 4, a word
// delta. Throws "Replay frame too large" for a state above 4 MiB and "Replay
// delta too large" for a payload above 12 MiB; std::invalid_argument for
// segments that do not cover current.
std::vector<uint8_t> EncodeReplayDelta(std::span<const uint8_t> current,
                                       std::span<const ReplaySegment> currentSegments,
                                       std::span<const uint8_t> predicted,
                                       std::span<const ReplaySegment> baseSegments, std::span<const uint8_t> base);

// The state of exactly stateSize bytes that payload rebuilds. Throws
// std::runtime_error:
//   "Truncated replay delta"          a varint runs past the payload
//   "Invalid replay delta integer"    a varint's fifth byte is 16 or more
//   "Invalid replay delta length"     an operation of length 0 or beyond the state
//   "Invalid replay copy"             a copy outside its reference
//   "Invalid replay delta reference"  a reference longer than its operation or outside the prediction
//   "Invalid replay word delta"       a word delta whose length or reference length is not a multiple of 4
//   "Invalid replay word mask"        a mask with bits beyond its block's last word
//   "Invalid replay delta run"        a run of length 0 or longer than its operation still needs
//   "Truncated replay delta run"      a literal run beyond the payload
//   "Unexpected replay delta data"    payload left over when the state is complete
std::vector<uint8_t> DecodeReplayDelta(std::span<const uint8_t> payload, std::span<const uint8_t> predicted,
                                       uint32_t stateSize, std::span<const uint8_t> base);
