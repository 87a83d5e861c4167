// Screen transitions and deferred loads: the startup slides and the intro, race
// start and end, backdrop changes and the editor transition. Every change of
// scene first fades the screen out and waits for full black; the expensive work
// then runs as a deferred load a few frames later, behind the loading screen,
// at the end of the frame. A race that fails to load returns to the frontend.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

struct AudioSystem;
struct CAMERA;
struct FrameLoopContext;
struct MENU_STATE;
struct RenderWorldHolder;

// Frame steps 16 to 23: skip input, startup slides, intro, race start, race
// end, backdrop change, editor transition.
void RunScreenTransitions(FrameLoopContext& context);

// Frame step 34: counts the deferred load down and runs it when the count
// reaches 0 (editor transition, backdrop reload, background race, or the race).
void RunDeferredLoad(FrameLoopContext& context);

// The five operations the transitions and start-up share.
void StartBackgroundRaceLoad(FrameLoopContext& context);
void FreeBackgroundRace(FrameLoopContext& context);
void ReloadFrontendLevel(FrameLoopContext& context, int32_t jumpPosition, int32_t movePosition);
// Loads the race; when the load throws, the error goes to the content-error
// screen and the frontend (or the editor after a test drive) comes back.
bool LoadRaceWithRecovery(FrameLoopContext& context);
// Runs `load`, the loading of the backdrop's scene and world. When it throws
// for a custom backdrop, the error is reported as a content error
// ("Frontend"), the level is unloaded and `load` runs again on the stock
// "frontend"; a failing stock backdrop passes its error on.
void LoadFrontendWithFallback(const std::function<void()>& load);
// The press-start screen: start-up when the intro is switched off, and after the
// slides when no intro is installed.
void OpenPressStart(FrameLoopContext& context);

// Seconds a startup slide stays up without input (8/3 s).
constexpr float kSlideSeconds = 2.6666667f;

// Every neighbour the transitions call, so that the tests can run them against
// fakes. gTransitionServices holds the game's own functions.
struct TRANSITION_SERVICES {
    // Race session.
    void (*SetupRaceForMode)();
    void (*LoadRace)(RenderWorldHolder& holder);
    void (*FreeRace)(RenderWorldHolder& holder);
    void (*ResetRaceState)();
    void (*HandleRaceEndRequest)(int request);
    int (*AdvanceChampionship)();
    void (*CreateBackgroundRace)();
    void (*StartBackgroundRace)();
    void (*EnterBackgroundRaceContext)();
    void (*LeaveBackgroundRaceContext)();
    bool (*IsBackdropRaceMode)();
    std::string (*GetBackdropStateString)();
    void (*PickBackdropLevel)(bool changed);
    bool (*ChooseBackdropFrontendLevel)();
    void (*ReturnToSplitScreenMenu)();
    void (*LoadPodiumAssets)();
    void (*ResetCameras)();
    CAMERA* (*AllocCamera)(int kind);
    // Level data, overrides and textures.
    void (*UnloadLevel)();
    void (*LoadRenderWorld)(RenderWorldHolder& holder, const std::string& levelPath);
    void (*IndexLevelOverrides)(const char* folder, bool reversed);
    void (*RefreshOverriddenTextures)();
    bool (*IsIntroInstalled)();
    void (*SetProjectionDepth)(float nearZ, float farZ);
    int32_t (*LoadTexturePage)(const char* imagePath, int32_t slot);
    // Menus and frontend.
    void (*LoadFrontendLevelSettings)();
    void (*LoadFrontendWorld)(RenderWorldHolder& holder);
    void (*AttachFrontendCamera)(CAMERA* camera);
    void (*SetFrontendCameraMoveTime)(float seconds);
    void (*JumpFrontendCamera)(int index);
    void (*MoveFrontendCamera)(int index);
    void (*UpdateFrontendCamera)();
    void (*InitMenu)(MENU_STATE& menu);
    void (*EnterTopLevelMenu)();
    void (*EnterSplashScreen)();
    void (*LoadLoadingScreen)();
    void (*ReportContentError)(const char* what, const char* detail);
    void (*StartIntroSequence)(RenderWorldHolder& holder);
    int (*UpdateIntroFrame)(int skip);
    void (*EndIntroSequence)();
    // Audio.
    void (*StartTrackMusic)(int restartFrontend);
    void (*StartFrontendMusic)(AudioSystem* audio);
    void (*StopAllSounds)();
    void (*StopMusic)(AudioSystem* audio);
    // Online play.
    void (*ResetOnlineSession)();
    void (*ApplyPendingOnlineRaceSettings)();
    void (*ReturnOnlineRaceToLobby)();
    // Track editor.
    void (*OpenTrackEditor)();
    void (*CloseTrackEditor)();
    void (*ReturnFromEditorTestDrive)();
    // Replays.
    bool (*StartQueuedReplay)();
    // Settings and the clock.
    void (*SavePlayerSettings)(const char* path);
    std::chrono::steady_clock::time_point (*Now)();
};
extern TRANSITION_SERVICES gTransitionServices;
extern const TRANSITION_SERVICES kGameTransitionServices;
