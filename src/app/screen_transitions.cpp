#include "app/screen_transitions.h"

#include "app/frame_loop.h"
#include "app/input.h"
#include "app/launch_options.h"
#include "app/player_settings.h"
#include "audio/audio_services.h"
#include "audio/sound_events.h"
#include "editor/editor_services.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/message_pages.h"
#include "frontend/world/frontend_world.h"
#include "level/level_load.h"
#include "level/level_queries.h"
#include "level/render_world.h"
#include "online/online_services.h"
#include "platform/data_paths.h"
#include "platform/frame_clock.h"
#include "race/race_services.h"
#include "race/race_setup.h"
#include "race/session_state.h"
#include "render/texture_loader.h"
#include "replay/replay_services.h"
#include "scene/scene_services.h"
#include "vehicle/car_catalogue.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>

namespace {

constexpr int32_t kFrontendLevel = 13;
constexpr char kStockFrontendFolder[] = "frontend";
constexpr int32_t kModeFrontend = 10;
constexpr int32_t kModeTrackEditor = 16;
constexpr int32_t kSceneLoadFrames = 2;    // race, background race and backdrop loads
constexpr int32_t kEditorLoadFrames = 20;
constexpr float kCameraMoveTime = 0.85f;
constexpr float kRaceSwoopMoveTime = 0.25f;
constexpr int kRaceSwoopPosition = 16;
constexpr uint16_t kStartButton = 0x10;
constexpr uint8_t kSkipAnalogThreshold = 30;

const TRANSITION_SERVICES& Services() { return gTransitionServices; }

std::chrono::steady_clock::time_point SteadyNow() { return std::chrono::steady_clock::now(); }

void ClearMenuActions() {
    for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
}

void SetFrontendSession() {
    gSession.levelIndex = kFrontendLevel;
    gSession.gameMode = kModeFrontend;
}

// The frontend level's overrides, textures, settings and world, the frontend's
// projection depth range, the stock pictures, and a fresh frontend camera on
// `jumpPosition` heading for `movePosition`.
void BuildFrontendScene(FrameLoopContext& context, bool envPicture, int32_t jumpPosition, int32_t movePosition) {
    const TRANSITION_SERVICES& s = Services();
    const std::string path = GetFrontendLevelPath();
    s.IndexLevelOverrides(path.c_str(), false);
    s.RefreshOverriddenTextures();
    s.LoadFrontendLevelSettings();
    s.LoadRenderWorld(context.holder, path);
    s.SetProjectionDepth(4.0f, 10000.0f);
    if (envPicture) s.LoadTexturePage("gfx/envfront.bmp", 82);
    s.LoadTexturePage("cars/misc/carbox1.bmp", 85);
    s.LoadTexturePage("cars/misc/carbox2.bmp", 86);
    s.LoadTexturePage("cars/misc/carbox3.bmp", 87);
    s.ResetCameras();
    s.AttachFrontendCamera(s.AllocCamera(1));
    s.SetFrontendCameraMoveTime(kCameraMoveTime);
    // The jump only stores the index while a background race runs or the
    // camera follows an object.
    s.JumpFrontendCamera(jumpPosition);
    s.MoveFrontendCamera(movePosition);
}

// The backdrop's scene and world: BuildFrontendScene then LoadFrontendWorld,
// with the stock frontend in place of a custom backdrop that fails.
void LoadFrontendScene(FrameLoopContext& context, bool envPicture, int32_t jumpPosition, int32_t movePosition,
                       bool placeCamera) {
    const TRANSITION_SERVICES& s = Services();
    LoadFrontendWithFallback([&] {
        BuildFrontendScene(context, envPicture, jumpPosition, movePosition);
        if (placeCamera) s.UpdateFrontendCamera();
        s.LoadFrontendWorld(context.holder);
    });
}

// A race end that goes back to the menus: the frontend world is rebuilt and
// the top-level menu fades in.
void ReturnToFrontend(FrameLoopContext& context) {
    const TRANSITION_SERVICES& s = Services();
    context.state.raceRunning = false;
    gRaceRequested = false;
    SetFrontendSession();
    gBackdropStateSnapshot = s.IsBackdropRaceMode() ? std::string() : s.GetBackdropStateString();
    gSession.reverse = 0;
    gSession.mirror = 0;
    LoadFrontendScene(context, true, 1, 14, false);
    s.EnterTopLevelMenu();
    s.ReturnToSplitScreenMenu();
    if (gInOnlineRace) s.ReturnOnlineRaceToLobby();
    if (gPodiumPending) s.LoadPodiumAssets();
    s.StartFrontendMusic(gAudio);
    s.ReturnFromEditorTestDrive();
    SetScreenFade(SCREEN_FADE_IN);
}

void OpenTitleAfterIntro(FrameLoopContext& context);

// Builds the intro scene. A broken intro (its path file missing or damaged,
// a car that cannot be made) is reported as a content error and whatever it
// built is freed: the start goes on to the title screen. False then.
bool StartIntroOrReport(FrameLoopContext& context) {
    const TRANSITION_SERVICES& s = Services();
    try {
        s.StartIntroSequence(context.holder);
        return true;
    } catch (const std::runtime_error& e) {
        s.ReportContentError("Intro", e.what());
        s.EndIntroSequence();
        return false;
    }
}

// Step 2: the two startup pictures. False when the transitions of this frame end here.
bool RunStartupSlides(FrameLoopContext& context, bool skip) {
    const TRANSITION_SERVICES& s = Services();
    MainLoopState& state = context.state;
    state.slideTimer += gFrameDt;
    if (!state.slideFading) {
        if (!skip && state.slideTimer < kSlideSeconds) return false;
        state.slideFading = true;
        const bool stillFadingIn = gScreenFadeMode == SCREEN_FADE_IN;
        const float amount = gScreenFadeAmount;
        SetScreenFade(SCREEN_FADE_OUT);
        // A slide skipped while it fades in fades out from where it stood.
        if (stillFadingIn) gScreenFadeAmount = std::clamp(amount, 0.0f, 1.0f);
    }
    if (gScreenFadeMode != SCREEN_FADE_BLACK) return true;
    state.slideIndex++;
    state.slideFading = false;
    state.slideTimer = 0.0f;
    ClearMenuActions();
    if (state.slideIndex == 2) {
        if (!s.IsIntroInstalled()) {
            OpenPressStart(context);
        } else if (StartIntroOrReport(context)) {
            state.startupPhase = 2;
            state.lastFrameTime = s.Now();
        } else {
            OpenTitleAfterIntro(context);
            return true;
        }
    }
    SetScreenFade(SCREEN_FADE_IN);
    return true;
}

// Step 3: the 3-D intro, then the press-start screen. False when the
// transitions of this frame end here.
bool RunIntro(FrameLoopContext& context, bool skip) {
    const TRANSITION_SERVICES& s = Services();
    MainLoopState& state = context.state;
    const int finished = s.UpdateIntroFrame(skip ? 1 : 0);
    if (state.startupPhase == 2) {
        if (!finished && gLocalInputs[0].menuAction == -1) return false;
        state.startupPhase = 3;
        SetScreenFade(SCREEN_FADE_OUT);
    }
    if (gScreenFadeMode != SCREEN_FADE_BLACK) return true;
    s.EndIntroSequence();
    OpenTitleAfterIntro(context);
    return true;
}

// The intro's level is gone: the frontend scene is loaded again and the
// press-start screen (or the race behind the menus) fades in.
void OpenTitleAfterIntro(FrameLoopContext& context) {
    const TRANSITION_SERVICES& s = Services();
    MainLoopState& state = context.state;
    SetFrontendSession();
    if (s.IsBackdropRaceMode()) {
        s.InitMenu(gMenu);
        s.EnterSplashScreen();
        ClearMenuActions();
        state.startupPhase = 0;
        StartBackgroundRaceLoad(context);
        state.lastFrameTime = s.Now();
        return;
    }
    LoadFrontendScene(context, false, 0, 0, true);
    s.InitMenu(gMenu);
    s.EnterSplashScreen();
    ClearMenuActions();
    state.startupPhase = 0;
    s.StartTrackMusic(1);
    SetScreenFade(SCREEN_FADE_IN);
    state.lastFrameTime = s.Now();
}

// Step 5: a requested race starts at full black (at once for the scripted
// "--race"); with no screen and no request the menu flow has ended.
void RunRaceStart(FrameLoopContext& context) {
    const TRANSITION_SERVICES& s = Services();
    MainLoopState& state = context.state;
    if (state.backgroundLoadPending || state.editorLoadPending || gEditorActive || gEditorRequest != 0 ||
        gCurrentStateEngine || gPodiumPending)
        return;
    if (!gRaceRequested) {
        state.quitRequested = true;
        return;
    }
    if (!state.immediateRace) {
        if (!state.raceFadeStarted) {
            SetScreenFade(SCREEN_FADE_OUT);
            state.raceFadeStarted = true;
            if (!gEditorTestDriveActive) {
                s.SetFrontendCameraMoveTime(kRaceSwoopMoveTime);
                s.MoveFrontendCamera(kRaceSwoopPosition);
            }
        }
        if (gScreenFadeMode != SCREEN_FADE_BLACK) return;
    }
    FreeBackgroundRace(context);
    if (gEditorTestDriveActive) s.CloseTrackEditor();
    s.SetupRaceForMode();
    s.LoadLoadingScreen();
    state.loadingCountdown = kSceneLoadFrames;
    state.raceRunning = true;
    state.immediateRace = false;
    state.raceFadeStarted = false;
}

// Step 6: at full black after an end request the race is freed, then loaded
// again (requests 2 to 5) or left for the menus, the background race or the
// editor (request 1).
void RunRaceEnd(FrameLoopContext& context) {
    const TRANSITION_SERVICES& s = Services();
    MainLoopState& state = context.state;
    if (state.loadingCountdown != 0 || gRaceEndRequest == 0) return;
    if (gScreenFadeMode != SCREEN_FADE_OUT && gScreenFadeMode != SCREEN_FADE_BLACK) SetScreenFade(SCREEN_FADE_OUT);
    if (gScreenFadeMode != SCREEN_FADE_BLACK) return;
    int request = gRaceEndRequest;
    s.HandleRaceEndRequest(request);
    s.FreeRace(context.holder);
    s.ApplyPendingOnlineRaceSettings();
    gRaceEndRequest = 0;
    if (request == 2 && !s.AdvanceChampionship()) request = 1;
    if (gPodiumPending && !s.ChooseBackdropFrontendLevel()) {
        gPodiumPending = false;
        if (!s.IsBackdropRaceMode()) gBackdropMode = 3;
    }
    if (request >= 2 && request <= 5) {
        gSession.levelIndex = FindLevelIndex(gRaceSetup.levelFolder);
        s.LoadLoadingScreen();
        state.loadingCountdown = kSceneLoadFrames;
    } else if (gEditorTestDriveActive) {
        state.raceRunning = false;
        gRaceRequested = false;
        context.holder.Reset();
        s.ReturnFromEditorTestDrive();
    } else if (s.IsBackdropRaceMode() && !gPodiumPending && !gOnlineSessionActive) {
        state.raceRunning = false;
        gRaceRequested = false;
        SetFrontendSession();
        s.EnterTopLevelMenu();
        s.ReturnToSplitScreenMenu();
        StartBackgroundRaceLoad(context);
    } else {
        ReturnToFrontend(context);
    }
    state.lastFrameTime = s.Now();
}

// Step 7: a changed backdrop fades out and reloads. False while an online
// session holds the change back: the editor transition then waits as well.
bool RunBackdropChange(FrameLoopContext& context) {
    const TRANSITION_SERVICES& s = Services();
    MainLoopState& state = context.state;
    if (gBackdropChangeRequested && !gEditorActive && gEditorRequest == 0 && !state.raceRunning &&
        state.startupPhase == 0 && !state.backgroundLoadPending && state.loadingCountdown == 0) {
        if (gOnlineSessionActive) return false;
        gBackdropChangeRequested = false;
        state.backdropFadeStarted = true;
        SetScreenFade(SCREEN_FADE_OUT);
    }
    if (state.backdropFadeStarted) {
        gLocalInputs[0].menuAction = -1;
        if (gScreenFadeMode == SCREEN_FADE_BLACK) {
            state.backdropFadeStarted = false;
            state.backdropReloadPending = true;
            s.LoadLoadingScreen();
            state.loadingCountdown = kSceneLoadFrames;
        }
    }
    return true;
}

// Step 8: opening or leaving the editor loads behind the loading screen.
void RunEditorTransition(FrameLoopContext& context) {
    const TRANSITION_SERVICES& s = Services();
    MainLoopState& state = context.state;
    if (gEditorRequest == 0 || state.loadingCountdown != 0 || state.raceRunning || state.startupPhase != 0) return;
    state.editorLoadPending = true;
    s.LoadLoadingScreen();
    state.loadingCountdown = kEditorLoadFrames;
    std::printf("Track editor: loading %s\n", gEditorRequest > 0 ? "editor" : "frontend");
    std::fflush(stdout);
}

void RunEditorLoad(FrameLoopContext& context) {
    const TRANSITION_SERVICES& s = Services();
    context.state.editorLoadPending = false;
    const bool opening = gEditorRequest > 0;
    if (opening) {
        FreeBackgroundRace(context);
        s.UnloadLevel();
        s.ResetRaceState();
        context.holder.Reset();
        s.StopAllSounds();
        if (gAudio) s.StopMusic(gAudio);
        s.AttachFrontendCamera(nullptr);
        gCurrentStateEngine = nullptr;
        s.InitMenu(gMenu);
        gSession.gameMode = kModeTrackEditor;
        gRaceRequested = false;
    }
    s.OpenTrackEditor();
    // The editor's message of a failed opening was stacked over no screen: the
    // frontend comes back as when leaving, and the message over its menu.
    const bool failed = opening && !gEditorActive;
    if (!opening || failed) {
        SetFrontendSession();
        ReloadFrontendLevel(context, 1, 14);
        s.EnterTopLevelMenu();
    }
    if (failed && gMessageBox.text)
        gMessageBox.Show(gMessageBox.title, gMessageBox.text, gMessageBox.confirmPrompt, gMessageBox.cancelPrompt);
    SetScreenFade(SCREEN_FADE_IN);
}

void RunBackdropReload(FrameLoopContext& context) {
    const TRANSITION_SERVICES& s = Services();
    context.state.backdropReloadPending = false;
    FreeBackgroundRace(context);
    if (s.IsBackdropRaceMode()) {
        StartBackgroundRaceLoad(context);
    } else {
        s.UnloadLevel();
        s.ResetRaceState();
        s.PickBackdropLevel(s.GetBackdropStateString() != gBackdropStateSnapshot);
        ReloadFrontendLevel(context, 11, 11);
        SetScreenFade(SCREEN_FADE_IN);
    }
    if (context.options.interactive) s.SavePlayerSettings("saves/kestrune.cfg");
}

void RunBackgroundRaceLoad(FrameLoopContext& context) {
    const TRANSITION_SERVICES& s = Services();
    gBackgroundRaceTransition = true;
    if (LoadRaceWithRecovery(context)) {
        gBackgroundRaceTransition = false;
        s.StartBackgroundRace();
        gBackdropStateSnapshot = s.GetBackdropStateString();
    }
    context.state.backgroundLoadPending = false;
}

void RunRaceLoad(FrameLoopContext& context) {
    const TRANSITION_SERVICES& s = Services();
    if (s.StartQueuedReplay()) {
        LoadRaceWithRecovery(context);
        return;
    }
    // The queued replay failed to load (its error is shown): no race. The
    // background race comes back when one belongs behind the menus; otherwise
    // the frontend level, still loaded from before, is loaded afresh as after
    // any race that returns to the menus.
    context.state.raceRunning = false;
    gRaceRequested = false;
    SetFrontendSession();
    if (s.IsBackdropRaceMode()) {
        StartBackgroundRaceLoad(context);
    } else {
        s.UnloadLevel();
        s.ResetRaceState();
        ReturnToFrontend(context);
    }
}

} // namespace

