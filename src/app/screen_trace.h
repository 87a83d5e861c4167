// With KESTRUNE_TRACE_SCREENS set, the frame loop prints "SCREEN: <name>" on
// standard output whenever what the player looks at changes: "pictures",
// "intro", "loading", "Press Start", a menu's title (the car dialog adds
// ": car delivered" once its car stands ready), or "race". A menu screen is
// named once its page takes input (not while the page before it slides out).
// Runs driven by real key presses wait for a screen before they press its keys.
#pragma once
#include <string>

struct MainLoopState;

// The name of the screen this frame shows.
std::string CurrentScreenName(const MainLoopState& state);
// Prints the screen's name when it differs from the last one printed.
void TraceScreenChange(const MainLoopState& state);
