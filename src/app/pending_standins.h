// Stand-ins for the shell's own modules and for graphics and content modules
// that are not built yet. Each module replaces its block here with its header.
// None of them fakes a result: they do nothing, or report that nothing exists.
#pragma once
#include <cstdint>
#include <string>

// --- Main window and event pump ---------------------------------------------
void* CreateMainWindow(bool interactive, uint32_t width, uint32_t height);
void SetMainWindowCaption(const char* caption);
void ResizeMainWindowClient(int width, int height);  // --test-size, outer size adjusted to the client
int PumpEvents();                                     // 0 when a quit or close was requested
void GetDrawableSize(int* width, int* height);
void ShutdownWindow();

// --- Desktop settings and video options --------------------------------------
extern bool gVsyncEnabled;
extern bool gShowFps;
extern int32_t gRendererChoice;   // 0 auto, 1 vulkan, 2 opengl
extern int32_t gMsaaSamples;
extern int32_t gFxaaEnabled;
extern int32_t gTrilinearFiltering;
extern float gAnisotropy;
void LimitFrameRate();
void SetGraphicsCaps(uint32_t maxMsaaSamples, bool fxaaSupported, float maxAnisotropy);
void SetActiveRendererKind(int32_t kind);

// --- Local input --------------------------------------------------------------
struct LocalInputState {
    uint16_t buttons;
    uint8_t actions[8];
    float leftStick[2];
    float rightStick[2];
    uint16_t prevButtons;
    int32_t menuAction;
    int32_t heldAction;
    float repeatTimer;
    int32_t stickMode;
};
extern LocalInputState gLocalInputs[4];
void SelectDrivingBindings(bool racing);
void PollInputDevices(void* window);
void UpdateMenuKeyRepeat();

// --- Button prompts -----------------------------------------------------------
void LoadPromptAtlases();
void ReleasePromptAtlases();
void DrawMenuPromptBar(bool raceRunning);

// --- Player settings ------------------------------------------------------------
struct PLAYER_SETTINGS_VALUES {
    int32_t musicVolume = 100;
    int32_t sfxVolume = 100;
    bool musicEnabled = true;
    bool startupIntro = true;
};
extern PLAYER_SETTINGS_VALUES gPlayerSettings;
void LoadPlayerSettings(const char* path);
void SavePlayerSettings(const char* path);
void SavePlayerSettingsIfCarChanged(const char* path);

// --- Texture loading -----------------------------------------------------------
void LoadStartupTextures();     // the menu box, heading corner and heading socket textures
void ReleaseStartupTextures();
void RefreshOverriddenTextures();

// --- Content catalogue and level data ------------------------------------------
void DiscoverContent();          // throws the missing-content errors
void PreloadCommonTextures();
struct RenderWorldHolder;
RenderWorldHolder* CreateRenderWorldHolder();
void DestroyRenderWorldHolder(RenderWorldHolder* holder);
void LoadRenderWorld(RenderWorldHolder& holder, const std::string& levelPath);
size_t GetRenderWorldMeshCount(const RenderWorldHolder& holder);
size_t GetRenderWorldInstanceCount(const RenderWorldHolder& holder);
void UnloadLevel();
void ApplyLevelFogColour();