const TRANSITION_SERVICES kGameTransitionServices = {
    .SetupRaceForMode = SetupRaceForMode,
    .LoadRace = LoadRace,
    .FreeRace = FreeRace,
    .ResetRaceState = ResetRaceState,
    .HandleRaceEndRequest = HandleRaceEndRequest,
    .AdvanceChampionship = AdvanceChampionship,
    .CreateBackgroundRace = CreateBackgroundRace,
    .StartBackgroundRace = StartBackgroundRace,
    .EnterBackgroundRaceContext = EnterBackgroundRaceContext,
    .LeaveBackgroundRaceContext = LeaveBackgroundRaceContext,
    .IsBackdropRaceMode = IsBackdropRaceMode,
    .GetBackdropStateString = GetBackdropStateString,
    .PickBackdropLevel = PickBackdropLevel,
    .ChooseBackdropFrontendLevel = ChooseBackdropFrontendLevel,
    .ReturnToSplitScreenMenu = ReturnToSplitScreenMenu,
    .LoadPodiumAssets = LoadPodiumAssets,
    .ResetCameras = ResetCameras,
    .AllocCamera = [](int kind) { return AllocCamera(kind); },
    .UnloadLevel = UnloadLevel,
    .LoadRenderWorld = LoadRenderWorld,
    .IndexLevelOverrides = IndexLevelOverrides,
    .RefreshOverriddenTextures = RefreshOverriddenTextures,
    .IsIntroInstalled = IsIntroInstalled,
    .SetProjectionDepth = SetProjectionDepth,
    .LoadTexturePage = LoadTexturePage,
    .LoadFrontendLevelSettings = LoadFrontendLevelSettings,
    .LoadFrontendWorld = LoadFrontendWorld,
    .AttachFrontendCamera = AttachFrontendCamera,
    .SetFrontendCameraMoveTime = SetFrontendCameraMoveTime,
    .JumpFrontendCamera = JumpFrontendCamera,
    .MoveFrontendCamera = [](int index) { MoveFrontendCamera(index); },
    .UpdateFrontendCamera = UpdateFrontendCamera,
    .InitMenu = InitMenu,
    .EnterTopLevelMenu = EnterTopLevelMenu,
    .EnterSplashScreen = EnterSplashScreen,
    .LoadLoadingScreen = LoadLoadingScreen,
    .ReportContentError = ReportContentError,
    .StartIntroSequence = StartIntroSequence,
    .UpdateIntroFrame = UpdateIntroFrame,
    .EndIntroSequence = EndIntroSequence,
    .StartTrackMusic = StartTrackMusic,
    .StartFrontendMusic = StartFrontendMusic,
    .StopAllSounds = StopAllSounds,
    .StopMusic = StopMusic,
    .ResetOnlineSession = ResetOnlineSession,
    .ApplyPendingOnlineRaceSettings = ApplyPendingOnlineRaceSettings,
    .ReturnOnlineRaceToLobby = ReturnOnlineRaceToLobby,
    .OpenTrackEditor = OpenTrackEditor,
    .CloseTrackEditor = CloseTrackEditor,
    .ReturnFromEditorTestDrive = ReturnFromEditorTestDrive,
    .StartQueuedReplay = StartQueuedReplay,
    .SavePlayerSettings = SavePlayerSettings,
    .Now = SteadyNow,
};

