#include "app/entry.h"

#include "platform/data_paths.h"
#include "platform/file_access.h"
#include "app/frame_loop.h"
#include "platform/job_worker.h"
#include "platform/leak_check.h"
#include "app/launch_options.h"
#include "app/menu_script.h"
#include "app/desktop_settings.h"
#include "app/input.h"
#include "level/level_load.h"
#include "app/player_settings.h"
#include "app/window.h"
#include "render/draw_list.h"
#include "render/renderer.h"
#include "render/renderer_selection.h"
#include "render/texture_loader.h"
#include "app/scenarios.h"
#include "app/startup_assets.h"
#include "app/screen_transitions.h"
#include "app/startup_trace.h"
#include "audio/audio_services.h"
#include "devtools/devtools_services.h"
#include "editor/editor_services.h"
#include "frontend/frontend_services.h"
#include "level/content_discovery.h"
#include "level/render_world.h"
#include "online/ip_lookup.h"
#include "online/lan_discovery.h"
#include "online/online_services.h"
#include "platform/not_in_build.h"
#include "platform/random.h"
#include "race/race_frame.h"
#include "race/race_services.h"
#include "replay/replay_services.h"
#include "scene/scene_services.h"
#include "scene/texture_pages.h"
#include "vehicle/car_boxes.h"

#include <SDL.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <unistd.h>

std::string gPlayerSettingsPath = "saves/kestrune.cfg";
std::vector<std::string>* gStartupTrace = nullptr;
bool gStartupTimes = std::getenv("KESTRUNE_STARTUP_TIMES") != nullptr;

void PrintStartupTime(const char* step) {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    std::fprintf(stderr, "startup %.3f %s\n", std::chrono::duration<double, std::milli>(now).count(), step);
}

