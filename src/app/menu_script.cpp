/*
 * Runs a scripted test of the game: script text becomes steps with frame ranges, and as the frame
 * counter advances the step due is handed to the input hooks and, on its last frame, to the
 * checks. Loading fills gMenuScript, the rewrite and the run options act on it before the loop,
 * and the end-of-run checks read its counters afterwards. ApplyScriptInput comes first within a
 * frame and advances firstOpenStep, the starting point of the later scans. Steps lie back to back
 * in frame order, so a scan can stop at the first step that begins later. A failed check throws
 * std::runtime_error.
 */
#include "app/menu_script.h"

#include "app/frame_capture.h"
#include "app/frame_loop.h"
#include "app/input.h"
#include "app/launch_options.h"
#include "app/race_option.h"
#include "app/script_expectations.h"
#include "app/script_hooks.h"
#include "audio/audio_services.h"
#include "editor/editor_services.h"
#include "frontend/frontend_services.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "platform/file_access.h"
#include "race/race_services.h"
#include "replay/replay_services.h"
#include "vehicle/car_info.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

// Loading and freeing both assign a fresh MENU_SCRIPT, so the counters and the car set never carry
// over from one script to the next.
MENU_SCRIPT gMenuScript;

namespace {

constexpr int32_t kKeptAllCarsSteps = 5;

// A frame count: a base-10 number of at least 1 (leading blanks and a sign
// allowed, the rest of the field ignored, as the usual integer conversion reads it).
int64_t ReadFrameCount(const std::string& field, const std::string& line) {
    // "240" gives 240 and "+5x" gives 5, while "x5", "0" and an empty field throw. errno is
    // cleared first because strtoll sets it on overflow but does not reset it on success.
    const char* text = field.c_str();
    char* end = nullptr;
    errno = 0;
    const long long frames = std::strtoll(text, &end, 10);
    if (end == text || errno == ERANGE || frames < 1 || frames > INT32_MAX)
        throw std::runtime_error("Invalid script frame count: " + line);
    return frames;
}

bool RaceFrameReady(const FrameLoopContext& context) {
    return context.state.raceRunning && context.state.loadingCountdown == 0;
}

// Calls fn for every step that begins on the frame, in script order.
template <typename Fn>
void ForStepsStartingAt(int32_t frame, Fn&& fn) {
    // fn gets a reference into the step vector, so it must not add or remove steps while the scan
    // runs.
    const std::vector<ScriptStep>& steps = gMenuScript.steps;
    for (size_t i = gMenuScript.firstOpenStep; i < steps.size() && steps[i].firstFrame <= frame; i++)
        if (steps[i].firstFrame == frame) fn(steps[i]);
}

// Calls fn for every step whose frames cover the frame, in script order.
template <typename Fn>
void ForStepsCovering(int32_t frame, Fn&& fn) {
    const std::vector<ScriptStep>& steps = gMenuScript.steps;
    // Unlike the scan above, this one also picks a step on its later frames: a step over frames 10
    // to 19 is passed to fn ten times in a run, but only once by ForStepsStartingAt.
    for (size_t i = gMenuScript.firstOpenStep; i < steps.size() && steps[i].firstFrame <= frame; i++)
        if (steps[i].lastFrame >= frame) fn(steps[i]);
}

// Steps are in frame order: those that ended before the frame are passed by for good.
void SkipEndedSteps(int32_t frame) {
    const std::vector<ScriptStep>& steps = gMenuScript.steps;
    // The comparison is strict, so a step whose last frame is the current one stays open and the
    // end-of-step scan of the same frame still finds it.
    while (gMenuScript.firstOpenStep < steps.size() && steps[gMenuScript.firstOpenStep].lastFrame < frame)
        gMenuScript.firstOpenStep++;
}

bool IsCarPreviewScript() {
    // The comparison works whatever folder the script came from, because LoadMenuScript stores
    // only the last path component.
    return gMenuScript.fileName == "stationary-car-preview.txt" || gMenuScript.fileName == "platform-car-preview.txt";
}

int32_t CountSelectableCars() {
    int32_t count = 0;
    for (int32_t car = 0; car < gCarCount; car++)
        if (gCarInfo[car].selectable) count++;
    return count;
}

// The screenshot of a step with an expectation; the frame must be covered by
// the frontend world unless something else is on screen.
void CaptureStepFrame(FrameLoopContext& context, const ScriptStep& step) {
    const MainLoopState& state = context.state;
    // The two split-reset captures are exempt from the coverage test, as are frames in a start-up
    // phase, a race, a loading countdown or the editor.
    const bool splitReset = step.expectation == "split-reset-first" || step.expectation == "split-reset-second";
    const bool coverage = state.startupPhase == 0 && !state.raceRunning && state.loadingCountdown == 0 &&
                          !gEditorActive && !splitReset;
    // For script files the expectation was accepted by IsBuildFileName during parsing, which is
    // what makes it usable as a file name here.
    gCaptureFilePath = "build/" + step.expectation + ".bmp";
    CaptureFrameToBmp(*context.renderer, coverage);
}

// The checks of a step's last frame.
void CheckStep(FrameLoopContext& context, const ScriptStep& step) {
    // The order matters: the expectation hooks run before the step is counted, the checked hooks
    // after it. The count rises before the checks below, so it tells that a step reached its last
    // frame, not that it passed.
    RunScriptHooks(SCRIPT_HOOK_EXPECTATION, context, step);
    gMenuScript.checkedSteps++;
    RunScriptHooks(SCRIPT_HOOK_CHECKED, context, step);

    // The title is read once, after both groups of hooks, and the same text serves the checks, the
    // log line and the comparison below.
    const std::string title = GetMenuTitleText();
    const std::string what = "Script step '" + step.expectation + "'";
    RunNeedingOwner(what, [&] { RunScriptExpectationChecks(SCRIPT_CHECK_TITLE, SCRIPT_CHECK{context, &step, title}); });
    std::printf("MENU %d: %s item %ld, action %s\n", context.state.frameCounter, title.c_str(),
                static_cast<long>(GetMenuCurrentItem()), step.action.c_str());
    // Flushing here puts the actual title in the log even when the comparison below throws.
    std::fflush(stdout);
    RunNeedingOwner(what, [&] {
        RunScriptExpectationChecks(SCRIPT_CHECK_AFTER_MENU_LINE, SCRIPT_CHECK{context, &step, title});
    });
    if (!step.expectedMenu.empty() && step.expectedMenu != title)
        throw std::runtime_error("Expected menu '" + step.expectedMenu + "', got '" + title + "'");
    RunNeedingOwner(what, [&] {
        RunScriptExpectationChecks(SCRIPT_CHECK_AFTER_EXPECTED_MENU, SCRIPT_CHECK{context, &step, title});
    });
    RunScriptHooks(SCRIPT_HOOK_LATE_EXPECTATION, context, step);
    // A step without an expectation takes no screenshot, so the after-capture checks do not run
    // for it either.
    if (!step.expectation.empty()) {
        CaptureStepFrame(context, step);
        RunNeedingOwner(what, [&] {
            RunScriptExpectationChecks(SCRIPT_CHECK_AFTER_CAPTURE, SCRIPT_CHECK{context, &step, title});
        });
    }
}

} // namespace