TRANSITION_SERVICES gTransitionServices = kGameTransitionServices;

void LoadFrontendWithFallback(const std::function<void()>& load) {
    const TRANSITION_SERVICES& s = Services();
    try {
        load();
        return;
    } catch (const std::exception& error) {
        if (gFrontendLevelName == kStockFrontendFolder) throw;
        s.ReportContentError("Frontend", error.what());
    }
    // The player's choice (gFrontendLevelSetting) stays: only this start
    // shows the stock backdrop.
    s.UnloadLevel();
    gFrontendLevelName = kStockFrontendFolder;
    load();
}

void StartBackgroundRaceLoad(FrameLoopContext& context) {
    const TRANSITION_SERVICES& s = Services();
    s.CreateBackgroundRace();
    s.LoadLoadingScreen();
    context.state.loadingCountdown = kSceneLoadFrames;
    context.state.backgroundLoadPending = true;
}

void FreeBackgroundRace(FrameLoopContext& context) {
    if (!gBackgroundRaceActive) return;
    const TRANSITION_SERVICES& s = Services();
    s.EnterBackgroundRaceContext();
    gBackgroundRaceTransition = true;
    s.FreeRace(context.holder);
    gBackgroundRaceTransition = false;
    s.LeaveBackgroundRaceContext();
}

