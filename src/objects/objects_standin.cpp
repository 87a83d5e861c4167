// Stand-ins until the speed-up pads and the battle star are built.
#include "objects/objects_services.h"

WORLD_OBJECT* gBattleStarObject = nullptr;

void ApplySpeedupPads(CAR*) {}
int32_t GetBattleStarCarrierSlot() { return -1; }  // no objects, no star
