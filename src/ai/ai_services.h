// Driving AI services the race session and the player slots call, and the two
// AI blocks that every player slot carries: the CPU driver's (ai/ai_driver.h)
// and the race progress (ai/race_progress.h).
#pragma once
#include <cstdint>

#include "ai/ai_driver.h"
#include "ai/ai_profile.h"
#include "ai/race_progress.h"

struct PLAYER_SLOT;

// The first box of the id that holds the car (within its axis-aligned bounds
// and its three slabs) becomes the car's zone box: the previous file index is
// kept, then the box's file index, the id and the box's index within the id are
// stored. False, changing nothing, when none does or the id is not one of the
// level's.
bool FindCarZoneInId(PLAYER_SLOT* player, int32_t id);
// The same over every id from 0. Without zones the three values become -1
// (the previous file index is kept first) and the result is false.
bool FindCarZone(PLAYER_SLOT* player);

// The car reset and put-back (CheckCarNeedsReset, RepositionCarOnTrack): ai/race_progress.h.

// The Battle Tag bot controller: true when it drives the car in this step (the
// race driver then does nothing more for it).
bool ControlBattleBot(PLAYER_SLOT* player);

// The "race-cpu-field" regression: every CPU car of the running race has
// finished, each put back at most once per lap; prints "PASS CPU field: ..."
// and throws a runtime error otherwise.
void TestCpuField();