void ReloadFrontendLevel(FrameLoopContext& context, int32_t jumpPosition, int32_t movePosition) {
    const TRANSITION_SERVICES& s = Services();
    LoadFrontendScene(context, true, jumpPosition, movePosition, false);
    s.StartTrackMusic(1);
    gBackdropStateSnapshot = s.GetBackdropStateString();
}

bool LoadRaceWithRecovery(FrameLoopContext& context) {
    const TRANSITION_SERVICES& s = Services();
    MainLoopState& state = context.state;
    try {
        s.LoadRace(context.holder);
        return true;
    } catch (const std::exception& error) {
        const LEVEL_ENTRY* level = GetLevelEntry(gSession.levelIndex);
        const std::string what = std::string("Track/car loading: ") + (level ? level->folder : "unknown track");
        s.ReportContentError(what.c_str(), error.what());
    }
    gBackgroundRaceTransition = false;
    s.FreeRace(context.holder);
    // A background race that failed gives the menus their own session back.
    if (state.backgroundLoadPending) s.LeaveBackgroundRaceContext();
    context.holder.Reset();
    s.ResetOnlineSession();
    gRaceRequested = false;
    gRaceEndRequest = 0;
    gPlaybackStepping = 0;
    state.raceRunning = false;
    gSession.paused = 0;
    gSession.reverse = 0;
    gSession.mirror = 0;
    state.backgroundLoadPending = false;
    state.raceFadeStarted = false;
    SetFrontendSession();
    if (gEditorTestDriveActive) {
        s.ReturnFromEditorTestDrive();
    } else {
        // The configured frontend level goes back to the stock one; the
        // chosen track stays the player's choice.
        gBackdropMode = 0;
        gFrontendLevelName = kStockFrontendFolder;
        gFrontendLevelSetting = kStockFrontendFolder;
        gBackdropChangeRequested = false;
        ReloadFrontendLevel(context, 1, 14);
        s.EnterTopLevelMenu();
        s.ReturnToSplitScreenMenu();
    }
    SetScreenFade(SCREEN_FADE_IN);
    return false;
}

