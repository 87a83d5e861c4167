#include "frontend/player_car.h"

#include <cstring>
#include <string>

#include "objects/world_object.h"
#include "physics/physics_services.h"
#include "platform/file_access.h"
#include "race/race_setup.h"
#include "vehicle/car_catalogue.h"
#include "vehicle/car_skins.h"

namespace {

constexpr int32_t kFirstSkinPage = 64;
constexpr int32_t kCarHeld = 2;   // CAR::controlState of a car out of play

[[noreturn]] void CannotCreate(const GRID_ENTRY* entry) {
    char name[GRID_NAME_SIZE];
    std::memcpy(name, entry->name, sizeof name);
    name[GRID_NAME_SIZE - 1] = 0;
    ThrowAssetError(nullptr, ("Can't create player " + std::string(name)).c_str());
}

} // namespace

PLAYER_SLOT* CreatePlayerCar(const GRID_ENTRY* entry) {
    // The car must be one of the catalogue's installed cars: an index from a
    // replay or a peer is not trusted.
    if (!IsCarInstalled(entry->car)) CannotCreate(entry);
    VECTOR3 position;
    MATRIX3 orientation;
    GetGridPosition(entry->gridSlot, &position, &orientation);
    PLAYER_SLOT* player = CreatePlayer(entry->kind, entry->controlSource, entry->car, &position, &orientation);
    if (!player) CannotCreate(entry);

    // The car's skin, where the car owns its slot's page (slots whose page is
    // shared with the font, the effects or track 10's prop car load none).
    if (player->modelSet.texturePage == kFirstSkinPage + player->index) ApplyCarSkinToPlayer(player, entry->skin);

    player->rosterId = entry->rosterId;
    if (entry->outOfPlay) {
        player->outOfPlay = 1;
        player->car.controlState = kCarHeld;
        if (player->body) player->body->body.bodyCollide = 0;
    }
    std::memset(player->playerName, 0, sizeof player->playerName);
    std::memcpy(player->playerName, entry->name, strnlen(entry->name, GRID_NAME_SIZE - 1));
    return player;
}
