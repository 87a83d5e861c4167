#include "app/pending_standins.h"

void LoadPromptAtlases() {}
void ReleasePromptAtlases() {}
void DrawMenuPromptBar(bool) {}

PLAYER_SETTINGS_VALUES gPlayerSettings;
void LoadPlayerSettings(const char*) {}
void SavePlayerSettings(const char*) {}
void SavePlayerSettingsIfCarChanged(const char*) {}

// Content: no level is loaded.
void UnloadLevel() {}
void ApplyLevelFogColour() {}
