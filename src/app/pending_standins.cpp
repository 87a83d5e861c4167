#include "app/pending_standins.h"

void LoadPromptAtlases() {}
void ReleasePromptAtlases() {}
void DrawMenuPromptBar(bool) {}

// Content: no level is loaded.
struct RenderWorldHolder {};
RenderWorldHolder* CreateRenderWorldHolder() { return new RenderWorldHolder(); }
void DestroyRenderWorldHolder(RenderWorldHolder* holder) { delete holder; }
void LoadRenderWorld(RenderWorldHolder&, const std::string&) {}
size_t GetRenderWorldMeshCount(const RenderWorldHolder&) { return 0; }
size_t GetRenderWorldInstanceCount(const RenderWorldHolder&) { return 0; }
void UnloadLevel() {}
void ApplyLevelFogColour() {}
