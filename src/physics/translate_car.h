// Moves a car definition's stored part positions by an offset.
#pragma once
#include "physics/vector3.h"

struct CAR_INFO;

// Adds the offset to the body offset, each wheel's first offset, and the offsets
// of the springs, axles, pins, the spinner and the aerial. The centre of mass,
// the wheels' second offsets and the weapon offset stay.
void TranslateCar(CAR_INFO* car, const VECTOR3* offset);
