// Weapons: the numbering, the tables, firing and the target-lock marker.
//
// A player holds at most one weapon with an ammunition count (PLAYER_SLOT
// heldWeapon and ammo). Firing creates one world object of the weapon's object
// type at the car body; from then on the weapon is an ordinary object. Weapon
// 12 is the placeholder of a remote car that drove through a pickup here: its
// real weapon is decided on its owner's machine, and firing it only clears it.
//
// Main thread only.
#pragma once
#include <cstdint>

#include "platform/maths.h"

struct PLAYER_SLOT;
struct WORLD_OBJECT;
struct OBJECT_INIT_RECORD;
struct SOUND_SLOT;

enum WEAPON : int32_t {
    WEAPON_NONE = -1,
    WEAPON_SHOCKWAVE = 0,
    WEAPON_FIREWORK = 1,
    WEAPON_FIREWORKS = 2,
    WEAPON_BOMB = 3,
    WEAPON_WATERBOMB = 4,
    WEAPON_ELECTROPULSE = 5,
    WEAPON_OIL = 6,
    WEAPON_BALL = 7,
    WEAPON_TURBO = 8,
    WEAPON_CLONE = 9,
    WEAPON_GLOBAL = 10,
    WEAPON_REMOTE = 12,
};
constexpr int32_t WEAPON_COUNT = 11;   // weapons 0..10 are real

// By weapon 0..10: the name "/pickup" takes and prints, the object type fired,
// the ammunition a pickup gives and whether the weapon aims at a locked car.
extern const char* const gPickupNames[WEAPON_COUNT];
extern const int32_t gWeaponObjectTypes[WEAPON_COUNT];
extern const int32_t gWeaponAmmo[WEAPON_COUNT];
extern const int32_t gWeaponNeedsLock[WEAPON_COUNT];

// A weapon number a player may hold: 0..10 or the remote placeholder 12.
bool IsHoldableWeapon(int32_t weapon);

// Fires the held weapon of the body's owner: weapon 12 only clears; any other
// creates its object at the body with {owner, 0}. The shot is spent even when
// the creation is refused; the last one clears the weapon and the lock. The
// caller makes sure a weapon is held (a body without owner, or an owner
// holding nothing, is left alone).
void UseWeapon(WORLD_OBJECT* carBody);

// Where the player's weapons leave the car: the car body's position plus the
// car's weapon offset (x along the body's right row, y along its up row, z
// along its look row).
VECTOR3 WeaponLaunchPoint(const PLAYER_SLOT* player);
// A sound a weapon object starts as its owner's: at the object's position,
// 22050 Hz, volume 127, recorded once for replays with the owner's slot and
// looked up through the owner car's own sounds. A looping one goes into the
// object's loopSound and follows the object.
void PlayOwnerSound(WORLD_OBJECT* object, int32_t sound, bool loop);

// The marker over the player's lock target in the current view: green for
// gViewPlayer's own lock, red for any other; closing in and blinking for the
// first half second, then turning half a turn a second.
void DrawTargetLockMarker(PLAYER_SLOT* player);

// Object types 26 (inert, no collision, no model) and 29 (a one-frame forward
// and upward shove of the player's car).
int InitInertObject(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
int InitShoveObject(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
