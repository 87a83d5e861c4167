// Physics and vehicle services other subsystems use: the player slots, the
// physics step, the car set-up and grid, the car collisions and movement, the
// car pose, aerial and soft body, and the per-frame player update.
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
// The car's visible parts posed for this frame (body model, wheel parts, spinner).
// Spring and pin models are stretched from their mount to the hub (by the
// length over model length x scale), the axle is only turned; a spinner of
// type 1 keeps turning (dt x 4 x ANGVEL a frame), bit 2 follows the steering,
// bit 4 slides with the forward speed, and car 27's turns with 1.5 x wheel
// 0's steer angle whatever its type. A part whose mount and hub line up with
// the body's y axis takes the body's x axis as its side axis.
void UpdateCarPose(CAR* car);
// Advances gHudPulsePhase and gHudPulse (race/race_frame.h), then poses every
// active player's car in list order.
void UpdateCarPosesWobble();
// Lays the aerial straight along its rest direction from its mount.
void ResetAerial(CAR* car);
// One step of the aerial's two sections: integration, the length constraint,
// the bending spring toward the rest direction, the push out of the world
// polygons and now and then a flick of the tip at speed. A car never drawn
// (seenOnce 0) keeps it straight. Only what is shown depends on it: its random
// flicks come from the presentation stream.
void UpdateAerial(CAR* car, float dt);
// Collects the soft-body vertices of the body model (car 34 only): the
// distinct vertices of its polygons flagged 0x1000, at most 128.
void InitSoftBodyVertices(CAR* car);
// One frame of the soft body (car 34 only): the vertices lag behind the car's
// motion in body x and z, shake with `amount` (presentation stream) and spring
// back to rest.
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
// Car 22 drives on either side: upside down, its wheels' steering and engine
// ratios change sign.
void FlipWheelsWhenInverted(CAR* car);
void UpdateLocalPlayerFrame(WORLD_OBJECT* object);
void UpdateAIPlayerFrame(WORLD_OBJECT* object);
void UpdateGhostPlayerFrame(WORLD_OBJECT* object);
void UpdateSampledPlayerFrame(WORLD_OBJECT* object);
