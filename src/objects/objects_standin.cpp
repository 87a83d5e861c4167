// Stand-ins until the sparks, the speed-up pads, the sprinklers and the battle star are built.
#include "objects/objects_services.h"

WORLD_OBJECT* gBattleStarObject = nullptr;

void ResetSparks() {}
void DrawSparks() {}
SPARK* CreateSpark(int32_t, const VECTOR3*, float, const VECTOR3*, uint64_t) { return nullptr; }
float SpeedToUnitRange(float) { return 0.0f; }   // no sparks in this build
void ApplySpeedupPads(CAR*) {}
void TouchSprinklerHose(WORLD_OBJECT*) {}   // no sprinklers yet
int32_t GetBattleStarCarrierSlot() { return -1; }  // no objects, no star
void ClearSparkIndex() {}
