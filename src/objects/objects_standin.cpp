// Stand-ins until the speed-up pads, the sprinklers and the battle star are built.
#include "objects/objects_services.h"

#include "platform/not_in_build.h"

WORLD_OBJECT* gBattleStarObject = nullptr;

void ApplySpeedupPads(CAR*) {}
void TouchSprinklerHose(WORLD_OBJECT*) {}   // no sprinklers yet
int32_t GetBattleStarCarrierSlot() { return -1; }  // no objects, no star
WORLD_OBJECT* FindActiveStar() { return nullptr; }
// No stars are made in this build.
void PlaceStarAtHome(WORLD_OBJECT*) {}
void UpdateStarPickup(WORLD_OBJECT*) { throw ks::NotInBuild("the star pickup and the Battle Tag star"); }
void GiveBattleStar(PLAYER_SLOT*) { throw ks::NotInBuild("the star pickup and the Battle Tag star"); }
