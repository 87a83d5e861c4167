// Stand-ins until the rest of the car physics is built: cars are not steered,
// ghosts do not move and aerials stay still.
#include "physics/physics_services.h"

float gHudPulse = 0.0f;   // nothing advances it yet
void ResetAerial(CAR*) {}
void UpdateAerial(CAR*, float) {}
void InitSoftBodyVertices(CAR*) {}

void MoveGhostCar(WORLD_OBJECT*) {}

void SetControlSource(PLAYER_SLOT*, int32_t) {}
void ApplyCarControls(CONTROL_INPUT*, WORLD_OBJECT*) {}
void ProcessPlayerControls() {}

void UpdateLocalPlayerFrame(WORLD_OBJECT*) {}
void UpdateAIPlayerFrame(WORLD_OBJECT*) {}
void UpdateGhostPlayerFrame(WORLD_OBJECT*) {}
void UpdateSampledPlayerFrame(WORLD_OBJECT*) {}
