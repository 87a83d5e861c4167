// Physics and vehicle services other subsystems use: the player slots and the
// physics step, and the entry points of the parts of the car physics still to
// come. Those are stand-ins (physics_standin.cpp) until the car physics is
// built: they do nothing.
#pragma once
#include <cstdint>

#include "physics/physics_step.h"
#include "physics/player_slots.h"

struct WORLD_OBJECT;

// --- Car record and set-up ---------------------------------------------------------
void ResetCar(CAR* car);
// Builds the slot's car from gCarInfo[car]; throws when it cannot.
void SetupCarFromInfo(PLAYER_SLOT* slot, int32_t car);
void PlaceCar(CAR* car, const VECTOR3* position, const MATRIX3* orientation);
void FreeCar(PLAYER_SLOT* slot);

// --- Car movement (move handlers) ----------------------------------------------------
void MoveCar(WORLD_OBJECT* object);
void MoveGhostCar(WORLD_OBJECT* object);
void MoveCarHeld(WORLD_OBJECT* object);

// --- Contacts (post-collision handlers) ----------------------------------------------
void UpdateCarBody(WORLD_OBJECT* object);
void UpdateRestingBody(WORLD_OBJECT* object);

// --- Collision pass --------------------------------------------------------------------
void CollideObjects();

// --- Car controls ------------------------------------------------------------------------
void SetControlSource(PLAYER_SLOT* slot, int32_t kind);
void ApplyCarControls(CONTROL_INPUT* controls, WORLD_OBJECT* body);
void ProcessPlayerControls();

// --- Per-frame player update (per-frame handlers) ---------------------------------------
void UpdateLocalPlayerFrame(WORLD_OBJECT* object);
void UpdateAIPlayerFrame(WORLD_OBJECT* object);
void UpdateGhostPlayerFrame(WORLD_OBJECT* object);
void UpdateSampledPlayerFrame(WORLD_OBJECT* object);

// --- Force fields and wind ----------------------------------------------------------------
// Tilts gravity on rocking levels: the level's four ROCK values (tilt about x
// and z in degrees, their periods in seconds).
void WobbleGravity(float seconds, const float rock[4]);
void UpdateWindGusts();
