/*
 * Runs the screen transitions, the fade and the deferred loads frame by frame, with the services
 * behind them replaced by fakes that write each call to a log. A test sets the program's globals
 * and the MainLoopState, runs frames, then compares the log and the state with what it expects, so
 * the order of calls is checked as well as the result. The fakes read their answers from gFake at
 * call time. Since the globals are shared by the whole program, the fixture resets them before and
 * after a test, and tests with several cases repeat that reset by hand.
 */
#include "app/screen_transitions.h"

#include "app/frame_loop.h"
#include "app/input.h"
#include "app/launch_options.h"
#include "editor/editor_services.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/message_pages.h"
#include "frontend/world/frontend_world.h"
#include "frontend/state_engine.h"
#include "level/level_table.h"
#include "level/render_world.h"
#include "online/online_services.h"
#include "platform/frame_clock.h"
#include "race/race_services.h"
#include "replay/replay_services.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// What the fakes answer, and the calls they saw.
struct FakeWorld {
    // Calls in the order they came, with arguments written into the text where a test needs them.
    std::vector<std::string> calls;
    bool introInstalled = true;
    // AdvanceChampionship's answer: non-zero when another round follows, 0 after the last one.
    int advanceChampionship = 1;
    bool chooseBackdropFrontend = true;
    // StartQueuedReplay's answer: true lets the load go on to LoadRace, false sends it back to the
    // menus.
    bool queuedReplayLoads = true;
    std::string loadRaceError;         // LoadRace throws it when not empty
    std::string brokenBackdrop;        // LoadFrontendWorld throws for this backdrop folder
    // The clock stands still unless a test moves it, so times can be compared exactly. It starts
    // at 1000 s, away from the epoch that a default-made time_point holds.
    Clock::time_point now = Clock::time_point(std::chrono::seconds(1000));
};
FakeWorld gFake;

// Stand-ins for the two screens the transitions enter.
class CNamedScreen final : public CStateEngine {
public:
    // Being constexpr lets the two screens below be constinit.
    constexpr explicit CNamedScreen(const wchar_t* name) : name_(name) {}
    const wchar_t* GetName() override { return name_; }
    int32_t Process() override { return 1; }

private:
    const wchar_t* name_;
};
// Initialised at compile time, so they do not depend on the order of static initialisation. The
// tests tell the screens apart by address.
constinit CNamedScreen gTopLevelScreen{L"TopLevelMenu"}, gSplashScreen{L"SplashScreen"};
CStateEngine* TopLevelScreen() { return &gTopLevelScreen; }
CStateEngine* SplashScreen() { return &gSplashScreen; }

void Record(const std::string& call) { gFake.calls.push_back(call); }

// Makes a fake that logs its own name. The lambda has no parameters and no result, so services
// that take arguments or return an answer are written out by hand below.
#define FAKE(name) [] { Record(#name); }

// Builds the whole table anew, so a test may overwrite single entries after SetUp without touching
// the next test. Answers come from gFake when the fake is called, which lets a test change them
// after the table is installed.
TRANSITION_SERVICES MakeFakes() {
    TRANSITION_SERVICES f{};
    f.SetupRaceForMode = FAKE(SetupRaceForMode);
    // The call is logged before the throw, so a failed load still shows in the log.
    f.LoadRace = [](RenderWorldHolder&) {
        Record("LoadRace");
        if (!gFake.loadRaceError.empty()) throw std::runtime_error(gFake.loadRaceError);
    };
    // The suffix shows whether the transition flag for the background race was set at the moment
    // of the call, which tells the freeing of that race from the freeing of the player's.
    f.FreeRace = [](RenderWorldHolder&) { Record(gBackgroundRaceTransition ? "FreeRace background" : "FreeRace"); };
    f.ResetRaceState = FAKE(ResetRaceState);
    f.HandleRaceEndRequest = [](int request) { Record("HandleRaceEndRequest " + std::to_string(request)); };
    f.AdvanceChampionship = [] {
        Record("AdvanceChampionship");
        return gFake.advanceChampionship;
    };
    f.CreateBackgroundRace = FAKE(CreateBackgroundRace);
    f.StartBackgroundRace = FAKE(StartBackgroundRace);
    f.EnterBackgroundRaceContext = FAKE(EnterBackgroundRaceContext);
    f.LeaveBackgroundRaceContext = FAKE(LeaveBackgroundRaceContext);
    // Modes 2 and 3 are the ones with a race behind the menus. This query and the next are left
    // out of the log, so the expected lists hold only calls that do something.
    f.IsBackdropRaceMode = [] { return gBackdropMode == 2 || gBackdropMode == 3; };
    // The text carries the mode, so a test can see from gBackdropStateSnapshot which mode was
    // current when the snapshot was taken.
    f.GetBackdropStateString = [] { return std::string("backdrop ") + std::to_string(gBackdropMode); };
    f.PickBackdropLevel = [](bool changed) { Record(std::string("PickBackdropLevel ") + (changed ? "1" : "0")); };
    f.ChooseBackdropFrontendLevel = [] {
        Record("ChooseBackdropFrontendLevel");
        return gFake.chooseBackdropFrontend;
    };
    f.ReturnToSplitScreenMenu = FAKE(ReturnToSplitScreenMenu);
    f.LoadPodiumAssets = FAKE(LoadPodiumAssets);
    f.ResetCameras = FAKE(ResetCameras);
    // A null camera is enough here, because the AttachFrontendCamera fake ignores its pointer.
    f.AllocCamera = [](int kind) -> CAMERA* {
        Record("AllocCamera " + std::to_string(kind));
        return nullptr;
    };
    f.UnloadLevel = FAKE(UnloadLevel);
    f.LoadRenderWorld = [](RenderWorldHolder&, const std::string& path) { Record("LoadRenderWorld " + path); };
    f.IndexLevelOverrides = [](const char* folder, bool reversed) {
        Record(std::string("IndexLevelOverrides ") + folder + (reversed ? " reversed" : ""));
    };
    f.RefreshOverriddenTextures = FAKE(RefreshOverriddenTextures);
    f.IsIntroInstalled = [] { return gFake.introInstalled; };
    f.SetProjectionDepth = [](float nearZ, float farZ) {
        Record("SetProjectionDepth " + std::to_string(int(nearZ)) + " " + std::to_string(int(farZ)));
    };
    f.LoadTexturePage = [](const char* path, int32_t slot) {
        Record("LoadTexturePage " + std::to_string(slot) + " " + path);
        return 1;
    };
    f.LoadFrontendLevelSettings = FAKE(LoadFrontendLevelSettings);
    // Compares the level name at the time of the call, so a second try after the name went back to
    // the stock level can succeed. As in LoadRace, the attempt is logged before it throws.
    f.LoadFrontendWorld = [](RenderWorldHolder&) {
        Record("LoadFrontendWorld");
        if (gFrontendLevelName == gFake.brokenBackdrop) throw std::runtime_error("Cannot load frontend world");
    };
    f.AttachFrontendCamera = [](CAMERA*) { Record("AttachFrontendCamera"); };
    // Logs hundredths of a second. The added 0.5 rounds, so 0.85 s is logged as 85 even if the
    // product falls just short of it.
    f.SetFrontendCameraMoveTime = [](float seconds) {
        Record("SetFrontendCameraMoveTime " + std::to_string(int(seconds * 100.0f + 0.5f)));
    };
    f.JumpFrontendCamera = [](int index) { Record("JumpFrontendCamera " + std::to_string(index)); };
    f.MoveFrontendCamera = [](int index) { Record("MoveFrontendCamera " + std::to_string(index)); };
    f.UpdateFrontendCamera = FAKE(UpdateFrontendCamera);
    f.InitMenu = [](MENU_STATE&) { Record("InitMenu"); };
    // Has to set the current screen as the log alone is not enough: with no screen, race, podium
    // or editor request the next frame would ask to quit.
    f.EnterTopLevelMenu = [] {
        Record("EnterTopLevelMenu");
        gCurrentStateEngine = TopLevelScreen();
    };
    f.EnterSplashScreen = [] {
        Record("EnterSplashScreen");
        gCurrentStateEngine = SplashScreen();
    };
    f.LoadLoadingScreen = FAKE(LoadLoadingScreen);
    f.ReportContentError = kGameTransitionServices.ReportContentError;  // its line is part of the behaviour
    f.StartIntroSequence = [](RenderWorldHolder&) { Record("StartIntroSequence"); };
    // 1 means the intro is over, so it ends on its first frame unless a test swaps in a fake that
    // returns 0.
    f.UpdateIntroFrame = [](int) { return 1; };
    f.EndIntroSequence = FAKE(EndIntroSequence);
    f.StartTrackMusic = [](int restart) { Record("StartTrackMusic " + std::to_string(restart)); };
    f.StartFrontendMusic = [](AudioSystem*) { Record("StartFrontendMusic"); };
    f.StopAllSounds = FAKE(StopAllSounds);
    f.StopMusic = [](AudioSystem*) { Record("StopMusic"); };
    f.ResetOnlineSession = FAKE(ResetOnlineSession);
    f.ApplyPendingOnlineRaceSettings = FAKE(ApplyPendingOnlineRaceSettings);
    f.ReturnOnlineRaceToLobby = FAKE(ReturnOnlineRaceToLobby);
    // Keeps the request's bookkeeping: 1 opens the editor and -1 leaves it inactive. The request
    // is cleared in both cases, which is what the editor test waits for when it leaves.
    f.OpenTrackEditor = [] {
        Record("OpenTrackEditor");
        gEditorActive = gEditorRequest > 0;
        gEditorRequest = 0;
    };
    f.CloseTrackEditor = FAKE(CloseTrackEditor);
    f.ReturnFromEditorTestDrive = FAKE(ReturnFromEditorTestDrive);
    f.StartQueuedReplay = [] {
        Record("StartQueuedReplay");
        return gFake.queuedReplayLoads;
    };
    f.SavePlayerSettings = [](const char* path) { Record(std::string("SavePlayerSettings ") + path); };
    f.Now = [] { return gFake.now; };
    return f;
}

