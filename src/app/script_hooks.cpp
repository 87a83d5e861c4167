/*
 * Dispatches the text of a script step to the handlers that claim it, using one constant table per
 * hook point. RunScriptHooks picks the step's action or expectation, walks the table of the point
 * in order and runs each row whose claim test accepts the text, so several rows can act on one
 * step. Rows without a claim test run for every step. Handlers work by changing shared state, such
 * as the loop state, gFrameDt, gPlayerSettings and gLocalInputs[0], or by throwing, which ends the
 * walk. IsKnownScriptAction asks the same claim tests without running anything.
 */
#include "app/script_hooks.h"

#include "app/frame_loop.h"
#include "app/input.h"
#include "app/input_scenario.h"
#include "app/menu_script.h"
#include "app/platform_checks.h"
#include "app/script_expectations.h"
#include "devtools/devtools_services.h"
#include "editor/editor_services.h"
#include "frontend/frontend_services.h"
#include "frontend/player_settings_values.h"
#include "frontend/world/frontend_objects.h"
#include "level/content_override_scenario.h"
#include "level/render_world.h"
#include "online/online_services.h"
#include "platform/frame_clock.h"
#include "platform/not_in_build.h"
#include "race/race_services.h"
#include "replay/replay_services.h"
#include "scene/scene_services.h"
#include "vehicle/car_assets_scenario.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace {

bool StartsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// Race commands and race regressions run only when this holds. Their rows still claim the text
// while a race is loading, so the step then passes this hook with nothing done and no error.
bool RaceFrameReady(const FrameLoopContext& loop) {
    return loop.state.raceRunning && loop.state.loadingCountdown == 0;
}

// ---- the runner's own keywords ---------------------------------------------------

// "TIMESTEP:<seconds>": the fixed step from this frame on, above 0 and at most 0.05.
void ApplyTimestep(const SCRIPT_HOOK_CALL& call) {
    const char* text = call.text.c_str() + std::strlen("TIMESTEP:");
    char* end = nullptr;
    const float step = std::strtof(text, &end);
    // The range test is written as a negated "inside" test so that NaN, which fails both
    // comparisons, is rejected as well. end == text means that no number was read.
    if (end == text || !(step > 0.0f && step <= 0.05f)) throw std::runtime_error("Invalid test timestep");
    call.loop.state.realtime = false;
    call.loop.state.fixedStep = step;
    // Set besides fixedStep so that the frame already under way uses the new step too.
    gFrameDt = step;
}

// "TEST_REALTIME": the frame time is measured from now on.
void EnableRealtime(const SCRIPT_HOOK_CALL& call) {
    call.loop.state.realtime = true;
    // Milliseconds become seconds with the same 0.05 ceiling as TIMESTEP: 16 ms gives 0.016, while
    // a slow frame of 80 ms gives 0.05.
    gFrameDt = std::min(0.05f, static_cast<float>(call.loop.state.measuredMs * 0.001));
    std::printf("BENCHMARK real-time simulation enabled\n");
    std::fflush(stdout);
}

// "HUD:<scale>:<centre>": the HUD scale (50..150) and centring (0..100) settings.
void ApplyHudSettings(const SCRIPT_HOOK_CALL& call) {
    const char* text = call.text.c_str() + std::strlen("HUD:");
    char* end = nullptr;
    // strtol sets errno on overflow but never clears it, so an older error would otherwise reject
    // a good number.
    errno = 0;
    const long scale = std::strtol(text, &end, 10);
    // For "HUD:100:50" the first strtol stops at the second colon, and the centre is read from
    // just behind it. Without that colon the second number is not read at all.
    bool ok = end != text && errno == 0 && *end == ':';
    long centre = 0;
    if (ok) {
        const char* second = end + 1;
        centre = std::strtol(second, &end, 10);
        ok = end != second && errno == 0;
    }
    // Both values are checked before either is stored, so a rejected text leaves the settings as
    // they were.
    if (!ok || scale < 50 || scale > 150 || centre < 0 || centre > 100)
        throw std::runtime_error("Invalid HUD test settings");
    gPlayerSettings.hud_scale = static_cast<int32_t>(scale);
    gPlayerSettings.center_hud = static_cast<int32_t>(centre);
}

// While the editor is open nothing of the frontend or a race may stay loaded.
void CheckEditorLeftNothing(const SCRIPT_HOOK_CALL& call) {
    // The row of this check has no claim test, so it runs on every step whatever its action. It
    // stands after the editor scenario row and therefore sees the state which that row leaves
    // behind in the same pass.
    if (!gEditorActive) return;
    const RenderWorldHolder& holder = call.loop.holder;
    if (GetRenderWorldPolygonCount(holder) != 0 || GetRenderWorldInstanceCount(holder) != 0 ||
        gBackgroundRaceActive || gCurrentCamera || gCurrentStateEngine)
        throw std::runtime_error("Editor retained frontend/race world or state engine");
}

