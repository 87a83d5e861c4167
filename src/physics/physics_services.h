// Physics and vehicle services the other subsystems read: the player slots,
// the race clock and the parts of the collision grid and bodies that the
// object pool touches.
#pragma once
#include <cstdint>

#include "physics/car_wheels.h"

struct RIGID_BODY;
struct WORLD_OBJECT;

// One slot's controls for the current physics step.
struct CONTROL_INPUT {
    int32_t changed;
    int8_t steer;
    int8_t previousSteer;
    int8_t throttle;
    int8_t previousThrottle;
    uint16_t buttons;         // 0x10 fire, 0x20 flip the car, 0x40 reposition, 0x80 horn
    uint16_t pressed;
};
constexpr uint16_t CONTROL_REPOSITION = 0x40;   // put the car back on the track

// PLAYER_TYPE values read here: 3 CPU player, 6 frontend demo car.
struct PLAYER_SLOT {
    int32_t index;           // slot index; its car texture lives in page 64 + index
    int32_t type;
    int32_t car;             // catalogue index of the slot's car
    CONTROL_INPUT controls;
    CAR vehicle;             // the car record (its wheels)
    PLAYER_SLOT* next;       // the next active slot
};
extern PLAYER_SLOT* gPlayerList;   // head of the active player slots
extern PLAYER_SLOT* gViewPlayer;   // the player whose view is being updated or drawn

// Race clock, 8 ms per physics step.
extern uint32_t gRaceClockMs;

// The head of a collision-grid cell's object list; null when the grid has no
// such cell.
WORLD_OBJECT** GetCellObjectList(int32_t cell);
// Frees a body's own collision-shape copies and contact buffers.
void FreeBodyCollision(RIGID_BODY* body);
