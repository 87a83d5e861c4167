// Stand-ins until the sparks, the speed-up pads and the battle star are built.
#include "objects/objects_services.h"

WORLD_OBJECT* gBattleStarObject = nullptr;

void ResetSparks() {}
void DrawSparks() {}
SPARK* CreateSpark(int32_t, const VECTOR3*, float, const VECTOR3*, uint64_t) { return nullptr; }
float SpeedToUnitRange(float) { return 0.0f; }   // no sparks in this build
void ApplySpeedupPads(CAR*) {}
int32_t GetBattleStarCarrierSlot() { return -1; }  // no objects, no star
void ClearSparkIndex() {}

// No pickups, triggers or stars are made in this build.
void ResetPickups() {}
void HideRandomPickup(int32_t) {}
void BuildPickupWeights() {}
int32_t GetPlacedPickupCount() { return 0; }
void ClearPlacedPickups() {}
void LoadTriggers(const char*) {}
void FreeTriggers() {}
void PlaceStarAtHome(WORLD_OBJECT*) {}
