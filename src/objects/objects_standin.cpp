// Stand-ins until the speed-up pads, the sprinklers and the battle star are built.
#include "objects/objects_services.h"

WORLD_OBJECT* gBattleStarObject = nullptr;

void ApplySpeedupPads(CAR*) {}
void TouchSprinklerHose(WORLD_OBJECT*) {}   // no sprinklers yet
int32_t GetBattleStarCarrierSlot() { return -1; }  // no objects, no star
// No triggers or stars are made in this build.
void LoadTriggers(const char*) {}
void FreeTriggers() {}
void UpdateTriggers() {}
// Neither view markers (type 69) nor particle emitters (type 16) are made yet.
bool GetMarkedViewObjectCentre(VECTOR3*) { return false; }
WORLD_OBJECT* FindParticleEmitter(int32_t) { return nullptr; }
uint32_t GetParticleKindsInUse() { return 0; }
void PlaceStarAtHome(WORLD_OBJECT*) {}
void UpdateWaterVolume(WORLD_OBJECT*) {}
