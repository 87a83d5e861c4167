// Stand-ins until the player slots, the physics step and the collision grid are
// built: no player is active, no grid cell exists and bodies own no copies.
#include "physics/physics_services.h"

PLAYER_SLOT* gPlayerList = nullptr;
PLAYER_SLOT* gViewPlayer = nullptr;
uint32_t gRaceClockMs = 0;

WORLD_OBJECT** GetCellObjectList(int32_t) { return nullptr; }
void FreeBodyCollision(RIGID_BODY*) {}