// Puts the globals that the transitions read or write into a quiet state: no requests, no online
// session, no current screen and a finished fade-in. It empties gSession too, so the callers set
// the level and mode after it.
void ResetGlobals() {
    gRaceRequested = false;
    gRaceEndRequest = 0;
    gPodiumPending = false;
    gBackgroundRaceActive = false;
    gBackgroundRaceTransition = false;
    gPlaybackStepping = false;
    gEditorRequest = 0;
    gEditorActive = false;
    gEditorTestDriveActive = false;
    gCurrentStateEngine = nullptr;
    gBackdropChangeRequested = false;
    gBackdropMode = 0;
    gBackdropStateSnapshot.clear();
    gBackdropTrackName.clear();
    gFrontendLevelName = "frontend";
    gFrontendLevelSetting = "frontend";
    gOnlineSessionActive = false;
    gInOnlineRace = false;
    gSession = {};
    gRaceSetup = {};
    gScreenFadeMode = SCREEN_FADE_IN_DONE;
    gScreenFadeAmount = 1.2f;
    std::memset(gLocalInputs, 0, sizeof(gLocalInputs));
    // The memset leaves 0 in both fields, while "no action" is -1, the value Frame also writes.
    for (LocalInputState& input : gLocalInputs) input.menuAction = input.heldAction = -1;
}

class ScreenTransitions : public testing::Test {
protected:
    // Also called by hand inside tests to give each case a fresh start, so it must reset
    // everything a previous case may have changed.
    void SetUp() override {
        gFake = FakeWorld();
        gTransitionServices = MakeFakes();
        ResetGlobals();
        ResetLevelTable();
        // Level 13 and mode 10 are the session values of the menus; the tests expect them back
        // whenever a race or the editor is left. They come after ResetGlobals, which would wipe
        // them.
        gSession.levelIndex = 13;
        gSession.gameMode = 10;
        // Assigned in place, because context refers to these same two objects.
        state = MainLoopState();
        options = LaunchOptions();
        // The holder is made once per fixture object, so a repeated SetUp has to empty the world
        // left by the last case.
        holder->Reset();
    }
    // Puts the game's own services and quiet globals back, so tests elsewhere in the program do
    // not run on the fakes.
    void TearDown() override {
        gTransitionServices = kGameTransitionServices;
        ResetGlobals();
        ResetLevelTable();
        gSession.levelIndex = 13;
        gSession.gameMode = 10;
    }

    // One frame as the loop runs it: menu codes cleared, transitions, the fade
    // (not while a load is pending), deferred loads.
    void Frame() {
        // A fixed step of 1/60 s turns the fade and slide times into frame counts the tests can
        // check.
        gFrameDt = 1.0f / 60.0f;
        // Only the menu codes are cleared; buttons and actions stay as set, which is how a test
        // holds a key down. A test that sets menuAction must call RunScreenTransitions directly,
        // since Frame would erase it first.
        for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
        RunScreenTransitions(context);
        if (state.loadingCountdown == 0) UpdateScreenFade();
        // Runs in the same frame as the transitions, so a countdown they set to 2 already stands
        // at 1 when Frame returns.
        RunDeferredLoad(context);
    }
    // Frames until `done` holds (at most `limit`); the number run.
    template <typename Done>
    int FramesUntil(Done done, int limit = 1000) {
        int frames = 0;
        // The condition is tested before each frame, so 0 frames run if it holds already, and a
        // condition that is constantly false runs exactly `limit` frames. Reaching the limit is no
        // failure by itself; the caller has to check the state afterwards.
        while (!done() && frames < limit) {
            Frame();
            frames++;
        }
        return frames;
    }
    bool Called(const std::string& call) const {
        return std::find(gFake.calls.begin(), gFake.calls.end(), call) != gFake.calls.end();
    }
    int CallCount(const std::string& call) const {
        return static_cast<int>(std::count(gFake.calls.begin(), gFake.calls.end(), call));
    }
    // The calls from `first` on (the whole log when it was not called).
    std::vector<std::string> CallsFrom(const std::string& first) const {
        auto at = std::find(gFake.calls.begin(), gFake.calls.end(), first);
        // Falling back to the whole log makes the failed comparison print what was really called.
        if (at == gFake.calls.end()) at = gFake.calls.begin();
        return std::vector<std::string>(at, gFake.calls.end());
    }
    // True when the transition stored the current time as the last frame's, so that a long load
    // does not count as one huge frame step.
    bool FrameTimeReset() const { return state.lastFrameTime == gFake.now; }

