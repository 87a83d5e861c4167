// Physics and vehicle services other subsystems use: the player slots, the
// physics step, the car set-up and grid, the car collisions and movement, and
// the entry points of the parts of the car physics still to come. Those are
// stand-ins (physics_standin.cpp) until they are built: they do nothing.
#pragma once
#include <cstdint>

#include "physics/car_collision.h"
#include "physics/car_controls.h"
#include "physics/car_grid.h"
#include "physics/car_setup.h"
#include "physics/physics_step.h"
#include "physics/player_slots.h"

struct RIGID_BODY;
struct WORLD_OBJECT;

// --- Car pose, aerial and soft body --------------------------------------------------
// Lays the aerial straight along its rest direction.
void ResetAerial(CAR* car);
// One step of the aerial.
void UpdateAerial(CAR* car, float dt);
// Collects the soft-body vertices (car 34 only).
void InitSoftBodyVertices(CAR* car);
// One frame of the soft body's wobble, driven by the car's speed.
void JiggleSoftBodyVertices(CAR* car, float amount);

// --- Car movement (move handlers, physics/car_movement.cpp) ---------------------------
// One step of a driven car: rest detection and sleep, the integration with the
// pending push, the car's box and world spheres, the wheels, the mean wheel
// speed, the aerial and the grid cell.
void MoveCar(WORLD_OBJECT* object);
// A ghost car: the recorded lap sets its pose; it is neither integrated nor collided.
void MoveGhostCar(WORLD_OBJECT* object);
// A car held at its grid place: it settles on its suspension but neither
// slides nor turns about its up axis; then MoveCar.
void MoveCarHeld(WORLD_OBJECT* object);
// The same hold for a plain body, then MovePhysicsObject.
void MoveObjectHeld(WORLD_OBJECT* object);
// The righting motion (physics/car_respawn.cpp): from its first step the car
// rises toward a point 50 units above where it started and turns upright
// about its heading; it ends once the orientation is reached (and the body is
// still, with rightWaitStill), giving the default move handler back.
void MoveCarRighting(WORLD_OBJECT* object);
// Starts the two-second respawn of the slot's car: its controls and body
// collisions are off until it ends; one already running is left alone,
// except in Time Trial, where it starts over.
void BeginCarRespawn(PLAYER_SLOT* slot);
// One step of the respawn: the screen darkens, the car is put back on the
// track once, at the first step below 1 s left, and moves ever slower toward
// that moment and ever faster after it.
void MoveCarRespawning(WORLD_OBJECT* object);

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

// --- Car collisions (the car halves of the collision pass): physics/car_collision.h -----

// --- Car controls: physics/car_controls.h --------------------------------------------------

// --- Per-frame player update (per-frame handlers) ---------------------------------------
// Once per race frame before the physics steps: the race order, the water
// splashes, then every object's per-frame handler and the world-box test
// (RunObjectFramePass). The frame handlers and their steps: physics/player_frame.h.
void UpdateRaceOrderAndObjects();
// The car's visible parts posed for this frame (body model, wheel parts, spinner).
void UpdateCarPose(CAR* car);
// Car 22 drives on either side: upside down, its wheels' steering and engine
// ratios change sign.
void FlipWheelsWhenInverted(CAR* car);
void UpdateLocalPlayerFrame(WORLD_OBJECT* object);
void UpdateAIPlayerFrame(WORLD_OBJECT* object);
void UpdateGhostPlayerFrame(WORLD_OBJECT* object);
void UpdateSampledPlayerFrame(WORLD_OBJECT* object);
