// The frame loop: one iteration per frame, from the event pump to the deferred
// loads, entered once by the program entry after start-up.
#pragma once
#include <chrono>
#include <cstdint>

#include "platform/frame_clock.h"

struct LaunchOptions;
struct RenderWorldHolder;
struct RendererFacade;

using SteadyTime = std::chrono::steady_clock::time_point;


struct MainLoopState {
    int32_t frameCounter = 0;
    bool quitRequested = false;
    bool raceRunning = false;
    int32_t loadingCountdown = 0;      // 2 race/background/backdrop loads, 20 editor transitions
    int32_t startupPhase = 0;          // 0 none, 1 slides, 2 intro running, 3 intro ending
    int32_t slideIndex = 0;
    float slideTimer = 0.0f;
    bool slideFading = false;
    bool skipHeld = false;
    bool raceFadeStarted = false;
    bool immediateRace = false;
    bool backgroundLoadPending = false;
    bool backdropFadeStarted = false;
    bool backdropReloadPending = false;
    bool editorLoadPending = false;
    float fixedStep = 1.0f / 60.0f;
    bool realtime = false;
    SteadyTime lastFrameTime{};
    double measuredMs = 0.0;
    double realMsCarry = 0.0;
    double simMsCarry = 0.0;
    uint32_t fpsFrames = 0;
    SteadyTime fpsStamp{};
    wchar_t fpsText[32] = L"FPS: ...";
    double updateMs = 0.0;
    double sceneMs = 0.0;
    SteadyTime workStart{};
    SteadyTime submitStart{};
    bool podiumAtFrameStart = false;
    int32_t savedMusicVolume = 0;
    int32_t savedSfxVolume = 0;
};

// What the loop works on; owned by the entry.
struct FrameLoopContext {
    MainLoopState& state;
    LaunchOptions& options;
    RendererFacade* renderer;
    RenderWorldHolder& holder;
    void* window;
};

// The frame time of this frame: interactive, online-test and realtime runs
// measure it (clamped to 0.05 s); other runs use the fixed step.
float ComputeFrameDt(const MainLoopState& state, bool measured, double elapsedSeconds);

// Advances gRealFrameMs, gFrameMs and gWallTimeMs from gFrameDt and the measured
// time, carrying the fractions so integer milliseconds sum to the elapsed time.
void AdvanceFrameClocks(MainLoopState& state, bool measured);

// A scenario run that is not an online test presses A on these frames.
bool IsScenarioPressFrame(int32_t frame);

// Runs frames until a quit is requested or a non-interactive run spends its budget.
void RunFrameLoop(FrameLoopContext& context);
