/*
 * Turns control frames into bytes and back; both directions pass the reason through
 * SanitizeNetReason, so an encoded reason's size fits its single length byte.
 */
#include "online/net_control_frame.h"

std::string SanitizeNetReason(const std::string& reason) {
    std::string text = reason.substr(0, kNetReasonLimit);
    for (char& c : text)
        if (uint8_t(c) < 32 || uint8_t(c) > 126) c = '?';
    return text;
}

std::vector<uint8_t> EncodeNetControlFrame(const NetControlFrame& frame) {
    std::vector<uint8_t> bytes{frame.kind};
    if (frame.kind == NET_CONTROL_CLOSE) {
        const std::string reason = SanitizeNetReason(frame.reason);
        bytes.push_back(uint8_t(reason.size()));
        bytes.insert(bytes.end(), reason.begin(), reason.end());
    }
    return bytes;
}

std::optional<NetControlFrame> DecodeNetControlFrame(const uint8_t* bytes, size_t size) {
    if (size == 0 || !bytes) return std::nullopt;
    NetControlFrame frame;
    frame.kind = bytes[0];
    if (frame.kind == NET_CONTROL_ACCEPT) {
        if (size != 1) return std::nullopt;
        return frame;
    }
    if (frame.kind != NET_CONTROL_CLOSE || size < 2) return std::nullopt;
    const size_t length = bytes[1];
    // The reason must fill the rest of the frame exactly: a length byte of 5 needs 7 bytes in all,
    // so a truncated frame and one with trailing bytes both give nothing.
    if (size != 2 + length) return std::nullopt;
    frame.reason = SanitizeNetReason(std::string(reinterpret_cast<const char*>(bytes + 2), length));
    return frame;
}
