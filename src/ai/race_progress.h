// Race progress: how far round the lap every car has come, human or CPU. A car
// keeps a progress zone id that moves at most one id per update, a position
// node near it, the distance still to the finish line and a continuous lap
// fraction. From these come the finish-line crossings with the milliseconds of
// the frame after them (the race timers count the laps), the race-order score
// (the per-frame pass sorts by it), the wrong-way warning and the HUD's
// direction arrow. The same block holds the fields of the car reset.
//
// The physics and race code knows four of these fields by other names:
//   lapDistance              remaining
//   timingRestart            timingPending
//   trackHeading             arrowAngle
//   the first-progress flag  backwardCrossing
//
// Without AI zones or position nodes a car makes no progress and counts no
// laps. Main thread only.
#pragma once
#include <cstdint>

#include "platform/vector3.h"

struct PLAYER_SLOT;

// The progress and reset block of a player slot, in this order.
struct RACE_PROGRESS {
    int32_t resetChecked;      // set to 1 whenever the reset checks ran
    int32_t progressZone;      // current progress zone id (index into gAiZoneHeaders)
    float offZoneTimer;        // seconds outside every AI zone
    float noNodeTimer;         // seconds without an AI node
    float overturnTimer;       // seconds lying overturned
    int32_t wrongWay;          // 1 facing back along the track, or outside the progress zone
    int32_t backwardCrossing;  // 1 after crossing the finish line backwards, and before the start crossing
    int32_t timingPending;     // 1 until the first forward crossing has been timed
    int32_t positionNode;      // index of the current POSITION_NODE
    float remaining;           // distance still to the finish line along the lap
    float lapFraction;         // remaining / gLapLength, continuous, in [0, 1)
    float arrowAngle;          // the HUD arrow's angle, radians in [0, 2 pi); local players only
    VECTOR3 stuckCheckPos;     // position at the last stuck check
    float stuckCheckTimer;     // seconds to the next stuck check
    int32_t racePlace;         // place in the race order, 0 the leader (-1 before the first sort)
    int32_t raceScore;         // race-order score of this frame
};

// A new car, and a car put back in a time trial: progress zone 0, the
// position node on the finish line, nothing remaining, lap fraction 0, and
// both the backward-crossing and the timing flags set: cars start behind the
// line, so their first forward crossing starts the clock and counts no lap.
void ResetRaceProgress(RACE_PROGRESS* progress);

// Keeps progressZone current: true while the car lies in a box of its zone, or
// when it has moved into a box of the next or the previous id (ids wrap), which
// becomes its zone. A car further away keeps its zone (false); so does every
// car on a level without zones.
bool UpdateCarZone(PLAYER_SLOT* player);

// Updates the position node, `remaining`, `lapFraction`, `wrongWay` and, for a
// local player, `arrowAngle`, for the car's present position and gFrameDt.
// Returns 1 when this call completed a lap: a forward crossing of the finish
// line (the fraction going from below 0.25 to above 0.75) that does not undo an
// earlier backward crossing and is not the start crossing. `crossingMs` (may be
// null) receives 0, or on a forward crossing that is timed the whole
// milliseconds of this frame that lie after the crossing. Outside its progress
// zone a car keeps its distance and counts as facing the wrong way.
int32_t ComputeRaceProgress(PLAYER_SLOT* player, int32_t* crossingMs);

// The race-order score: (laps completed - backwardCrossing) x gLapLength -
// remaining, truncated toward zero and clamped to the i32 range (NaN lowest),
// so a car that has not crossed the start line, or has reversed over the line,
// counts one lap less. `remaining` is taken within 0..gLapLength: just past
// the line it is negative until the car reaches the next position node, and
// the car has the whole lap still to go. Higher is further ahead.
int32_t ComputeRaceScore(const RACE_PROGRESS& progress, int32_t lapsDone);

// ---- car reset ----------------------------------------------------------------------

// Once per frame from the frame handlers of CPU and local players: a car that
// has been outside every AI zone for over 1 s, or without an AI node for over
// 10 s, gets the put-back button (0x40); a car lying overturned (no wheel
// carrying it upright while its body or a wheel touches something) for over
// the profile's overturn time gets the righting button (0x20) and state 3,
// except car 22, which drives either way up; a car that is not overturned,
// other than local and demo cars, is put back when it has moved less than the
// profile's stuck distance in one stuck interval while racing (never during
// the countdown or after its finish). Local and sample-driven cars are checked
// only on custom race tracks; the Battle Tag bots of a split-screen or hosted
// race are left alone.
void CheckCarNeedsReset(PLAYER_SLOT* player);
// Where the respawn countdown puts a car back, in state 3 with a fresh stuck
// interval: Time Trial on grid slot 5, its gates and progress as for a new car;
// Stunt Arena on the level's start point and heading; otherwise on the racing
// line 100 ahead of its node (or its last node; none: nowhere) and 100 up,
// level and facing along the road, after moving on past every node whose next
// node is of type 6.
void RepositionCarOnTrack(PLAYER_SLOT* player);
// How often each slot's car has been put back (RepositionCarOnTrack) since its
// driver was set up (InitAiDriver): a statistic for the tests and the CPU
// field check, by slot index.
extern int32_t gCarPutBacks[30];
