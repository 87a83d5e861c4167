#include "app/pending_standins.h"

// Window: no window exists yet; the loop runs without one.
void* CreateMainWindow(bool, uint32_t, uint32_t) { return nullptr; }
void SetMainWindowCaption(const char*) {}
void ResizeMainWindowClient(int, int) {}
int PumpEvents() { return 1; }
void GetDrawableSize(int* width, int* height) {
    *width = 640;
    *height = 480;
}
void ShutdownWindow() {}

// Desktop settings: the defaults.
bool gVsyncEnabled = true;
bool gShowFps = false;
int32_t gRendererChoice = 0;
int32_t gMsaaSamples = 0;
int32_t gFxaaEnabled = 0;
int32_t gTrilinearFiltering = 1;
float gAnisotropy = 1.0f;
void LimitFrameRate() {}
void SetGraphicsCaps(uint32_t, bool, float) {}
void SetActiveRendererKind(int32_t) {}

// Input: the records exist; no device is read.
LocalInputState gLocalInputs[4];
void SelectDrivingBindings(bool) {}
void PollInputDevices(void*) {}
void UpdateMenuKeyRepeat() {}

void LoadPromptAtlases() {}
void ReleasePromptAtlases() {}
void DrawMenuPromptBar(bool) {}

PLAYER_SETTINGS_VALUES gPlayerSettings;
void LoadPlayerSettings(const char*) {}
void SavePlayerSettings(const char*) {}
void SavePlayerSettingsIfCarChanged(const char*) {}

void LoadStartupTextures() {}
void ReleaseStartupTextures() {}
void RefreshOverriddenTextures() {}

// Content: nothing is discovered or loaded.
void DiscoverContent() {}
void PreloadCommonTextures() {}
struct RenderWorldHolder {};
RenderWorldHolder* CreateRenderWorldHolder() { return new RenderWorldHolder(); }
void DestroyRenderWorldHolder(RenderWorldHolder* holder) { delete holder; }
void LoadRenderWorld(RenderWorldHolder&, const std::string&) {}
size_t GetRenderWorldMeshCount(const RenderWorldHolder&) { return 0; }
size_t GetRenderWorldInstanceCount(const RenderWorldHolder&) { return 0; }
void UnloadLevel() {}
void ApplyLevelFogColour() {}
