// libFuzzer target for the transport's control frames (accept, close with a
// reason) that a peer sends on channel 2. A frame that decodes has a kind of
// ours and a reason of at most 255 printable bytes, and encodes back to a
// frame that decodes the same.
//
//   build/fuzz/fuzz/net_control_fuzz -max_len=600 corpus/
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "online/net_control_frame.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::optional<NetControlFrame> frame = DecodeNetControlFrame(data, size);
    if (!frame) return 0;
    Check(frame->kind == NET_CONTROL_ACCEPT || frame->kind == NET_CONTROL_CLOSE);
    Check(frame->reason.size() <= kNetReasonLimit);
    for (char c : frame->reason) Check(uint8_t(c) >= 32 && uint8_t(c) <= 126);
    if (frame->kind == NET_CONTROL_ACCEPT) Check(frame->reason.empty() && size == 1);
    const std::vector<uint8_t> encoded = EncodeNetControlFrame(*frame);
    Check(encoded.size() == size);
    const std::optional<NetControlFrame> again = DecodeNetControlFrame(encoded.data(), encoded.size());
    Check(again && again->kind == frame->kind && again->reason == frame->reason);
    Check(SanitizeNetReason(frame->reason) == frame->reason);
    return 0;
}
