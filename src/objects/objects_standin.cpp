// Stand-ins until the speed-up pads and the sprinklers are built.
#include "objects/objects_services.h"

#include "platform/not_in_build.h"

void ApplySpeedupPads(CAR*) {}
void TouchSprinklerHose(WORLD_OBJECT*) {}   // no sprinklers yet
