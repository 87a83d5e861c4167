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

// --- Content catalogue and level data ------------------------------------------
void UnloadLevel();
void ApplyLevelFogColour();