void AppendScriptStep(ScriptStepWriter& writer, int32_t frames, const std::string& action,
                      const std::string& expectedMenu) {
    ScriptStep step;
    step.firstFrame = writer.nextFrame;
    // With nextFrame 100 and 240 frames the step covers 100 to 339 and the next one begins at 340.
    // frames must be at least 1, or the last frame would fall before the first.
    step.lastFrame = writer.nextFrame + frames - 1;
    step.action = action;
    step.expectedMenu = expectedMenu;
    writer.steps.push_back(std::move(step));
    writer.nextFrame += frames;
}

// "240|A||Select Car" followed by "30|NONE" gives steps over frames 0 to 239 and 240 to 269, and
// the result is 270. A bad line throws at once, with the steps before it already in the vector.
int32_t ParseMenuScript(std::string_view text, std::vector<ScriptStep>& steps) {
    steps.clear();
    // Kept in 64 bits so that the sum with the next count can be compared with INT32_MAX before
    // anything is narrowed.
    int64_t nextFrame = 0;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string line(text.substr(pos, end - pos));
        pos = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        // Up to four fields; text after a fourth '|' is ignored.
        std::string fields[4];
        size_t start = 0;
        for (int i = 0; i < 4; i++) {
            const size_t bar = line.find('|', start);
            fields[i] = line.substr(start, bar == std::string::npos ? std::string::npos : bar - start);
            if (bar == std::string::npos) break;
            // After a trailing '|' start equals the line length, which substr accepts and answers
            // with an empty field.
            start = bar + 1;
        }
        const int64_t frames = ReadFrameCount(fields[0], line);
        // This bound also covers lastFrame and the returned budget, so the narrowing casts below
        // cannot lose anything.
        if (nextFrame + frames > INT32_MAX) throw std::runtime_error("Invalid script frame count: " + line);
        if (!IsKnownScriptAction(fields[1])) throw std::runtime_error("Unknown script action: " + fields[1]);
        if (!IsBuildFileName(fields[2])) throw std::runtime_error("Invalid screenshot name: " + fields[2]);
        ScriptStep step;
        step.firstFrame = static_cast<int32_t>(nextFrame);
        step.lastFrame = static_cast<int32_t>(nextFrame + frames - 1);
        step.action = std::move(fields[1]);
        step.expectation = std::move(fields[2]);
        step.expectedMenu = std::move(fields[3]);
        steps.push_back(std::move(step));
        nextFrame += frames;
    }
    return static_cast<int32_t>(nextFrame);
}

