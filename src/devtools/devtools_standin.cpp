// Stand-ins until the console companion and crash handler are built.
#include "devtools/devtools_services.h"

#include <cstdio>

int RunDebugConsoleProcess(int, char**) { return 0; }

void InstallCrashHandler() {
    // Line-buffered output keeps scenario lines in order with the error stream.
    std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

void StartDebugConsole(bool) {}
void CloseConsoleChannel() {}
std::vector<std::string> DrainConsoleCommands() { return {}; }
void ExecuteConsoleCommand(const std::string&, bool) {}

ConsoleChannel* gConsoleChannel = nullptr;
