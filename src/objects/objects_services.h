// Level-object services the shell and the other subsystems call: the draw
// pass of a view, the star count of a level, the carried battle star, the
// sparks and trails (objects/sparks.h, objects/trails.h) and the speed-up pads.
#pragma once
#include <cstdint>

#include "objects/pickups.h"
#include "objects/triggers.h"
#include "objects/weapons.h"
#include "objects/world_object.h"

struct PLAYER_SLOT;
struct SPARK;
struct CAR;

// The carried battle star of a Battle Tag match, null when none.
extern WORLD_OBJECT* gBattleStarObject;

// The draw pass of one view: the cars, every drawable object's onDraw in list
// order, then the cars' motion-blur quads. With KESTRUNE_PROFILE_OBJECTS set
// (read on the first view) every 600 views print one "CPU_OBJECT" line per
// object type drawn, the cars (one call per car body) and unknown types in
// bucket 74.
void RenderSceneObjects();
// Forgets the profiling switch and totals; the next view reads the switch again.
void ResetObjectDrawProfile();

// Star objects (type 50) in the level's object file: whole records only, 0 when
// the level has no object file.
int32_t CountLevelStars(int32_t level);

// Empties the spark and trail arrays (level load, race restart).
void ResetSparks();
// The per-frame spark step (the race update, after the pickups).
void UpdateSparks();
// Per view, after the sorted effect polygons: the sparks, then the trails.
void DrawSparks();
void DrawTrails();
// One particle of kind 0..63 at a position, its velocity the base velocity
// plus a uniform random amount in -spread..spread per axis; null when none is
// made. visiboxMask 0: no visibility mask.
SPARK* CreateSpark(int32_t type, const VECTOR3* position, float spread, const VECTOR3* velocity,
                   uint64_t visiboxMask);
// The share of sparks a sliding or impact speed makes, 0..1.
float SpeedToUnitRange(float speed);
// The speed-up pads' push on a car (from the car body's post-collision handler).
void ApplySpeedupPads(CAR* car);
// A sprinkler hose (type 41) is in a colliding pair this step: the sprinkler
// it is linked to loses its water pressure (its timer drops to 0).
void TouchSprinklerHose(WORLD_OBJECT* hose);
// The slot index of the player carrying the battle star; -1 without star or carrier.
int32_t GetBattleStarCarrierSlot();
// Battle Tag: the star lying in play when nobody carries it; null when none.
WORLD_OBJECT* FindActiveStar();
// Empties the spatial index of the sparks (when the collision grid is freed).
void ClearSparkIndex();

// --- Pickups and weapons: objects/pickups.h, objects/weapons.h ---------------------------

// --- Triggers (LoadTriggers, FreeTriggers, UpdateTriggers): objects/triggers.h ----------

// --- Water volumes (type 68) -------------------------------------------------------------
// The per-frame handler of a water volume; only volumes that have it count as water.
void UpdateWaterVolume(WORLD_OBJECT* volume);

// --- Stars (objects/star_pickup.h, objects/battle_star.h) -------------------------------
// The race load puts a star object (type 50) in play: waiting at its home
// position, with its number among the level's stars (object-list order).
void PlaceStarAtHome(WORLD_OBJECT* star, int32_t index);
// A star object's frame: spin and light, and the first qualifying car that
// touches it collects it.
void UpdateStarPickup(WORLD_OBJECT* star);
// Battle Tag: `next` takes the battle star (a carried star, type 51, on its
// car). `star`, when given, is destroyed (the star on the ground or the old
// carried star); `previous` is the car that loses it, null for none. Without a
// previous carrier a carried star of a lower slot index than `next` stays
// where it is.
void GiveBattleStar(WORLD_OBJECT* star, PLAYER_SLOT* previous, PLAYER_SLOT* next);