int32_t LoadMenuScript(const char* path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("Cannot open menu test");
    // A folder opens but cannot be read.
    std::string text;
    try {
        text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    } catch (const std::ios_base::failure&) {
        throw std::runtime_error("Cannot open menu test");
    }
    if (file.bad()) throw std::runtime_error("Cannot open menu test");
    // The old script is replaced only once the file has been read, so a file that cannot be opened
    // leaves gMenuScript as it was.
    gMenuScript = MENU_SCRIPT();
    gMenuScript.fileName = std::filesystem::path(path).filename().string();
    return ParseMenuScript(text, gMenuScript.steps);
}

void FreeMenuScript() { gMenuScript = MENU_SCRIPT(); }

int32_t RewriteNamedScript(int32_t frameBudget) {
    if (gMenuScript.fileName != "all-cars.txt") return frameBudget;
    std::vector<ScriptStep>& steps = gMenuScript.steps;
    // Only ever shortens the list; a script of fewer than five steps keeps them all.
    if (steps.size() > static_cast<size_t>(kKeptAllCarsSteps)) steps.resize(kKeptAllCarsSteps);
    ScriptStepWriter writer{steps, steps.empty() ? 0 : steps.back().lastFrame + 1};
    for (int32_t car = 0; car < gCarCount; car++) {
        if (!gCarInfo[car].selectable) continue;
        // Each selectable car adds 240 + 120 + 120 + 30 = 510 frames. These steps have no
        // expectation, so they take no screenshots, but the menu title is still compared on the
        // last frame of each.
        AppendScriptStep(writer, 240, "A", "Select Car");
        AppendScriptStep(writer, 120, "A", "Select Track");
        AppendScriptStep(writer, 120, "B", "Select Car");
        AppendScriptStep(writer, 30, "RIGHT", "Select Car");
    }
    // One frame more than the steps use: kept steps ending on frame 99 and two selectable cars
    // give 100 + 1020 + 1 = 1121.
    return writer.nextFrame + 1;
}

bool ApplyScriptedRunOptions(int argc, char** argv, LaunchOptions& options) {
    // "--race" and "--podium" are both looked for in argument 3 alone, so one run can have only
    // one of them.
    const bool raceOption = argc >= 4 && std::strcmp(argv[3], "--race") == 0;
    // "--podium": a won cup's podium is due.
    if (argc >= 4 && std::strcmp(argv[3], "--podium") == 0)
        RunNeedingOwner("Script step '--podium'", [] { StartScriptPodium(); });
    for (LocalInputState& input : gLocalInputs) input.heldAction = -1;
    // "--race TRACK [REVERSE [MIRROR [MODE [CUP]]]]": a race on the first frame, without the fade.
    bool immediateRace = false;
    if (raceOption) {
        const RACE_OPTION race = ParseRaceOption(argc, argv, 3, gLevelCount, FindLevelIndex);
        gMenuRaceOptions.track = race.track;
        gMenuRaceOptions.reverse = race.reverse;
        gMenuRaceOptions.mirror = race.mirror;
        gSession.gameMode = race.mode;
        // The cup is taken over only in mode 7, where the menu options and the championship must
        // hold the same one.
        if (race.mode == 7) {
            gMenuRaceOptions.cup = race.cup;
            gChampionship.cup = race.cup;
            if (race.cup == 5) RunNeedingOwner("Script step '--race'", [] { RunCustomCupTests(); });
        }
        gRaceRequested = true;
        gCurrentStateEngine = nullptr;
        immediateRace = true;
    }
    // "--benchmark-replay FILE": only with "--race" and a script of one plain NONE step.
    for (int i = 3; i < argc; i++) {
        if (std::strcmp(argv[i], "--benchmark-replay") != 0) continue;
        const std::vector<ScriptStep>& steps = gMenuScript.steps;
        // The script must be loaded before this test, which reads its steps. With neither an
        // expectation nor a title, the step itself asks for no comparison during the replay.
        const bool plainScript = steps.size() == 1 && steps[0].action == "NONE" && steps[0].expectation.empty() &&
                                 steps[0].expectedMenu.empty();
        if (!raceOption || i + 1 >= argc || !plainScript)
            throw std::runtime_error(
                "Benchmark replay requires --test-menu with one assertion-free NONE step and --race");
        const char* file = argv[i + 1];
        RunNeedingOwner("Script step '--benchmark-replay'", [file] { LoadBenchmarkInput(file); });
        options.benchmark = true;
        // Steps over the file name, so that it is not itself read as an option.
        i++;
    }
    return immediateRace;
}

