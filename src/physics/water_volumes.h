// Water volumes: invisible axis-aligned boxes (object type 68) that mark
// ponds, pools and puddles. Overlapping volumes form one body of water; a car
// splashes once when it enters the union and again only after it has left it.
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct CAR;
struct WORLD_OBJECT;

// The private data of a water volume: a word of the object type's own, then
// the box in world units.
struct WATER_VOLUME_DATA {
    int32_t word;
    float xmin, xmax, ymin, ymax, zmin, zmax;
};

// Walks the object list from `first` along the next links: the car's body
// position is in water when a volume (type 68 with private data and a
// per-frame handler) holds it, every bound inclusive. Returns 1 exactly when
// the car has entered water at this call and keeps the car's inWater.
int32_t UpdateCarWaterState(CAR* car, WORLD_OBJECT* first);

// The centre of the box of the first water volume from `first` on; false
// when there is none.
bool FindWaterVolumeCentre(const WORLD_OBJECT* first, VECTOR3* centre);

// The water scenario on a fixture of its own: entry, 1000 updates standing in
// and moving between two overlapping volumes, a second car kept apart, the
// list order, the exit and the re-entry. Throws the failure's message; prints
// its PASS line.
void TestWaterUnion();
