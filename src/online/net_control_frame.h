// The transport's control frames on channel 2: Accept (one byte, 1) and
// Close (2, a length byte, then that many bytes of reason). A received reason
// is shown on screen, so it is cut to 255 bytes and every byte outside 32..126
// becomes '?'.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

constexpr uint8_t NET_CONTROL_ACCEPT = 1;
constexpr uint8_t NET_CONTROL_CLOSE = 2;
constexpr size_t kNetReasonLimit = 255;

struct NetControlFrame {
    uint8_t kind = NET_CONTROL_ACCEPT;
    std::string reason;   // Close only
};

std::vector<uint8_t> EncodeNetControlFrame(const NetControlFrame& frame);
// Nothing for a frame of an unknown kind or a length that does not match.
std::optional<NetControlFrame> DecodeNetControlFrame(const uint8_t* bytes, size_t size);
// At most 255 bytes, each outside 32..126 as '?'.
std::string SanitizeNetReason(const std::string& reason);
