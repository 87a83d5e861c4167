/*
 * Drives the program one step at a time: events and input, clocks, network and transitions, one
 * scene, submission with audio, then deferred loads. MainLoopState carries timing and loading
 * state between steps, while globals such as gFrameDt and gCurrentStateEngine tell the helpers
 * what to do. Input and clocks must be settled before the scene is dispatched, because the race
 * and frontend updates run inside the dispatch. Loads come after presentation, so the loading
 * screen is already submitted when the load is run. The loop ends through quitRequested, a stopped
 * event pump or a used-up frame budget.
 */
#include "app/frame_loop.h"

#include "app/frame_capture.h"
#include "app/frame_profile.h"
#include "platform/job_worker.h"
#include "platform/text_format.h"
#include "app/launch_options.h"
#include "app/menu_script.h"
#include "app/desktop_settings.h"
#include "app/input.h"
#include "level/level_load.h"
#include "app/player_settings.h"
#include "app/window.h"
#include "render/draw_list.h"
#include "render/renderer.h"
#include "app/screen_trace.h"
#include "app/screen_transitions.h"
#include "audio/audio_services.h"
#include "devtools/devtools_services.h"
#include "devtools/section_profiler.h"
#include "editor/editor_services.h"
#include "frontend/frontend_services.h"
#include "frontend/state_engine.h"
#include "objects/objects_services.h"
#include "online/online_services.h"
#include "race/race_services.h"
#include "replay/replay_services.h"
#include "scene/scene_services.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <thread>

static const char* const kVersionText = "0.9.4";
static const float kOverlayTextScale = 0.65f;