    MainLoopState state;
    LaunchOptions options;
    std::unique_ptr<RenderWorldHolder> holder{RenderWorldHolder::Create()};
    // Built from the members above, which must therefore be declared before it. It is made once
    // and refers to them for the fixture's whole life.
    FrameLoopContext context{state, options, nullptr, *holder, nullptr};
};

// The frontend as a race end, a failed load or the editor's return rebuild it.
const std::vector<std::string> kFrontendRebuild = {
    "IndexLevelOverrides levels/frontend", "RefreshOverriddenTextures", "LoadFrontendLevelSettings",
    "LoadRenderWorld levels/frontend", "SetProjectionDepth 4 10000", "LoadTexturePage 82 gfx/envfront.bmp",
    "LoadTexturePage 85 cars/misc/carbox1.bmp", "LoadTexturePage 86 cars/misc/carbox2.bmp",
    "LoadTexturePage 87 cars/misc/carbox3.bmp", "ResetCameras", "AllocCamera 1", "AttachFrontendCamera",
    "SetFrontendCameraMoveTime 85", "JumpFrontendCamera 1", "MoveFrontendCamera 14", "LoadFrontendWorld",
};

// Takes the first list by value and appends to that copy, so shared lists such as kFrontendRebuild
// stay unchanged.
std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// ---- startup slides, intro and press start ------------------------------------

TEST_F(ScreenTransitions, HeldSkipPassesOneSlideOnly) {
    struct Case {
        const char* name;
        uint16_t buttons;
        uint8_t a;
    };
    // 31 is the smallest value past the threshold of 30, and the two cases show that the button
    // and the action each skip on their own.
    const Case cases[] = {{"START", 0x10, 0}, {"A above 30", 0, 31}};
    for (const Case& c : cases) {
        // A fresh start for each case, on top of the pair that gtest runs around the whole test.
        SetUp();
        state.startupPhase = 1;
        SetScreenFade(SCREEN_FADE_IN);
        // Set once and left alone: Frame does not clear it, so the key counts as held for the rest
        // of the case.
        gLocalInputs[0].buttons = c.buttons;
        gLocalInputs[0].actions[0] = c.a;
        // The press starts the first slide's fade-out at once...
        Frame();
        EXPECT_TRUE(state.slideFading) << c.name;
        FramesUntil([&] { return state.slideIndex == 1; });
        EXPECT_EQ(state.slideIndex, 1) << c.name;
        // ...and held, it does not skip the second: that one waits for its time.
        const int frames = FramesUntil([&] { return state.slideFading; });
        // 2.6 s is 156 frames. If the held key counted as a new press, the second slide would
        // start fading after about one frame.
        EXPECT_GE(frames * (1.0f / 60.0f), 2.6f) << c.name;
        EXPECT_EQ(state.slideIndex, 1) << c.name;
        TearDown();
    }
}

TEST_F(ScreenTransitions, ReleasedAndPressedAgainSkipsAgain) {
    state.startupPhase = 1;
    SetScreenFade(SCREEN_FADE_IN_DONE);
    gLocalInputs[0].actions[0] = 30;  // not past the dead zone
    // The condition is constantly false, so this simply runs ten frames.
    FramesUntil([&] { return false; }, 10);
    EXPECT_FALSE(state.slideFading);
    gLocalInputs[0].actions[0] = 255;
    FramesUntil([&] { return state.slideIndex == 1; });
    gLocalInputs[0].actions[0] = 0;
    // One frame with the key up is needed before a press counts again. The second slide must not
    // start fading on that frame either.
    Frame();
    EXPECT_FALSE(state.slideFading);
    // The new press uses the button instead of the action, since both serve the same skip.
    gLocalInputs[0].buttons = 0x10;
    Frame();
    EXPECT_TRUE(state.slideFading);
}

TEST_F(ScreenTransitions, SlideFadesOutAfterItsTime) {
    state.startupPhase = 1;
    SetScreenFade(SCREEN_FADE_IN);
    FramesUntil([&] { return false; }, 159);  // 2.65 s
    // With the check two frames later this pins the slide's time between 159 and 161 frames. The
    // fade-in has long finished by now, so the slide is waiting on its own time.
    EXPECT_FALSE(state.slideFading);
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_IN_DONE);
    FramesUntil([&] { return false; }, 2);    // 2.6833 s
    EXPECT_TRUE(state.slideFading);
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_OUT);
}

TEST_F(ScreenTransitions, SkipDuringFadeInFadesOutFromWhereItStood) {
    state.startupPhase = 1;
    SetScreenFade(SCREEN_FADE_IN);
    FramesUntil([&] { return false; }, 3);
    const float stood = gScreenFadeAmount;
    ASSERT_GT(stood, 0.0f);
    ASSERT_LT(stood, 1.0f);
    gLocalInputs[0].buttons = 0x10;
    // Called without the rest of the frame, because UpdateScreenFade would move the amount before
    // it can be compared. A fade-out that started from full brightness would make the picture
    // jump.
    RunScreenTransitions(context);
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_OUT);
    EXPECT_EQ(gScreenFadeAmount, stood);
}

TEST_F(ScreenTransitions, TwoSlidesLeadToTheIntroWhenInstalled) {
    state.startupPhase = 1;
    SetScreenFade(SCREEN_FADE_IN);
    FramesUntil([&] { return state.startupPhase != 1; });
    EXPECT_EQ(state.slideIndex, 2);
    EXPECT_TRUE(Called("StartIntroSequence"));
    EXPECT_FALSE(Called("EnterSplashScreen"));
    // The intro (ending at once here) fades out; at black the frontend comes
    // up behind the press-start screen, camera on viewpoint 0.
    gFake.now += std::chrono::seconds(1);
    FramesUntil([&] { return state.startupPhase == 0; });
    EXPECT_EQ(state.startupPhase, 0);
    // Differs from kFrontendRebuild: page 82 is not loaded, both camera calls use viewpoint 0, and
    // the camera is updated once before LoadFrontendWorld. The screen is entered only after the
    // world has loaded.
    const std::vector<std::string> expected = {
        "EndIntroSequence", "IndexLevelOverrides levels/frontend", "RefreshOverriddenTextures",
        "LoadFrontendLevelSettings", "LoadRenderWorld levels/frontend", "SetProjectionDepth 4 10000",
        "LoadTexturePage 85 cars/misc/carbox1.bmp", "LoadTexturePage 86 cars/misc/carbox2.bmp",
        "LoadTexturePage 87 cars/misc/carbox3.bmp", "ResetCameras", "AllocCamera 1", "AttachFrontendCamera",
        "SetFrontendCameraMoveTime 85", "JumpFrontendCamera 0", "MoveFrontendCamera 0", "UpdateFrontendCamera",
        "LoadFrontendWorld", "InitMenu", "EnterSplashScreen", "StartTrackMusic 1",
    };
    EXPECT_EQ(CallsFrom("EndIntroSequence"), expected);
    EXPECT_EQ(gCurrentStateEngine, SplashScreen());
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_IN);
    EXPECT_EQ(gSession.levelIndex, 13);
    EXPECT_EQ(gSession.gameMode, 10);
    // The clock moved on by one second after the slides, so a time stored when the intro began
    // would not match here.
    EXPECT_TRUE(FrameTimeReset());
    // The press-start screen is a screen: the program does not quit.
    FramesUntil([&] { return false; }, 30);
    EXPECT_FALSE(state.quitRequested);
}

