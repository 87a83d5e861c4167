// Stand-ins until the rest of the car physics is built: aerials and soft
// bodies stay still, car poses do nothing.
#include "physics/physics_services.h"

#include "objects/world_object.h"

void ResetAerial(CAR*) {}
void UpdateAerial(CAR*, float) {}
void InitSoftBodyVertices(CAR*) {}
void JiggleSoftBodyVertices(CAR*, float) {}

void UpdateCarPose(CAR*) {}

