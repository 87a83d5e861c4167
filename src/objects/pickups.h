// Pickups: the weapon boxes on the track, in a fixed table of 256 slots
// beside the object pool. A slot is no world object: it has no physics and is
// advanced once per race frame by its own state machine. Slots 0..191 take
// the level's pickups (placed dormant by object type 30; the race load wakes
// some of them), slots 192..255 the traps the "clone" weapon leaves behind.
//
// A car that drives through a level pickup starts the weapon roulette; its
// weapon is drawn at once from 15-bit cumulative weights that favour the back
// of the field (players other than local humans use a row of their own). A
// trap gives a bomb stuck to the car.
//
// Random draws (the wake-up and the weapon) use the gameplay stream.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/maths.h"

struct LIGHT;
struct PLAYER_SLOT;

enum PICKUP_STATE : int32_t {
    PICKUP_WAITING = 0,     // invisible; the timer counts down to its appearance at home
    PICKUP_ACTIVE = 1,      // on the track: drawn, lit, collectable; the timer counts up
    PICKUP_COLLECTED = 2,   // taken: flies away and fades for 1 s
    PICKUP_DORMANT = 3,     // a level pickup off the track, waiting for WakeRandomPickup
    PICKUP_FREE = 4,        // the slot holds no pickup
};

constexpr int32_t PICKUP_SLOT_COUNT = 256;
constexpr int32_t PICKUP_LEVEL_SLOTS = 192;        // 0..191 level pickups, 192..255 traps
constexpr uint32_t PICKUP_REST_COLOUR = 0xffff80;
constexpr float PICKUP_WAIT_SECONDS = 5.0f;

struct PICKUP_SLOT {
    int32_t index;          // 0..255, written by ResetPickups
    int32_t state;          // PICKUP_STATE
    int32_t reserved;       // 1 a trap left by "clone", 0 a level pickup
    uint32_t colour;        // 0xRRGGBB tint of the box
    int32_t model;          // gObjectModels slot of the box, -1 none
    float timer;            // seconds: down while waiting, up while active or collected
    VECTOR3 position;       // where the box is drawn
    MATRIX3 spin;           // orientation and size, rebuilt every frame
    VECTOR3 home;           // where the pickup shows up
    VECTOR3 flyVelocity;    // units per second of the collected box
    BOUND_BOX box;          // collection box, world space
    LIGHT* light;           // null none
    uint32_t renderFlags;   // the model drawer's object word; bit 7 set when drawn
    float envOffsetU;
    float envOffsetV;
    float envScale;
};

extern PICKUP_SLOT gPickups[PICKUP_SLOT_COUNT];
// Slots taken since the last reset; a trap slot that is freed is not
// subtracted, and taking it again counts again.
extern int32_t gPickupCount;
// The built-in weights, one row per use (0 leader, 1 middle, 2 last, 3 players
// other than local humans), weapons 0..10; each row sums to 100 until the
// first NormalisePickupWeights turns it into cumulative 15-bit values.
extern int16_t gPickupWeights[4][11];
extern bool gPickupWeightsReady;
// Cumulative rows by race place 0..P-1 (P race entries) and row 100 for
// players other than local humans; built by every race load.
extern int16_t gPositionPickupWeights[101][11];
// Seconds of the "global" weapon's screen flash; decays by the frame time.
extern float gPulseFlashTime;

// Every slot free with its index, nothing counted.
void ResetPickups();
// One slot free (index, render flags and environment values kept).
void ResetPickupSlot(PICKUP_SLOT* slot);
// The race teardown: every slot in use gives its light back and is freed; the
// count goes to 0.
void ClearPlacedPickups();
// The first free slot of 0..191 (or of 192..255 for a trap), counted; null
// when 256 were taken since the reset or the range is full.
PICKUP_SLOT* AllocPickupSlot(bool reserved);

// Once per program run: the rows become cumulative 15-bit values.
void NormalisePickupWeights();
// gPositionPickupWeights for gRaceSetup's entry count.
void BuildPickupWeights();
// The weighted draw: weapon 0..10 for the race place (row 100 when `other`),
// r in 0..32767.
int32_t SelectPickupWeapon(int32_t place, bool other, int32_t r);

// Wakes one random dormant level pickup (position home, waiting, 5 s). n >= 0
// at the race load (call n of 2P + 5), -1 after a collection. Nothing while a
// replay drives the steps.
void WakeRandomPickup(int32_t n);

// Once per race frame: every slot's state machine, then the flash decays.
void UpdatePickups();
void UpdatePickupSlot(PICKUP_SLOT* slot);
// Spin and colour of an active or collected slot from the wall clock (ms).
void AnimatePickupSlot(PICKUP_SLOT* slot, uint32_t wallMs);

// Hands a weapon to a player: the weapon and its ammunition (count 0 the
// weapon's own, else count limited to 99), the lock cleared, the roulette
// stopped. A bomb given with count 0 is fired at once unless the weapon cheat
// is on. Recorded for replays.
void GivePickup(PLAYER_SLOT* player, int32_t weapon, int32_t count);

// The two pickup events of replays and online requests, as their little-endian
// u32 payloads. Each checks what it is given and refuses (false, nothing
// changed) a payload of the wrong size, a slot outside the table or free, a
// weapon other than 0..10 or 12, or an id that names no live car body.
//  - generate: {slot index}: that slot at home, waiting, 5 s.
//  - got: {car body id, (count << 8) | weapon}: GivePickup, count capped at 99.
bool ApplyGeneratePickupEvent(const uint8_t* payload, size_t size);
bool ApplyGotPickupEvent(const uint8_t* payload, size_t size);

// Where the first active slot (state 1) stands; false when none is.
bool GetFirstActivePickupPosition(VECTOR3* out);
