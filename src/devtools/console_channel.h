// The shared block between the game and its console companion, and the game's
// side of it: the command ring it drains each frame, the car list it publishes,
// the exit status it leaves and the clean-exit mark.
//
// Both processes map the whole block. Every index and flag word is an atomic
// read or exchange; each has one writer:
//   game:      readIndex, carListReady, cleanExit, showWindow, logPath, carFolders, exitStatus
//   companion: writeIndex, consoleReady, commands
// The ring is empty when readIndex == writeIndex and full when
// (writeIndex + 1) % 64 == readIndex, so at most 63 commands wait.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

constexpr int32_t kConsoleSlotCount = 64;
constexpr size_t kConsoleSlotBytes = 4096;        // one command with its NUL
constexpr size_t kConsoleLogPathBytes = 260;
constexpr size_t kConsoleCarFolderBytes = 65536;  // the car list with its NUL
// Linux cannot read the exit code of a process that is not its child: the game
// leaves it here (main's return value, or the crash handler's code). A game
// gone without writing it has this value.
constexpr uint32_t kConsoleExitUnknown = 0xFFFFFFFFu;

struct ConsoleChannel {
    std::atomic<int32_t> readIndex;
    std::atomic<int32_t> writeIndex;
    std::atomic<int32_t> carListReady;
    std::atomic<int32_t> cleanExit;
    std::atomic<int32_t> consoleReady;
    std::atomic<int32_t> showWindow;
    char logPath[kConsoleLogPathBytes];
    char carFolders[kConsoleCarFolderBytes];
    char commands[kConsoleSlotCount][kConsoleSlotBytes];
    std::atomic<uint32_t> exitStatus;
};

constexpr size_t kConsoleChannelSize = 327968;

static_assert(std::atomic<int32_t>::is_always_lock_free, "the channel's words are shared between processes");
static_assert(offsetof(ConsoleChannel, readIndex) == 0);
static_assert(offsetof(ConsoleChannel, writeIndex) == 4);
static_assert(offsetof(ConsoleChannel, carListReady) == 8);
static_assert(offsetof(ConsoleChannel, cleanExit) == 12);
static_assert(offsetof(ConsoleChannel, consoleReady) == 16);
static_assert(offsetof(ConsoleChannel, showWindow) == 20);
static_assert(offsetof(ConsoleChannel, logPath) == 24);
static_assert(offsetof(ConsoleChannel, carFolders) == 284);
static_assert(offsetof(ConsoleChannel, commands) == 65820);
static_assert(offsetof(ConsoleChannel, exitStatus) == 327964);
static_assert(sizeof(ConsoleChannel) == kConsoleChannelSize);

// The mapped block (null without a companion).
extern ConsoleChannel* gConsoleChannel;
// "logs/debug.log" and "logs/kestrune-crash.log" until StartDebugConsole names
// them after the process id.
extern std::string gDebugLogPath;
extern std::string gCrashLogPath;

// The queued command lines in queue order; empty without a channel. Indices
// outside 0..63 give nothing, and a slot is read up to its NUL or 4,095 bytes.
std::vector<std::string> DrainConsoleCommands();
// Appends the lines of the ring of `channel` to `out` and publishes the new
// read index (DrainConsoleCommands on the mapped block).
void DrainConsoleRing(ConsoleChannel& channel, std::vector<std::string>& out);
// Publishes the joined car folder list (every name followed by a line feed)
// once: only with a channel whose list is not yet ready. A text over 65,535
// bytes is refused with a warning line and leaves the list unready, so a later
// scan may try again. Returns whether the list was published.
bool PublishConsoleCarList(ConsoleChannel* channel, const std::string& text);
// Leaves the process's exit status in the block (nothing without a channel).
void RecordConsoleExitStatus(uint32_t status);
// Marks the clean exit (exit status 0 unless one was recorded), unmaps the
// block and closes it. A second call does nothing.
void CloseConsoleChannel();
// Installs a mapped block and its descriptor as the channel (StartDebugConsole).
void AdoptConsoleChannel(ConsoleChannel* channel, int fd);

// The scope object of main: whatever path main leaves by, the companion hears
// the exit status and the channel is closed.
struct ConsoleChannelScope {
    uint32_t exitStatus = kConsoleExitUnknown;
    ConsoleChannelScope() = default;
    ConsoleChannelScope(const ConsoleChannelScope&) = delete;
    ConsoleChannelScope& operator=(const ConsoleChannelScope&) = delete;
    ~ConsoleChannelScope();
};

// The companion's read of the car list: the names of the whole lines (each
// ended by a line feed) of carFolders, up to its NUL or the end of the field.
std::vector<std::string> ReadConsoleCarList(const ConsoleChannel& channel);

// The companion's queueing of one command line (at most 4,095 bytes are kept):
// false when the ring is full (63 waiting) or its write index is not a slot.
bool QueueConsoleCommand(ConsoleChannel& channel, const std::string& line);
