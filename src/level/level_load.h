// Loading a level's data for a race, the frontend world or the intro, and
// unloading it again.
#pragma once

void UnloadLevel();
void ApplyLevelFogColour();
