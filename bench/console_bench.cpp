// The console channel's per-frame drain with nothing queued (two atomic reads,
// no allocation), and one tick of the console companion's tail: 256 KiB of log
// split, classified and printed to a terminal that is the null device.
#include "allocation_counter.h"
#include "devtools/console_channel.h"
#include "devtools/console_companion.h"
#include "devtools/console_terminal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// The drain takes no argument: the channel reaches it through gConsoleChannel, which therefore has
// to be set before the loop.
void BM_DrainConsoleEmpty(benchmark::State& state) {
    auto channel = std::make_unique<ConsoleChannel>();
    std::memset(static_cast<void*>(channel.get()), 0, sizeof(ConsoleChannel));
    // Equal indices make the queue empty, not the value 17. They are set after the memset, which
    // would wipe them.
    channel->readIndex = channel->writeIndex = 17;
    gConsoleChannel = channel.get();
    // Counting starts only now, so the channel's own allocation is left out.
    kbench::BeginCountingAllocations();
    for (auto _ : state) {
        std::vector<std::string> lines = DrainConsoleCommands();
        benchmark::DoNotOptimize(lines);
    }
    // This is a total over all iterations, not a mean. The right side is evaluated first, so
    // counting has ended before the counter's map entry is allocated.
    state.counters["allocations"] = static_cast<double>(kbench::EndCountingAllocations());
    // The channel is freed on return, and the global would otherwise dangle.
    gConsoleChannel = nullptr;
}
BENCHMARK(BM_DrainConsoleEmpty);

// A tick's worth of typical log lines: progress, warnings, errors, profiler lines.
std::string TickOfLog() {
    const char* samples[] = {
        "SCREEN: Main Menu",
        "[WARNING] Texture fallback used for gfx/missing.bmp",
        "CPU_DETAIL submit render=0.4123 present=0.0312 audioJoin=0.0021 ms/frame",
        "ERROR: Cannot open file levels/track_99/track_99.w",
        "PASS frontend: 12034 polygons, 311 instances, original camera/menu, 4 SFX, 600 audio frames, GPU llvmpipe",
    };
    std::string text;
    // The modulus has to match the number of samples: i = 5 starts over with "SCREEN: Main Menu
    // #5". The loop stops at or past 256 KiB, so the resize below may cut the last line short.
    for (size_t i = 0; text.size() < 256 * 1024; ++i) text += std::string(samples[i % 5]) + " #" + std::to_string(i) + "\n";
    text.resize(256 * 1024);
    return text;
}

void BM_ConsoleTail(benchmark::State& state) {
    const std::string log = TickOfLog();
    const int logFd = memfd_create("bench-log", MFD_CLOEXEC);
    if (logFd < 0 || write(logFd, log.data(), log.size()) != static_cast<ssize_t>(log.size())) {
        state.SkipWithError("no log file");
        return;
    }
    const int null = open("/dev/null", O_RDWR | O_CLOEXEC);
    auto channel = std::make_unique<ConsoleChannel>();
    std::memset(static_cast<void*>(channel.get()), 0, sizeof(ConsoleChannel));
    CompanionState companion;
    companion.channel = channel.get();
    companion.logFd = logFd;
    // Terminal and companion refer to each other, so the companion is built first and gets its
    // pointer afterwards.
    TerminalConsole terminal(null, null, companion);
    companion.terminal = &terminal;
    for (auto _ : state) {
        // The write above left the file offset at the end, so without this rewind even the first
        // iteration would read nothing.
        lseek(logFd, 0, SEEK_SET);
        TailLog(companion);
        terminal.Flush();
    }
    state.counters["lines"] = static_cast<double>(std::count(log.begin(), log.end(), '\n'));
    companion.terminal = nullptr;
    close(null);
    close(logFd);
}
BENCHMARK(BM_ConsoleTail)->Unit(benchmark::kMillisecond);

} // namespace
