// Creating a player's car from a grid entry: the race load, the podium and
// the frontend world's demo cars make every car through it.
#pragma once

struct GRID_ENTRY;
struct PLAYER_SLOT;

// A player of the entry's kind and control source with the entry's car at
// its grid slot's position (GetGridPosition). Outside game mode 3 (and its
// replays) the entry's skin goes into the slot's page 64 + index, unless that
// page is one the car does not own (physics/car_setup.h). The player takes the
// entry's roster id and name (15 characters); an out-of-play entry's car
// leaves play at once: held, colliding with no body. Never null: a car that
// is not installed, or a player that cannot be made, throws the asset error
// "Can't create player <name>"; errors of building the car pass on.
PLAYER_SLOT* CreatePlayerCar(const GRID_ENTRY* entry);