TEST_F(ScreenTransitions, TwoSlidesLeadToPressStartWithoutIntro) {
    gFake.introInstalled = false;
    state.startupPhase = 1;
    SetScreenFade(SCREEN_FADE_IN);
    FramesUntil([&] { return state.startupPhase != 1; });
    EXPECT_EQ(state.startupPhase, 0);
    EXPECT_EQ(state.slideIndex, 2);
    EXPECT_FALSE(Called("StartIntroSequence"));
    // The whole log is compared, which shows that nothing of the frontend is loaded on this path;
    // only the menu, the camera and the music are set up.
    const std::vector<std::string> expected = {"InitMenu", "EnterSplashScreen", "JumpFrontendCamera 0",
                                               "MoveFrontendCamera 0", "UpdateFrontendCamera", "StartTrackMusic 1"};
    EXPECT_EQ(gFake.calls, expected);
    EXPECT_EQ(gCurrentStateEngine, SplashScreen());
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_IN);
    EXPECT_TRUE(FrameTimeReset());
}

TEST_F(ScreenTransitions, IntroEndsEarlyOnAMenuAction) {
    // 0 means the intro is still running, so the menu action is the only thing left that can end
    // it.
    gTransitionServices.UpdateIntroFrame = [](int) { return 0; };
    state.startupPhase = 2;
    SetScreenFade(SCREEN_FADE_IN_DONE);
    FramesUntil([&] { return false; }, 20);
    EXPECT_EQ(state.startupPhase, 2);  // the intro runs on
    gLocalInputs[0].menuAction = MENU_CONFIRM;
    // Frame would clear the menu action before the transitions could see it.
    RunScreenTransitions(context);
    // Phase 2 is the running intro and phase 3 its fade-out; the frontend comes up from phase 3
    // once the screen is black.
    EXPECT_EQ(state.startupPhase, 3);
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_OUT);
}

TEST_F(ScreenTransitions, IntroWithARaceBehindTheMenusLoadsIt) {
    gBackdropMode = 2;
    // Starts right at the point where the intro has faded to black, so a single call handles its
    // end.
    state.startupPhase = 3;
    SetScreenFade(SCREEN_FADE_BLACK);
    RunScreenTransitions(context);
    // No frontend level is loaded, because the race will be the backdrop. The press-start screen
    // is entered before the race is created, so a screen exists while the load is pending.
    const std::vector<std::string> expected = {"EndIntroSequence", "InitMenu", "EnterSplashScreen",
                                               "CreateBackgroundRace", "LoadLoadingScreen"};
    EXPECT_EQ(gFake.calls, expected);
    EXPECT_EQ(state.startupPhase, 0);
    EXPECT_TRUE(state.backgroundLoadPending);
    // Still the full 2, as RunDeferredLoad has not run yet.
    EXPECT_EQ(state.loadingCountdown, 2);
    EXPECT_TRUE(FrameTimeReset());
}

TEST_F(ScreenTransitions, PressStartWithARaceBehindTheMenus) {
    gBackdropMode = 3;
    OpenPressStart(context);
    const std::vector<std::string> expected = {"InitMenu", "EnterSplashScreen", "CreateBackgroundRace",
                                               "LoadLoadingScreen"};
    EXPECT_EQ(gFake.calls, expected);
    EXPECT_TRUE(state.backgroundLoadPending);
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_IN);
    // Two frames later the background race is loaded and started.
    gFake.calls.clear();
    // The first frame takes the countdown from 2 to 1 and the second one loads.
    FramesUntil([&] { return !state.backgroundLoadPending; });
    // StartQueuedReplay is missing here: a queued replay is asked for only when the player's own
    // race loads.
    const std::vector<std::string> loaded = {"LoadRace", "StartBackgroundRace"};
    EXPECT_EQ(gFake.calls, loaded);
    EXPECT_FALSE(gBackgroundRaceTransition);
    // The snapshot is up to date once the race runs, so it names mode 3.
    EXPECT_EQ(gBackdropStateSnapshot, "backdrop 3");
}

// ---- race start -----------------------------------------------------------------

TEST_F(ScreenTransitions, NoScreenAndNoRaceQuits) {
    struct Case {
        const char* name;
        bool screen, podium, editorRequest, raceRequested;
        bool quits;
    };
    // The first row has nothing to show or wait for and must quit. Each other row sets one single
    // thing, which proves that it keeps the program running on its own.
    const Case cases[] = {
        {"nothing left", false, false, false, false, true},
        {"a screen", true, false, false, false, false},
        {"the podium", false, true, false, false, false},
        {"an editor request", false, false, true, false, false},
        {"a race request", false, false, false, true, false},
    };
    for (const Case& c : cases) {
        SetUp();
        gCurrentStateEngine = c.screen ? TopLevelScreen() : nullptr;
        gPodiumPending = c.podium;
        gEditorRequest = c.editorRequest ? 1 : 0;
        gRaceRequested = c.raceRequested;
        RunScreenTransitions(context);
        EXPECT_EQ(state.quitRequested, c.quits) << c.name;
        TearDown();
    }
}

TEST_F(ScreenTransitions, RaceStartWaitsForBlack) {
    gRaceRequested = true;
    Frame();
    EXPECT_TRUE(state.raceFadeStarted);
    EXPECT_FALSE(state.raceRunning);
    // The camera starts moving on the very frame the fade starts, so the flight is seen while the
    // picture darkens.
    const std::vector<std::string> swoop = {"SetFrontendCameraMoveTime 25", "MoveFrontendCamera 16"};
    EXPECT_EQ(gFake.calls, swoop);
    const int frames = FramesUntil([&] { return gScreenFadeMode == SCREEN_FADE_BLACK; });
    // 0.3 s is 18 frames at 60 a second. The first Frame above already used one, and 16 leaves one
    // more for rounding.
    EXPECT_GE(frames, 16);  // the fade-out takes 0.3 s
    EXPECT_FALSE(state.raceRunning);
    // Called alone, so that the countdown can be seen at its starting value of 2 below.
    RunScreenTransitions(context);
    EXPECT_TRUE(state.raceRunning);
    const std::vector<std::string> started = {"SetFrontendCameraMoveTime 25", "MoveFrontendCamera 16",
                                              "SetupRaceForMode", "LoadLoadingScreen"};
    EXPECT_EQ(gFake.calls, started);
    EXPECT_EQ(state.loadingCountdown, 2);
    EXPECT_FALSE(state.raceFadeStarted);
    // The race loads behind the loading screen at the end of the next frame.
    gFake.calls.clear();
    // Takes the countdown from 2 to 1 and must load nothing yet, which leaves a frame to show the
    // loading screen.
    RunDeferredLoad(context);
    EXPECT_TRUE(gFake.calls.empty());
    Frame();
    // The queued replay is asked first, because its answer decides whether LoadRace is called at
    // all.
    const std::vector<std::string> loaded = {"StartQueuedReplay", "LoadRace"};
    EXPECT_EQ(gFake.calls, loaded);
    EXPECT_TRUE(state.raceRunning);
    EXPECT_TRUE(FrameTimeReset());
}

