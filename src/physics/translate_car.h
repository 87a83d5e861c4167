// Moves a car definition's stored part positions by an offset.
#pragma once
#include "platform/vector3.h"

struct CAR_INFO;

// Adds the offset to the body offset, each wheel's first offset, and the offsets
// of the springs, axles, pins, the spinner and the aerial. The centre of mass,
// the wheels' second offsets and the weapon offset stay. The catalogue applies
// it once to each installed car with the car's centre of mass.
void TranslateCarInfo(CAR_INFO* car, const VECTOR3* offset);
// The same function under its older name.
inline constexpr auto& TranslateCar = TranslateCarInfo;
