#include "app/scenarios.h"

#include <cstring>
#include <SDL.h>

#include "app/frame_capture.h"
#include "app/player_settings.h"
#include "app/window.h"
#include "audio/audio_scenarios.h"
#include "devtools/devtools_services.h"
#include "devtools/gameplay_scenarios.h"
#include "devtools/render_checks.h"
#include "frontend/screens/in_game_menu.h"
#include "frontend/world/frontend_scenarios.h"
#include "level/catalogue_order_scenario.h"
#include "level/content_override_scenario.h"
#include "level/custom_animation_scenario.h"
#include "level/level_metadata_scenario.h"
#include "level/optional_content_scenario.h"
#include "level/particle_properties_scenario.h"
#include "level/track_limits_scenario.h"
#include "render/texture_scenarios.h"
#include "scene/sky_check.h"
#include "level/content_check_scenario.h"
#include "physics/water_volumes.h"
#include "race/camera_checks.h"
#include "race/cpu_selection_check.h"
#include "race/progress_scenarios.h"
#include "render/renderer.h"
#include "scene/scene_services.h"
#include "vehicle/ai_skins_scenario.h"
#include "vehicle/car_reader_scenario.h"

static void TestNothing(ScenarioContext&) {}

static void RunMusicDirectory(ScenarioContext&) { TestMusic(); }
static void RunAudioMixer(ScenarioContext&) { TestAudio(); }
static void RunGameAudio(ScenarioContext&) { RunAudioTests(); }

// --test-content-check: discovery found a car and a playable track before any window exists.
static void TestContentCheck(ScenarioContext&) { CheckStartupContent(gMainWindow != nullptr); }

// --test-car-reader: the car parameter reader on its fixtures, the car's own
// camera settings, the CPU car selection and the level information reader.
static void TestCarParameterReader(ScenarioContext&) {
    TestCarReader();
    TestAttachedCarCamera();
    TestCpuSelectableCars();
    TestLevelMetadata();
}

// --test-settings: the catalogue's display-name order, then the player settings file.
static void TestSettings(ScenarioContext&) {
    TestCatalogueOrder();
    TestPlayerSettings();
}

// --test-multi-levels: the backdrop choice with the player settings file.
static void RunFrontendSelection(ScenarioContext&) {
    TestFrontendSelection(FRONTEND_SETTINGS_FILE{SavePlayerSettings, LoadPlayerSettings});
}

// --test-optional-content <variant>: the catalogue of a partial installation.
static void RunOptionalContent(ScenarioContext& context) { TestOptionalContent(context.argv[2]); }

static void RunAiSkins(ScenarioContext&) { TestAiSkins(); }
static void RunTrackLimits(ScenarioContext&) { TestExtendedTrackLimits(); }

static void RunFinishDigits(ScenarioContext&) { TestFinishDigits(); }

static void RunCustomAnimations(ScenarioContext&) { TestCustomAnimations(); }
static void RunParticleProperties(ScenarioContext&) { TestParticleProperties(); }
static void RunAssetOverrides(ScenarioContext& context) { TestAssetOverrides(*context.renderer); }

// --test-sky: sky loads, reloads and orientations, and the clouds.
static void RunSky(ScenarioContext& context) { TestSky(*context.renderer); }

// --test-model-lighting: flicker, mirrored models, water and environment
// rolling, then the model drawer's GPU pixels.
static void RunModelLighting(ScenarioContext& context) { TestModelRendering(*context.renderer); }

// --test-loading-screen: the loading screen over a level, captured without the coverage check.
static void RunLoadingScreen(ScenarioContext& context) {
    TestLoadingScreen(*context.renderer);
    gCaptureFilePath = "build/loading-logo.bmp";
    CaptureFrameToBmp(*context.renderer, false);
    gCaptureFilePath = kDefaultCaptureFilePath;
}

// --test-pause-tracks: the next-race track steps through every installed candidate.
static void RunPauseTracks(ScenarioContext&) { TestPauseTrackSelection(); }

// --test-water-contact: the water union, then the effect projection of the scene.
static void RunWaterContact(ScenarioContext&) {
    TestWaterUnion();
    TestEffectProjection();
}

static void RunShockwave(ScenarioContext&) { TestShockwave(); }
static void RunStartCamera(ScenarioContext&) { TestStartCamera(); }
// The fade check's frame sizes. OpenGL draws into the program's window: the
// window is resized, and the renderer once the window's frame has the new
// size (at most a second later). Vulkan draws into a target of its own.
static void ResizeWindowForFades(RendererFacade& renderer, int32_t width, int32_t height) {
    if (GetRendererKind(renderer) == RENDERER_KIND_OPENGL && gMainWindow && width > 0 && height > 0) {
        SDL_SetWindowSize(gMainWindow, width, height);
        for (int i = 0; i < 100; ++i) {
            SDL_PumpEvents();
            int32_t w = 0, h = 0;
            GetDrawableSize(w, h);
            if (w == width && h == height) break;
            SDL_Delay(10);
        }
    }
    ResizeRenderer(renderer, width, height);
}

