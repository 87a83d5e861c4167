// Stand-ins until the car physics is built: cars are neither moved, collided
// nor steered, their wheels touch nothing and their aerials stay still.
#include "physics/physics_services.h"

void ResetAerial(CAR*) {}
void UpdateAerial(CAR*, float) {}
void InitSoftBodyVertices(CAR*) {}

void MoveCar(WORLD_OBJECT*) {}
void MoveGhostCar(WORLD_OBJECT*) {}
void MoveCarHeld(WORLD_OBJECT*) {}

void CollideObjects() {}

void SetControlSource(PLAYER_SLOT*, int32_t) {}
void ApplyCarControls(CONTROL_INPUT*, WORLD_OBJECT*) {}
void ProcessPlayerControls() {}

void UpdateLocalPlayerFrame(WORLD_OBJECT*) {}
void UpdateAIPlayerFrame(WORLD_OBJECT*) {}
void UpdateGhostPlayerFrame(WORLD_OBJECT*) {}
void UpdateSampledPlayerFrame(WORLD_OBJECT*) {}
