#include "app/pending_standins.h"

void LoadPromptAtlases() {}
void ReleasePromptAtlases() {}
void DrawMenuPromptBar(bool) {}

// Content: no level is loaded.
void UnloadLevel() {}
void ApplyLevelFogColour() {}
