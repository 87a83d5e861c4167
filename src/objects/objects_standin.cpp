// Stand-ins until the level objects are built.
#include "objects/objects_services.h"

void RenderSceneObjects() {}
void ResetSparks() {}
void DrawSparks() {}
int32_t GetBattleStarCarrierSlot() { return -1; }  // no objects, no star
void ClearSparkIndex() {}
