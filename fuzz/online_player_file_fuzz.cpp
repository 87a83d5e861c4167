// libFuzzer target for the online-player file's reader: whatever the file
// holds, the address it gives is the one the game had, or a valid address
// taken from the start of the file's first line.
//
//   build/fuzz/fuzz/online_player_file_fuzz -max_len=512 corpus/
#include <cstddef>
#include <cstdint>
#include <string>

#include "online/net_transport.h"
#include "online/online_player_file.h"

namespace {

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string current = "127.0.0.1";
    const std::string address = ReadOnlinePlayerAddress(text, current);
    if (address == current) return 0;
    Check(IsValidHostAddress(address));
    const std::string line = text.substr(0, text.find('\n'));
    Check(line.compare(0, address.size(), address) == 0);
    return 0;
}
