// Developer tools the shell calls: the console companion, its command channel
// and the crash handler.
#pragma once
#include <string>
#include <vector>

int RunDebugConsoleProcess(int argc, char** argv);  // the console companion's role
void InstallCrashHandler();
void StartDebugConsole(bool show);
void CloseConsoleChannel();                          // tells the companion of a clean exit
std::vector<std::string> DrainConsoleCommands();
void ExecuteConsoleCommand(const std::string& command, bool raceActive);
