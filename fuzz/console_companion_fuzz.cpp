// The console companion's handling of outside text: log chunks through the
// splitter and the classifier, a car list from the channel, and typed bytes
// through the line editor and the completion. The input is cut into three
// parts at its first two 0xFF bytes.
#include "devtools/console_companion.h"
#include "devtools/console_completion.h"
#include "devtools/console_log.h"
#include "devtools/console_terminal.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t first = input.find('\xff');
    const size_t second = first == std::string_view::npos ? first : input.find('\xff', first + 1);
    const std::string_view log = input.substr(0, first);
    const std::string_view cars = first == std::string_view::npos ? std::string_view() : input.substr(first + 1, second - first - 1);
    const std::string_view typed = second == std::string_view::npos ? std::string_view() : input.substr(second + 1);

    static auto channel = std::make_unique<ConsoleChannel>();
    std::memset(static_cast<void*>(channel.get()), 0, sizeof(ConsoleChannel));
    const size_t carBytes = cars.size() < kConsoleCarFolderBytes - 1 ? cars.size() : kConsoleCarFolderBytes - 1;
    if (carBytes) std::memcpy(channel->carFolders, cars.data(), carBytes);

    static const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    CompanionState state;
    state.channel = channel.get();
    state.carFolders = ReadConsoleCarList(*channel);
    TerminalConsole terminal(null, null, state);
    state.terminal = &terminal;
    state.splitter.Feed(log, [&state](std::string_view line) { AppendLogLine(state, line, LOG_NORMAL, false); });
    terminal.HandleBytes(typed.data(), typed.size());
    std::vector<std::wstring> wideCars;
    for (const std::string& name : state.carFolders) wideCars.push_back(DecodeUtf8(name));
    const std::wstring text = DecodeUtf8(typed);
    for (size_t caret = 0; caret <= text.size() && caret < 64; ++caret) {
        const CompletionResult result = ComputeCompletions(text, caret, wideCars);
        for (size_t i = 0; i < result.candidates.size(); ++i) AcceptCompletion(result, i, nullptr);
    }
    terminal.Flush();
    state.terminal = nullptr;
    return 0;
}
