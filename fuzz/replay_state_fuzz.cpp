// libFuzzer target for the reader of serialised replay states. The input is a
// byte of settings (bits 0..4 the entry count, bit 5 dequantise) followed by
// the state. A state that decodes without dequantisation must serialise to
// exactly its bytes, with segments that cover them in order, and its
// prediction (a reference of the frame codec, never read as a state itself)
// must keep its size.
//
//   build/fuzz/fuzz/replay_state_fuzz corpus/
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "replay/file/replay_prediction.h"
#include "replay/file/replay_state_format.h"

static void Check(bool ok) {
    if (!ok) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int32_t entryCount = data[0] & 31;
    const bool dequantize = (data[0] & 32) != 0;
    const std::span<const uint8_t> bytes(data + 1, size - 1);
    ReplayState state;
    try {
        state = DecodeReplayState(bytes, entryCount, dequantize);
    } catch (const std::runtime_error&) {
        return 0;
    }
    if (dequantize) return 0;
    std::vector<ReplaySegment> segments;
    const std::vector<uint8_t> again = SerializeReplayState(state, &segments);
    Check(again.size() == bytes.size() && std::equal(again.begin(), again.end(), bytes.begin()));
    uint64_t covered = 0;
    for (const ReplaySegment& s : segments) {
        Check(s.offset == covered && s.length > 0);
        covered += s.length;
    }
    Check(covered == bytes.size());
    const uint32_t t = state.sampleTimeMs + (data[size - 1] % 2 ? 125u : 20000u);
    const std::vector<uint8_t> predicted = PredictReplayStateBytes(bytes, entryCount, t);
    Check(predicted.size() == bytes.size());
    return 0;
}
