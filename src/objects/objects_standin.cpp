// Stand-ins until the sprinklers are built.
#include "objects/objects_services.h"

#include "platform/not_in_build.h"

void TouchSprinklerHose(WORLD_OBJECT*) {}   // no sprinklers yet