TEST_F(ScreenTransitions, ImmediateRaceStartsOnTheFirstFrame) {
    gRaceRequested = true;
    // Good for one start: the flag is cleared once it is used, so the next race fades out as
    // usual.
    state.immediateRace = true;
    gBackgroundRaceActive = true;
    Frame();
    EXPECT_TRUE(state.raceRunning);
    EXPECT_FALSE(state.immediateRace);
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_IN_DONE);  // no fade-out
    // The background race has to be freed inside its own context, between the enter and leave
    // calls, and before SetupRaceForMode prepares the new race.
    const std::vector<std::string> expected = {"EnterBackgroundRaceContext", "FreeRace background",
                                               "LeaveBackgroundRaceContext", "SetupRaceForMode",
                                               "LoadLoadingScreen"};
    EXPECT_EQ(gFake.calls, expected);
    EXPECT_FALSE(gBackgroundRaceTransition);
}

TEST_F(ScreenTransitions, TestDriveStartClosesTheEditorWithoutTheSwoop) {
    gRaceRequested = true;
    gEditorTestDriveActive = true;
    FramesUntil([&] { return state.raceRunning; });
    // Comparing the whole log shows that the two camera calls of a normal start are absent. The
    // editor is closed before the race is set up.
    const std::vector<std::string> expected = {"CloseTrackEditor", "SetupRaceForMode", "LoadLoadingScreen"};
    EXPECT_EQ(gFake.calls, expected);
}

// ---- race end -----------------------------------------------------------------

class RaceEnd : public ScreenTransitions {
protected:
    void SetUp() override {
        // Must come first, since it resets the globals that the lines below set.
        ScreenTransitions::SetUp();
        state.raceRunning = true;
        gRaceRequested = true;
        // Deliberately not the level named in the folder below: index 3 against track_05. A reload
        // that looks the level up again ends with 5, one that keeps the old index with 3.
        gSession.levelIndex = 3;
        gSession.gameMode = 7;
        gSession.reverse = 1;
        std::strcpy(gRaceSetup.levelFolder, "D:\\levels\\track_05");
    }
    // Frames until the fade-out after the request is black, then the
    // transitions that handle it.
    void EndRace(int request) {
        gRaceEndRequest = request;
        // Runs no frames when the screen is already black. The request must stay set during the
        // fade, as it is handled only at black.
        FramesUntil([&] { return gScreenFadeMode == SCREEN_FADE_BLACK; });
        // Without the deferred load of a full frame, the countdown still reads 2 when the test
        // checks it.
        RunScreenTransitions(context);
        // A failing ASSERT leaves only this helper, and the calling test goes on.
        ASSERT_EQ(gRaceEndRequest, 0);
    }
};

TEST_F(RaceEnd, RequestsTwoToFiveReloadTheRace) {
    for (int request : {2, 3, 4, 5}) {
        SetUp();
        // Moves the clock by a different amount per case, so the time stored by the reload must be
        // the current one.
        gFake.now += std::chrono::seconds(request);
        Frame();
        gRaceEndRequest = request;
        // The request alone starts the fade-out. EndRace then sets the same request again and runs
        // the rest of the fade.
        Frame();
        EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_OUT) << request;
        EndRace(request);
        EXPECT_TRUE(state.raceRunning) << request;
        EXPECT_EQ(state.loadingCountdown, 2) << request;
        EXPECT_EQ(gSession.levelIndex, 5) << request;  // found again from the setup's level path
        EXPECT_TRUE(FrameTimeReset()) << request;
        std::vector<std::string> expected = {"HandleRaceEndRequest " + std::to_string(request), "FreeRace",
                                             "ApplyPendingOnlineRaceSettings"};
        // Of the four requests only 2 moves on to the next round; the others load again without
        // touching the championship.
        if (request == 2) expected.push_back("AdvanceChampionship");
        expected.push_back("LoadLoadingScreen");
        EXPECT_EQ(gFake.calls, expected) << request;
        gFake.calls.clear();
        // The countdown goes from 2 to 1 with no calls, and the next frame does the load.
        Frame();
        EXPECT_TRUE(gFake.calls.empty()) << request;
        Frame();
        EXPECT_EQ(gFake.calls, (std::vector<std::string>{"StartQueuedReplay", "LoadRace"})) << request;
        TearDown();
    }
}

TEST_F(RaceEnd, RequestTwoAfterTheLastRoundActsAsOne) {
    // No round is left, so request 2 must end in the menus instead of a reload.
    gFake.advanceChampionship = 0;
    EndRace(2);
    EXPECT_FALSE(state.raceRunning);
    EXPECT_FALSE(gRaceRequested);
    EXPECT_EQ(state.loadingCountdown, 0);
    EXPECT_EQ(gSession.levelIndex, 13);
    EXPECT_EQ(gSession.gameMode, 10);
    EXPECT_EQ(gSession.reverse, 0);
    EXPECT_EQ(gCurrentStateEngine, TopLevelScreen());
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_IN);
    EXPECT_TRUE(FrameTimeReset());
    // The start of the log is the same as for a reload; the ways part after AdvanceChampionship.
    // ReturnFromEditorTestDrive is called on this path even though no test drive is active.
    const std::vector<std::string> expected = Concat(
        {"HandleRaceEndRequest 2", "FreeRace", "ApplyPendingOnlineRaceSettings", "AdvanceChampionship"},
        Concat(kFrontendRebuild, {"EnterTopLevelMenu", "ReturnToSplitScreenMenu", "StartFrontendMusic",
                                  "ReturnFromEditorTestDrive"}));
    EXPECT_EQ(gFake.calls, expected);
    EXPECT_EQ(gBackdropStateSnapshot, "backdrop 0");
}

