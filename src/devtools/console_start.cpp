/*
 * Prepares the log files, moves the game's standard output into the debug log, then starts the
 * companion process and waits for it. The order in StartDebugConsole matters: the terminal's
 * descriptors are copied before the redirection replaces them, and the shared block exists before
 * the fork. LaunchWithLog makes the block, the descriptor for watching the game and the ready
 * event, and LaunchConsoleCompanion hands them to the child under fixed numbers. A failed launch
 * travels as an exception back to StartDebugConsole, which puts the output back before rethrowing.
 */
#include "devtools/console_start.h"

#include "devtools/console_channel.h"
#include "devtools/crash_handler.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <signal.h>
#include <stdexcept>
#include <sys/eventfd.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr size_t kKeptLogs = 20;

const char kReadyLine[] =
    "Debug console ready. Commands: /help, /cars, /switchcar <folder>, /pickup <name> <1..99>, /pickups, "
    "/botdebug on, /clear\n";

void CloseIfOpen(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
}

// The game's descriptors 0..2 as they were before the redirection, kept for
// the companion (close-on-exec, so no other child gets them).
struct KeptTerminal {
    int fds[3] = {-1, -1, -1};
    KeptTerminal() {
        // The 3 is the lowest number a copy may get, so no copy lands in 0..2 when one of those is
        // closed. A closed descriptor yields -1.
        for (int i = 0; i < 3; ++i) fds[i] = fcntl(i, F_DUPFD_CLOEXEC, 3);
    }
    ~KeptTerminal() {
        for (int& fd : fds) CloseIfOpen(fd);
    }
    bool IsTerminal() const { return fds[0] >= 0 && fds[1] >= 0 && isatty(fds[0]) && isatty(fds[1]); }
};

void LaunchWithLog(const KeptTerminal& terminal, bool showWindow);

} // namespace

void PruneLogFiles(const std::string& folder, const std::string& prefix, size_t keep) {
    struct Entry {
        fs::file_time_type time;
        fs::path path;
    };
    std::vector<Entry> logs;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The length test comes first: it keeps the prefix and ".log" from overlapping and size()
        // - 4 from wrapping below zero. For "debug-" a name needs at least 10 characters.
        if (name.size() < prefix.size() + 4 || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - 4, 4, ".log") != 0)
            continue;
        // A separate error code, because ec ends the loop: a file whose type or time cannot be
        // read is skipped and the scan goes on.
        std::error_code timeError;
        if (!it->is_regular_file(timeError)) continue;
        const fs::file_time_type time = it->last_write_time(timeError);
        if (!timeError) logs.push_back({time, it->path()});
    }
    if (logs.size() <= keep) return;
    std::sort(logs.begin(), logs.end(), [](const Entry& a, const Entry& b) {
        return a.time != b.time ? a.time > b.time : a.path.filename() > b.path.filename();
    });
    // The sort puts the newest first, so the entries from index keep on are surplus: with 25 logs
    // and keep 19, entries 19 to 24 go. A failed removal is ignored.
    for (size_t i = keep; i < logs.size(); ++i) fs::remove(logs[i].path, ec);
}

