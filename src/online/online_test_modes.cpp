// What the game-mode scenarios of the scripted online run share.
#include <cmath>

#include "online/online_state.h"
#include "online/online_test.h"
#include "online/online_test_mode_support.h"
#include "objects/world_object.h"
#include "physics/player_slots.h"
#include "race/session_state.h"

namespace online_modes {

// Reads player slots and session flags without changing them. A roster place counts as having a
// car only when its slot has a type and a body, and the distance check relies on that lookup.
PLAYER_SLOT* SlotCar(int32_t index) {
    if (index < 0 || index >= PLAYER_SLOT_COUNT) return nullptr;
    PLAYER_SLOT* slot = &gPlayerSlots[index];
    return slot->type != PLAYER_NONE && slot->body ? slot : nullptr;
}

bool MovedFromStart(int32_t index, float units) {
    const PLAYER_SLOT* car = SlotCar(index);
    // No car, or a place from kOnlineTestSlots on, counts as not moved; SlotCar has already turned
    // away negative indices.
    if (!car || index >= int32_t(kOnlineTestSlots)) return false;
    const VECTOR3 a = gOnlineTestRace.startPositions[index], b = car->body->body.pos;
    const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
    return std::sqrt(dx * dx + dy * dy + dz * dz) > units;
}

bool BackInLobby() {
    return gOnlineSessionActive && !gInOnlineRace && gSession.gameMode == GAME_MODE_FRONTEND && !gOnlineLocal.leaving;
}

} // namespace online_modes
