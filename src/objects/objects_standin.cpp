// Stand-ins until the speed-up pads, the sprinklers and the battle star are built.
#include "objects/objects_services.h"

WORLD_OBJECT* gBattleStarObject = nullptr;

void ApplySpeedupPads(CAR*) {}
void TouchSprinklerHose(WORLD_OBJECT*) {}   // no sprinklers yet
void GivePickup(PLAYER_SLOT*, int32_t, int32_t) {}   // no weapons yet
void UseWeapon(PLAYER_SLOT*) {}
int32_t GetBattleStarCarrierSlot() { return -1; }  // no objects, no star
// No pickups, triggers or stars are made in this build.
void ResetPickups() {}
void HideRandomPickup(int32_t) {}
void BuildPickupWeights() {}
int32_t GetPlacedPickupCount() { return 0; }
void ClearPlacedPickups() {}
void LoadTriggers(const char*) {}
void FreeTriggers() {}
void UpdateTriggers() {}
void UpdatePickups() {}
void DrawPickups() {}
void DrawTargetLockMarker(PLAYER_SLOT*) {}
int32_t gPickupFlashTimer = 0;
void RunWorldUpdateCallbacks() {}
bool GetFirstPlacedPickupPosition(VECTOR3*) { return false; }
// Neither view markers (type 69) nor particle emitters (type 16) are made yet.
bool GetMarkedViewObjectCentre(VECTOR3*) { return false; }
WORLD_OBJECT* FindParticleEmitter(int32_t) { return nullptr; }
uint32_t GetParticleKindsInUse() { return 0; }
void PlaceStarAtHome(WORLD_OBJECT*) {}
