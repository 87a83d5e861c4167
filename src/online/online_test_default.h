// The fixtures of the default scripted online race (online_test_default.cpp):
// the host's pause and weapon checks, the client's view of the weapons and
// the bomb, and the collision cone and parked car of KESTRUNE_TEST_PROPS.
#pragma once
#include <cstdint>

#include "platform/vector3.h"

struct PLAYER_SLOT;
struct WORLD_OBJECT;

PLAYER_SLOT* OnlineTestSlot(int32_t index);   // the roster's car in that slot, null none
void ResetOnlineTestFixtures();              // at every race load
// Each race update of the first race, from the load on (ms since).
void RunOnlineTestWeapons(uint64_t since);
void RunOnlineTestProps(uint64_t since);
void ResetOnlineTestProps();                 // at every race load
// The clock of the collision fixture and, in its run, of the host's weapon
// round and the client's steering wave and fire press: `since` itself
// without KESTRUNE_TEST_PROPS; with it 0 until the start countdown has ended
// and 3,000 ms then.
uint64_t OnlineTestFixtureClock(uint64_t since);
// The first road face under `at`, looked for from 200 above to 400 below:
// its height in `road`; false where there is none.
bool FindOnlineTestRoad(const VECTOR3& at, float& road);
// Puts the cone down upright and at rest with its lowest point on `road`
// below `at`, its shape and grid cell moved along with it (a sleeping body
// would keep both where they were until something woke it).
void PutOnlineTestCone(WORLD_OBJECT* cone, VECTOR3 at, float road);
// At 18,000: the weapon and bomb checks of this side, and the cone's.
void CheckOnlineTestWeapons();
void CheckOnlineTestProps();
