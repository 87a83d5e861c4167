// Stand-in until the menu script runner is built: a script is opened (so a
// missing file reports its error) but cannot be run.
#include "app/menu_script.h"

#include <cstdio>
#include <stdexcept>

int32_t LoadMenuScript(const char* path) {
    FILE* file = std::fopen(path, "rb");
    if (!file) throw std::runtime_error("Cannot open menu test");
    std::fclose(file);
    throw std::runtime_error("Menu scripts are not available in this build");
}

void FreeMenuScript() {}
void ApplyScriptInput(FrameLoopContext&) {}
void RunScriptFirstFrameActions(FrameLoopContext&) {}
void RunScriptFinishDigitHooks(FrameLoopContext&) {}
void RunScriptEndOfStepChecks(FrameLoopContext&) {}
void RunScriptEndOfRunChecks(FrameLoopContext&) {}
