// Physics and vehicle services the content catalogue reads: the player slots.
#pragma once
#include <cstdint>

#include "physics/car_wheels.h"

// PLAYER_TYPE values read here: 3 CPU player, 6 frontend demo car.
struct PLAYER_SLOT {
    int32_t index;           // slot index; its car texture lives in page 64 + index
    int32_t type;
    int32_t car;             // catalogue index of the slot's car
    CAR vehicle;             // the car record (its wheels)
    PLAYER_SLOT* next;       // the next active slot
};
extern PLAYER_SLOT* gPlayerList;   // head of the active player slots