TEST_F(RaceEnd, PodiumWithoutAFrontendLevelIsDropped) {
    gPodiumPending = true;
    // No frontend level can be chosen, so there is no place to show the podium.
    gFake.chooseBackdropFrontend = false;
    EndRace(1);
    EXPECT_FALSE(gPodiumPending);
    EXPECT_EQ(gBackdropMode, 3);  // a random race track runs behind the menus instead
    EXPECT_FALSE(Called("LoadPodiumAssets"));
    // With a frontend level the podium is loaded with the frontend.
    TearDown();
    // Starts the second half with a fresh race and default answers, where a frontend level can be
    // chosen again.
    SetUp();
    gPodiumPending = true;
    EndRace(1);
    EXPECT_TRUE(gPodiumPending);
    EXPECT_TRUE(Called("LoadPodiumAssets"));
    EXPECT_EQ(gBackdropMode, 0);
}

TEST_F(RaceEnd, RequestOneBackToTheRaceBehindTheMenus) {
    gBackdropMode = 2;
    EndRace(1);
    // No frontend level is rebuilt, because a race is the backdrop. The menu is entered first and
    // shows once the background race has loaded.
    const std::vector<std::string> expected = {"HandleRaceEndRequest 1", "FreeRace", "ApplyPendingOnlineRaceSettings",
                                               "EnterTopLevelMenu", "ReturnToSplitScreenMenu",
                                               "CreateBackgroundRace", "LoadLoadingScreen"};
    EXPECT_EQ(gFake.calls, expected);
    EXPECT_FALSE(state.raceRunning);
    EXPECT_TRUE(state.backgroundLoadPending);
    EXPECT_EQ(gSession.gameMode, 10);
    // In an online session the frontend is rebuilt instead, and the room gets its race back.
    TearDown();
    SetUp();
    gBackdropMode = 2;
    // The online session outweighs backdrop mode 2: no background race may be created while the
    // session is open.
    gOnlineSessionActive = true;
    gInOnlineRace = true;
    EndRace(1);
    EXPECT_FALSE(Called("CreateBackgroundRace"));
    EXPECT_TRUE(Called("ReturnOnlineRaceToLobby"));
    EXPECT_EQ(gBackdropStateSnapshot, "");  // a race backdrop has no snapshot
}

TEST_F(RaceEnd, TestDriveEndGoesBackToTheEditor) {
    gEditorTestDriveActive = true;
    // Three empty polygons stand in for the race's world, so the check at the end can see that the
    // world was emptied.
    holder->World()->polygons.resize(3);
    EndRace(1);
    // Neither the frontend nor the top-level menu appears in the log: the editor takes over
    // directly.
    const std::vector<std::string> expected = {"HandleRaceEndRequest 1", "FreeRace", "ApplyPendingOnlineRaceSettings",
                                               "ReturnFromEditorTestDrive"};
    EXPECT_EQ(gFake.calls, expected);
    EXPECT_FALSE(state.raceRunning);
    EXPECT_EQ(holder->World()->GetPolygonCount(), 0u);
}

TEST_F(RaceEnd, NothingEndsWhileALoadIsPending) {
    state.loadingCountdown = 2;
    gRaceEndRequest = 1;
    // The request is ignored while the countdown runs; no fade starts and the race is not freed
    // before it has loaded.
    RunScreenTransitions(context);
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_IN_DONE);
    EXPECT_TRUE(gFake.calls.empty());
}

// ---- failed race loads ----------------------------------------------------------

TEST_F(ScreenTransitions, ThrowingRaceLoadReturnsToTheFrontend) {
    struct Case {
        int32_t level;
        const char* line;
    };
    // Level 3 is found in the table and named in the message. -1 and 300 lie below and above the
    // table, and must give "unknown track" instead of reading outside it.
    const Case cases[] = {
        {3, "CONTENT ERROR: Track/car loading: track_03: Cannot load original race world\n"},
        {-1, "CONTENT ERROR: Track/car loading: unknown track: Cannot load original race world\n"},
        {300, "CONTENT ERROR: Track/car loading: unknown track: Cannot load original race world\n"},
    };
    for (const Case& c : cases) {
        SetUp();
        gFake.loadRaceError = "Cannot load original race world";
        // A custom backdrop, a pending backdrop change and session flags are all set here, so the
        // checks below can see that the recovery clears each of them.
        gBackdropMode = 1;
        gBackdropChangeRequested = true;
        gFrontendLevelName = "track_24";
        gFrontendLevelSetting = "track_25";
        gBackdropTrackName = "track_07";
        gRaceRequested = true;
        gPlaybackStepping = true;
        state.raceRunning = true;
        // At 1 the load happens at the end of the very next frame.
        state.loadingCountdown = 1;
        gSession.levelIndex = c.level;
        gSession.gameMode = 2;
        gSession.paused = gSession.reverse = gSession.mirror = 1;
        holder->World()->polygons.resize(5);
        testing::internal::CaptureStderr();
        Frame();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        // The half-loaded race is freed and the online session reset before anything of the
        // frontend is loaded. The menu is entered last, on a frontend that is complete.
        const std::vector<std::string> expected = Concat(
            {"StartQueuedReplay", "LoadRace", "FreeRace", "ResetOnlineSession"},
            Concat(kFrontendRebuild, {"StartTrackMusic 1", "EnterTopLevelMenu", "ReturnToSplitScreenMenu"}));
        EXPECT_EQ(gFake.calls, expected) << c.level;
        EXPECT_EQ(holder->World()->GetPolygonCount(), 0u);
        EXPECT_FALSE(state.raceRunning);
        EXPECT_FALSE(gRaceRequested);
        EXPECT_FALSE(gPlaybackStepping);
        EXPECT_FALSE(gBackdropChangeRequested);
        EXPECT_EQ(gBackdropMode, 0);
        EXPECT_EQ(gFrontendLevelName, "frontend");
        // The configured frontend level goes back to the stock one; the
        // chosen track stays the player's.
        EXPECT_EQ(gFrontendLevelSetting, "frontend");
        EXPECT_EQ(gBackdropTrackName, "track_07");
        EXPECT_EQ(gSession.levelIndex, 13);
        EXPECT_EQ(gSession.gameMode, 10);
        EXPECT_EQ(gSession.paused + gSession.reverse + gSession.mirror, 0);
        EXPECT_EQ(gCurrentStateEngine, TopLevelScreen());
        EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_IN);
        // Still exactly 0, since the failed load is handled at the end of the frame, after the
        // fade's turn. The menu therefore comes up out of black.
        EXPECT_EQ(gScreenFadeAmount, 0.0f);
        EXPECT_TRUE(FrameTimeReset());
        // The program runs on: the menu is up, nothing quits.
        Frame();
        EXPECT_FALSE(state.quitRequested);
        TearDown();
    }
}

// ---- a broken backdrop -----------------------------------------------------------

std::vector<std::string> BackdropRebuild(const std::string& folder) {
    // Works on a copy of the stock list and swaps the last 8 characters, the length of "frontend",
    // for the folder. Two entries end in "levels/frontend": for track_24 they become
    // "IndexLevelOverrides levels/track_24" and "LoadRenderWorld levels/track_24".
    std::vector<std::string> calls = kFrontendRebuild;
    for (std::string& call : calls)
        if (call.ends_with("levels/frontend")) call.replace(call.size() - 8, 8, folder);
    return calls;
}

