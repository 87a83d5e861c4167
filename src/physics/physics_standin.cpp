// Stand-ins until the rest of the car physics is built: aerials stay still,
// car poses and the per-frame player update do nothing.
#include "physics/physics_services.h"

#include "objects/world_object.h"

void ResetAerial(CAR*) {}
void UpdateAerial(CAR*, float) {}
void InitSoftBodyVertices(CAR*) {}

// The race order comes with the per-frame player update; the object pass runs.
void UpdateRaceOrderAndObjects() { RunObjectFramePass(); }
void UpdateCarPose(CAR*) {}
void FlipWheelsWhenInverted(CAR*) {}

void UpdateLocalPlayerFrame(WORLD_OBJECT*) {}
void UpdateAIPlayerFrame(WORLD_OBJECT*) {}
void UpdateGhostPlayerFrame(WORLD_OBJECT*) {}
void UpdateSampledPlayerFrame(WORLD_OBJECT*) {}
