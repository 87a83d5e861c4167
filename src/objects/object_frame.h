// The common frame of the level-object types: how an init refuses in excluded
// game modes, takes a stock model and prepares online replication; angles in
// turns and rates per tick of 1/72 s; turning and re-orthonormalising an
// orientation; the looping sound an object owns.
#pragma once
#include <cstdint>

#include "objects/world_object.h"

// Rates given per tick advance by rate * gFrameDt * 72 per update.
constexpr float OBJECT_TICKS_PER_SECOND = 72.0f;
float PerTickStep(float ratePerTick);

// Rotations by a number of turns (1 turn = 2 pi), rows as the object types use them:
//   Rx: (1, 0, 0), (0, cos, -sin), (0, sin, cos)
//   Ry: (cos, 0, sin), (0, 1, 0), (-sin, 0, cos)
//   Rz: (cos, -sin, 0), (sin, cos, 0), (0, 0, 1)
MATRIX3 TurnsRotationX(float turns);
MATRIX3 TurnsRotationY(float turns);
MATRIX3 TurnsRotationZ(float turns);
// m turned by r: the product r * m, a turn about m's own axes.
void TurnMatrix(MATRIX3* m, const MATRIX3& r);
// After a turn: look normalised, up normalised, right = up x look, up = look x right.
void ReorthonormaliseMatrix(MATRIX3* m);

// renderFlags bits the object types set or clear at init (bit 7, drawn, is
// OBJECT_RENDER_DRAWN).
constexpr uint32_t OBJECT_RENDER_CAMERA_ENV = 0x1;   // camera-based environment layer
constexpr uint32_t OBJECT_RENDER_MIRRORED = 0x20;    // a copy in the floor mirror

// The object's model was drawn in a view since the last physics step.
inline bool IsObjectDrawn(const WORLD_OBJECT* o) { return (o->renderFlags & OBJECT_RENDER_DRAWN) != 0; }
// position + x * right + y * up + z * look of the current orientation.
VECTOR3 ObjectOffsetPoint(const WORLD_OBJECT* o, float x, float y, float z);

// Takes a stock model (scaled by the level's model colour percentage) into
// `model`; returns the slot, -1 when the model cannot be had (the init then refuses).
int32_t TakeObjectStockModel(WORLD_OBJECT* o, int32_t stockRow, int32_t texturePageBase = 0);
// No collision: class 0 and neither world nor object collision; the body never
// moves by physics.
void SetObjectNoCollision(WORLD_OBJECT* o);
// An immovable body shaped by a model slot's collision (hulls, spheres and
// polygons) within the given box: no mass, never integrated, colliding with
// bodies only; contacts see the velocity its owner gives it. The world copies
// are placed at the body; the caller moves the world polygons as its object
// needs. 0 when the copies cannot be made.
int SetUpImmovableSlotBody(WORLD_OBJECT* o, int32_t slot, const BOUND_BOX& modelBox);
// The box of a cube of the given half size about the origin.
inline BOUND_BOX CubeBox(float h) { return {-h, h, -h, h, -h, h}; }

// Game modes an object type may be excluded in: one bit per GAME_MODE value,
// and online Stunt Arena.
constexpr uint32_t EXCLUDE_TIME_TRIAL = 1u << 1;
constexpr uint32_t EXCLUDE_MULTIPLAYER = 1u << 4;
constexpr uint32_t EXCLUDE_BATTLE_TAG = 1u << 6;
constexpr uint32_t EXCLUDE_PRACTICE = 1u << 8;
constexpr uint32_t EXCLUDE_ONLINE_STUNT_ARENA = 1u << 31;
// True when the session's game mode is one of the exclusions (the init refuses).
bool IsObjectExcluded(uint32_t exclusions);

// The game mode replicates objects between peers: Multiplayer, Battle Tag and
// online Stunt Arena.
bool IsReplicatingGameMode();
// In a replicating game mode: the network samples are reset; then the host
// marks the object (onSpare = EmptyCallback) and a client makes its pose
// follow the host's samples.
void SetupObjectReplication(WORLD_OBJECT* o);

// Starts the object's looping sound at its position (22050 Hz, volume 127),
// unrecorded for replays, following the object; DestroyObject stops it.
void StartObjectLoopSound(WORLD_OBJECT* o, int32_t sound);

// Stops the object's looping sound and gives its slot back (loopSound null).
void StopObjectLoopSound(WORLD_OBJECT* o);

// The shared handler that does nothing.
void EmptyCallback(WORLD_OBJECT* object);
