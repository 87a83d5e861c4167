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

struct RIGID_BODY;
struct WORLD_OBJECT;

// --- Car pose, aerial and soft body --------------------------------------------------
// The shared pulse, sin(phase) x 128, advanced once a frame with the car poses;
// the car drawer dissolves ghosted cars by it.
extern float gHudPulse;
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

// --- Contacts (post-collision handlers, physics/body_post_collision.cpp) ---------------
// Awake bodies: surface memory, field forces, pruning, the contact solve.
void UpdateBodyPhysics(WORLD_OBJECT* object);
// Sleeping bodies: wake only when another body touches them.
void UpdateRestingBody(WORLD_OBJECT* object);
// Car bodies: the wheel contacts, tilt assist and speed-up pads, then the body.
void UpdateCarBody(WORLD_OBJECT* object);

// --- Wheels (called by the car body's post-collision handler) ------------------------
// The car's two per-step wheel-contact counters (groundContacts among them) = 0.
void ClearCarGroundContacts(CAR* car);
// The car's wheel contacts of this step.
int32_t CarWheelContactCount(const CAR* car);
// Any of the four wheels has a contact bit (0x700).
bool AnyWheelTouches(const CAR* car);
void FilterWheelContacts(CAR* car);
void ApplyWheelContactForces(CAR* car);
void UpdateWheelSurfaceEffects(CAR* car);
void ApplyTiltAssist(CAR* car);

// --- Car collisions (the car halves of the collision pass, physics/body_collision.h) ----
// The car's world box around its body and wheels as its last move left it;
// null while the car has none.
const BOUND_BOX* GetCarBox(const CAR* car);
// Wheel i's world sphere: 1 when the wheel is present, else 0.
int32_t GetWheelSphere(const CAR* car, int32_t wheel, VECTOR3* centre, float* radius);
// Empties the car's wheel-contact list of the step.
void ClearWheelContactList(CAR* car);
// The wheels and the body against the world polygons of the car's cell.
void CollideCarWithWorld(CAR* car);
// These return the number of contacts made.
int32_t CollideWheelsWithBody(CAR* car, RIGID_BODY* body);
int32_t CollideCarWheels(CAR* a, CAR* b);
int32_t CollideCarsSimple(CAR* a, CAR* b);

// --- Car controls ------------------------------------------------------------------------
void SetControlSource(PLAYER_SLOT* slot, int32_t kind);
void ApplyCarControls(CONTROL_INPUT* controls, WORLD_OBJECT* body);
void ProcessPlayerControls();

// --- Per-frame player update (per-frame handlers) ---------------------------------------
void UpdateLocalPlayerFrame(WORLD_OBJECT* object);
void UpdateAIPlayerFrame(WORLD_OBJECT* object);
void UpdateGhostPlayerFrame(WORLD_OBJECT* object);
void UpdateSampledPlayerFrame(WORLD_OBJECT* object);
