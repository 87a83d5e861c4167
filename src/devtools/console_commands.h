// The developer console's commands. ExecuteConsoleCommand
// (devtools/devtools_services.h) runs one line: the race tools' commands
// first (ExecuteRaceDebugCommand), then its own table. Every reply is a line
// on standard output; warnings begin "[WARNING]". Nothing is thrown to the
// caller. Main thread only.
#pragma once
#include <cstdint>
#include <string>

struct PLAYER_SLOT;

// "/noclip", "/freecam", "/botpaths", "/botpickups", "/bots", "/addbot" and
// "/removebot": 1 when the line's command is one of these, whatever came of
// it, else 0 (the line is left for the table).
int ExecuteRaceDebugCommand(const std::string& line, bool live);

// The pickup names in weapon order ("shockwave" 0 .. "global" 10).
constexpr int32_t CONSOLE_PICKUP_COUNT = 11;
extern const char* const gConsolePickupNames[CONSOLE_PICKUP_COUNT];

// The local player while the debug commands may act on it: a live race, a
// local player and no playback driving the steps; null otherwise.
PLAYER_SLOT* ConsoleRacePlayer(bool live);
// The C library's stdout, flushed: the console reads the replies from the log.
void PrintConsoleLine(const std::string& text);
