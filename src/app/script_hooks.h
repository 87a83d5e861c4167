// Where the texts of script steps go. The runner hands a step's action or
// expectation, at fixed points of the frame, to every hook of that point that
// claims it, in table order. The runner's own keywords are hooks too; the
// other parts of the game own theirs (claim test and handler in their
// headers). A part that is not built yet keeps its claim test and throws
// ks::NotInBuild from its handler; the step then fails with "Script step
// '<text>' needs <owner>, which is not available in this build".
#pragma once
#include <cstddef>
#include <functional>
#include <string>

struct FrameLoopContext;
struct ScriptStep;

enum ScriptHookPoint {
    SCRIPT_HOOK_FIRST_FRAME,       // action, first frame, building the synthetic input (frame step 9)
    SCRIPT_HOOK_HELD,              // action, every frame of the step, after the first-frame actions
    SCRIPT_HOOK_AFTER_REPEAT,      // action, first frame, after the menu key repeat (frame step 11)
    SCRIPT_HOOK_RACE_FRAME,        // action, every frame of the step while a race runs (frame step 31)
    SCRIPT_HOOK_EXPECTATION,       // expectation, last frame, before the step counts as checked
    SCRIPT_HOOK_CHECKED,           // action, last frame, once the step counts as checked
    SCRIPT_HOOK_LATE_EXPECTATION,  // expectation, last frame, after the menu title checks
    SCRIPT_HOOK_POINT_COUNT
};

struct SCRIPT_HOOK_CALL {
    FrameLoopContext& loop;
    const ScriptStep& step;
    const std::string& text;       // the step's action or expectation, as the point takes it
};

struct SCRIPT_HOOK {
    bool (*claims)(const std::string& text);  // null: every step, and the text names nothing
    void (*run)(const SCRIPT_HOOK_CALL& call);
};

struct SCRIPT_HOOK_TABLE {
    const SCRIPT_HOOK* hooks;
    size_t count;
};
SCRIPT_HOOK_TABLE GetScriptHooks(ScriptHookPoint point);

// Runs the hooks of a point on a step.
void RunScriptHooks(ScriptHookPoint point, FrameLoopContext& loop, const ScriptStep& step);

// Some hook acts on the action; "" and "NONE" do nothing and are allowed too.
bool IsKnownScriptAction(const std::string& action);

// Runs fn; a part that is not built turns into "<what> needs <owner>, which is
// not available in this build".
void RunNeedingOwner(const std::string& what, const std::function<void()>& fn);
