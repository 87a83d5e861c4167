// Physics and vehicle services other subsystems use: the player slots, the
// physics step, the car set-up and grid, and the entry points of the parts of
// the car physics still to come. Those are stand-ins (physics_standin.cpp)
// until the car physics is built: they do nothing.
#pragma once
#include <cstdint>

#include "physics/car_grid.h"
#include "physics/car_setup.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"

struct WORLD_OBJECT;

// --- Car pose, aerial and soft body --------------------------------------------------
// Lays the aerial straight along its rest direction.
void ResetAerial(CAR* car);
// One step of the aerial.
void UpdateAerial(CAR* car, float dt);
// Collects the soft-body vertices (car 34 only).
void InitSoftBodyVertices(CAR* car);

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
