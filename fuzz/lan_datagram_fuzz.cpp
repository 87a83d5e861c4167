// libFuzzer target for the LAN discovery datagrams of both sides: the
// announcer's query reader and the searcher's reply reader. A reply that is
// accepted is a room a browser could list (printable strings within their
// limits, counts and flags in range) and writes back to the same bytes.
//
//   build/fuzz/fuzz/lan_datagram_fuzz -max_len=600 corpus/
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "online/lan_datagram.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

bool Printable(const std::string& text, size_t limit) {
    if (text.size() > limit) return false;
    for (char c : text)
        if (uint8_t(c) < 32 || uint8_t(c) > 126) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LanHeader header;
    try {
        header = ReadLanHeader(data, size);
    } catch (const std::runtime_error&) {
        return 0;
    }
    Check(size >= kLanHeaderSize && size <= kLanDatagramLimit);
    try {
        ReadLanQuery(data, size);
        Check(size == kLanHeaderSize);
        Check(WriteLanQuery(header.token) == std::vector<uint8_t>(data, data + size) || header.kind != LAN_QUERY);
    } catch (const std::runtime_error&) {
        Check(size != kLanHeaderSize);
    }
    try {
        const LanGameInfo info = ReadLanReply(data, size);
        Check(!info.hostName.empty() && !info.track.empty() && !info.mode.empty());
        Check(Printable(info.hostName, kLanHostNameLimit) && Printable(info.track, kLanTrackLimit));
        Check(Printable(info.mode, kLanModeLimit) && Printable(info.gameVersion, kLanVersionLimit));
        Check(info.maxPlayers >= 1 && info.maxPlayers <= 16 && info.players <= info.maxPlayers);
        std::vector<uint8_t> written = WriteLanReply(header.token, info);
        // The kind word is the only field a reply reader does not look at.
        std::vector<uint8_t> original(data, data + size);
        original[12] = original[13] = original[14] = original[15] = 0;
        written[12] = written[13] = written[14] = written[15] = 0;
        Check(written == original);
    } catch (const std::runtime_error&) {
    }
    return 0;
}