TEST_F(ScreenTransitions, ABrokenCustomBackdropFallsBackToTheStockOne) {
    gFake.brokenBackdrop = "track_24";
    gFrontendLevelName = "track_24";
    gFrontendLevelSetting = "track_24";
    testing::internal::CaptureStderr();
    // The 1 and the 14 are the camera viewpoints to jump to and then move to, as seen in
    // JumpFrontendCamera 1 and MoveFrontendCamera 14.
    ReloadFrontendLevel(context, 1, 14);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "CONTENT ERROR: Frontend: Cannot load frontend world\n");
    // The broken level goes through the complete list up to LoadFrontendWorld, which throws. It is
    // then unloaded and the stock level runs through the same list from the start. The music
    // starts once, after the try that worked.
    EXPECT_EQ(gFake.calls,
              Concat(Concat(BackdropRebuild("track_24"), {"UnloadLevel"}), Concat(kFrontendRebuild, {"StartTrackMusic 1"})));
    EXPECT_EQ(gFrontendLevelName, "frontend");
    EXPECT_EQ(gFrontendLevelSetting, "track_24");   // the player's choice is kept for the settings file
    gFrontendLevelSetting = "frontend";
}

TEST_F(ScreenTransitions, ABrokenStockBackdropStopsTheEntry) {
    gFake.brokenBackdrop = "frontend";
    testing::internal::CaptureStderr();
    // The stock level is the last one to fall back to, so the exception goes on to the caller.
    EXPECT_THROW(ReloadFrontendLevel(context, 1, 14), std::runtime_error);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // One try only: no UnloadLevel and no second round of loading follow, and no error line was
    // printed on the way.
    EXPECT_EQ(gFake.calls, kFrontendRebuild);
}

TEST_F(ScreenTransitions, ThrowingTestDriveLoadGoesBackToTheEditor) {
    gFake.loadRaceError = "Cannot load original race world";
    gEditorTestDriveActive = true;
    state.raceRunning = true;
    state.loadingCountdown = 1;
    testing::internal::CaptureStderr();
    Frame();
    // The text is dropped; fetching it ends the capture and keeps the expected error line out of
    // the test's output.
    testing::internal::GetCapturedStderr();
    // Begins like a failed normal race, but then hands over to the editor: no frontend level is
    // rebuilt and no menu is entered.
    const std::vector<std::string> expected = {"StartQueuedReplay", "LoadRace", "FreeRace", "ResetOnlineSession",
                                               "ReturnFromEditorTestDrive"};
    EXPECT_EQ(gFake.calls, expected);
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_IN);
}

TEST_F(ScreenTransitions, ThrowingBackgroundRaceLoadFallsBackToTheFrontendLevel) {
    gFake.loadRaceError = "No installed cars for the background race";
    gBackdropMode = 3;
    // Sets the countdown to 2 outside a frame, so both frames below are needed to reach the load.
    StartBackgroundRaceLoad(context);
    testing::internal::CaptureStderr();
    Frame();
    Frame();
    // Looks only for the reason inside the error line, not for the whole line.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No installed cars for the background race"),
              std::string::npos);
    EXPECT_FALSE(state.backgroundLoadPending);
    EXPECT_FALSE(gBackgroundRaceTransition);
    EXPECT_FALSE(Called("StartBackgroundRace"));
    // Mode 3 is given up. If it stayed set, the menus would go on asking for a background race
    // that cannot load.
    EXPECT_EQ(gBackdropMode, 0);
    EXPECT_TRUE(Called("LoadRenderWorld levels/frontend"));
    // The menus get their own session back before the frontend is rebuilt.
    const std::vector<std::string> calls = CallsFrom("LoadRace");
    // Guards the begin() + 4 below, which would run past the end of a shorter log.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4),
              (std::vector<std::string>{"LoadRace", "FreeRace", "LeaveBackgroundRaceContext", "ResetOnlineSession"}));
    // The failed load has to leave the context it was started in, and do so once: the rebuild that
    // follows must not leave it a second time.
    EXPECT_EQ(CallCount("LeaveBackgroundRaceContext"), 1);
}

TEST_F(ScreenTransitions, FailedQueuedReplayReturnsToTheBackdropItCameFrom) {
    // A frontend level behind the menus: back to it, no background race.
    gFake.queuedReplayLoads = false;
    gRaceRequested = true;
    state.raceRunning = true;
    state.loadingCountdown = 1;
    Frame();
    EXPECT_FALSE(Called("CreateBackgroundRace"));
    EXPECT_FALSE(Called("LoadRace"));
    // The replay failed before LoadRace, so there is no race to free. The level and the race state
    // are cleared instead, then the frontend is built as after a race's end.
    EXPECT_EQ(CallsFrom("UnloadLevel"),
              Concat({"UnloadLevel", "ResetRaceState"},
                     Concat(kFrontendRebuild, {"EnterTopLevelMenu", "ReturnToSplitScreenMenu", "StartFrontendMusic",
                                               "ReturnFromEditorTestDrive"})));
    EXPECT_FALSE(state.raceRunning);
    EXPECT_FALSE(gRaceRequested);
    EXPECT_EQ(gCurrentStateEngine, TopLevelScreen());
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_IN);
    // A race track behind the menus: its background race is loaded again.
    TearDown();
    SetUp();
    gFake.queuedReplayLoads = false;
    gBackdropMode = 2;
    gRaceRequested = true;
    state.raceRunning = true;
    state.loadingCountdown = 1;
    Frame();
    // With a race as backdrop the menus need no frontend level, so the log goes straight from the
    // failed replay to a new background load.
    EXPECT_EQ(gFake.calls, (std::vector<std::string>{"StartQueuedReplay", "CreateBackgroundRace", "LoadLoadingScreen"}));
    EXPECT_TRUE(state.backgroundLoadPending);
    EXPECT_EQ(gSession.gameMode, 10);
}

// ---- backdrop change and editor ---------------------------------------------------

