// What the game-mode scenarios of the scripted online run share: the cars by
// roster place, and the lobby a race returned to.
#pragma once
#include <cstdint>

struct PLAYER_SLOT;

namespace online_modes {

// The car of roster place `index` (its player slot), null when it drives none.
PLAYER_SLOT* SlotCar(int32_t index);
// The roster place's car is at least `units` from where it stood at the load.
bool MovedFromStart(int32_t index, float units);
// Back in the lobby on the frontend after a race, not leaving one.
bool BackInLobby();

} // namespace online_modes
