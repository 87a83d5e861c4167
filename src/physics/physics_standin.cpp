// Stand-ins until the car physics is built: cars are neither moved, collided
// nor steered, their wheels touch nothing and their aerials stay still.
#include "physics/physics_services.h"

float gHudPulse = 0.0f;   // nothing advances it yet
void ResetAerial(CAR*) {}
void UpdateAerial(CAR*, float) {}
void InitSoftBodyVertices(CAR*) {}

void MoveCar(WORLD_OBJECT*) {}
void MoveGhostCar(WORLD_OBJECT*) {}
void MoveCarHeld(WORLD_OBJECT*) {}

// No car has a box or wheels yet: the car halves of the collision pass find nothing.
const BOUND_BOX* GetCarBox(const CAR*) { return nullptr; }
int32_t GetWheelSphere(const CAR*, int32_t, VECTOR3*, float*) { return 0; }
void ClearWheelContactList(CAR*) {}
void CollideCarWithWorld(CAR*) {}
int32_t CollideWheelsWithBody(CAR*, RIGID_BODY*) { return 0; }
int32_t CollideCarWheels(CAR*, CAR*) { return 0; }
int32_t CollideCarsSimple(CAR*, CAR*) { return 0; }

void SetControlSource(PLAYER_SLOT*, int32_t) {}
void ApplyCarControls(CONTROL_INPUT*, WORLD_OBJECT*) {}
void ProcessPlayerControls() {}

void UpdateLocalPlayerFrame(WORLD_OBJECT*) {}
void UpdateAIPlayerFrame(WORLD_OBJECT*) {}
void UpdateGhostPlayerFrame(WORLD_OBJECT*) {}
void UpdateSampledPlayerFrame(WORLD_OBJECT*) {}
