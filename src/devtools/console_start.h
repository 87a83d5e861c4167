// The game's start of its console companion: the logs folder, the debug log
// that standard output and standard error append to, the shared block and the
// companion process, a second run of this executable with "--debug-console".
#pragma once
#include <chrono>
#include <string>

// Prepares the logs, creates the channel, starts the companion and waits for
// it. `debug` is the -debug flag: the console is shown when, in addition, the
// game runs on a terminal (it is handed to the companion). Without -debug a
// logs folder that cannot be made only turns the watchdog off, with a warning
// line. Throws std::runtime_error with "Cannot create debug console channel",
// "Cannot map debug console channel", "Cannot prepare debug console process"
// or "Cannot start debug console window".
void StartDebugConsole(bool debug);

// Creates (truncating) the log and makes descriptors 1 and 2 append to it,
// unbuffered. A log that cannot be opened leaves both on the null device.
void RedirectOutputToLog(const char* path);

// Keeps the newest `keep` files of the folder whose names begin with `prefix`
// and end in ".log" (newest by modification time, then by name).
void PruneLogFiles(const std::string& folder, const std::string& prefix, size_t keep);

// The pieces of the start, for the tests.
struct ConsoleCompanionStart {
    std::string program = "/proc/self/exe";               // run with "--debug-console 3 4 5"
    std::chrono::milliseconds timeout{10000};              // for the ready event
    int channelFd = -1, gameFd = -1, readyFd = -1;         // become 3, 4 and 5
    int terminalFds[3] = {-1, -1, -1};                     // become 0, 1 and 2 (/dev/null when -1)
};
// Makes a sealed memfd of the block's size, maps it and fills the game's
// fields. Returns the mapped block and sets *fd, or throws.
struct ConsoleChannel* CreateConsoleChannelBlock(const std::string& logPath, bool showWindow, int* fd);
// A descriptor the companion can watch the game by: a pidfd of this process,
// or the read end of a pipe whose write end this process keeps (*keptWriteEnd).
int OpenGameWatchFd(int* keptWriteEnd);
// Starts the companion with its own session and only these descriptors, and
// waits for the ready event or the companion's end (at most `timeout`). A
// companion that did not set consoleReady is ended and reaped, and the start
// fails with "Cannot start debug console window". Returns its process id.
int LaunchConsoleCompanion(const ConsoleCompanionStart& start, struct ConsoleChannel& channel);
