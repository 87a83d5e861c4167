// Motion prediction of replay frames: the previous frame's serialised state
// with its moving things advanced by their recorded rates to the new sample
// time. The frame codec encodes each frame that is not a keyframe against it,
// so unchanged motion costs copies. Writer and reader compute it from the same
// base bytes and time, on quantised codes in 64-bit integers (never on
// floats), so both get the same bytes. Neither function touches globals.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "replay/file/replay_header.h"
#include "replay/file/replay_state.h"

constexpr uint32_t REPLAY_PREDICTION_GAP_LIMIT_MS = 10000;   // a longer gap predicts no motion

// Advances the code value by the rate code over ms milliseconds: value +
// rate x numerator x ms / (denominator x 1000), truncated toward zero, where
// numerator / denominator is the value's scale over the rate's. An escaped
// code on either side, or a result out of the code range, leaves value alone.
void AdvanceQuantizedValue(uint32_t& value, uint32_t rate, int32_t numerator, int32_t denominator, uint32_t ms);

// Advances a quantised state (as decoded without dequantisation) by ms:
// player and object positions by their velocities, wheel angles by their
// rates, splash particles (points, falling velocities, ages), and particles
// (positions, ages, spins, their first value by the second).
void AdvanceReplayStateMotion(ReplayState& state, uint32_t ms);

// The predicted serialised state at sample time t from the serialised state
// base of the replay described by header. A target before the base's time
// predicts with no gap; a gap above 10,000 ms gives base unchanged. Throws
// what DecodeReplayState throws for a bad base.
std::vector<uint8_t> PredictReplayStateBytes(std::span<const uint8_t> base, const ReplayHeader& header, uint32_t t);
std::vector<uint8_t> PredictReplayStateBytes(std::span<const uint8_t> base, int32_t entryCount, uint32_t t);
