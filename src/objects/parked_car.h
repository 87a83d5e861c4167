// The parked car (object type 7): a whole car standing in the level as
// scenery. It has the full car physics and is drawn by the car drawer; it can
// be pushed and knocked over and rights itself when tipped. It belongs to no
// player: its private data is its own PLAYER_SLOT, outside the 30 slots and
// the player list, so it never races, steers or appears in the race order.
#pragma once
#include <cstdint>

#include "objects/world_object.h"
#include "physics/player_slots.h"

// The car the parked car is always built as.
constexpr int32_t PARKED_CAR_INFO = 28;

// Row 7 (the record is not read): 0 in Multiplayer, Battle Tag and online
// Stunt Arena. The car set-up reports its own failures.
int InitParkedCar(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// Every frame: a car leaning more than 60 degrees from upright (up.y below
// 0.5) asks to be put back on its wheels, as a player's request does.
void ParkedCarFrame(WORLD_OBJECT* object);
// Per view: the car posed for the frame and drawn by the car drawer.
void DrawParkedCar(WORLD_OBJECT* object);
// On destruction: the car's models, hull copies and sounds are released.
void FreeParkedCar(WORLD_OBJECT* object);
