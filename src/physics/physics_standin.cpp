// Stand-ins until the rest of the car physics is built: the per-frame player
// update does nothing.
#include "physics/physics_services.h"

#include "objects/world_object.h"

// The race order comes with the per-frame player update; the object pass runs.
void UpdateRaceOrderAndObjects() { RunObjectFramePass(); }
void FlipWheelsWhenInverted(CAR*) {}

void UpdateLocalPlayerFrame(WORLD_OBJECT*) {}
void UpdateAIPlayerFrame(WORLD_OBJECT*) {}
void UpdateGhostPlayerFrame(WORLD_OBJECT*) {}
void UpdateSampledPlayerFrame(WORLD_OBJECT*) {}
