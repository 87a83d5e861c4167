// Stand-ins until the player slots are built: no player is active.
#include "physics/physics_services.h"

PLAYER_SLOT* gPlayerList = nullptr;
