// Until the level load is built no level is loaded: nothing to unload, no fog.
#include "level/level_load.h"

void UnloadLevel() {}
void ApplyLevelFogColour() {}