TEST_F(ScreenTransitions, BackdropChangeWaitsForTheOnlineSession) {
    gCurrentStateEngine = TopLevelScreen();
    gBackdropChangeRequested = true;
    gOnlineSessionActive = true;
    // Ten frames with the session open: the request must stay set, with no fade and no calls, so
    // that it can be carried out later.
    FramesUntil([&] { return false; }, 10);
    EXPECT_TRUE(gBackdropChangeRequested);
    EXPECT_FALSE(state.backdropFadeStarted);
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_IN_DONE);
    EXPECT_TRUE(gFake.calls.empty());
    // The session closes: the backdrop fades out, menu input held back meanwhile.
    gOnlineSessionActive = false;
    gBackdropStateSnapshot = "backdrop 0";
    // The snapshot still names mode 0, while the fake now answers "backdrop 1".
    gBackdropMode = 1;
    Frame();
    EXPECT_FALSE(gBackdropChangeRequested);
    EXPECT_TRUE(state.backdropFadeStarted);
    gLocalInputs[0].menuAction = MENU_CONFIRM;
    // Called directly, because Frame clears the menu code itself and would hide whether the
    // transitions hold it back.
    RunScreenTransitions(context);
    EXPECT_EQ(gLocalInputs[0].menuAction, -1);
    // The loading screen is shown at black and the reload waits behind it.
    FramesUntil([&] { return state.backdropReloadPending; });
    EXPECT_EQ(state.loadingCountdown, 1);  // counted down at the end of that frame
    EXPECT_EQ(gFake.calls, (std::vector<std::string>{"LoadLoadingScreen"}));
    gFake.calls.clear();
    FramesUntil([&] { return !state.backdropReloadPending; });
    // Here the old level is unloaded and a backdrop picked before the usual list starts. The
    // camera both jumps and moves to viewpoint 11, so it stands still when the picture fades in.
    const std::vector<std::string> expected = {
        "UnloadLevel", "ResetRaceState", "PickBackdropLevel 1", "IndexLevelOverrides levels/frontend",
        "RefreshOverriddenTextures", "LoadFrontendLevelSettings", "LoadRenderWorld levels/frontend",
        "SetProjectionDepth 4 10000", "LoadTexturePage 82 gfx/envfront.bmp",
        "LoadTexturePage 85 cars/misc/carbox1.bmp", "LoadTexturePage 86 cars/misc/carbox2.bmp",
        "LoadTexturePage 87 cars/misc/carbox3.bmp", "ResetCameras", "AllocCamera 1", "AttachFrontendCamera",
        "SetFrontendCameraMoveTime 85", "JumpFrontendCamera 11", "MoveFrontendCamera 11", "LoadFrontendWorld",
        "StartTrackMusic 1",
    };
    EXPECT_EQ(gFake.calls, expected);
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_IN);
    EXPECT_TRUE(FrameTimeReset());
}

TEST_F(ScreenTransitions, InteractiveBackdropReloadSavesTheSettings) {
    options.interactive = true;
    gBackdropMode = 2;
    state.backdropReloadPending = true;
    state.loadingCountdown = 1;
    RunDeferredLoad(context);
    // The reload of a race backdrop only starts a second deferred load, so its work is not
    // finished when the settings are saved.
    const std::vector<std::string> expected = {"CreateBackgroundRace", "LoadLoadingScreen",
                                               "SavePlayerSettings saves/kestrune.cfg"};
    EXPECT_EQ(gFake.calls, expected);
    // The countdown is in use again, this time for the background race.
    EXPECT_TRUE(state.backgroundLoadPending);
}

TEST_F(ScreenTransitions, EditorLoadsAfterTwentyFrames) {
    gCurrentStateEngine = TopLevelScreen();
    gEditorRequest = 1;
    holder->World()->polygons.resize(4);
    testing::internal::CaptureStdout();
    Frame();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Track editor: loading editor\n");
    EXPECT_TRUE(state.editorLoadPending);
    // With the frame above this makes 19 frames, and the 20th opens the editor.
    FramesUntil([&] { return false; }, 18);
    EXPECT_FALSE(Called("OpenTrackEditor"));  // 19 frames: still loading
    Frame();
    // The old level, race state, sounds and menu are all cleared before OpenTrackEditor, so the
    // editor starts on an empty world. The current screen is gone as well, which the checks below
    // confirm.
    const std::vector<std::string> opened = {"LoadLoadingScreen", "UnloadLevel", "ResetRaceState", "StopAllSounds",
                                             "AttachFrontendCamera", "InitMenu", "OpenTrackEditor"};
    EXPECT_EQ(gFake.calls, opened);
    EXPECT_FALSE(state.editorLoadPending);
    EXPECT_EQ(gSession.gameMode, 16);
    EXPECT_EQ(gCurrentStateEngine, nullptr);
    EXPECT_EQ(holder->World()->GetPolygonCount(), 0u);
    EXPECT_TRUE(gEditorActive);
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_IN);
    EXPECT_TRUE(FrameTimeReset());
    // Leaving the editor loads the frontend again.
    gFake.calls.clear();
    // A negative request asks to leave the editor. The fake clears it, which ends the wait below.
    gEditorRequest = -1;
    testing::internal::CaptureStdout();
    FramesUntil([&] { return gEditorRequest == 0; });
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Track editor: loading frontend\n");
    // OpenTrackEditor is called for leaving too, before the frontend is loaded. The menu is
    // entered after the level and the music are ready.
    EXPECT_EQ(gFake.calls,
              Concat({"LoadLoadingScreen", "OpenTrackEditor"}, Concat(kFrontendRebuild, {"StartTrackMusic 1", "EnterTopLevelMenu"})));
    EXPECT_EQ(gSession.gameMode, 10);
    EXPECT_EQ(gSession.levelIndex, 13);
}

// An editor that cannot open (a broken theme) leaves its message; the player
// gets the frontend back with the message over the menu, and OK leads there.
TEST_F(ScreenTransitions, AnEditorThatCannotOpenBringsTheFrontendBackUnderItsMessage) {
    // Replaces this one fake: the request is cleared but gEditorActive stays false, which is how
    // the transitions learn that the editor did not open. SetUp of the next test installs the
    // usual fake again.
    gTransitionServices.OpenTrackEditor = [] {
        Record("OpenTrackEditor");
        gEditorRequest = 0;
        gMessageBox.Show(L"Track editor", L"Cannot open edit/trackunit.qtu", L"OK", nullptr);
    };
    gCurrentStateEngine = TopLevelScreen();
    gEditorRequest = 1;
    FramesUntil([&] { return Called("OpenTrackEditor"); });
    // The same list as for leaving the editor, here following directly on the failed opening
    // within one transition.
    EXPECT_EQ(CallsFrom("OpenTrackEditor"), Concat({"OpenTrackEditor"}, Concat(kFrontendRebuild, {"StartTrackMusic 1", "EnterTopLevelMenu"})));
    EXPECT_FALSE(gEditorActive);
    EXPECT_EQ(gSession.gameMode, 10);
    // The box was shown before the menu was entered, and entering the menu replaces the current
    // screen. The transitions must therefore put the box back on top of it.
    ASSERT_EQ(gCurrentStateEngine, &gMessageBox);
    EXPECT_STREQ(gMessageBox.text, L"Cannot open edit/trackunit.qtu");
    EXPECT_EQ(gMessageBox.previous, TopLevelScreen());   // OK returns to the menu
    // The box is a global, so it is taken off the screen before the fixture's cleanup.
    gCurrentStateEngine = nullptr;
}

TEST_F(ScreenTransitions, NothingTransitionsDuringTheStartupPhase) {
    state.startupPhase = 1;
    SetScreenFade(SCREEN_FADE_IN);
    // Either of these two requests would start a fade or a load outside the startup phase.
    gEditorRequest = 1;
    gBackdropChangeRequested = true;
    // Ten frames are far fewer than a slide lasts, so the startup phase cannot end during the
    // test.
    FramesUntil([&] { return false; }, 10);
    EXPECT_FALSE(state.quitRequested);
    EXPECT_EQ(state.loadingCountdown, 0);
    // The request is kept, not dropped, so it can still be carried out after the startup.
    EXPECT_TRUE(gBackdropChangeRequested);
}

} // namespace