namespace {

// Everything start-up creates, torn down in the fixed order at the end.
struct Startup {
    LaunchOptions options;
    const SCENARIO* scenario = nullptr;
    void* window = nullptr;
    RendererFacade renderer;   // gRenderer points at it: it never moves
    RenderWorldHolder* holder = nullptr;
    AudioSystem* audio = nullptr;
    bool scriptLoaded = false;
};

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

void CloseConsoleOnCleanExit() {
    TraceStartupStep("CloseConsoleChannel");
    CloseConsoleChannel();
}

// The last steps of every shutdown; runs that end at start-up steps 17 and 22
// take only these. A save that failed earlier in the shutdown is raised once
// everything is torn down (the window's desktop settings saved too), and the
// companion then hears of no clean exit.
int EndAfterGraphics(Startup& s, std::exception_ptr failedSave = nullptr) {
    TraceStartupStep("DestroyRenderWorld");
    DestroyRenderWorldHolder(s.holder);
    s.holder = nullptr;
    // The textures still held (the texture pages and the car boxes) go before
    // the renderer that made them.
    ReleaseCarBoxes();
    for (int32_t slot = 0; slot < TEXTURE_PAGE_COUNT; ++slot) ReleaseTexturePage(slot);
    KeepLoadedLibrariesForLeakCheck();
    TraceStartupStep("DestroyRenderer");
    DestroyRenderer(s.renderer);
    TraceStartupStep("ShutdownWindow");
    ShutdownWindow();
    if (s.scriptLoaded) FreeMenuScript();
    if (failedSave) std::rethrow_exception(failedSave);
    CloseConsoleOnCleanExit();
    return 0;
}

void RunScenario(Startup& s, int argc, char** argv) {
    ScenarioContext context{argc, argv, &s.renderer, s.holder};
    try {
        s.scenario->run(context);
    } catch (const ks::NotInBuild& missing) {
        throw std::runtime_error(ks::NotInBuildMessage(std::string("Verification scenario ") + argv[1], missing));
    }
}

bool ScenarioAt(const Startup& s, ScenarioPoint point) { return s.scenario && s.scenario->point == point; }

// Start-up step 3's companion: an unknown or unavailable "--test-" option fails
// before anything is set up.
void SelectScenario(Startup& s, int argc, char** argv) {
    if (argc < 2 || !StartsWith(argv[1], "--test-")) return;
    s.scenario = FindScenario(argv[1]);
    if (!s.scenario) throw std::runtime_error(std::string("Unknown verification scenario: ") + argv[1]);
    if (argc < s.scenario->minArgs)
        throw std::runtime_error(std::string("Missing arguments for ") + argv[1]);
    if (!s.scenario->run)
        throw std::runtime_error(std::string("Verification scenario ") + argv[1] + " is not available in this build");
}

// "--test-size W H" (non-interactive runs, from argument 3 on).
void ApplyTestSize(int argc, char** argv) {
    int at = 0;
    if (!FindArgument(argc, argv, 3, "--test-size", &at) || at + 2 >= argc) return;
    int width = std::atoi(argv[at + 1]);
    int height = std::atoi(argv[at + 2]);
    if (width < 320 || width > 8192 || height < 240 || height > 8192) throw std::runtime_error("Invalid test size");
    // SDL sizes the client area; the frame around it follows without moving the window.
    if (gMainWindow) SDL_SetWindowSize(gMainWindow, width, height);
}

int RunGame(Startup& s, int& argc, char** argv) {
    LaunchOptions& o = s.options;
    // 3. Start-up options.
    RemoveStartupOptions(argc, argv, o);
    SetOnlineDebugMode(o.debug);
    SelectScenario(s, argc, argv);
    const char* first = argc > 1 ? argv[1] : "";
    RunMode mode = DeriveRunMode(argc, argv);
    o.scripted = mode == RunMode::Scripted;
    o.interactive = mode == RunMode::Interactive;
    // 4.-6. The data folder becomes the current directory.
    std::filesystem::path launchDir = std::filesystem::current_path();
    std::filesystem::path dataFolder = FindGameDataFolder(GetExecutableFolder());
    std::string scriptPath;
    if (o.scripted) scriptPath = std::filesystem::absolute(launchDir / argv[2]).string();
    std::filesystem::current_path(dataFolder);
    TraceStartupStep("EnterDataFolder");
    // The LAN announcer and searcher live for the whole run, closed until used.
    CreateLanDiscovery();
    // libcurl's global set-up happens here, on the main thread, before any
    // address lookup thread can start.
    InitIpLookupLibrary();
    // 7. Scenario runs write under build/.
    if (StartsWith(first, "--test-")) std::filesystem::create_directories("build");
    // 8. The console companion.
    if (o.debug || argc == 1 || std::strcmp(first, "--interactive") == 0 || StartsWith(first, "--test-debug-")) {
        TraceStartupStep("StartDebugConsole");
        StartDebugConsole(o.debug);
        o.companionStarted = gConsoleChannel != nullptr;
    }
    // 9. Console survival hooks.
    if (std::strcmp(first, "--test-debug-crash") == 0) {
        std::fputs("[ERROR] Intentional crash for console survival test.\n", stderr);
        std::fflush(stderr);
        CrashByNullStore();
    }
    if (std::strcmp(first, "--test-debug-exception") == 0)
        throw std::runtime_error("Intentional exception for console survival test");
    if (std::strcmp(first, "--test-debug-clean-exit") == 0) {
        CloseConsoleOnCleanExit();
        return 0;
    }
    // 10. Scenarios that need no data.
    if (ScenarioAt(s, SCENARIO_BEFORE_CONTENT)) {
        RunScenario(s, argc, argv);
        CloseConsoleOnCleanExit();
        return 0;
    }
    // 11. Content.
    TraceStartupStep("DiscoverContent");
    DiscoverContent();
    if (ScenarioAt(s, SCENARIO_AFTER_CONTENT)) {
        RunScenario(s, argc, argv);
        CloseConsoleOnCleanExit();
        return 0;
    }
    // 12. Mode flags and paths.
    gPlayerSettingsPath = o.interactive ? "saves/kestrune.cfg" : "build/options-settings-test.cfg";
    if (o.scripted && std::filesystem::path(scriptPath).filename() == "options-persistence.txt") {
        std::error_code ec;
        std::filesystem::remove(gPlayerSettingsPath, ec);
    }
    o.profile = std::getenv("KESTRUNE_PROFILE") != nullptr;
    o.traceScreens = std::getenv("KESTRUNE_TRACE_SCREENS") != nullptr;
    if (!o.interactive) {
        o.stableEffects = FindArgument(argc, argv, 3, "--test-stable-effects");
        gSaveDirectory = "build/test-profile";
        if (std::strcmp(first, "--test-online") == 0 && argc >= 3)
            gSaveDirectory = "build/online-profile-" + std::to_string(getpid());
    } else {
        const auto now = static_cast<uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count());
        ks::gGameplayRandom.Seed(now);
        ks::gPresentationRandom.Seed(now ^ 0x5EED5EEDu);
    }
    // 13. The menu script.
    if (o.scripted) {
        TraceStartupStep("LoadMenuScript");
        o.frameBudget = LoadMenuScript(scriptPath.c_str());
        s.scriptLoaded = true;
    }
    // 14. Window.
    TraceStartupStep("CreateMainWindow");
    s.window = CreateMainWindow(o.interactive, static_cast<int32_t>(o.windowWidth), static_cast<int32_t>(o.windowHeight),
                                o.rendererChoice);
    if (o.debug && gMainWindow) SDL_SetWindowTitle(gMainWindow, "Kestrune [DEBUG MODE]");
    if (!o.interactive) ApplyTestSize(argc, argv);
    // 15. Renderer and an empty render world.
    TraceStartupStep("InitializeRenderer");
    gVulkanPipelineCacheFile = "cache/vulkan-pipelines.bin";
    InitializeRenderer(s.renderer, 640, 480, s.window, o.rendererChoice >= 0 ? o.rendererChoice : gRendererChoice);
    SetActiveRendererKind(GetRendererKind(s.renderer));
    SetVirtualCanvasSize(s.renderer, 640.0f, 480.0f);
    SetGraphicsCaps(static_cast<uint32_t>(GetMaxMsaaSamples(s.renderer)), IsFxaaSupported(s.renderer),
                    GetMaxAnisotropy(s.renderer));
    BeginRenderFrame(s.renderer);
    s.holder = CreateRenderWorldHolder();
    // 16. Start-up assets, the frontend camera and the fade.
    TraceStartupStep("LoadStartupAssets");
    LoadStartupTextures();
    LoadPromptAtlases();
    if (CreateMenuFont() < 0) throw std::runtime_error("Font initialization failed");
    LoadDefaultTexts();
    SetProjectionDepth(4.0f, 10000.0f);
    gRaceMenuAction = &gLocalInputs[0].menuAction;
    ResetCameras();
    CreateFrontendCamera();
    SetFrontendCameraMoveTime(0.85f);
    JumpFrontendCamera(1);
    MoveFrontendCamera(14);
    InitScreenOverlayQuad();
    SetScreenFade(5);
    PreloadCommonTextures();
    // 17. Scenarios that need the graphics but not the frontend; scripts rewritten by name.
    if (ScenarioAt(s, SCENARIO_AFTER_ASSETS)) {
        RunScenario(s, argc, argv);
        return EndAfterGraphics(s);
    }
    if (o.scripted) o.frameBudget = RewriteNamedScript(o.frameBudget);
    // 18. Progress and settings, or the options of non-interactive runs.
    TraceStartupStep("LoadSettings");
    if (o.interactive) {
        LoadProgress();
        LoadPlayerSettings("saves/kestrune.cfg");
    } else {
        int at = 0;
        if (o.scripted && FindArgument(argc, argv, 3, "--test-completed-stunt")) FillCompletedStuntProgress();
        if (FindArgument(argc, argv, 3, "--frontend", &at) && at + 1 < argc) ChooseFrontendLevel(argv[at + 1]);
        if (FindArgument(argc, argv, 3, "--background-race", &at) && at + 1 < argc) {
            gBackdropMode = 2;
            gBackdropTrackName = argv[at + 1];
        }
    }
    // 19. The remembered-car menu script starts from a car saved to a file.
    if (o.scripted && std::filesystem::path(scriptPath).filename() == "remembered-car-preview.txt")
        RememberCarForPreviewScript();
    // 20. Backdrop.
    PickBackdropLevel(true);
    gBackdropStateSnapshot = IsBackdropRaceMode() ? std::string() : GetBackdropStateString();
    // 21. Frontend level and the top-level menu.
    TraceStartupStep("LoadFrontend");
    LoadFrontendWithFallback([&s] {
        const std::string frontendPath = GetFrontendLevelPath();
        IndexLevelOverrides(frontendPath.c_str(), false);
        RefreshOverriddenTextures();
        LoadFrontendLevelSettings();
        LoadRenderWorld(*s.holder, frontendPath);
        JumpFrontendCamera(1);
        MoveFrontendCamera(14);
        LoadFrontendWorld(*s.holder);
    });
    InitMenu(gMenu);
    EnterTopLevelMenu();
    // 22. Scenarios that need the frontend.
    if (ScenarioAt(s, SCENARIO_AFTER_FRONTEND)) {
        RunScenario(s, argc, argv);
        return EndAfterGraphics(s);
    }
    // 23. Audio.
    TraceStartupStep("OpenAudio");
    s.audio = CreateAudioSystem();
    SetAudioOutputSilent(s.audio, !o.interactive);
    ChooseAudioOutput(s.audio, o.interactive);
    OpenAudioOutput(s.audio);
    gAudio = s.audio;
    StartFrontendMusic(s.audio);
    SetMusicVolume(s.audio, static_cast<float>(gPlayerSettings.music_volume) / 100.0f);
    SetEffectsVolume(s.audio, static_cast<float>(gPlayerSettings.sfx_volume) / 100.0f);
    SetMusicMuted(s.audio, !gPlayerSettings.music_enabled);
    if (o.scripted) ResetSoundEventLog();
    gFrameDt = 0.0f;
    UpdateFrontendCamera();
    // 24. Scenarios that run once everything is up and then run no frame.
    if (ScenarioAt(s, SCENARIO_NO_FRAMES)) {
        RunScenario(s, argc, argv);
        o.frameBudget = 0;
    }
    // 25. Scripted-run options.
    bool immediateRace = false;
    if (o.scripted) {
        immediateRace = ApplyScriptedRunOptions(argc, argv, o);
    } else {
        for (LocalInputState& input : gLocalInputs) input.heldAction = -1;
    }
    // 26. A benchmark replay plays without sound, and runs past its script's
    // frames until its termination event (FinishBenchmark ends it).
    if (o.benchmark) {
        o.frameBudget = 2000000;
        gPlayerSettings.music_volume = 0;
        gPlayerSettings.sfx_volume = 0;
        SetMusicVolume(s.audio, 0.0f);
        SetEffectsVolume(s.audio, 0.0f);
    }
    // 27. The loop's state; the online test run.
    MainLoopState state;
    state.immediateRace = immediateRace;
    state.lastFrameTime = state.fpsStamp = std::chrono::steady_clock::now();
    FrameLoopContext loop{state, o, &s.renderer, *s.holder, s.window};
    RunOnlineTest(argc, argv);
    if (IsOnlineTestRun()) o.frameBudget = 2000000;
    // 28. Startup slides.
    bool slides = o.interactive || (o.scripted && argc > 3 && std::strcmp(argv[3], "--startup") == 0);
    if (o.scripted && FindArgument(argc, argv, 3, "--no-startup-intro")) gPlayerSettings.startup_intro = 0;
    if (slides && !gPlayerSettings.startup_intro) {
        OpenPressStart(loop);
    } else if (slides) {
        state.startupPhase = 1;
        SetMusicMuted(s.audio, true);
        SetScreenFade(1);
    } else if (!immediateRace && IsBackdropRaceMode()) {
        // Runs without the slides enter the menus at once: the race behind
        // them loads now.
        StartBackgroundRaceLoad(loop);
    }
    // 29. Values the script checks compare against; the serial switch.
    state.savedMusicVolume = gPlayerSettings.music_volume;
    state.savedSfxVolume = gPlayerSettings.sfx_volume;
    o.serialFrame = std::getenv("KESTRUNE_SERIAL_FRAME") != nullptr;
    // 30. The audio job runs on the worker between each frame's post and wait.
    TraceStartupStep("StartJobWorker");
    StartJobWorker(RunAudioJob{s.audio});
    // 31. The frame loop.
    TraceStartupStep("RunFrameLoop");
    RunFrameLoop(loop);