// --test-fades: the fades and the star flash read back from real frames.
static void RunFades(ScenarioContext& context) {
    gFadeTestResize = ResizeWindowForFades;
    TestFades(*context.renderer);
    gFadeTestResize = ResizeRenderer;
}

// --test-gameplay: the PC sound parameters of the piano and the sprinkler, then the pickup odds.
static void RunGameplay(ScenarioContext&) {
    TestPcSoundEvents();
    TestPickupDistribution();
}

static void RunProgressRoundTrip(ScenarioContext&) { TestProgressRoundTrip(); }
static void RunUnlocks(ScenarioContext&) { TestUnlocks(); }
static void RunConsoleEditionProgress(ScenarioContext&) { TestConsoleEditionProgress(); }

// Scenarios whose subsystem is not built yet carry a null function; selecting
// one fails with a clear message instead of passing without checking anything.
static const SCENARIO kScenarios[] = {
    {"--test-debug-crash", SCENARIO_AT_DEBUG_HOOKS, 2, TestNothing},
    {"--test-debug-exception", SCENARIO_AT_DEBUG_HOOKS, 2, TestNothing},
    {"--test-debug-clean-exit", SCENARIO_AT_DEBUG_HOOKS, 2, TestNothing},
    {"--test-music-directory", SCENARIO_BEFORE_CONTENT, 2, RunMusicDirectory},
    {"--test-audio-mixer", SCENARIO_BEFORE_CONTENT, 2, RunAudioMixer},
    {"--test-content-check", SCENARIO_AFTER_CONTENT, 2, TestContentCheck},
    {"--test-optional-content", SCENARIO_AFTER_ASSETS, 3, RunOptionalContent},
    {"--test-track-limits", SCENARIO_AFTER_ASSETS, 2, RunTrackLimits},
    {"--test-car-reader", SCENARIO_AFTER_ASSETS, 2, TestCarParameterReader},
    {"--test-settings", SCENARIO_AFTER_ASSETS, 2, TestSettings},
    {"--test-finish-digits", SCENARIO_AFTER_ASSETS, 2, RunFinishDigits},
    {"--test-multi-levels", SCENARIO_AFTER_FRONTEND, 2, RunFrontendSelection},
    {"--test-ai-skins", SCENARIO_AFTER_FRONTEND, 2, RunAiSkins},
    {"--test-audio", SCENARIO_NO_FRAMES, 2, RunGameAudio},
    {"--test-gameplay", SCENARIO_NO_FRAMES, 2, RunGameplay},
    {"--test-shockwave", SCENARIO_NO_FRAMES, 2, RunShockwave},
    {"--test-fades", SCENARIO_NO_FRAMES, 2, RunFades},
    {"--test-custom-assets", SCENARIO_NO_FRAMES, 2, RunAssetOverrides},
    {"--test-sky", SCENARIO_NO_FRAMES, 2, RunSky},
    {"--test-model-lighting", SCENARIO_NO_FRAMES, 2, RunModelLighting},
    {"--test-loading-screen", SCENARIO_NO_FRAMES, 2, RunLoadingScreen},
    {"--test-pause-tracks", SCENARIO_NO_FRAMES, 2, RunPauseTracks},
    {"--test-water-contact", SCENARIO_NO_FRAMES, 2, RunWaterContact},
    {"--test-particles", SCENARIO_NO_FRAMES, 2, RunParticleProperties},
    {"--test-custom-animations", SCENARIO_NO_FRAMES, 2, RunCustomAnimations},
    {"--test-start-camera", SCENARIO_NO_FRAMES, 2, RunStartCamera},
    {"--test-unlocks", SCENARIO_NO_FRAMES, 2, RunUnlocks},
    {"--test-progress", SCENARIO_NO_FRAMES, 2, RunProgressRoundTrip},
    {"--test-ombrix-cup", SCENARIO_NO_FRAMES, 2, RunConsoleEditionProgress},
    {"--test-online", SCENARIO_ONLINE, 3, TestNothing},   // set up by RunOnlineTest
    {"--test-menu", SCENARIO_MENU_SCRIPT, 3, TestNothing},
};

const SCENARIO* FindScenario(const char* option) {
    for (const SCENARIO& scenario : kScenarios)
        if (std::strcmp(scenario.option, option) == 0) return &scenario;
    return nullptr;
}

