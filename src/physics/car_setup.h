// Building, placing and freeing the car of a player slot. A slot's car is made
// as ResetCar, SetupCarFromInfo (which loads its models, texture page and
// hulls and leaves it at the origin) and PlaceCar at its grid position
// (physics/car_grid.h); FreeCar releases everything when the player goes.
//
// Texture pages: a car's skin goes into page 64 + slot index, car 28 into the
// shared page 90; the aerial models draw from the shared effect page 85 (97 on
// the frontend world). In game mode 3 no skin is loaded. Main thread only.
#pragma once
#include <cstdint>

#include "physics/car_record.h"

struct PLAYER_SLOT;

// The half-size switch of the name-entry cheat: while set every car is built
// at half size.
extern int32_t gCheatHalfSize;

// The body reset and the race counters at their start values; the car has no
// models afterwards. For a car that holds nothing loaded (a fresh slot).
void ResetCar(CAR* car);
// Builds the slot's car from gCarInfo[car] and leaves it at rest at the origin.
// Throws "Unknown car N" for an index outside the catalogue and passes on the
// model loaders' errors; what was loaded until then stays for FreeCar.
void SetupCarFromInfo(PLAYER_SLOT* slot, int32_t car);
// Releases the models, the texture page, the body's world hull copies and the
// five sounds.
void FreeCar(PLAYER_SLOT* slot);

// Fills the slot's model set from gCarInfo[car mod gCarCount]: texture page,
// the 19 models, the COLL hulls moved by the car's centre of mass, and the
// part offsets. A MODELNUM outside 0..18 names no model.
void LoadCarModels(PLAYER_SLOT* slot, int32_t car);
// Frees what LoadCarModels loaded (gWorldRevision counts up once per freed
// model) and the body's world copies of the hulls it shared.
void FreeCarModels(PLAYER_SLOT* slot);

// Puts the car there at rest: body pose, driving state, wheels, hulls, box,
// aerial and the three samples. The body is marked teleported, so the jump
// does not roll the car's environment map.
void PlaceCar(CAR* car, const VECTOR3* position, const MATRIX3* orientation);
// The reduced placement of keyframed cars: pose, steering and engine, wheels,
// box, then one aerial step.
void PlaceCarSimple(CAR* car, const VECTOR3* position, const MATRIX3* orientation);
// Turns a built car into a half-size one: offsets, wheel radii, simple
// spheres, hull planes and spheres halved; masses, inertia, collision radii,
// suspension travel and the aerial length kept.
void HalveCarScale(CAR* car);

// The next (previous) catalogue index after (before) `car`, wrapping, whose
// entry is selectable and not marked by the second cheat mark; `car` itself
// when there is none.
int32_t NextSelectableCar(int32_t car);
int32_t PrevSelectableCar(int32_t car);
