// The menu script runner: scripted runs drive the frontend with synthetic input
// and check their expectations.
#pragma once
#include <cstdint>

struct FrameLoopContext;

// Reads the script; returns the run's frame budget. Throws "Cannot open menu test".
int32_t LoadMenuScript(const char* path);
void FreeMenuScript();
void ApplyScriptInput(FrameLoopContext& context);         // frame step 9
void RunScriptFirstFrameActions(FrameLoopContext& context); // frame step 11
void RunScriptFinishDigitHooks(FrameLoopContext& context);  // frame step 31
void RunScriptEndOfStepChecks(FrameLoopContext& context);   // frame step 36
void RunScriptEndOfRunChecks(FrameLoopContext& context);    // after the loop
