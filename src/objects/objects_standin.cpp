// Stand-ins until the sprinklers and the battle star are built.
#include "objects/objects_services.h"

#include "platform/not_in_build.h"

WORLD_OBJECT* gBattleStarObject = nullptr;

void TouchSprinklerHose(WORLD_OBJECT*) {}   // no sprinklers yet
int32_t GetBattleStarCarrierSlot() { return -1; }  // no objects, no star
WORLD_OBJECT* FindActiveStar() { return nullptr; }
// No triggers or stars are made in this build.
void LoadTriggers(const char*) {}
void FreeTriggers() {}
void UpdateTriggers() {}
void RequireTriggers() { throw ks::NotInBuild("the triggers, the piano and object spawners"); }
void PlaceStarAtHome(WORLD_OBJECT*) {}
void UpdateStarPickup(WORLD_OBJECT*) { throw ks::NotInBuild("the star pickup and the Battle Tag star"); }
void GiveBattleStar(PLAYER_SLOT*) { throw ks::NotInBuild("the star pickup and the Battle Tag star"); }
void UpdateWaterVolume(WORLD_OBJECT*) {}
