// Fixed-point codes of the replay state's f32 fields. A value v at scale s (a
// power of two, 2..16,384) becomes r = v x s in double, rounded half away from
// zero; while |r| <= 1,073,741,823 the code is r's zigzag form (bit 31 clear),
// otherwise (too large, infinite, not a number) it is an escape: bit 31 set,
// bit 30 the sign, bits 0..29 the value's low 30 bits. Every escaped value has
// exponent bit 30 set, so escapes decode exactly; any other code decodes
// within half a step (0.5 / s), and encoding a decoded value gives its code
// again. Unchanged values keep their codes and small changes make small code
// differences, which the word deltas of the frame codec store in few bytes.
#pragma once
#include <cstdint>

#include "replay/file/replay_state.h"

constexpr uint32_t REPLAY_CODE_ESCAPE = 0x80000000u;
constexpr int32_t REPLAY_CODE_RANGE = 1073741823;   // the largest |r| with a zigzag code

// One field: the bits of an f32 to its code (encode) or a code back to the
// bits of its f32.
uint32_t QuantizeReplayFloat(uint32_t word, uint32_t scale, bool encode);

// The signed integer of a code without bit 31, and the code of one in range.
constexpr int32_t ReplayCodeValue(uint32_t code) { return int32_t((code >> 1) ^ (0u - (code & 1))); }
constexpr uint32_t ReplayCodeOf(int32_t value) { return (uint32_t(value) << 1) ^ uint32_t(value >> 31); }

// Every scaled field of the state, in place: to codes (encode) or back to
// f32. Splash points are stored relative to the splash object's position as
// it reads back from the file; the derived light fields are zeroed when
// encoding and rebuilt when decoding; a free light becomes 104 zero bytes.
void QuantizeReplayState(ReplayState& state, bool encode);
