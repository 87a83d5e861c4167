/*
 * Checks the three descriptors handed over on the command line, maps the channel, then runs one
 * poll loop until the game ends cleanly, a hidden stop is reported or the terminal wants to exit.
 * Log bytes go from TailLog through the state's splitter to AppendLogLine, which feeds the
 * terminal and the store; typed lines take the way through SubmitConsoleCommand into the channel.
 * CompanionState is shared by all these steps, and its stopped flag switches the loop from
 * watching the game to mere inspection.
 */
#include "devtools/console_companion.h"

#include "devtools/console_terminal.h"
#include "platform/text_format.h"

#include <SDL.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int kTickMs = 100;
constexpr size_t kChunkBytes = 8192;
// Bounds one tick to 32 * 8,192 = 262,144 bytes, so that a flood of log text cannot keep the loop
// from its keys.
constexpr int kChunksPerTick = 32;

// Takes plain digits only: a sign, a blank or an empty text fails. The range is checked after each
// digit, so value cannot overflow however long the text is; "2147483648" fails at its last digit.
bool ParseDescriptor(const char* text, int* fd) {
    if (!text || !*text) return false;
    long long value = 0;
    for (const char* c = text; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        value = value * 10 + (*c - '0');
        if (value > INT_MAX) return false;
    }
    *fd = static_cast<int>(value);
    return true;
}

std::string DescriptorTarget(int fd) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    // readlink writes no terminating NUL, hence the string is built from the returned length.
    char target[256];
    const ssize_t n = readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}

bool IsEventFd(int fd) { return DescriptorTarget(fd) == "anon_inode:[eventfd]"; }

// Both kinds report the end of the game through poll: a pidfd becomes readable when the process
// exits, a pipe hangs up when its last write end closes.
bool IsGameWatchFd(int fd) {
    if (DescriptorTarget(fd) == "anon_inode:[pidfd]") return true;
    struct stat info {};
    return fstat(fd, &info) == 0 && S_ISFIFO(info.st_mode);
}

bool IsChannelMemory(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size != static_cast<off_t>(kConsoleChannelSize))
        return false;
    // With both size seals the file can neither shrink nor grow after the size check, so the
    // mapping stays backed over its whole length. Files without seal support give -1 here.
    const int seals = fcntl(fd, F_GET_SEALS);
    return seals >= 0 && (seals & (F_SEAL_SHRINK | F_SEAL_GROW)) == (F_SEAL_SHRINK | F_SEAL_GROW);
}

void SignalReady(int fd) {
    // An eventfd takes exactly eight bytes, a number added to its counter.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
}

bool GameHasEnded(int gameFd) {
    pollfd game{gameFd, POLLIN, 0};
    return poll(&game, 1, 0) > 0 && (game.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
}

void ReadCarListOnce(CompanionState& state) {
    // The list is copied only after carListReady is set, and once; later ticks return here.
    if (state.carListRead || state.channel->carListReady.load() == 0) return;
    std::vector<std::string> names = ReadConsoleCarList(*state.channel);
    {
        // The lock covers just the swap and is released before the terminal is called, because one
        // thread cannot take a std::mutex twice.
        std::lock_guard<std::mutex> lock(state.carMutex);
        state.carFolders = std::move(names);
    }
    state.carListRead = true;
    if (state.terminal) state.terminal->RefreshCompletions();
}

} // namespace

void AppendLogLine(CompanionState& state, std::string_view line, LogLineKind kind, bool kindGiven) {
    // A later match replaces an earlier one, so the last crash line wins. Lines with a given kind,
    // such as command echoes, are never considered.
    if (!kindGiven && IsCrashMessageLine(line)) state.crashMessage.assign(line);
    LogLine entry;
    entry.prefix = LogTimePrefix();
    entry.text = DecodeUtf8(line);
    entry.kind = kindGiven ? kind : ClassifyLogLine(entry.text);
    // Shown before it is stored, since Append takes the entry by move.
    if (state.terminal) state.terminal->ShowLine(entry);
    state.store.Append(std::move(entry));
}

