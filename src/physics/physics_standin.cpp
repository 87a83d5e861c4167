// Stand-ins until the rest of the car physics is built: cars are not steered,
// ghosts do not move and aerials stay still.
#include "physics/physics_services.h"

#include "objects/world_object.h"

void ResetAerial(CAR*) {}
void UpdateAerial(CAR*, float) {}
void InitSoftBodyVertices(CAR*) {}
void JiggleSoftBodyVertices(CAR*, float) {}

void MoveGhostCar(WORLD_OBJECT*) {}

void SetControlSource(PLAYER_SLOT*, int32_t) {}
void ApplyCarControls(CONTROL_INPUT*, WORLD_OBJECT*) {}
void ProcessPlayerControls() {}

void UpdateCarPose(CAR*) {}

