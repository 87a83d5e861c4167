// Stand-ins until the sparks and the battle star are built.
#include "objects/objects_services.h"

WORLD_OBJECT* gBattleStarObject = nullptr;

void ResetSparks() {}
void DrawSparks() {}
