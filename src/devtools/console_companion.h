// The console companion: the role of this executable started by the game with
// "--debug-console <channel> <game> <ready>". It tails the game's debug log,
// shows it on the terminal the game was started from (with -debug), queues the
// typed commands into the channel and watches the game: when the game ends
// without a clean exit it reports the stop.
//
// A hidden companion (no -debug, or no terminal) shows nothing; on a stop it
// writes the stop line and the crash message into the file named by
// KESTRUNE_CONSOLE_REPORT and ends, else shows them in a message box when
// there is a display, else on its standard error.
#pragma once
#include "devtools/console_channel.h"
#include "devtools/console_completion.h"
#include "devtools/console_log.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

class TerminalConsole;

// Returns the exit code: 2 for anything but exactly three descriptors naming
// a sealed memfd of the channel's size (with a NUL inside logPath), a pidfd or
// pipe, and an eventfd, in that order; else 0 once the companion ends.
int RunDebugConsoleProcess(int argc, char** argv);

struct CompanionState {
    ConsoleChannel* channel = nullptr;
    int gameFd = -1;
    int logFd = -1;
    std::string logPath;
    LogSplitter splitter;
    LogStore store;
    std::string crashMessage;            // UTF-8; empty until a line captures it
    std::mutex carMutex;
    std::vector<std::string> carFolders;  // under carMutex
    bool carListRead = false;
    bool stopped = false;
    CommandHistory history;
    TerminalConsole* terminal = nullptr;  // null when hidden
};

// Adds a line to the store (and the terminal); without a given kind the line
// is classified and may become the crash message.
void AppendLogLine(CompanionState& state, std::string_view line, LogLineKind kind, bool kindGiven);
// The input line's Enter: a line of only blanks and tabs does nothing; else it
// joins the history, is echoed as "> line" and, unless it is "/clear" (which
// empties the store first) or the game is stopped, queued; a full ring gives
// the warning line instead. Returns whether the line was taken.
bool SubmitConsoleCommand(CompanionState& state, const std::wstring& input);
// Reads at most 32 chunks of 8,192 bytes of new log text and appends its
// lines. Returns false when it stopped at that cap (more may be waiting).
bool TailLog(CompanionState& state);
// "[ERROR] Game process stopped (exit code 0x%08X). Log: %s. The console remains open for inspection."
std::string FormatStopLine(uint32_t exitCode, const std::string& logPath);
// The crash message, or the stand-in for a game that left none.
std::string CrashMessageOrDefault(const CompanionState& state, uint32_t exitCode);
// The hidden companion's report of a stop (see above).
void ReportHiddenStop(const std::string& stopLine, const std::string& message);
