// The menu script runner. A scripted run ("--test-menu SCRIPT") drives the
// game with synthetic input, one fixed-step frame at a time, and checks the
// game's state at chosen frames. A script is a list of steps: each lasts some
// frames, injects its action on its first frame (or holds it over all of
// them), and on its last frame checks its expectation and the menu title.
//
// Script file: text lines; "\r" before the line end is dropped, nothing is
// trimmed. Empty lines and lines beginning "#" are skipped; every other line
// is "frames|action|expectation|expected menu title" (missing trailing fields
// are empty, text after a fourth "|" is ignored). Steps follow each other from
// frame 0; the run's frame budget is the sum of the frame counts.
#pragma once
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

struct FrameLoopContext;
struct LaunchOptions;

struct ScriptStep {
    int32_t firstFrame = 0;     // frame (of frameCounter) on which the step begins
    int32_t lastFrame = 0;      // firstFrame + frames - 1: its checks run then
    std::string action;         // what to inject; may be empty
    std::string expectation;    // check keyword of the last frame; may be empty
    std::string expectedMenu;   // menu title expected on the last frame; empty = no title check
};

// Appends generated steps after the last one.
struct ScriptStepWriter {
    std::vector<ScriptStep>& steps;
    int32_t nextFrame;          // where the next step begins
};
// A step of `frames` frames with an empty expectation at the next free frame.
void AppendScriptStep(ScriptStepWriter& writer, int32_t frames, const std::string& action,
                      const std::string& expectedMenu);

// The script of the run and the runner's state.
struct MENU_SCRIPT {
    std::vector<ScriptStep> steps;
    std::string fileName;             // last path component: some scripts are known by name
    int32_t checkedSteps = 0;         // steps whose last-frame checks ran
    std::set<int32_t> selectedCarSet; // cars the all-cars walk reached the track selection with
    size_t firstOpenStep = 0;         // every step before it has ended
};
extern MENU_SCRIPT gMenuScript;

// Reads script text into steps and returns the frame budget. Throws
// "Invalid script frame count: <line>" for a count that is no number, below 1
// or past the budget's range, "Unknown script action: <action>" for an action
// nothing acts on ("" and "NONE" do nothing), and "Invalid screenshot name:
// <expectation>" for an expectation that cannot name a file in build/
// ([A-Za-z0-9_.-], no "..").
int32_t ParseMenuScript(std::string_view text, std::vector<ScriptStep>& steps);
// Reads the script file into gMenuScript; throws "Cannot open menu test".
int32_t LoadMenuScript(const char* path);
void FreeMenuScript();

// Start-up step 17: "all-cars.txt" keeps its first five steps and gets four
// steps per selectable car. Returns the run's new frame budget (unchanged for
// other scripts).
int32_t RewriteNamedScript(int32_t frameBudget);
// Start-up step 25: "--podium", the held actions cleared, "--race" and
// "--benchmark-replay" (from argument 3 on). True when "--race" asked for a
// race on the first frame.
bool ApplyScriptedRunOptions(int argc, char** argv, LaunchOptions& options);

void ApplyScriptInput(FrameLoopContext& context);           // frame step 9
void RunScriptFirstFrameActions(FrameLoopContext& context); // frame step 11
void RunScriptFinishDigitHooks(FrameLoopContext& context);  // frame step 31
void RunScriptEndOfStepChecks(FrameLoopContext& context);   // frame step 36
void RunScriptEndOfRunChecks(FrameLoopContext& context);    // after the loop