    // End-of-run checks.
    if (o.scripted) RunScriptEndOfRunChecks(loop);
    std::printf("PASS frontend: %zu polygons, %zu instances, original camera/menu, %zu SFX, %zu audio frames, GPU %s\n",
                GetRenderWorldPolygonCount(*s.holder), GetRenderWorldInstanceCount(*s.holder),
                GetStartedVoiceCount(s.audio), GetMixedFrameCount(s.audio), GetRendererDeviceName(s.renderer));
    std::fflush(stdout);

    // Shutdown. An export still running reads the editor's theme: it ends first.
    WaitForTrackBuildJob();
    TraceStartupStep("ReleaseAssets");
    ReleaseHelpWeaponsTexture();
    ReleaseFrontendPictures();
    ReleaseHudPreviewTexture();
    ReleasePromptAtlases();
    ReleaseTrackPreviewCache();
    CheckOnlineTestCompleted();
    ResetOnlineSession();
    DestroyLanDiscovery();
    TraceStartupStep("UnloadLevel");
    if (state.raceRunning) FreeRace(*s.holder);
    else UnloadLevel();
    CleanupEditorTestDrive();
    // A player settings file that cannot be written is still the run's error,
    // but the rest of the shutdown (the desktop settings among it) goes first.
    std::exception_ptr failedSave;
    if (o.interactive) {
        TraceStartupStep("SavePlayerSettings");
        try {
            SavePlayerSettings("saves/kestrune.cfg");
        } catch (const std::exception&) {
            failedSave = std::current_exception();
        }
    }
    gAudio = nullptr;
    DestroyMenuFont();
    ReleaseStartupTextures();
    TraceStartupStep("StopJobWorker");
    StopJobWorker();
    TraceStartupStep("DestroyAudioSystem");
    DestroyAudioSystem(s.audio);
    s.audio = nullptr;
    return EndAfterGraphics(s, failedSave);
}