// Presses of record 0. The buttons word is assigned, so the last press of a frame wins.
struct PRESS {
    const char* name;
    // Index into the actions of LocalInputState. 0 is valid and used by "A", hence -1 as the
    // "none" value.
    int32_t analog;     // analog byte set to 255, -1 none
    uint16_t buttons;   // buttons word, when no analog byte
};
// Several names may share one input: A, RACE and QUIT all set analog byte 0. Each row uses either
// the analog index or the buttons word, never both.
const PRESS kPresses[] = {
    {"A", 0, 0},        {"RACE", 0, 0},     {"QUIT", 0, 0},  {"B", 1, 0},    {"X", 2, 0},
    {"Y", 3, 0},        {"STANDINGS", -1, 0x20}, {"START", -1, 0x10}, {"UP", -1, 0x01},
    {"DOWN", -1, 0x02}, {"LEFT", -1, 0x04}, {"RIGHT", -1, 0x08},
};

// The pointer refers to a row of the constant table and stays valid; an unknown name gives null.
const PRESS* FindPress(const std::string& action) {
    for (const PRESS& press : kPresses)
        if (action == press.name) return &press;
    return nullptr;
}

bool IsPress(const std::string& action) { return FindPress(action) != nullptr; }

void ApplyPress(const SCRIPT_HOOK_CALL& call) {
    // Not tested for null: RunScriptHooks calls this only after IsPress has found the same text in
    // the table.
    const PRESS* press = FindPress(call.text);
    LocalInputState& input = gLocalInputs[0];
    if (press->analog >= 0) input.actions[press->analog] = 255;
    else input.buttons = press->buttons;
}

// Held over every frame of the step. The bits are added to whatever the
// first-frame presses set.
bool IsHeldAction(const std::string& action) {
    return action == "DRIVE" || action == "HOLD_A" || action == "HOLD_START" || action == "HOLD_STANDINGS";
}

// Runs after ApplyPress within a frame, so |= keeps the bits that a press has assigned. The final
// branch takes whatever is left, so a name added to IsHeldAction needs its own branch before it.
// HOLD_STANDINGS presses nothing while the session is paused or a state engine is current.
void ApplyHeldAction(const SCRIPT_HOOK_CALL& call) {
    LocalInputState& input = gLocalInputs[0];
    if (call.text == "DRIVE") input.buttons |= 0x01;
    else if (call.text == "HOLD_A") input.actions[0] = 255;
    else if (call.text == "HOLD_START") input.buttons |= 0x10;
    else if (!gSession.paused && !gCurrentStateEngine) input.buttons |= 0x20;  // HOLD_STANDINGS
}

// ---- keywords other parts act on -------------------------------------------------

bool IsMissingAssetsTest(const std::string& action) { return action == "MISSING_ASSETS_TEST"; }
bool IsSelectorCheck(const std::string& action) { return StartsWith(action, "CHECK_SELECTORS:"); }
bool IsVideoMenuCheck(const std::string& action) { return action == "CHECK_FPS_SETTINGS"; }
// The row in kFirstFrameHooks cuts off these five characters and types the rest, so "NAME:" alone
// passes on an empty text.
bool IsNameEntry(const std::string& action) { return StartsWith(action, "NAME:"); }
bool IsCustomCupCheck(const std::string& action) { return action == "CUSTOM_CUP_CHECK"; }
bool IsCustomCupTest(const std::string& action) { return action == "CUSTOM_CUP_TEST"; }
bool IsMenuTitleCheck(const std::string& action) { return action == "MENU_TITLE_CHECK"; }
bool IsFinishDigitsFrame(const std::string& action) {
    return action == "FINISH_DIGITS" || action == "FINISH_PLACES";
}
bool IsReflectionCheck(const std::string& action) { return action == "CHECK_LIGHTING" || action == "CHECK_SHADOW"; }
bool IsMirrorCheck(const std::string& action) { return action == "CHECK_MIRRORS"; }
// This test and the two below it are given the step's expectation, not its action, because their
// rows are in the late expectation table.
bool IsFrontendEffectsCheck(const std::string& text) { return StartsWith(text, "frontend-effects-"); }
bool IsDemoCarsCheck(const std::string& text) { return StartsWith(text, "tuzzo-"); }
bool IsIntroSoundsCheck(const std::string& text) { return text == "startup-three-cars"; }

void RunSelectorCheck(const SCRIPT_HOOK_CALL& call) {
    // 16 is the length of "CHECK_SELECTORS:", so "CHECK_SELECTORS:3" passes 3. The number must
    // follow the colon directly or after blanks; a text without one gives 0.
    TestMenuSelectSkipsValueRows(static_cast<int32_t>(std::strtol(call.text.c_str() + 16, nullptr, 10)));
}

