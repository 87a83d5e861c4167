// Program entry: run modes, the data folder, start-up, the frame loop, shutdown.
#pragma once
#include <string>

// The player settings file of this run: "saves/kestrune.cfg" in interactive
// runs, "build/options-settings-test.cfg" otherwise.
extern std::string gPlayerSettingsPath;

// main(): 0 after a normal end, 1 after a fatal error, or the console
// companion's result. Removes the start-up options from argv.
int RunKestrune(int argc, char** argv);