void OpenPressStart(FrameLoopContext& context) {
    const TRANSITION_SERVICES& s = Services();
    s.InitMenu(gMenu);
    s.EnterSplashScreen();
    context.state.startupPhase = 0;
    if (s.IsBackdropRaceMode()) {
        StartBackgroundRaceLoad(context);
    } else {
        s.JumpFrontendCamera(0);
        s.MoveFrontendCamera(0);
        s.UpdateFrontendCamera();
        s.StartTrackMusic(1);
    }
    SetScreenFade(SCREEN_FADE_IN);
    context.state.lastFrameTime = s.Now();
}

void RunScreenTransitions(FrameLoopContext& context) {
    MainLoopState& state = context.state;
    // 1. Skip input: START, or A pressed past its dead zone; one skip per press.
    const LocalInputState& input = gLocalInputs[0];
    const bool pressed = (input.buttons & kStartButton) != 0 || input.actions[0] > kSkipAnalogThreshold;
    const bool skip = pressed && !state.skipHeld;
    state.skipHeld = pressed;
    // 2.-3. Startup slides and the intro.
    if (state.startupPhase == 1 && !RunStartupSlides(context, skip)) return;
    if ((state.startupPhase == 2 || state.startupPhase == 3) && !RunIntro(context, skip)) return;
    // 4. Nothing else while a startup phase runs.
    if (state.startupPhase != 0) return;
    // 5.-6. Race start or race end.
    if (!state.raceRunning) RunRaceStart(context);
    else RunRaceEnd(context);
    // 7.-8. Backdrop change and editor transition.
    if (!RunBackdropChange(context)) return;
    RunEditorTransition(context);
}

void RunDeferredLoad(FrameLoopContext& context) {
    MainLoopState& state = context.state;
    if (state.loadingCountdown <= 0 || --state.loadingCountdown > 0) return;
    if (state.editorLoadPending) RunEditorLoad(context);
    else if (state.backdropReloadPending) RunBackdropReload(context);
    else if (state.backgroundLoadPending) RunBackgroundRaceLoad(context);
    else RunRaceLoad(context);
    // The load's time must not become the next frame's time.
    state.lastFrameTime = Services().Now();
}