void RedirectOutputToLog(const char* path) {
    // Text still buffered belongs to the old output; without the flush it would end up in the log.
    std::fflush(stdout);
    std::fflush(stderr);
    const int created = open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (created >= 0) close(created);
    int target = open(path, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (target < 0) target = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (target >= 0) {
        dup2(target, STDOUT_FILENO);
        dup2(target, STDERR_FILENO);
        close(target);
    }
    // Unbuffered, so that text printed just before a crash is already in the file rather than lost
    // with the process.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    std::setvbuf(stderr, nullptr, _IONBF, 0);
}

ConsoleChannel* CreateConsoleChannelBlock(const std::string& logPath, bool showWindow, int* fd) {
    int memory = memfd_create("kestrune-console", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // The size must be set before the seals, since F_SEAL_GROW would refuse it. Once sealed, no
    // holder of the descriptor can shrink the block under another's mapping, which would raise
    // SIGBUS on access.
    if (memory < 0 || ftruncate(memory, static_cast<off_t>(kConsoleChannelSize)) != 0 ||
        fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        CloseIfOpen(memory);
        throw std::runtime_error("Cannot create debug console channel");
    }
    void* view = mmap(nullptr, kConsoleChannelSize, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    if (view == MAP_FAILED) {
        close(memory);
        throw std::runtime_error("Cannot map debug console channel");
    }
    auto* channel = static_cast<ConsoleChannel*>(view);  // a fresh memfd is zeroed
    const size_t length = std::min(logPath.size(), kConsoleLogPathBytes - 1);
    std::memcpy(channel->logPath, logPath.data(), length);
    channel->logPath[length] = '\0';
    channel->showWindow.exchange(showWindow ? 1 : 0);
    channel->exitStatus.exchange(kConsoleExitUnknown);
    *fd = memory;
    return channel;
}

int OpenGameWatchFd(int* keptWriteEnd) {
    *keptWriteEnd = -1;
    const long pidfd = syscall(SYS_pidfd_open, getpid(), 0);
    if (pidfd >= 0) {
        fcntl(static_cast<int>(pidfd), F_SETFD, FD_CLOEXEC);
        return static_cast<int>(pidfd);
    }
    // Without pidfds: the companion sees the pipe's hang-up once every copy of
    // its write end, which only this process holds, is gone with the process.
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) return -1;
    *keptWriteEnd = ends[1];
    return ends[0];
}

int LaunchConsoleCompanion(const ConsoleCompanionStart& start, ConsoleChannel& channel) {
    // Everything the child needs is made before the fork: between the fork and
    // the exec it only calls async-signal-safe functions.
    std::string program = start.program;
    // Resolved here so that argv[0] carries the real path. If readlink fails the link itself still
    // works, because the forked child runs the same executable. readlink adds no terminator, hence
    // the assign with a length.
    if (program == "/proc/self/exe") {
        char self[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) program.assign(self, static_cast<size_t>(n));
    }
    char role[] = "--debug-console";
    char channelArg[] = "3", gameArg[] = "4", readyArg[] = "5";
    char* argv[] = {program.data(), role, channelArg, gameArg, readyArg, nullptr};
    const int passed[3] = {start.channelFd, start.gameFd, start.readyFd};
    const int terminal[3] = {start.terminalFds[0], start.terminalFds[1], start.terminalFds[2]};

    const pid_t child = fork();
    if (child < 0) throw std::runtime_error("Cannot start debug console window");
    if (child == 0) {
        // In a session of its own the child is outside the terminal's foreground process group, so
        // a Ctrl-C typed for the game does not reach it.
        setsid();
        // Lift every descriptor above the ones it will be given first, so that
        // no dup2 below overwrites one still to be moved.
        int lifted[6];
        for (int i = 0; i < 3; ++i) {
            lifted[i] = terminal[i] >= 0 ? fcntl(terminal[i], F_DUPFD, 16) : open("/dev/null", O_RDWR);
            lifted[3 + i] = fcntl(passed[i], F_DUPFD, 16);
            if (lifted[3 + i] < 0) _exit(127);
        }
        // Slots 0..2 are the terminal, 3..5 the channel, game and ready descriptors, matching the
        // numbers in argv. The copies dup2 makes have close-on-exec off, so they survive the exec.
        for (int i = 0; i < 6; ++i) {
            if (lifted[i] >= 0 && dup2(lifted[i], i) < 0) _exit(127);
        }
        syscall(SYS_close_range, 6u, ~0u, 0u);
        execv(argv[0], argv);
        _exit(127);
    }

    const auto deadline = std::chrono::steady_clock::now() + start.timeout;
    bool ended = false;
    for (;;) {
        int status = 0;
        if (waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            break;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd ready{start.readyFd, POLLIN, 0};
        // poll sleeps at most 10 ms at a time, so the loop gets back to waitpid and notices a
        // child that died without signalling. With 4 ms left it sleeps 4.
        const int slice = static_cast<int>(std::min<long long>(left.count(), 10));
        if (poll(&ready, 1, slice) > 0) break;
    }
    // Whatever ended the loop, the flag in the shared block decides. A child already reaped above
    // must not be killed, as its process id may belong to another process by then.
    if (channel.consoleReady.load() == 0) {
        if (!ended) {
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
        }
        throw std::runtime_error("Cannot start debug console window");
    }
    return child;
}

void StartDebugConsole(bool debug) {
    std::error_code made;
    fs::create_directories("logs", made);
    if (made) {
        // A read-only data folder: without -debug the game runs on, only
        // unwatched.
        if (!debug) {
            std::printf("[WARNING] Cannot create the logs folder (%s); the game runs without the crash watchdog.\n",
                        made.message().c_str());
            return;
        }
        throw fs::filesystem_error("create_directories", fs::path("logs"), made);
    }
    // Room for this start's files among the newest 20 of each kind.
    PruneLogFiles("logs", "debug-", kKeptLogs - 1);
    PruneLogFiles("logs", "kestrune-crash-", kKeptLogs - 1);
    const std::string pid = std::to_string(getpid());
    gDebugLogPath = "logs/debug-" + pid + ".log";
    gCrashLogPath = "logs/kestrune-crash-" + pid + ".log";
    SetCrashReportPath(gCrashLogPath);

    // Must come before RedirectOutputToLog, or the copies would point at the log. The destructor
    // closes them on return and on a throw alike.
    KeptTerminal terminal;
    const bool showWindow = debug && terminal.IsTerminal();
    RedirectOutputToLog(gDebugLogPath.c_str());

    try {
        LaunchWithLog(terminal, showWindow);
    } catch (...) {
        // No companion shows the log: the start's fatal error goes where the
        // output went before.
        std::fflush(stdout);
        for (int fd = 1; fd < 3; ++fd)
            if (terminal.fds[fd] >= 0) dup2(terminal.fds[fd], fd);
        throw;
    }
}

namespace {

void LaunchWithLog(const KeptTerminal& terminal, bool showWindow) {
    int channelFd = -1;
    ConsoleChannel* channel = CreateConsoleChannelBlock(gDebugLogPath, showWindow, &channelFd);
    // From here on this function neither closes channelFd nor unmaps the block, even when a later
    // step fails.
    AdoptConsoleChannel(channel, channelFd);

    static int keptPipeEnd = -1;  // the pipe fallback's write end lives as long as the game
    int gameFd = OpenGameWatchFd(&keptPipeEnd);
    int readyFd = eventfd(0, EFD_CLOEXEC);
    if (gameFd < 0 || readyFd < 0) {
        CloseIfOpen(gameFd);
        CloseIfOpen(readyFd);
        CloseIfOpen(keptPipeEnd);
        throw std::runtime_error("Cannot prepare debug console process");
    }
    ConsoleCompanionStart start;
    start.channelFd = channelFd;
    start.gameFd = gameFd;
    start.readyFd = readyFd;
    for (int i = 0; i < 3; ++i) start.terminalFds[i] = terminal.fds[i];
    try {
        LaunchConsoleCompanion(start, *channel);
    } catch (...) {
        close(gameFd);
        close(readyFd);
        CloseIfOpen(keptPipeEnd);
        throw;
    }
    // The child holds its own copies, so the game's can go. keptPipeEnd must stay open, since
    // closing it would look like the game's end.
    close(gameFd);
    close(readyFd);
    if (showWindow) std::fputs(kReadyLine, stdout);
}

} // namespace
