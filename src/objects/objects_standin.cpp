// Stand-ins until the speed-up pads, the sprinklers and the battle star are built.
#include "objects/objects_services.h"

WORLD_OBJECT* gBattleStarObject = nullptr;

void ApplySpeedupPads(CAR*) {}
void TouchSprinklerHose(WORLD_OBJECT*) {}   // no sprinklers yet
int32_t GetBattleStarCarrierSlot() { return -1; }  // no objects, no star