// Order matters: every row that claims the text runs, from top to bottom, and an exception keeps
// the later rows from running. The editor check must stay below the editor scenario row.
const SCRIPT_HOOK kFirstFrameHooks[] = {
    {[](const std::string& a) { return StartsWith(a, "TIMESTEP:"); }, ApplyTimestep},
    {[](const std::string& a) { return a == "TEST_REALTIME"; }, EnableRealtime},
    {IsMissingAssetsTest, [](const SCRIPT_HOOK_CALL&) { TestMissingAssets(); }},
    {IsCarDialogCheck, [](const SCRIPT_HOOK_CALL& c) { TestCarDialog(c.text); }},
    {IsCarAssetAction, [](const SCRIPT_HOOK_CALL& c) { TestCarAssets(c.text); }},
    {IsSelectorCheck, RunSelectorCheck},
    {IsPlatformCheckAction, [](const SCRIPT_HOOK_CALL& c) { RunPlatformCheck(c.text); }},
    {IsVideoMenuCheck, [](const SCRIPT_HOOK_CALL&) { TestVideoMenu(); }},
    {IsEditorScenarioAction, [](const SCRIPT_HOOK_CALL& c) { RunEditorScenario(c.text); }},
    {nullptr, CheckEditorLeftNothing},
    {[](const std::string& a) { return StartsWith(a, "HUD:"); }, ApplyHudSettings},
    {IsRaceTestCommand, [](const SCRIPT_HOOK_CALL& c) {
         if (RaceFrameReady(c.loop)) RunRaceTestCommand(c.text);
     }},
    {IsOnlineMenuCheck, [](const SCRIPT_HOOK_CALL& c) { RunOnlineMenuCheck(c.text); }},
    {IsNameEntry, [](const SCRIPT_HOOK_CALL& c) { TypeTextEntry(c.text.substr(5)); }},
    {IsFrontendObjectAction, [](const SCRIPT_HOOK_CALL& c) { RunFrontendObjectAction(c.text); }},
    {IsPress, ApplyPress},
};

const SCRIPT_HOOK kHeldHooks[] = {
    {IsHeldAction, ApplyHeldAction},
};

// ARCHIVE_INPUT_CHECK relies on the walk going on after a match: the replay row may claim it
// first, and the keyboard test still runs.
const SCRIPT_HOOK kAfterRepeatHooks[] = {
    {IsSplitScreenTestStep, [](const SCRIPT_HOOK_CALL& c) { RunSplitScreenTestStep(c.text); }},
    {IsReplayTestStep, [](const SCRIPT_HOOK_CALL& c) { RunReplayTests(c.text); }},
    // The replay system knows the step and leaves it to the shell's own check.
    {[](const std::string& a) { return a == "ARCHIVE_INPUT_CHECK"; },
     [](const SCRIPT_HOOK_CALL&) { TestReplayKeyboardBindings(); }},
    {IsPhotoTestStep, [](const SCRIPT_HOOK_CALL& c) { RunPhotoTestStep(c.text, ReadPhotoTestPad); }},
    {IsCustomCupCheck, [](const SCRIPT_HOOK_CALL&) { CheckCustomCupRound(gChampionship.round); }},
    {IsCustomCupTest, [](const SCRIPT_HOOK_CALL&) { RunCustomCupTests(); }},
    {IsMenuTitleCheck, [](const SCRIPT_HOOK_CALL&) { TestMenuTitleScramble(); }},
};

const SCRIPT_HOOK kRaceFrameHooks[] = {
    {IsFinishDigitsFrame, [](const SCRIPT_HOOK_CALL& c) { DrawFinishDigitsTestFrame(c.text == "FINISH_PLACES"); }},
};

const SCRIPT_HOOK kExpectationHooks[] = {
    {IsCarAssetScenarioLabel, [](const SCRIPT_HOOK_CALL& c) { RunCarAssetScenario(c.text); }},
    // The keywords, and the checks of every step among them.
    {nullptr, [](const SCRIPT_HOOK_CALL& c) {
         // The title has not been read at this point, so an empty one is passed. SCRIPT_CHECK
         // holds it by reference to a temporary that lives until this call returns, so the checks
         // must not keep it.
         RunScriptExpectationChecks(SCRIPT_CHECK_KEYWORDS, SCRIPT_CHECK{c.loop, &c.step, std::string()});
     }},
};

