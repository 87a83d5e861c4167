#include "app/pending_standins.h"

#include "render/recording_backend.h"
#include "render/renderer.h"

void LoadPromptAtlases() {}
void ReleasePromptAtlases() {}
void DrawMenuPromptBar(bool) {}

PLAYER_SETTINGS_VALUES gPlayerSettings;
void LoadPlayerSettings(const char*) {}
void SavePlayerSettings(const char*) {}
void SavePlayerSettingsIfCarChanged(const char*) {}

// Renderer: until a GPU back-end exists the facade records its frames.
void InitializeRenderer(RendererFacade& renderer, int, int, void*, int32_t) {
    renderer = CreateRendererFacade(CreateRecordingBackend());
}

// Content: no level is loaded.
struct RenderWorldHolder {};
RenderWorldHolder* CreateRenderWorldHolder() { return new RenderWorldHolder(); }
void DestroyRenderWorldHolder(RenderWorldHolder* holder) { delete holder; }
void LoadRenderWorld(RenderWorldHolder&, const std::string&) {}
size_t GetRenderWorldMeshCount(const RenderWorldHolder&) { return 0; }
size_t GetRenderWorldInstanceCount(const RenderWorldHolder&) { return 0; }
void UnloadLevel() {}
void ApplyLevelFogColour() {}