static double MillisecondsBetween(SteadyTime from, SteadyTime to) {
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Unmeasured runs use the fixed step, so their simulation does not depend on machine speed.
// Measured time is capped at 0.05 s: a 200 ms stall advances the simulation by only 50 ms.
float ComputeFrameDt(const MainLoopState& state, bool measured, double elapsedSeconds) {
    if (!measured) return state.fixedStep;
    return std::min(0.05f, static_cast<float>(elapsedSeconds));
}

// Keeps two whole-millisecond clocks and carries the lost fractions forward, so truncation does
// not build up as drift. With 16.6 ms frames the first gives 16 and carries 0.6; the next has
// 17.2, gives 17 and carries 0.2. gFrameDt must already be set for this step.
void AdvanceFrameClocks(MainLoopState& state, bool measured) {
    double realMs = (measured ? state.measuredMs : static_cast<double>(gFrameDt) * 1000.0) + state.realMsCarry;
    gRealFrameMs = static_cast<uint32_t>(realMs);
    state.realMsCarry = realMs - static_cast<double>(gRealFrameMs);
    // Uses the capped step, unlike the measured real time above. After a 200 ms stall gRealFrameMs
    // is about 200 but gFrameMs about 50, and gWallTimeMs follows the smaller one.
    double simMs = static_cast<double>(gFrameDt) * 1000.0 + state.simMsCarry;
    gFrameMs = static_cast<uint32_t>(simMs);
    gWallTimeMs += gFrameMs;
    state.simMsCarry = simMs - static_cast<double>(gFrameMs);
}

// Frames at which an unscripted run presses action 0. Each press lasts one frame, since the
// synthetic input is cleared at the start of the next.
bool IsScenarioPressFrame(int32_t frame) {
    return frame == 90 || frame == 210 || frame == 450 || frame == 700;
}

// A race is being driven: no replay, no pause, no menu screen, and the viewed car still racing.
static bool IsDrivingRace(const MainLoopState& state) {
    // In a split race the viewed player's finish is ignored, so driving bindings stay selected
    // after that player is done.
    return state.raceRunning && !gReplayViewing && !gSession.paused && !gCurrentStateEngine &&
           (gSplitRaceActive || !IsViewedPlayerFinished());
}

// Synthetic input of non-interactive runs, in record 0.
static void BuildSyntheticInput(FrameLoopContext& context) {
    LocalInputState& input = gLocalInputs[0];
    // The old buttons must be saved before they are cleared, or a change between frames could not
    // be detected.
    input.prevButtons = input.buttons;
    input.buttons = 0;
    std::fill(std::begin(input.actions), std::end(input.actions), uint8_t{0});
    // A script takes the place of the fixed presses. Online test runs without a script get no
    // presses at all.
    if (context.options.scripted) {
        ApplyScriptInput(context);
    } else if (!IsOnlineTestRun() && IsScenarioPressFrame(context.state.frameCounter)) {
        input.actions[0] = 255;
    }
}

// Frame step 26: updates and draws exactly one scene.
static void DispatchScene(FrameLoopContext& context) {
    MainLoopState& state = context.state;
    RenderWorldHolder& holder = context.holder;
    auto now = [] { return std::chrono::steady_clock::now(); };
    // The order of these branches is their priority. Start-up pictures win over loading, and
    // loading wins over the editor and races, so a race already marked as running stays hidden
    // until loadingCountdown reaches 0.
    if (state.startupPhase == 1) {
        gUiPass = true;
        DrawIntroPicture(state.slideIndex);
    } else if (state.startupPhase == 2 || state.startupPhase == 3) {
        DrawIntroFrame(holder);
    } else if (state.loadingCountdown > 0) {
        SetUiPass(true);
        int kind = 0;
        // A pending editor load is looked at first: it gives kind 2 for a positive gEditorRequest
        // and kind 1 otherwise. Background and backdrop loads also give 1; other loads keep 0.
        if (state.editorLoadPending) kind = gEditorRequest > 0 ? 2 : 1;
        else if (state.backgroundLoadPending || state.backdropReloadPending) kind = 1;
        DrawLoadingScreen(kind);
    } else if (gEditorActive || (gEditorTestDriveActive && !state.raceRunning)) {
        SetUiPass(true);
        UpdateTrackEditor();
        // This branch is also entered for a test drive whose race is not running yet, and the menu
        // is not updated then. Once that race runs, the race branch takes over.
        if (gEditorActive) UpdateMenu(gMenu);
    } else if (state.raceRunning) {
        UpdateRaceFrame();
        if (context.options.stableEffects) ResetSparks();
        SteadyTime updated = now();
        // Update time is counted from workStart, so it also includes BeginRenderFrame and the
        // small resets before the dispatch.
        state.updateMs = MillisecondsBetween(state.workStart, updated);
        if (gSplitRaceActive) {
            DrawSplitScreenFrame();
        } else {
            UpdateFogColour();
            RenderWorldPass(holder);
        }
        state.sceneMs = MillisecondsBetween(updated, now());
        // The single view is finished here, after the world pass and outside sceneMs. A split race
        // has done all its drawing in DrawSplitScreenFrame.
        if (!gSplitRaceActive) DrawRaceFrame();
    } else if (gBackgroundRaceActive) {
        // The background race is updated and drawn between this call and
        // LeaveBackgroundRaceContext. The HUD preview and the menu must stay outside the pair, so
        // that they run in the normal context.
        EnterBackgroundRaceContext();
        UpdateRaceFrame();
        SteadyTime updated = now();
        state.updateMs = MillisecondsBetween(state.workStart, updated);
        UpdateFogColour();
        RenderWorldPass(holder);
        state.sceneMs = MillisecondsBetween(updated, now());
        DrawBackgroundRaceFrame();
        LeaveBackgroundRaceContext();
        DrawHudPreview();
        if (gCurrentStateEngine) {
            SetUiPass(true);
            gCurrentStateEngine->Process();
        }
    } else {
        // gPodiumPending is read several times in this branch, and UpdateFrontendWorld runs
        // between the reads. The old effects and callbacks are dropped before that update.
        if (gPodiumPending) {
            ClearEffectQueues();
            ClearWorldCallbacks();
        }
        UpdateFrontendWorld();
        if (state.raceFadeStarted || gPodiumPending) UpdateFrontendCamera();
        SteadyTime updated = now();
        state.updateMs = MillisecondsBetween(state.workStart, updated);
        ApplyLevelFogColour();
        RenderWorldPass(holder);
        state.sceneMs = MillisecondsBetween(updated, now());
        RenderSceneObjects();
        PrepareFrameFacesWithEffects();
        DrawCarShadows();
        // The podium takes precedence over a menu screen: while it is pending, the current state
        // engine is not processed.
        if (gPodiumPending) {
            DrawTranslucentPolys();
            DrawSortedEffectPolys();
            UpdatePodiumCeremony();
            DrawSparks();
            PrepareFrameFacesPlain();
        } else if (gCurrentStateEngine) {
            PrepareFrameFacesPlain();
            DrawHudPreview();
            SetUiPass(true);
            // The menu is processed after the world and the preview, with the UI pass on, so it is
            // drawn over them.
            gCurrentStateEngine->Process();
        } else {
            PrepareFrameFacesPlain();
        }
    }
}

// Frame step 30: frame rate, version and debug marker, with a one-pixel black shadow.
static void DrawOverlayLine(float x, float y, unsigned colour, const wchar_t* text) {
    // The shadow goes first so that the coloured text covers it.
    DrawOverlayText(x + 1.0f, y + 1.0f, 0xFF000000u, text, kOverlayTextScale, true);
    DrawOverlayText(x, y, colour, text, kOverlayTextScale, true);
}

static void DrawOverlays(FrameLoopContext& context) {
    if (!gMenuFont) return;
    const MainLoopState& state = context.state;
    bool overlayHidden = gReplayViewing && gReplayOverlayHidden;
    // Positions are in the 480-high UI space, whose origin lies inside any side bars. Subtracting
    // the bar width moves the text to the window's edge: a width of 50 gives x = -42.
    float left = 8.0f - GetPillarboxWidth();
    if (!gPhotoModeActive && !overlayHidden && gShowFps)
        DrawOverlayLine(left, 1.0f - GetLetterboxHeight(), 0xFFFFFFFFu, state.fpsText);
    // The lower bar is added for the same reason, less a margin of 8: a letterbox height of 30
    // gives 502.
    float bottom = 480.0f + GetLetterboxHeight() - 8.0f;
    bool idleFrontend = !state.raceRunning && state.startupPhase == 0 && state.loadingCountdown == 0 &&
                        !gPhotoModeActive && !gEditorActive;
    if (idleFrontend) {
        wchar_t version[64];
        const TEXT_ARG number = TEXT_ARG::Narrow(kVersionText);
        FormatWideText(version, 64, L"Kestrune %S", &number, 1);
        float height = GetOverlayTextHeight(version, kOverlayTextScale);
        float y = bottom - height;
        // Makes room for the debug marker, which takes the bottom line. The version then sits one
        // text height plus 4 units higher.
        if (context.options.debug) y -= height + 4.0f;
        DrawOverlayLine(left, y, 0xFFFFFFFFu, version);
    }
    if (!gPhotoModeActive && !overlayHidden && context.options.debug) {
        const wchar_t* marker = L"DEBUG MODE";
        DrawOverlayLine(left, bottom - GetOverlayTextHeight(marker, kOverlayTextScale), 0xFFEBEB10u, marker);
    }
}

// Frame step 32: render and present while the audio job mixes on the worker.
static void SubmitFrame(FrameLoopContext& context) {
    MainLoopState& state = context.state;
    // Static, so the profiler keeps its totals across frames. The section numbers below follow the
    // order of these names.
    static SectionProfiler3 submitProfiler("submit", "render", "present", "audioJoin");
    state.submitStart = std::chrono::steady_clock::now();
    submitProfiler.BeginFrame();
    bool serial = context.options.serialFrame;
    // Posted before rendering so that both run at the same time. Each path out of this function
    // must wait for the job, including the one for errors.
    if (!serial) PostWorkerJob();
    try {
        EndRenderFrame();
        submitProfiler.EndSection(0);
        PresentFrame(*context.renderer);
        submitProfiler.EndSection(1);
    } catch (...) {
        // The job must not outlive the frame's data: wait for it, then let the error go on.
        if (!serial) {
            try {
                // A second error from the job is dropped here, so the render or present error is
                // the one rethrown below.
                WaitWorkerJob();
            } catch (...) {
            }
        }
        throw;
    }
    // Serial runs do the sound work on this thread after presenting, with no worker job posted or
    // awaited.
    if (serial) {
        UpdateSoundEvents();
        SubmitAudio(gAudio);
    } else {
        WaitWorkerJob();
    }
    // Runs before the third section ends, so the time spent saving a photo is counted under
    // audioJoin.
    SavePhoto(*context.renderer);
    submitProfiler.EndSection(2);
    submitProfiler.EndFrame();
}

// Frame step 33: the 600-frame profile report, outside loads and startup slides.
static void ReportProfile(FrameLoopContext& context) {
    const MainLoopState& state = context.state;
    if (!context.options.profile || state.loadingCountdown != 0 || state.startupPhase != 0) return;
    SteadyTime now = std::chrono::steady_clock::now();
    FRAME_PROFILE_SAMPLE sample;
    sample.measuredMs = state.measuredMs;
    sample.updateMs = state.updateMs;
    sample.sceneMs = state.sceneMs;
    // Work runs from the start of the frame's drawing to submission. It contains the update and
    // scene times, so the three must not be added together.
    sample.workMs = MillisecondsBetween(state.workStart, state.submitStart);
    sample.submitMs = MillisecondsBetween(state.submitStart, now);
    ReportFrameProfile(sample);
}

void RunFrameLoop(FrameLoopContext& context) {
    MainLoopState& state = context.state;
    LaunchOptions& options = context.options;
    for (;;) {
        // 1. Exit test.
        if (state.quitRequested) break;
        // The budget counts completed frames: with 600, frames 0 to 599 run. Interactive runs
        // ignore it.
        if (!options.interactive && state.frameCounter >= options.frameBudget) break;
        // 2. Events.
        if (!PumpEvents()) {
            state.quitRequested = true;
            break;
        }
        // 3. A minimised window skips the frame; the next measured frame includes the pause.
        int32_t width = 0, height = 0;
        GetDrawableSize(width, height);
        if (width == 0 || height == 0) {
            // The sleep keeps the loop from spinning while events are still pumped. Skipping here
            // leaves lastFrameTime and frameCounter alone, so a hidden window uses up none of the
            // frame budget.
            std::this_thread::sleep_for(std::chrono::milliseconds(16));
            continue;
        }
        // 4. Renderer settings.
        ResizeRenderer(*context.renderer, width, height);
        // The settings are handed over again each frame, so a change made in a menu applies from
        // the next frame without a restart.
        SetVsync(*context.renderer, gVsyncEnabled);
        SetAntiAliasing(*context.renderer, static_cast<uint32_t>(GetMsaaSampleCount()), IsFxaaEnabled());
        SetTextureFiltering(*context.renderer, IsTrilinearFilteringEnabled(), GetAnisotropyLevel());
        SetAspectScale(static_cast<float>(width) / static_cast<float>(height));
        // 5. The benchmark's video line.
        if (options.benchmark && state.frameCounter == 0) {
            std::printf("GAUGE_VIDEO width=%u height=%u msaa=%ld fxaa=%ld trilinear=%ld anisotropy=%.1f music=0 sfx=0\n",
                        static_cast<unsigned>(width), static_cast<unsigned>(height), static_cast<long>(GetMsaaSampleCount()),
                        static_cast<long>(IsFxaaEnabled()), static_cast<long>(IsTrilinearFilteringEnabled()),
                        static_cast<double>(GetAnisotropyLevel()));
        }
        // 6. Pacing.
        if (options.interactive) LimitFrameRate();
        // 7. Frame time.
        SteadyTime now = std::chrono::steady_clock::now();
        // The clock is read after the frame limiter, so its wait is part of the measured time.
        state.measuredMs = MillisecondsBetween(state.lastFrameTime, now);
        // Online tests need real time because they run alongside a peer. Other non-interactive
        // runs use the fixed step unless realtime is set.
        bool measured = options.interactive || IsOnlineTestRun() || state.realtime;
        gFrameDt = ComputeFrameDt(state, measured, state.measuredMs / 1000.0);
        state.lastFrameTime = now;
        // 8.-11. Input and menu key repeat.
        for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
        if (options.interactive) {
            // The bindings are chosen before the devices are polled, so this frame's input is
            // already read with the right set.
            SelectDrivingBindings(IsDrivingRace(state));
            PollInputDevices();
        } else {
            BuildSyntheticInput(context);
        }
        // Must follow both input sources, because key repeat works on the buttons and actions they
        // have just filled in.
        UpdateMenuKeyRepeat();
        if (options.scripted) RunScriptFirstFrameActions(context);
        // 12. Clocks.
        AdvanceFrameClocks(state, measured);
        // 13. Network and console commands.
        UpdateOnlineSession();
        for (const std::string& command : DrainConsoleCommands())
            ExecuteConsoleCommand(command, state.raceRunning && state.loadingCountdown == 0);
        // 14. Back to the waiting room after an online race.
        if (!state.raceRunning && gInOnlineRace && !gOnlineSessionActive) {
            ReturnOnlineRaceToLobby();
            EnterOnlineMenus();
            state.raceFadeStarted = false;
            SetScreenFade(1);
        }
        // 15. Online test hooks.
        RunOnlineTestHooks(context);
        // 16.-23. Screen transitions.
        RunScreenTransitions(context);
        // 24. Remember a changed car.
        if (options.interactive && !state.raceRunning && state.startupPhase == 0 && !gEditorTestDriveActive)
            SavePlayerSettingsIfCarChanged("saves/kestrune.cfg");
        // 25. Begin the frame.
        state.workStart = std::chrono::steady_clock::now();
        // Remembered before the dispatch, which may end the podium. Step 27 compares the two to
        // start the music once, in the frame of the change.
        state.podiumAtFrameStart = gPodiumPending;
        if (options.stableEffects) ClearLightFlickerFlags();
        // Scenes that do not time themselves, such as the loading screen, then report 0 and not
        // the previous frame's values.
        state.updateMs = state.sceneMs = 0.0;
        BeginRenderFrame(*context.renderer);
        // World drawing is the default. Scenes that need the UI pass switch it on themselves.
        gUiPass = false;
        gTitlePublished = 0;
        // 26. Scene.
        DispatchScene(context);
        // 27. The podium ended this frame.
        if (state.podiumAtFrameStart && !gPodiumPending) StartTrackMusic(1);
        // 28. UI pass.
        gUiPass = true;
        if (state.loadingCountdown > 0) ResetMenuTitle();
        else if (!gPhotoModeActive) UpdateMenuTitle();
        if (!gPhotoModeActive) {
            if (state.startupPhase == 0 && state.loadingCountdown == 0 && (gCurrentStateEngine || state.raceRunning))
                DrawMenuPromptBar(&gMenu, state.raceRunning);
            // The fade stands still while a load is running or photo mode is on, and goes on from
            // the same point afterwards.
            if (state.loadingCountdown == 0) UpdateScreenFade();
        }
        if (options.traceScreens) TraceScreenChange(state);
        // 29. Frame rate counter.
        state.fpsFrames++;
        double sinceStamp = std::chrono::duration<double>(now - state.fpsStamp).count();
        // The rate is an average over at least half a second, which keeps the number readable: 30
        // frames in 0.5 s show as "FPS: 60".
        if (sinceStamp >= 0.5) {
            const TEXT_ARG rate = TEXT_ARG::Float(state.fpsFrames / sinceStamp);
            FormatWideText(state.fpsText, 32, L"FPS: %.0f", &rate, 1);
            state.fpsFrames = 0;
            state.fpsStamp = now;
        }
        // 30. Overlays.
        DrawOverlays(context);
        // 31. Finish-digit hooks of scripted races.
        if (options.scripted && state.raceRunning) RunScriptFinishDigitHooks(context);
        // 32. Submit, present, audio.
        SubmitFrame(context);
        // 33. Profile report.
        ReportProfile(context);
        // 34. Deferred loads.
        RunDeferredLoad(context);
        // 35. Content errors found while loading, and a failed replay's message.
        if (state.startupPhase == 0 && state.loadingCountdown == 0 && !state.raceRunning) {
            ShowPendingContentError();
            // Held back until the background load is done, while a content error may be shown
            // before that.
            if (!state.backgroundLoadPending) ShowPendingReplayMessage();
        }
        // 36. Script checks.
        if (options.scripted) RunScriptEndOfStepChecks(context);
        // 37. Frame done.
        state.frameCounter++;
        // FinishBenchmark comes last in the condition, so it is called only for benchmark frames
        // of a loaded, running race. A true result ends the loop at the next exit test.
        if (options.benchmark && state.raceRunning && state.loadingCountdown == 0 && FinishBenchmark())
            state.quitRequested = true;
    }
}
