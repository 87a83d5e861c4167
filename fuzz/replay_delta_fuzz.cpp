// libFuzzer target for the delta program of replay frame records. The input
// is cut into a state size, a prediction, a base and a payload:
//   u32 state size (low 20 bits), u16 prediction length, u16 base length,
//   the prediction, the base, the payload (the rest).
// A payload that decodes must give exactly the state size; the decoded state,
// encoded again against the same references (in 64-byte segments keyed by
// position, the references cut the same way), must decode to itself.
//
//   build/fuzz/fuzz/replay_delta_fuzz corpus/
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "platform/binary_io.h"
#include "replay/file/replay_delta.h"

static void Check(bool ok) {
    if (!ok) __builtin_trap();
}

static std::vector<ReplaySegment> Segments(size_t size, uint32_t length) {
    std::vector<ReplaySegment> segments;
    for (uint32_t offset = 0; offset < size; offset += length)
        segments.push_back({offset / length, offset, std::min<uint32_t>(length, uint32_t(size) - offset)});
    return segments;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ks::ByteReader in(data, size);
    const uint32_t stateSize = in.U32() & 0xFFFFF;
    const size_t predictedWanted = in.U16(), baseWanted = in.U16();
    if (!in.ok) return 0;
    const size_t predictedSize = std::min(predictedWanted, in.Remaining());
    const size_t baseSize = std::min(baseWanted, in.Remaining() - predictedSize);
    const std::span<const uint8_t> predicted(data + in.Position(), predictedSize);
    const std::span<const uint8_t> base(predicted.data() + predictedSize, baseSize);
    const std::span<const uint8_t> payload(base.data() + baseSize, size - in.Position() - predictedSize - baseSize);
    std::vector<uint8_t> state;
    try {
        state = DecodeReplayDelta(payload, predicted, stateSize, base);
    } catch (const std::runtime_error&) {
        return 0;
    }
    Check(state.size() == stateSize);
    const std::vector<ReplaySegment> segments = Segments(state.size(), 64);
    const std::vector<ReplaySegment> baseSegments = Segments(std::max(predictedSize, baseSize), 64);
    const std::vector<uint8_t> again = EncodeReplayDelta(state, segments, predicted, baseSegments, base);
    Check(DecodeReplayDelta(again, predicted, stateSize, base) == state);
    return 0;
}
