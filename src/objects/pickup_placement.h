// Pickup placement (object type 30) and the global pulse (type 62, the
// "global" weapon). Both inits refuse their object once they have done their
// work: a level pickup spot or a "clone" trap lives on only in gPickups.
#pragma once
#include <cstdint>

struct WORLD_OBJECT;
struct OBJECT_INIT_RECORD;

// Row 30: a level record places a dormant level pickup at the object's
// position (whatever its parameters); a player record (the "clone" weapon) a
// trap behind that player's car, active at the next pickup update. The slot
// gets stock model 35 and a collection box of x and z +-30, y -25..+55.
// Nothing is placed when no slot is free. Returns 0 always.
int InitPickupObject(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// Row 62: the pulse of a local or CPU player. Returns 0 always.
int InitGlobalPulse(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
// Every other local, remote and CPU car is zapped (type 28) and stunned for
// 3 s; the screen flashes for 0.5 s, every existing view's camera shakes for
// 0.5 s and sound 35 plays.
void TriggerGlobalPulse(int32_t slotIndex);
