// Stand-ins until the speed-up pads, the sprinklers, the triggers and the water volumes are built.
#include "objects/objects_services.h"

#include "platform/not_in_build.h"

void ApplySpeedupPads(CAR*) {}
void TouchSprinklerHose(WORLD_OBJECT*) {}   // no sprinklers yet
// No triggers are made in this build.
void LoadTriggers(const char*) {}
void FreeTriggers() {}
void UpdateTriggers() {}
void RequireTriggers() { throw ks::NotInBuild("the triggers, the piano and object spawners"); }
void UpdateWaterVolume(WORLD_OBJECT*) {}
