// The game's reads of the console channel block, which the companion process
// writes: the command ring's drain and the car-list read, on arbitrary block
// images (the input fills the block from its start); and the log splitter on
// the same bytes.
#include "devtools/console_channel.h"
#include "devtools/console_log.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto channel = std::make_unique<ConsoleChannel>();
    std::memset(static_cast<void*>(channel.get()), 0, sizeof(ConsoleChannel));
    // Short inputs reach the index words and the tail of the ring alike: the
    // first bytes are the header, the rest goes to the end of the block too.
    if (size) std::memcpy(static_cast<void*>(channel.get()), data, size < sizeof(ConsoleChannel) ? size : sizeof(ConsoleChannel));
    if (size > 24 && size < sizeof(ConsoleChannel)) {
        auto* bytes = reinterpret_cast<unsigned char*>(channel.get());
        std::memcpy(bytes + sizeof(ConsoleChannel) - (size - 24), data + 24, size - 24);
    }
    std::vector<std::string> lines;
    DrainConsoleRing(*channel, lines);
    for (const std::string& line : lines)
        if (line.size() >= kConsoleSlotBytes) __builtin_trap();
    const std::vector<std::string> cars = ReadConsoleCarList(*channel);
    (void)cars;
    LogSplitter splitter;
    size_t count = 0;
    splitter.Feed(std::string_view(reinterpret_cast<const char*>(data), size), [&count](std::string_view) { ++count; });
    splitter.Flush([&count](std::string_view) { ++count; });
    return 0;
}
