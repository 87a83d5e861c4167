// Driving AI services the race session and the player slots call, and the two
// AI blocks that every player slot carries: the CPU driver's (ai/ai_driver.h)
// and the race progress (ai/race_progress.h).
#pragma once
#include <cstdint>

#include "ai/ai_driver.h"
#include "ai/ai_profile.h"
#include "ai/battle_bots.h"
#include "ai/battle_nav.h"
#include "ai/race_progress.h"

struct COLL_POLY_RECORD;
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

// --- Battle Tag bots (records: ai/battle_bots.h; graph: ai/battle_nav.h) ----------------

// The per-race reset: frees the navigation graph, clears BOT_STATS, the
// planner's queue and timers, and puts every BOT_STATE back. Then, in a
// Battle Tag race that is split-screen (or hosted online with a bot on the
// roster), runs the self-checks in test runs (gOnlineTestRole set), samples
// the world and instance polygons, links the nodes, computes the clearance
// and labels the components, and prints the graph's summary line to
// standard error. A failed self-check throws a runtime error.
void ResetBattleBots();
// Adds the grid samples of one collision polygon to gNavNodes and gNavCells:
// the grid points inside a floor-like polygon (not of the out-of-bounds
// material) with room beside and above them, one per cell and height. A
// polygon needing more than 250,000 grid points, or whose bounds are not
// finite or lie past NAV_MAX_CELL_INDEX, adds nothing; no node beyond the
// 100,000th is added.
void SampleNavPolygon(const COLL_POLY_RECORD& poly);
// Fills every node's clearance: 0 on the border (fewer than 8 links), then a
// breadth-first count of hops; -1 where no border node is reachable.
void ComputeNavClearance();
// Both points at ground level: a car can drive straight from one to the other
// (three lanes 42 apart, each with a clear sight line, ground under every
// sample, no step steeper than the slope rule and no lip). Allocates nothing.
bool IsDrivableSegment(VECTOR3 from, VECTOR3 to);
// The step between two neighbouring ground samples passes when a horizontal
// ray 5 above the lower one towards (and 3 past) the higher one is clear or
// meets a floor-like surface (a ramp, not a wall or a vertical lip).
bool PassesLipTest(VECTOR3 a, VECTOR3 b);
// The linked node nearest a car body position (28 above the ground; height
// differences count three times), of that component unless it is -1; the
// lowest index on a tie; -1 when none (also for a point that is not finite).
int32_t FindNearestNavNode(VECTOR3 point, int32_t component);
// Puts a ground-level point onto the height of the best node (linked or not)
// of its cell and the eight around it, within 400 in height and below 128
// across. False, the point unchanged, without one.
bool SnapToBattleNav(VECTOR3& point);
// The self-check of the sampling rules on analytic profiles; prints its PASS
// line to standard error or throws a runtime error naming the rule.
void TestNavSampling();
// The star lying ready to be taken, FindActiveStar, is one of the object
// services (objects/objects_services.h).

// The Battle Tag bot controller: true when it drives the car in this step (the
// race driver then does nothing more for it).
bool ControlBattleBot(PLAYER_SLOT* player);

// The "race-cpu-field" regression: every CPU car of the running race has
// finished, each put back at most once per lap; prints "PASS CPU field: ..."
// and throws a runtime error otherwise.
void TestCpuField();
// The "race-battle-round" regression: every Battle Tag bot of the running
// split-screen round has finished on its own star time; prints "PASS Battle
// Tag round: ..." and throws "Battle Tag bots did not finish the round"
// otherwise.
void TestBattleRound();
