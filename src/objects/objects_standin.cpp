// Stand-ins until the sparks and the battle star are built.
#include "objects/objects_services.h"

WORLD_OBJECT* gBattleStarObject = nullptr;

void ResetSparks() {}
void DrawSparks() {}
int32_t GetBattleStarCarrierSlot() { return -1; }  // no objects, no star
void ClearSparkIndex() {}
