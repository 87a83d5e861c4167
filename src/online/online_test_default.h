// The fixtures of the default scripted online race (online_test_default.cpp):
// the host's pause and weapon checks, the client's view of the weapons and
// the bomb, and the collision cone and parked car of KESTRUNE_TEST_PROPS.
#pragma once
#include <cstdint>

struct PLAYER_SLOT;

PLAYER_SLOT* OnlineTestSlot(int32_t index);   // the roster's car in that slot, null none
void ResetOnlineTestFixtures();              // at every race load
// Each race update of the first race, from the load on (ms since).
void RunOnlineTestWeapons(uint64_t since);
void RunOnlineTestProps(uint64_t since);
// At 18,000: the weapon and bomb checks of this side, and the cone's.
void CheckOnlineTestWeapons();
void CheckOnlineTestProps();