void ReportFatalError(const Startup& s, int argc, const char* message) {
    std::fprintf(stderr, "ERROR: %s\n", message);
    std::fflush(stderr);
    try {
        CleanupEditorTestDrive();
    } catch (const std::exception& cleanup) {
        std::fprintf(stderr, "Temporary test drive cleanup failed: %s\n", cleanup.what());
    }
    if (argc == 1 && !s.options.companionStarted)
        SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, "Kestrune", message, nullptr);
}

} // namespace

int RunKestrune(int argc, char** argv) {
    // 1. The console companion's role.
    if (argc > 1 && std::strcmp(argv[1], "--debug-console") == 0) return RunDebugConsoleProcess(argc, argv);
    // 2. Crash handler.
    InstallCrashHandler();
    // Whatever path the run leaves by, the companion hears its exit status.
    ConsoleChannelScope console;
    Startup s;
    try {
        const int status = RunGame(s, argc, argv);
        console.exitStatus = static_cast<uint32_t>(status);
        return status;
    } catch (const std::exception& e) {
        // The worker may still hold the frame's audio job: let it finish and end
        // the thread, so the process exits with status 1 rather than an abort.
        StopJobWorker();
        ReportFatalError(s, argc, e.what());
        console.exitStatus = 1;
        return 1;
    }
}
