/*
 * Checks the text scripts that drive the program without a player: reading them, playing them
 * frame by frame, the verdict at the end of a run, the command line options and the BMP capture.
 * The reading tests mostly parse into a local vector of steps, while the fixture tests work on
 * globals such as gMenuScript, gLocalInputs and gSession, which SetUp puts into a known state. A
 * played script goes through Load, then for each frame Input followed by RunScriptEndOfStepChecks,
 * and last RunScriptEndOfRunChecks. Failures arrive as exceptions, so the helpers turn them into
 * strings that can be compared, with an empty string for success.
 */
#include "app/menu_script.h"

#include "app/frame_capture.h"
#include "app/frame_loop.h"
#include "app/input.h"
#include "app/launch_options.h"
#include "app/script_hooks.h"
#include "frontend/frontend_services.h"
#include "frontend/player_settings_values.h"
#include "level/level_table.h"
#include "level/render_world.h"
#include "platform/frame_clock.h"
#include "platform/not_in_build.h"
#include "race/race_services.h"
#include "render/draw_list.h"
#include "render/recording_backend.h"
#include "render/renderer.h"
#include "replay/replay_services.h"
#include "test_support.h"
#include "vehicle/car_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Hands back the parser's message, or an empty string when the text is accepted. The parsed steps
// are thrown away, so this suits tests that care about the refusal alone.
std::string ParseError(const std::string& text) {
    std::vector<ScriptStep> steps;
    try {
        ParseMenuScript(text, steps);
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// ---- reading ---------------------------------------------------------------------

TEST(MenuScriptReading, StepsFollowEachOther) {
    std::vector<ScriptStep> steps;
    // Comment and blank lines take no frames, and CRLF and LF endings may be mixed. The budget is
    // the sum of the counts, 30 + 1 + 2 + 4 = 37, so the steps cover frames 0-29, 30, 31-32 and
    // 33-36.
    const int32_t budget = ParseMenuScript("# warm-up\r\n\r\n30|NONE\r\n1|A|box-one|Main Menu|ignored\n"
                                           "2|DOWN||Options\n4\n",
                                           steps);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_EQ(budget, 37);
    EXPECT_EQ(steps[0].firstFrame, 0);
    EXPECT_EQ(steps[0].lastFrame, 29);
    EXPECT_EQ(steps[0].action, "NONE");  // the CR is gone
    EXPECT_EQ(steps[1].firstFrame, 30);
    EXPECT_EQ(steps[1].lastFrame, 30);   // a one-frame step injects and checks on one frame
    EXPECT_EQ(steps[1].expectation, "box-one");
    EXPECT_EQ(steps[1].expectedMenu, "Main Menu");  // text after a fourth '|' is ignored
    EXPECT_EQ(steps[2].expectation, "");
    EXPECT_EQ(steps[2].expectedMenu, "Options");
    EXPECT_EQ(steps[3].action, "");      // missing fields are empty
    EXPECT_EQ(steps[3].firstFrame, 33);
    EXPECT_EQ(steps[3].lastFrame, 36);
    // Nothing is trimmed: a title keeps its blanks.
    ParseMenuScript("1|NONE|| Main Menu \n", steps);
    // The vector still held four steps from the first parse, so finding the new title at index 0
    // also shows that a parse replaces old steps instead of adding to them.
    EXPECT_EQ(steps[0].expectedMenu, " Main Menu ");
}

TEST(MenuScriptReading, CommentsOnlyHaveNoFrames) {
    std::vector<ScriptStep> steps;
    // The '#b|c' line has a separator and is still a comment. A script without steps is accepted
    // with a budget of 0 and is not an error.
    EXPECT_EQ(ParseMenuScript("# a\n\n#b|c\r\n", steps), 0);
    EXPECT_TRUE(steps.empty());
    EXPECT_EQ(ParseMenuScript("", steps), 0);
}

TEST(MenuScriptReading, RefusedLines) {
    struct Case {
        const char* text;
        const char* error;
    };
    // A bad count is reported with its whole line, a bad action or screenshot name with that field
    // alone. In the two-line case each count fits an int32_t, but their sum of 4,000,000,000 is
    // past 2,147,483,647, so the second line is refused.
    const Case cases[] = {
        {"0|A\n", "Invalid script frame count: 0|A"},  // would never be checked
        {"-3|A\n", "Invalid script frame count: -3|A"},
        {"abc|A\n", "Invalid script frame count: abc|A"},
        {"|A\n", "Invalid script frame count: |A"},
        {"99999999999|A\n", "Invalid script frame count: 99999999999|A"},
        {"2000000000|A\n2000000000|A\n", "Invalid script frame count: 2000000000|A"},  // past the budget's range
        {"5|FLY\n", "Unknown script action: FLY"},
        {"5|a\n", "Unknown script action: a"},           // keywords are case-sensitive
        {"5| A\n", "Unknown script action:  A"},
        {"5|NONE|../escape\n", "Invalid screenshot name: ../escape"},
        {"5|NONE|a..b\n", "Invalid screenshot name: a..b"},
        {"5|NONE|sub/name\n", "Invalid screenshot name: sub/name"},
        {"5|NONE|two words\n", "Invalid screenshot name: two words"},
        {"5|NONE|back\\slash\n", "Invalid screenshot name: back\\slash"},
    };
    // The text is streamed into the failure message because the rows share one expectation and
    // could not be told apart otherwise.
    for (const Case& c : cases) EXPECT_EQ(ParseError(c.text), c.error) << c.text;
    // What is allowed.
    for (const char* ok : {" 5|NONE\n", "+5|A|fade-loading_2.v1\n", "5|NONE|name-wheel-3\n", "7\n", "1|NONE|x\n"})
        EXPECT_EQ(ParseError(ok), "") << ok;
}

TEST(MenuScriptReading, KnownActions) {
    // The runner's own keywords and those other parts act on (built or not).
    for (const char* action :
         {"", "NONE", "A", "B", "X", "Y", "UP", "DOWN", "LEFT", "RIGHT", "START", "STANDINGS", "RACE", "QUIT",
          "DRIVE", "HOLD_A", "HOLD_START", "HOLD_STANDINGS", "TIMESTEP:0.01", "TEST_REALTIME", "HUD:100:0",
          "CHECK_SDL", "CHECK_PROMPTS", "PROMPT:XBOX", "MISSING_ASSETS_TEST", "TEST_CAR:3", "PLATFORM_RIDE",
          "CHECK_SELECTORS:4", "CHECK_FPS_SETTINGS", "EDITOR_GRID", "EDITOR_STATUS:Module placed.", "TEST_VIEW:1,2,3,4,5,6", "FINISH_RACE",
          "ONLINE:HOST", "NAME:Bob", "SPLIT_JOIN", "ARCHIVE_OPEN", "PHOTO_TAKE", "CUSTOM_CUP_CHECK",
          "CUSTOM_CUP_TEST", "MENU_TITLE_CHECK", "FINISH_DIGITS", "FINISH_PLACES", "CHECK_LIGHTING",
          "CHECK_SHADOW", "CHECK_MIRRORS"})
        EXPECT_TRUE(IsKnownScriptAction(action)) << action;
    // An action that takes a value is known only together with its colon: 'TIMESTEP:0.01' passes
    // and 'TIMESTEP' does not. A bare prefix such as 'CHECK_' or a trailing blank is refused as
    // well.
    for (const char* action : {"FLY", "none", "CHECK_", "TIMESTEP", "HUD", "A ", "NAME", "race-camera", "EDITOR_PLACE"})
        EXPECT_FALSE(IsKnownScriptAction(action)) << action;
}

TEST(MenuScriptReading, MissingFileAndNames) {
    kstest::ScratchDir dir;
    // A folder with a script-like name exists, so a check for existence would let it through, and
    // on some platforms even opening it succeeds and just the read fails.
    std::filesystem::create_directories(dir.path() / "a-folder.txt");
    // Neither a missing file nor a folder is a script.
    for (const std::string& path : {std::string("/nonexistent/kestrune/script.txt"), (dir.path() / "a-folder.txt").string()}) {
        // Starts empty so that a load that does not throw fails the comparison below too.
        std::string what;
        try {
            LoadMenuScript(path.c_str());
        } catch (const std::exception& e) {
            what = e.what();
        }
        EXPECT_EQ(what, "Cannot open menu test") << path;
    }
    const auto path = dir.write("scripts/options-persistence.txt", "3|NONE\n4|A\n");
    // 3 + 4 frames give 7. Unlike ParseMenuScript, which fills the vector it is given, this call
    // fills the global gMenuScript.
    EXPECT_EQ(LoadMenuScript(path.c_str()), 7);
    // The folders are cut off. RewriteNamedScript goes by this bare name, so a script behaves the
    // same wherever it is stored.
    EXPECT_EQ(gMenuScript.fileName, "options-persistence.txt");
    EXPECT_EQ(gMenuScript.steps.size(), 2u);
    FreeMenuScript();
    EXPECT_TRUE(gMenuScript.steps.empty());
}

TEST(MenuScriptReading, AppendedStepsContinueTheScript) {
    std::vector<ScriptStep> steps;
    ParseMenuScript("10|NONE\n", steps);
    // The writer fills the caller's vector directly, and its second value is the next free frame,
    // here the budget of the parsed script. 240 frames from 10 end at 249, then 30 from 250 end at
    // 279, which leaves nextFrame at 280.
    ScriptStepWriter writer{steps, 10};
    AppendScriptStep(writer, 240, "A", "Select Car");
    AppendScriptStep(writer, 30, "RIGHT", "Select Car");
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_EQ(steps[1].firstFrame, 10);
    EXPECT_EQ(steps[1].lastFrame, 249);
    EXPECT_EQ(steps[1].expectation, "");
    EXPECT_EQ(steps[1].expectedMenu, "Select Car");
    EXPECT_EQ(steps[2].firstFrame, 250);
    EXPECT_EQ(writer.nextFrame, 280);
}

// ---- the runner in the frame ------------------------------------------------------

class MenuScriptRun : public testing::Test {
protected:
    // The table tests call this by hand for each row, so it has to overwrite what an earlier row
    // left behind. It does not touch the state member: a row that depends on quitRequested or
    // realtime must assign it itself.
    void SetUp() override {
        // A fresh value drops the steps and also takes the progress counters firstOpenStep and
        // checkedSteps back to their start.
        gMenuScript = MENU_SCRIPT();
        std::memset(gLocalInputs, 0, sizeof(gLocalInputs));
        gCurrentStateEngine = nullptr;
        gSession.paused = 0;
        gRaceRequested = false;
        gBenchmarkFinished = false;
        // Scale 1 with offsets 0 is the identity that the end-of-step check insists on. Any test
        // that changes it makes that check throw.
        gUiTransform[0] = 1.0f;
        gUiTransform[1] = gUiTransform[2] = 0.0f;
        SetScreenFade(SCREEN_FADE_NONE);
        options.scripted = true;
        options.interactive = false;
        renderer = CreateRendererFacade(CreateRecordingBackend());
        SetFrameClearColour(renderer, 0x406080);  // a lit frame: the coverage check passes
        // Screenshots go to the relative path build/, which lands in the scratch folder because
        // cwd has made that the current directory.
        std::filesystem::create_directories(dir.path() / "build");
    }
    // Puts the shared globals back for tests that run later in the same process and do not use
    // this fixture.
    void TearDown() override {
        FreeMenuScript();
        DestroyRenderer(renderer);
        gRaceRequested = false;
        gUiTransform[0] = 1.0f;
        gUiTransform[1] = gUiTransform[2] = 0.0f;
    }
    // Parses straight into the global script and sets the frame budget, without a file. It leaves
    // firstOpenStep and checkedSteps alone, so a test that loads a second script after finishing
    // the first has to rewind them. The name matters where a script is recognised by it, as in
    // RewriteNamedScript.
    void Load(const char* text, const char* name = "test.txt") {
        options.frameBudget = ParseMenuScript(text, gMenuScript.steps);
        gMenuScript.fileName = name;
    }
    // Frame steps 9 and 11 of frame `frame`: synthetic input, then the actions
    // after the key repeat.
    void Input(int32_t frame) {
        state.frameCounter = frame;
        LocalInputState& input = gLocalInputs[0];
        // The old buttons are saved before they are cleared. Clearing on each frame is what makes
        // a press end: a held action stays down because the runner sets it again, not because the
        // last value survives.
        input.prevButtons = input.buttons;
        input.buttons = 0;
        std::memset(input.actions, 0, sizeof(input.actions));
        ApplyScriptInput(context);
        RunScriptFirstFrameActions(context);
    }
    // Every frame of the budget through the runner, as the loop does.
    void RunAll() {
        // Stops at the budget or as soon as a quit is requested. A failing check throws out of the
        // loop, so callers that expect one must catch it.
        for (int32_t frame = 0; frame < options.frameBudget && !state.quitRequested; frame++) {
            Input(frame);
            RunScriptEndOfStepChecks(context);
        }
    }
    // Runs one of the check functions on the fixture's context and returns its error text, or an
    // empty string if it passed.
    std::string Failure(void (*fn)(FrameLoopContext&)) {
        try {
            fn(context);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    // The order of these members matters. cwd needs the path of dir, and context refers to state,
    // options, renderer and holder, so each must be declared before its user. Destruction runs
    // backwards, so cwd goes before the folder it points to.
    kstest::ScratchDir dir;
    kstest::ScopedCurrentDir cwd{dir.path()};
    MainLoopState state;
    LaunchOptions options;
    RendererFacade renderer;
    std::unique_ptr<RenderWorldHolder> holder{RenderWorldHolder::Create()};
    // Takes the address of renderer before SetUp has filled it. That works because SetUp assigns
    // to the same member, so the pointer stays good when the renderer is replaced.
    FrameLoopContext context{state, options, &renderer, *holder, nullptr};
};

TEST_F(MenuScriptRun, PressesOfOneFrameAssignTheButtons) {
    // Two steps that start on the same frame (as appended steps can): the last press wins.
    ScriptStepWriter writer{gMenuScript.steps, 0};
    AppendScriptStep(writer, 1, "UP", "");
    // The step is copied because the writer moves on after each append and would not place two
    // steps on frame 0.
    gMenuScript.steps.push_back(gMenuScript.steps[0]);
    gMenuScript.steps[1].action = "LEFT";
    Input(0);
    // 4 is left alone. Had the presses been combined, up's bit 1 would have made it 5.
    EXPECT_EQ(gLocalInputs[0].buttons, 4);
}

TEST_F(MenuScriptRun, PressesAndHeldActions) {
    struct Case {
        const char* script;
        int32_t frame;
        uint16_t buttons;
        int32_t analog;     // the analog byte at 255, -1 none
    };
    // A three-frame step covers frames 0 to 2, so a held action must still be down on frame 2 and
    // gone on frame 3. RACE and QUIT press the same analog byte as A; what sets them apart is the
    // verdict at the end of the run.
    const Case cases[] = {
        {"3|A\n", 0, 0, 0},
        {"3|A\n", 1, 0, -1},          // a press lasts one frame
        {"3|RACE\n", 0, 0, 0},
        {"3|QUIT\n", 0, 0, 0},
        {"3|B\n", 0, 0, 1},
        {"3|X\n", 0, 0, 2},
        {"3|Y\n", 0, 0, 3},
        {"3|START\n", 0, 0x10, -1},
        {"3|STANDINGS\n", 0, 0x20, -1},
        {"3|DOWN\n", 0, 0x02, -1},
        {"3|RIGHT\n", 0, 0x08, -1},
        {"3|HOLD_A\n", 2, 0, 0},      // held to the last frame
        {"3|HOLD_START\n", 2, 0x10, -1},
        {"3|HOLD_STANDINGS\n", 1, 0x20, -1},
        {"3|DRIVE\n", 2, 0x01, -1},
        {"3|DRIVE\n", 3, 0, -1},      // and no longer
        {"1|RIGHT\n", 0, 0x08, -1},
    };
    for (const Case& c : cases) {
        SetUp();
        Load(c.script);
        // Plays from frame 0 up to the frame under test, since a press that ends is only visible
        // after it has been made.
        for (int32_t frame = 0; frame <= c.frame; frame++) Input(frame);
        EXPECT_EQ(gLocalInputs[0].buttons, c.buttons) << c.script << " frame " << c.frame;
        for (int32_t i = 0; i < 8; i++)
            EXPECT_EQ(gLocalInputs[0].actions[i], i == c.analog ? 255 : 0) << c.script << " byte " << i;
        TearDown();
    }
}

TEST_F(MenuScriptRun, HeldBitsJoinTheFramesPress) {
    ScriptStepWriter writer{gMenuScript.steps, 0};
    AppendScriptStep(writer, 1, "UP", "");
    gMenuScript.steps.push_back(gMenuScript.steps[0]);
    gMenuScript.steps[1].action = "DRIVE";
    // Makes DRIVE outlast the one-frame UP while both start on frame 0.
    gMenuScript.steps[1].lastFrame = 5;
    Input(0);
    EXPECT_EQ(gLocalInputs[0].buttons, 0x01);  // up and accelerate are one bit, not two presses
    gMenuScript.steps[0].action = "DOWN";
    // Frame 0 is played a second time with another action, so the runner's starting index goes
    // back to the first step.
    gMenuScript.firstOpenStep = 0;
    Input(0);
    // Down is 0x02 and accelerate 0x01. A held action is combined with the frame's press, whereas
    // a second press replaces the first.
    EXPECT_EQ(gLocalInputs[0].buttons, 0x03);
}

TEST_F(MenuScriptRun, StandingsAreNotHeldOverAMenuOrAPause) {
    // The step spans frames 0 to 4, and each blocking condition is tried on a frame of its own.
    // The hold comes back on frame 2, so the block is judged anew on each frame and does not
    // cancel the step.
    Load("5|HOLD_STANDINGS\n");
    gSession.paused = 1;
    Input(0);
    EXPECT_EQ(gLocalInputs[0].buttons, 0);
    gSession.paused = 0;
    EnterTopLevelMenu();  // an empty menu screen
    Input(1);
    EXPECT_EQ(gLocalInputs[0].buttons, 0);
    gCurrentStateEngine = nullptr;
    Input(2);
    EXPECT_EQ(gLocalInputs[0].buttons, 0x20);
}

TEST_F(MenuScriptRun, TimestepAndHudLimits) {
    struct Case {
        const char* action;
        const char* error;
    };
    // The HUD bounds are inclusive, 50 to 150 for the first value and 0 to 100 for the second. NaN
    // compares false with any number, so a range test that looks for values outside the limits
    // would let it in. The twenty-digit number must be refused, not wrapped into the range.
    const Case cases[] = {
        {"TIMESTEP:0.05", ""},
        {"TIMESTEP:0.001", ""},
        {"TIMESTEP:0", "Invalid test timestep"},
        {"TIMESTEP:0.06", "Invalid test timestep"},
        {"TIMESTEP:-0.01", "Invalid test timestep"},
        {"TIMESTEP:nan", "Invalid test timestep"},
        {"TIMESTEP:", "Invalid test timestep"},
        {"HUD:150:100", ""},
        {"HUD:50:0", ""},
        {"HUD:151:0", "Invalid HUD test settings"},
        {"HUD:49:0", "Invalid HUD test settings"},
        {"HUD:100:101", "Invalid HUD test settings"},
        {"HUD:100:-1", "Invalid HUD test settings"},
        {"HUD:100", "Invalid HUD test settings"},
        {"HUD:100:", "Invalid HUD test settings"},
        {"HUD:x:1", "Invalid HUD test settings"},
        {"HUD:99999999999999999999:0", "Invalid HUD test settings"},
    };
    for (const Case& c : cases) {
        SetUp();
        gPlayerSettings.hud_scale = 100;
        gPlayerSettings.center_hud = 0;
        state.realtime = true;
        // Load stands outside the try on purpose: the reader accepts these actions whatever their
        // value, and the value is judged when the step's first frame runs.
        Load((std::string("2|") + c.action + "\n").c_str());
        std::string error;
        try {
            Input(0);
        } catch (const std::exception& e) {
            error = e.what();
        }
        EXPECT_EQ(error, c.error) << c.action;
        TearDown();
    }
    SetUp();
    state.realtime = true;
    Load("2|TIMESTEP:0.02\n");
    Input(0);
    // A fixed timestep switches real time off and is written to both the loop state and the global
    // gFrameDt, so the two agree from that frame on.
    EXPECT_FALSE(state.realtime);
    EXPECT_FLOAT_EQ(state.fixedStep, 0.02f);
    EXPECT_FLOAT_EQ(gFrameDt, 0.02f);
    Load("2|HUD:120:35\n");
    Input(0);
    EXPECT_EQ(gPlayerSettings.hud_scale, 120);
    EXPECT_EQ(gPlayerSettings.center_hud, 35);
    // The fixture does not restore the player settings, so the values changed here are put back by
    // hand.
    gPlayerSettings.hud_scale = 100;
    gPlayerSettings.center_hud = 0;
}

TEST_F(MenuScriptRun, MissingOwnersNameThemselves) {
    EXPECT_EQ(ks::NotInBuildMessage("Script step 'X'", ks::NotInBuild("the race session")),
              "Script step 'X' needs the race session, which is not available in this build");
    std::string error;
    try {
        // The thrown NotInBuild carries just the name of the absent part. RunNeedingOwner adds
        // which step asked for it and throws the joined text as an error that a runtime_error
        // handler catches.
        RunNeedingOwner("Script step 'SPLIT_JOIN'", [] { throw ks::NotInBuild("the race session"); });
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "Script step 'SPLIT_JOIN' needs the race session, which is not available in this build");
    // Other errors pass unchanged.
    try {
        RunNeedingOwner("Script step 'X'", [] { throw std::runtime_error("Invalid test weapon"); });
    } catch (const std::runtime_error& e) {
        error = e.what();
    }
    EXPECT_EQ(error, "Invalid test weapon");
}

TEST_F(MenuScriptRun, StepChecksPrintTheMenuLineAndCompareTheTitle) {
    Load("2|NONE\n3|DOWN||Main Menu\n");
    testing::internal::CaptureStdout();
    std::string error;
    // The error is caught here so that the output capture is closed before any expectation runs or
    // the test ends.
    try {
        RunAll();
    } catch (const std::exception& e) {
        error = e.what();
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // Steps of 2 and 3 frames end on frames 1 and 4, and the line is printed on the last frame of
    // each. With no menu open the title is empty, hence the two blanks, and the item is -1. The
    // second line appears although its step fails, so printing comes before the title comparison.
    EXPECT_EQ(out, "MENU 1:  item -1, action NONE\nMENU 4:  item -1, action DOWN\n");
    EXPECT_EQ(error, "Expected menu 'Main Menu', got ''");
    EXPECT_EQ(gMenuScript.checkedSteps, 2);  // counted before the title check
}

TEST_F(MenuScriptRun, HudTransformMustBeBackToIdentity) {
    Load("2|NONE\n");
    Input(0);
    // Frame 1 is the last frame of the two-frame step, the one on which its checks run.
    Input(1);
    gUiTransform[1] = 12.0f;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Failure(RunScriptEndOfStepChecks), "HUD transform leaked outside HUD drawing");
    testing::internal::GetCapturedStdout();
    // The transform is checked before the step is counted, unlike the title, which is compared
    // after.
    EXPECT_EQ(gMenuScript.checkedSteps, 0);
}

TEST_F(MenuScriptRun, ExpectationWritesItsScreenshot) {
    Load("1|NONE|first-look\n");
    testing::internal::CaptureStdout();
    RunAll();
    testing::internal::GetCapturedStdout();
    const std::string bmp = kstest::ReadWholeFile(dir.path() / "build/first-look.bmp");
    ASSERT_EQ(bmp.size(), 54u + 640u * 480u * 4u);
    // 0x80 is the low byte of the clear colour 0x406080 from SetUp, and offset 54 is the first
    // byte after the BMP headers.
    EXPECT_EQ(static_cast<uint8_t>(bmp[54]), 0x80);  // blue first
    EXPECT_EQ(gMenuScript.checkedSteps, 1);
    // A black frontend frame does not cover the view.
    SetFrameClearColour(renderer, 0);
    Load("1|NONE|dark-look\n");
    // Loading a script does not rewind the run, so the counters and the frame go back to 0 by hand
    // before the new step can be checked.
    gMenuScript.checkedSteps = 0;
    gMenuScript.firstOpenStep = 0;
    state.frameCounter = 0;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Failure(RunScriptEndOfStepChecks), "Frontend world did not cover the expected viewport");
    testing::internal::GetCapturedStdout();
    // Nor is it checked while a race or a load shows.
    state.raceRunning = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(Failure(RunScriptEndOfStepChecks), "");
    testing::internal::GetCapturedStdout();
}

TEST_F(MenuScriptRun, VerdictAtTheEndOfTheRun) {
    struct Case {
        const char* script;
        int32_t checkedSteps;
        bool quit;
        bool raceRequested;
        const char* error;
        const char* line;
    };
    // A run normally passes when each step was checked. If the last step is QUIT or RACE, one
    // check fewer is enough provided the loop stopped: with two steps, 1 checked and a quit
    // passes, while 0 checked is too early an end. RACE also needs the race request, and a QUIT
    // script whose two steps were both checked without a quit has failed to stop the loop. A last
    // step of A gets no such allowance.
    const Case cases[] = {
        {"", 0, false, false, "", ""},                             // nothing to check
        {"2|NONE\n3|DOWN\n", 2, false, false, "", ""},
        {"2|NONE\n3|DOWN\n", 1, false, false, "Menu flow terminated before its final assertion", ""},
        {"2|NONE\n30|QUIT\n", 1, true, false, "", "PASS original QUIT transition\n"},
        {"2|NONE\n30|QUIT\n", 2, false, false, "Quit confirmation did not stop the desktop loop", ""},
        {"2|NONE\n30|QUIT\n", 0, true, false, "Menu flow terminated before its final assertion", ""},
        {"2|NONE\n30|RACE\n", 1, true, true, "", "PASS original RACE transition\n"},
        {"2|NONE\n30|RACE\n", 1, true, false, "Original frontend did not request a race", ""},
        {"2|NONE\n30|RACE\n", 1, false, true, "Menu flow terminated before its final assertion", ""},
        {"2|NONE\n30|A\n", 1, true, false, "Menu flow terminated before its final assertion", ""},
    };
    for (const Case& c : cases) {
        SetUp();
        Load(c.script);
        // The outcome of a run is planted directly, so each combination can be judged without
        // playing its frames.
        gMenuScript.checkedSteps = c.checkedSteps;
        state.quitRequested = c.quit;
        gRaceRequested = c.raceRequested;
        testing::internal::CaptureStdout();
        EXPECT_EQ(Failure(RunScriptEndOfRunChecks), c.error) << c.script << " " << c.checkedSteps;
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.line) << c.script;
        TearDown();
    }
}

TEST_F(MenuScriptRun, EarlyQuitOnQuitPasses) {
    // The program quits on the QUIT step's first frame: its check never runs.
    Load("2|NONE\n40|QUIT\n");
    testing::internal::CaptureStdout();
    // RunAll cannot be used here, because the quit has to be set between the input and the checks
    // of the same frame. QUIT covers frames 2 to 41: its press lands on frame 2, while its check
    // would be due on frame 41.
    for (int32_t frame = 0; frame < options.frameBudget && !state.quitRequested; frame++) {
        Input(frame);
        if (gLocalInputs[0].actions[0] == 255) state.quitRequested = true;  // the quit the press confirms
        RunScriptEndOfStepChecks(context);
    }
    RunScriptEndOfRunChecks(context);
    const std::string out = testing::internal::GetCapturedStdout();
    // Searched for, not compared whole, because the menu line of the first step is printed before
    // it.
    EXPECT_NE(out.find("PASS original QUIT transition\n"), std::string::npos) << out;
    EXPECT_EQ(gMenuScript.checkedSteps, 1);
}

TEST_F(MenuScriptRun, BenchmarkMustFinish) {
    Load("10|NONE\n");
    options.benchmark = true;
    gMenuScript.checkedSteps = 0;
    // With 0 of 1 steps checked an ordinary script would report an early end. The benchmark has
    // its own message, which shows that its rule is applied instead.
    EXPECT_EQ(Failure(RunScriptEndOfRunChecks), "Benchmark replay did not reach its termination event");
    gBenchmarkFinished = true;  // the benchmark's end is the verdict, whatever was checked
    EXPECT_EQ(Failure(RunScriptEndOfRunChecks), "");
    // TearDown leaves this flag alone, so it is cleared here.
    gBenchmarkFinished = false;
}

TEST_F(MenuScriptRun, AllCarsWalkGetsFourStepsPerSelectableCar) {
    Load("10|NONE\n10|A\n10|A\n10|A\n10|A\n10|B\n10|B\n", "all-cars.txt");
    // Counted from the car table at run time, so the test holds for any number of selectable cars,
    // including none.
    int32_t selectable = 0;
    for (int32_t car = 0; car < gCarCount; car++) selectable += gCarInfo[car].selectable ? 1 : 0;
    const int32_t budget = RewriteNamedScript(options.frameBudget);
    // The first five steps stay, frames 0 to 49, and the last two give way to four steps per car.
    // Each car takes 510 frames and one more frame closes the run: two cars would give 13 steps
    // and 50 + 1020 + 1 = 1071 frames.
    ASSERT_EQ(gMenuScript.steps.size(), 5u + 4u * static_cast<size_t>(selectable));
    EXPECT_EQ(budget, 50 + selectable * 510 + 1);
    if (selectable > 0) {
        EXPECT_EQ(gMenuScript.steps[5].firstFrame, 50);
        EXPECT_EQ(gMenuScript.steps[5].lastFrame, 289);
        EXPECT_EQ(gMenuScript.steps[6].expectedMenu, "Select Track");
        EXPECT_EQ(gMenuScript.steps[8].action, "RIGHT");
    }
    // The walk must reach every selectable car.
    gMenuScript.checkedSteps = static_cast<int32_t>(gMenuScript.steps.size());
    EXPECT_EQ(Failure(RunScriptEndOfRunChecks),
              selectable == 0 ? "" : "Not all currently unlocked cars were loaded");
    // Other scripts keep their steps.
    Load("10|NONE\n10|A\n10|A\n10|A\n10|A\n10|B\n10|B\n", "all-cars-copy.txt");
    // The whole file name has to match. A name that merely begins the same way gets its budget of
    // 70 back unchanged.
    EXPECT_EQ(RewriteNamedScript(70), 70);
    EXPECT_EQ(gMenuScript.steps.size(), 7u);
}

// ---- options of scripted runs ---------------------------------------------------------

class ScriptedRunOptions : public MenuScriptRun {
protected:
    // Calls the option reader the way main would, with writable strings and a closing null pointer
    // that the count leaves out. The pointers lead into args, which must stay unchanged until the
    // call returns. The output flag is written only if nothing was thrown.
    std::string Apply(std::vector<std::string> args, bool* immediate = nullptr) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        try {
            const bool race = ApplyScriptedRunOptions(static_cast<int>(args.size()), argv.data(), options);
            if (immediate) *immediate = race;
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }
    void SetUp() override {
        MenuScriptRun::SetUp();
        ResetLevelTable();
        gMenuRaceOptions = {};
        // Starts at a mode other than 1, so that the 1 found after --race must have been written
        // by the options.
        gSession.gameMode = 10;
    }
};

TEST_F(ScriptedRunOptions, RaceStartsOnTheFirstFrame) {
    Load("3|DRIVE\n");
    EnterTopLevelMenu();  // an empty menu screen
    bool immediate = false;
    // Planted on an input other than the first, to show that starting a race resets held actions
    // beyond player 0; -1 means none.
    gLocalInputs[2].heldAction = 5;
    EXPECT_EQ(Apply({"kestrune", "--test-menu", "race.txt", "--race", "track_03", "1", "1", "1"}, &immediate), "");
    EXPECT_TRUE(immediate);
    EXPECT_TRUE(gRaceRequested);
    // The menu opened above has to be gone, or it would still be the current state when the race
    // starts on the first frame.
    EXPECT_EQ(gCurrentStateEngine, nullptr);
    EXPECT_EQ(gMenuRaceOptions.track, 3);
    EXPECT_EQ(gMenuRaceOptions.reverse, 1);
    EXPECT_EQ(gMenuRaceOptions.mirror, 1);
    EXPECT_EQ(gSession.gameMode, 1);
    EXPECT_EQ(gLocalInputs[2].heldAction, -1);
    EXPECT_EQ(Apply({"kestrune", "--test-menu", "race.txt", "--race", "nowhere"}), "Unknown test track");
}

TEST_F(ScriptedRunOptions, BenchmarkReplayNeedsARaceAndOnePlainStep) {
    // One message covers the whole rule. The cases below break one condition at a time: no --race,
    // no replay file, a screenshot name, a second step, and an action other than NONE.
    const std::string refused = "Benchmark replay requires --test-menu with one assertion-free NONE step and --race";
    Load("10|NONE\n");
    EXPECT_EQ(Apply({"kestrune", "--test-menu", "b.txt", "--benchmark-replay", "input.gauge"}), refused);
    EXPECT_EQ(Apply({"kestrune", "--test-menu", "b.txt", "--race", "0", "--benchmark-replay"}), refused);
    Load("10|NONE|bench\n");
    EXPECT_EQ(Apply({"kestrune", "--test-menu", "b.txt", "--race", "0", "--benchmark-replay", "input.gauge"}),
              refused);
    Load("10|NONE\n10|NONE\n");
    EXPECT_EQ(Apply({"kestrune", "--test-menu", "b.txt", "--race", "0", "--benchmark-replay", "input.gauge"}),
              refused);
    Load("10|A\n");
    EXPECT_EQ(Apply({"kestrune", "--test-menu", "b.txt", "--race", "0", "--benchmark-replay", "input.gauge"}),
              refused);
    // A refused command line must leave the option off, so it may be set only once the conditions
    // have been met.
    EXPECT_FALSE(options.benchmark);
}

// ---- frame capture --------------------------------------------------------------------

TEST(FrameCapture, BmpLayout) {
    std::vector<uint8_t> rgba(640 * 480 * 4, 0);
    rgba[0] = 0x11;   // red
    rgba[1] = 0x22;   // green
    rgba[2] = 0x33;   // blue
    rgba[3] = 0x44;   // alpha
    const std::vector<uint8_t> bmp = EncodeCaptureBmp(640, 480, rgba);
    // 14 bytes of file header, 40 of info header and 640 * 480 * 4 = 1,228,800 bytes of pixels.
    ASSERT_EQ(bmp.size(), 1228854u);
    // Reads four bytes with the lowest first. The top byte is widened to unsigned before the shift
    // so that a value of 0x80 or more does not reach the sign bit of an int. The height bytes 20
    // FE FF FF give 0xFFFFFE20, which is -480 when read as signed.
    auto u32 = [&](size_t at) { return bmp[at] | bmp[at + 1] << 8 | bmp[at + 2] << 16 | uint32_t(bmp[at + 3]) << 24; };
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(u32(2), 1228854u);
    EXPECT_EQ(u32(10), 54u);
    EXPECT_EQ(u32(14), 40u);
    EXPECT_EQ(u32(18), 640u);
    EXPECT_EQ(static_cast<int32_t>(u32(22)), -480);  // top row first
    EXPECT_EQ(bmp[26] | bmp[27] << 8, 1);
    EXPECT_EQ(bmp[28] | bmp[29] << 8, 32);
    // The remaining header fields stay 0, among them the compression field, where 0 stands for
    // plain uncompressed pixels.
    for (size_t at = 30; at < 54; at++) EXPECT_EQ(bmp[at], 0) << at;
    EXPECT_EQ(bmp[54], 0x33);  // blue, green, red, alpha
    EXPECT_EQ(bmp[55], 0x22);
    EXPECT_EQ(bmp[56], 0x11);
    EXPECT_EQ(bmp[57], 0x44);
}

TEST(FrameCapture, CountsPixelsWithAnyColour) {
    // Five pixels of four bytes: opaque black, then one each with just blue, green or red at 1,
    // then all zero. The middle three count, so the smallest non-zero value is enough.
    const std::vector<uint8_t> rgba = {0, 0, 0, 255, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(CountNonBlackPixels(rgba), 3u);  // alpha alone does not count
}

TEST(FrameCapture, CoverageFailsOnlyWhileNoFadeRuns) {
    kstest::ScratchDir dir;
    kstest::ScopedCurrentDir cwd(dir.path());
    std::filesystem::create_directories("build");
    RendererFacade renderer = CreateRendererFacade(CreateRecordingBackend());
    SetFrameClearColour(renderer, 0);
    // Walks the modes as numbers, so it relies on SCREEN_FADE_NONE being the first and
    // SCREEN_FADE_BLACK the last of a gapless range.
    for (int mode = SCREEN_FADE_NONE; mode <= SCREEN_FADE_BLACK; mode++) {
        gScreenFadeMode = mode;
        gCaptureFilePath = "build/fade.bmp";
        bool failed = false;
        try {
            CaptureFrameToBmp(renderer, true);
        } catch (const std::runtime_error& e) {
            failed = true;
            EXPECT_STREQ(e.what(), "Frontend world did not cover the expected viewport");
        }
        // The frame is black in each round. That is an error when no fade is under way or a
        // fade-in has finished, but expected while a fade darkens the picture.
        EXPECT_EQ(failed, mode == SCREEN_FADE_NONE || mode == SCREEN_FADE_IN_DONE) << mode;
        // The file is written before the coverage check throws, so a failed run leaves its picture
        // behind to look at.
        EXPECT_EQ(kstest::ReadWholeFile("build/fade.bmp").size(), 1228854u);  // written either way
        gScreenFadeMode = mode;
        // With false the coverage check is off, and a black frame passes in each mode.
        EXPECT_NO_THROW(CaptureFrameToBmp(renderer, false));
    }
    // Two thirds lit is enough.
    gScreenFadeMode = SCREEN_FADE_NONE;
    // A green value of 1 is nearly black but fills the frame, so each pixel counts as lit. The
    // check asks for any colour, not for brightness.
    SetFrameClearColour(renderer, 0x000100);
    EXPECT_NO_THROW(CaptureFrameToBmp(renderer, true));
    // The capture path is global, so the default is put back for later tests.
    gCaptureFilePath = kDefaultCaptureFilePath;
    DestroyRenderer(renderer);
}

} // namespace