const SCRIPT_HOOK kCheckedHooks[] = {
    {IsReflectionCheck, [](const SCRIPT_HOOK_CALL& c) {
         // One test serves both actions: the last argument is true for CHECK_SHADOW and false for
         // CHECK_LIGHTING.
         TestFrontendReflections(*c.loop.renderer, c.loop.holder, c.text == "CHECK_SHADOW");
     }},
    {IsMirrorCheck, [](const SCRIPT_HOOK_CALL&) { CheckLevelMirrors(); }},
};

const SCRIPT_HOOK kLateExpectationHooks[] = {
    {IsIntroSoundsCheck, [](const SCRIPT_HOOK_CALL&) { TestIntroSounds(); }},
    {IsFrontendEffectsCheck, [](const SCRIPT_HOOK_CALL& c) { TestFrontendEffects(c.text); }},
    {IsRaceRegressionName, [](const SCRIPT_HOOK_CALL& c) {
         if (RaceFrameReady(c.loop)) RunRaceRegression(c.text);
     }},
    {IsDemoCarsCheck, [](const SCRIPT_HOOK_CALL&) { TestFrontendDemoCars(); }},
    {IsFrontendObjectCheck, [](const SCRIPT_HOOK_CALL& c) { CheckFrontendObjects(c.text); }},
};

// N is deduced from the array, so the count follows when a row is added or removed. The result
// points into the static table and owns nothing.
template <size_t N>
SCRIPT_HOOK_TABLE Table(const SCRIPT_HOOK (&hooks)[N]) {
    return SCRIPT_HOOK_TABLE{hooks, N};
}

// A new point that works on expectations has to be added here, or its hooks would be handed the
// step's action.
bool TakesExpectation(ScriptHookPoint point) {
    return point == SCRIPT_HOOK_EXPECTATION || point == SCRIPT_HOOK_LATE_EXPECTATION;
}

} // namespace

SCRIPT_HOOK_TABLE GetScriptHooks(ScriptHookPoint point) {
    switch (point) {
    case SCRIPT_HOOK_FIRST_FRAME: return Table(kFirstFrameHooks);
    case SCRIPT_HOOK_HELD: return Table(kHeldHooks);
    case SCRIPT_HOOK_AFTER_REPEAT: return Table(kAfterRepeatHooks);
    case SCRIPT_HOOK_RACE_FRAME: return Table(kRaceFrameHooks);
    case SCRIPT_HOOK_EXPECTATION: return Table(kExpectationHooks);
    case SCRIPT_HOOK_CHECKED: return Table(kCheckedHooks);
    case SCRIPT_HOOK_LATE_EXPECTATION: return Table(kLateExpectationHooks);
    // Covers SCRIPT_HOOK_POINT_COUNT and values outside the enum. With a count of 0 the callers'
    // loops never touch the null pointer.
    default: return SCRIPT_HOOK_TABLE{nullptr, 0};
    }
}

void RunNeedingOwner(const std::string& what, const std::function<void()>& fn) {
    try {
        fn();
    } catch (const ks::NotInBuild& missing) {
        // Only NotInBuild is reworded. Other exceptions, such as "Invalid test timestep", pass
        // through with their own message.
        throw std::runtime_error(ks::NotInBuildMessage(what, missing));
    }
}

void RunScriptHooks(ScriptHookPoint point, FrameLoopContext& loop, const ScriptStep& step) {
    // A reference into the step, which the call record also holds, so the step must stay unchanged
    // while its hooks run.
    const std::string& text = TakesExpectation(point) ? step.expectation : step.action;
    const SCRIPT_HOOK_TABLE table = GetScriptHooks(point);
    const SCRIPT_HOOK_CALL call{loop, step, text};
    for (size_t i = 0; i < table.count; i++) {
        const SCRIPT_HOOK& hook = table.hooks[i];
        if (hook.claims && !hook.claims(text)) continue;
        // Wrapped per hook, so the message quotes the step's own text. There is no break
        // afterwards: the remaining rows still get their turn.
        RunNeedingOwner("Script step '" + text + "'", [&] { hook.run(call); });
    }
}

bool IsKnownScriptAction(const std::string& action) {
    if (action.empty() || action == "NONE") return true;
    // The two expectation points are left out because their claim tests judge expectations; an
    // action such as "startup-three-cars" must not count as known through them.
    for (ScriptHookPoint point : {SCRIPT_HOOK_FIRST_FRAME, SCRIPT_HOOK_HELD, SCRIPT_HOOK_AFTER_REPEAT,
                                  SCRIPT_HOOK_RACE_FRAME, SCRIPT_HOOK_CHECKED}) {
        const SCRIPT_HOOK_TABLE table = GetScriptHooks(point);
        // Rows without a claim test are skipped here, though RunScriptHooks runs them. Counting
        // them would make every misspelt action known through the editor check.
        for (size_t i = 0; i < table.count; i++)
            if (table.hooks[i].claims && table.hooks[i].claims(action)) return true;
    }
    return false;
}
