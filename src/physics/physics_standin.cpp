// Stand-ins until the car physics is built: cars are neither moved, collided
// nor steered, their aerials stay still, and no field changes.
#include "physics/physics_services.h"

void ResetAerial(CAR*) {}
void UpdateAerial(CAR*, float) {}
void InitSoftBodyVertices(CAR*) {}

void MoveCar(WORLD_OBJECT*) {}
void MoveGhostCar(WORLD_OBJECT*) {}
void MoveCarHeld(WORLD_OBJECT*) {}

void UpdateCarBody(WORLD_OBJECT*) {}
void UpdateRestingBody(WORLD_OBJECT*) {}

void CollideObjects() {}

void SetControlSource(PLAYER_SLOT*, int32_t) {}
void ApplyCarControls(CONTROL_INPUT*, WORLD_OBJECT*) {}
void ProcessPlayerControls() {}

void UpdateLocalPlayerFrame(WORLD_OBJECT*) {}
void UpdateAIPlayerFrame(WORLD_OBJECT*) {}
void UpdateGhostPlayerFrame(WORLD_OBJECT*) {}
void UpdateSampledPlayerFrame(WORLD_OBJECT*) {}

void WobbleGravity(float, const float*) {}
void UpdateWindGusts() {}