bool SubmitConsoleCommand(CompanionState& state, const std::wstring& input) {
    const std::wstring line = input.substr(0, 1023);
    if (line.find_first_not_of(L" \t") == std::wstring::npos) return false;
    const std::string utf8 = WideToUtf8(line.c_str(), kConsoleSlotBytes - 1);
    state.history.Add(line);
    // Compared exactly: "/clear " with a trailing blank is queued like any other command.
    const bool clear = utf8 == "/clear";
    if (clear) {
        state.store.Clear();
        if (state.terminal) state.terminal->ClearScreen();
    }
    // Echoed after the clearing, so "> /clear" is the first line of the emptied store.
    AppendLogLine(state, "> " + utf8, LOG_COMMAND_ECHO, true);
    if (clear || state.stopped) return true;
    if (!QueueConsoleCommand(*state.channel, utf8))
        AppendLogLine(state, "[WARNING] Command queue is full; wait for the game to respond.", LOG_NORMAL, false);
    return true;
}

bool TailLog(CompanionState& state) {
    if (state.logFd < 0) return true;
    char chunk[kChunkBytes];
    for (int i = 0; i < kChunksPerTick; ++i) {
        const ssize_t n = read(state.logFd, chunk, sizeof chunk);
        // At the end of the file read gives 0 and keeps the offset, so the next tick continues
        // with whatever was appended since. An error also counts as drained.
        if (n <= 0) return true;
        state.splitter.Feed(std::string_view(chunk, static_cast<size_t>(n)),
                            [&state](std::string_view line) { AppendLogLine(state, line, LOG_NORMAL, false); });
    }
    return false;
}

std::string FormatStopLine(uint32_t exitCode, const std::string& logPath) {
    char head[96];
    // The code is padded to eight hex digits: 139 gives 0x0000008B. Only this bounded part goes
    // through the buffer; the path is appended as a string of any length.
    std::snprintf(head, sizeof head, "[ERROR] Game process stopped (exit code 0x%08X). Log: ", exitCode);
    return head + logPath + ". The console remains open for inspection.";
}

std::string CrashMessageOrDefault(const CompanionState& state, uint32_t exitCode) {
    if (!state.crashMessage.empty()) return state.crashMessage;
    char text[96];
    std::snprintf(text, sizeof text, "ERROR: The game stopped unexpectedly (exit code 0x%08X).", exitCode);
    return text;
}

