// Stand-ins for the shell's own modules and for graphics and content modules
// that are not built yet. Each module replaces its block here with its header.
// None of them fakes a result: they do nothing, or report that nothing exists.
#pragma once
#include <cstdint>
#include <string>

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

// --- Content catalogue and level data ------------------------------------------
void UnloadLevel();
void ApplyLevelFogColour();
