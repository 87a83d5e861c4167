// Stand-ins until the rest of the car physics is built: cars are not steered
// and ghosts do not move.
#include "physics/physics_services.h"

#include "objects/world_object.h"

void MoveGhostCar(WORLD_OBJECT*) {}

void SetControlSource(PLAYER_SLOT*, int32_t) {}
void ApplyCarControls(CONTROL_INPUT*, WORLD_OBJECT*) {}
void ProcessPlayerControls() {}

// The race order comes with the per-frame player update; the object pass runs.
void UpdateRaceOrderAndObjects() { RunObjectFramePass(); }

void UpdateLocalPlayerFrame(WORLD_OBJECT*) {}
void UpdateAIPlayerFrame(WORLD_OBJECT*) {}
void UpdateGhostPlayerFrame(WORLD_OBJECT*) {}
void UpdateSampledPlayerFrame(WORLD_OBJECT*) {}