void ReportHiddenStop(const std::string& stopLine, const std::string& message) {
    const std::string text = stopLine + "\n" + message + "\n";
    const char* report = std::getenv("KESTRUNE_CONSOLE_REPORT");
    // A set variable decides alone: neither the message box nor standard error is used after it,
    // even if the file cannot be opened.
    if (report && *report) {
        const int fd = open(report, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd >= 0) {
            [[maybe_unused]] const ssize_t n = write(fd, text.data(), text.size());
            close(fd);
        }
        return;
    }
    const bool display = std::getenv("DISPLAY") != nullptr || std::getenv("WAYLAND_DISPLAY") != nullptr;
    // SDL returns 0 on success; a box that could not be shown falls through to standard error.
    if (display && SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Kestrune - Game crashed", text.c_str(), nullptr) == 0)
        return;
    std::fputs(text.c_str(), stderr);
}

int RunDebugConsoleProcess(int argc, char** argv) {
    // 1. Exactly three descriptors, each of the kind the game hands over.
    if (argc != 5) return 2;
    int channelFd = -1, gameFd = -1, readyFd = -1;
    if (!ParseDescriptor(argv[2], &channelFd) || !ParseDescriptor(argv[3], &gameFd) ||
        !ParseDescriptor(argv[4], &readyFd))
        return 2;
    // Checked before the other two because the failure paths below report through this descriptor.
    if (!IsEventFd(readyFd)) return 2;
    // 2. The channel. A wrong one still wakes the game, which then stops
    // waiting at once.
    if (!IsChannelMemory(channelFd) || !IsGameWatchFd(gameFd)) {
        SignalReady(readyFd);
        return 2;
    }
    void* view = mmap(nullptr, kConsoleChannelSize, PROT_READ | PROT_WRITE, MAP_SHARED, channelFd, 0);
    if (view == MAP_FAILED) {
        SignalReady(readyFd);
        return 2;
    }
    auto* channel = static_cast<ConsoleChannel*>(view);
    // A result equal to the limit means there is no NUL, and building logPath from the array would
    // read past its end.
    if (strnlen(channel->logPath, kConsoleLogPathBytes) == kConsoleLogPathBytes) {
        munmap(view, kConsoleChannelSize);
        SignalReady(readyFd);
        return 2;
    }

    // 3. The log, and the terminal when the console is shown.
    CompanionState state;
    state.channel = channel;
    state.gameFd = gameFd;
    state.logPath = channel->logPath;
    state.logFd = open(state.logPath.c_str(), O_RDONLY | O_CLOEXEC);
    std::unique_ptr<TerminalConsole> terminal;
    if (channel->showWindow.load() != 0 && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
        terminal = std::make_unique<TerminalConsole>(STDIN_FILENO, STDOUT_FILENO, state);
        state.terminal = terminal.get();
    }
    // Set before the event is signalled, so a game woken by it finds the flag already there.
    channel->consoleReady.exchange(1);
    SignalReady(readyFd);
    close(readyFd);

    // 4. Every 100 ms: tail, car list, watchdog; typed keys in between.
    auto nextTick = std::chrono::steady_clock::now();
    for (;;) {
        if (terminal && terminal->WantsExit()) break;
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextTick) {
            // Counted from now and not from the missed time, so a late tick is not followed by a
            // burst of catch-up ticks.
            nextTick = now + std::chrono::milliseconds(kTickMs);
            const bool drained = TailLog(state);
            ReadCarListOnce(state);
            // A tick that hit the read cap does not look at the game yet, so a large backlog is
            // worked off before a stop is reported.
            if (!state.stopped && drained && GameHasEnded(gameFd)) {
                // Must come before the crash message is chosen: an unfinished last line may be the
                // one that holds it.
                state.splitter.Flush([&state](std::string_view line) { AppendLogLine(state, line, LOG_NORMAL, false); });
                const uint32_t code = channel->exitStatus.load();
                // Zero alone does not prove a clean end; the cleanExit flag must be set too.
                if (code == 0 && channel->cleanExit.load() != 0) break;
                state.stopped = true;
                const std::string stopLine = FormatStopLine(code, state.logPath);
                // This line is coloured as an error but does not match IsCrashMessageLine, so it
                // leaves the captured message alone.
                AppendLogLine(state, stopLine, LOG_NORMAL, false);
                const std::string message = CrashMessageOrDefault(state, code);
                if (!terminal) {
                    ReportHiddenStop(stopLine, message);
                    break;
                }
                terminal->ShowStopped(message);
            }
            if (terminal) terminal->Flush();
        }
        pollfd fds[2];
        nfds_t count = 0;
        // An ended game's descriptor stays ready and would make every poll return at once, so it
        // is left out after the stop.
        if (!state.stopped) fds[count++] = {gameFd, POLLIN, 0};
        if (terminal) fds[count++] = {terminal->InputFd(), POLLIN, 0};
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(nextTick - std::chrono::steady_clock::now());
        // Clamped because a negative timeout would make poll wait without limit when the tick is
        // already due.
        const int timeout = static_cast<int>(std::max<long long>(0, wait.count()));
        if (poll(fds, count, timeout) > 0) {
            for (nfds_t i = 0; i < count; ++i) {
                // Pulls the tick forward, so the stop is handled without waiting out the 100 ms;
                // with a backlog left, ticks then follow each other directly.
                if (fds[i].fd == gameFd && fds[i].revents) nextTick = std::chrono::steady_clock::now();
                else if (terminal && fds[i].revents) terminal->HandleInput();
            }
        }
    }
    // The pointer is cleared before its owner destroys the terminal, so the state never holds a
    // dangling one.
    state.terminal = nullptr;
    terminal.reset();
    if (state.logFd >= 0) close(state.logFd);
    munmap(view, kConsoleChannelSize);
    close(channelFd);
    close(gameFd);
    return 0;
}