void ApplyScriptInput(FrameLoopContext& context) {
    const int32_t frame = context.state.frameCounter;
    // Ended steps are dropped before the scans, and the first-frame hooks run ahead of the held
    // ones, so on its first frame a step gets both in that order.
    SkipEndedSteps(frame);
    ForStepsStartingAt(frame, [&](const ScriptStep& step) { RunScriptHooks(SCRIPT_HOOK_FIRST_FRAME, context, step); });
    ForStepsCovering(frame, [&](const ScriptStep& step) { RunScriptHooks(SCRIPT_HOOK_HELD, context, step); });
}

void RunScriptFirstFrameActions(FrameLoopContext& context) {
    ForStepsStartingAt(context.state.frameCounter,
                       [&](const ScriptStep& step) { RunScriptHooks(SCRIPT_HOOK_AFTER_REPEAT, context, step); });
}

void RunScriptFinishDigitHooks(FrameLoopContext& context) {
    // Without a running race, or while the loading countdown is not yet zero, the covering step
    // gets no race-frame hook.
    if (!RaceFrameReady(context)) return;
    ForStepsCovering(context.state.frameCounter,
                     [&](const ScriptStep& step) { RunScriptHooks(SCRIPT_HOOK_RACE_FRAME, context, step); });
}

void RunScriptEndOfStepChecks(FrameLoopContext& context) {
    const std::string noTitle;
    RunNeedingOwner("Script '" + gMenuScript.fileName + "'", [&] {
        // Runs on every call, whether or not a step ends on this frame, which is why the step
        // pointer is null and the title empty.
        RunScriptExpectationChecks(SCRIPT_CHECK_FRAME, SCRIPT_CHECK{context, nullptr, noTitle});
        if (IsCarPreviewScript() && !CarPreviewIsStationary())
            throw std::runtime_error("Selection preview bounced or failed to attach on landing");
    });
    const int32_t frame = context.state.frameCounter;
    const std::vector<ScriptStep>& steps = gMenuScript.steps;
    for (size_t i = gMenuScript.firstOpenStep; i < steps.size() && steps[i].firstFrame <= frame; i++)
        if (steps[i].lastFrame == frame) CheckStep(context, steps[i]);
}

void RunScriptEndOfRunChecks(FrameLoopContext& context) {
    const std::vector<ScriptStep>& steps = gMenuScript.steps;
    if (context.options.benchmark && !gBenchmarkFinished)
        throw std::runtime_error("Benchmark replay did not reach its termination event");
    const bool quit = context.state.quitRequested;
    if (!steps.empty() && steps.back().action == "QUIT" && !quit)
        throw std::runtime_error("Quit confirmation did not stop the desktop loop");
    const int32_t stepCount = static_cast<int32_t>(steps.size());
    // A finished benchmark replay may leave steps unchecked, so the count is not held against it.
    if (gMenuScript.checkedSteps != stepCount && !gBenchmarkFinished) {
        // A last QUIT or RACE step may be cut short: the program quit or the race
        // took over before its last frame.
        const std::string& last = steps.empty() ? std::string() : steps.back().action;
        // With six steps ending in RACE, a quit after five checked steps is accepted; after four,
        // or without a quit, it is an error.
        const bool cutShort = !steps.empty() && quit && gMenuScript.checkedSteps == stepCount - 1 &&
                              (last == "QUIT" || last == "RACE");
        if (!cutShort) throw std::runtime_error("Menu flow terminated before its final assertion");
        if (last == "RACE" && !gRaceRequested) throw std::runtime_error("Original frontend did not request a race");
        std::printf("PASS original %s transition\n", last.c_str());
        std::fflush(stdout);
    }
    // Compares the number of cars the walk recorded with those selectable now; the set counts a
    // car once however often it was reached.
    if (gMenuScript.fileName == "all-cars.txt" &&
        CountSelectableCars() != static_cast<int32_t>(gMenuScript.selectedCarSet.size()))
        throw std::runtime_error("Not all currently unlocked cars were loaded");
}
