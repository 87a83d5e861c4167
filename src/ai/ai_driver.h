// The CPU driver. A CPU car is driven by filling its slot's CONTROL_INPUT as a
// human's input would be, so the same car physics moves it: it follows the AI
// nodes along a racing line that shifts toward the attack line as the driver
// grows aggressive, picks branches by the car's own biases, looks ahead for
// the edges of the road, corrects under- and oversteer, backs out when stuck
// or facing the wrong way, fires its weapon by rules per weapon and asks the
// car for more or less top speed so that the field stays close to player 0
// (catch-up).
//
// Decisions ("thinks") are taken on the physics steps that carry the 30 Hz
// flag (gTick30Hz), with gFrameDt 1/30 s. A think writes its decision into the
// control input and keeps it; every other step writes the kept steering and
// throttle again and adds the kept buttons to whatever other code has set, so
// between two thinks the input always equals the last decision.
//
// Control bytes: steering -127 (full left) .. 127; throttle -127 (full drive
// forward) .. 127 (full brake or reverse). Buttons: 0x10 fire; bits 13..15 the
// speed request (0x8000 speed up with the level in bits 13..14, else a
// slow-down of level 1..3).
//
// Driving states (aiState):
//   1 start        steering and throttle 0, then 2
//   2              then 3
//   3 race         follow the route (CheckRaceState and the race steps)
//   5 stuck        back off a wall, or choose a way out: 10 or 11
//   8 airborne     wheels straight, full throttle, until a wheel stands upright
//   10, 11         forward on full left (10) or right (11) lock
//   12, 13         reverse on full left (12) or right (13) lock
// 10..13 hand over to 3 as soon as the car points along the route (alignment
// above 0.2), and to each other when a wheel meets a wall or the 3 s run out
// at a crawl.
//
// Every random number (the championship aggression target, the branch
// re-rolls) comes from the gameplay stream. Main thread only, inside the
// physics step; UpdateAiTracking also runs once per frame for local and
// remote cars.
#pragma once
#include <cstdint>

#include "platform/vector3.h"

struct AI_NODE;
struct PLAYER_SLOT;
struct WORLD_OBJECT;

// aiState values.
enum AI_STATE : int32_t {
    AI_STATE_START = 1,
    AI_STATE_LAUNCH = 2,
    AI_STATE_RACE = 3,
    AI_STATE_STUCK = 5,
    AI_STATE_AIRBORNE = 8,
    AI_STATE_FORWARD_LEFT = 10,
    AI_STATE_FORWARD_RIGHT = 11,
    AI_STATE_REVERSE_LEFT = 12,
    AI_STATE_REVERSE_RIGHT = 13,
};

// CONTROL_INPUT::buttons of the speed request.
constexpr uint16_t CONTROL_SPEED_UP = 0x8000;      // with the level 0..3 in bits 13..14
constexpr uint16_t CONTROL_SPEED_LEVEL_1 = 0x2000; // without 0x8000: slow down, level 1..3

// The ten under- and oversteer values of the car's AI section, in file order.
struct AI_TUNING {
    float underThresh;
    float underRange;
    float underFront;
    float underRear;
    float underMax;
    float overThresh;
    float overRange;
    float overMax;
    float overAccThresh;
    float overAccRange;
};

// The driver's block of a PLAYER_SLOT, in this order. The race-order, progress
// and reset fields that follow it in the slot are ai/race_progress.h's.
struct AI_DRIVER {
    int32_t aiInZone;             // 1 while the car lies in an AI zone box
    int32_t aiZoneFileIndex;      // file position of the zone box the car is in, -1 none
    int32_t aiZoneId;             // zone id of that box, -1 none
    int32_t aiZoneBox;            // index of the box among the boxes of that id, -1 none
    int32_t aiPrevZoneFileIndex;  // the previous aiZoneFileIndex
    AI_NODE* aiNode;              // node the car is on, null when lost
    AI_NODE* aiLastNode;          // last node the car was found on
    AI_NODE* aiLastBranchNode;    // last branching node the car was found on
    AI_NODE* aiTargetNode;        // node holding the steering target
    AI_NODE* aiPrevTargetNode;    // target node at the last branch re-roll check
    AI_NODE* aiLookNode;          // node holding the look-ahead point
    float aiSideDist[2];          // the car's distances to the current node's side planes A and B
    float aiPrevSideDist[2];      // ... and the pair before
    float aiLookSideDist[2];      // the look-ahead point's distances to its node's side planes
    float aiTargetSideDist[2];    // the steering target's distances to its node's side planes
    int16_t aiBranch;             // branch chosen at the current node: 0 next[0], 1 next[1]
    int32_t aiBranchRandom[2];    // 0..32767 for the two next nodes of a branch
    int32_t aiRerollBranch;       // 1: draw aiBranchRandom anew at the next branching target node
    int32_t aiState;              // AI_STATE; 3 after a respawn or a reposition
    int32_t aiPrevState;          // state at the last think
    float aiStateTimer;           // seconds left in the current state (running until below 0)
    int32_t aiPickupBias;         // the car's PICKUPBIAS, BLOCKBIAS, OVERTAKEBIAS, SUSPENSION
    int32_t aiBlockBias;
    int32_t aiOvertakeBias;
    int32_t aiSuspension;
    float aiAlignment;            // -1..1: how well the car points at its steering target
    float aiAbsAlignment;         // |aiAlignment|
    int32_t aiRouteSign;          // 1 heading along the route, -1 against it, 0 without a node
    float aiLateral;              // offset from the node's racing-line point along its side vector
    float aiSteerError;           // sideways error of the point ahead of the car against the target
    VECTOR3 aiHeading;            // horizontal unit of the car's look axis
    VECTOR3 aiTarget;             // the steering target point
    float aiSlideCorrection;      // under- (negative) or oversteer (positive) correction of the last think
    float aiAimTolerance;         // how far the point ahead may drift from the target (starts 50)
    float aiAimToleranceMax;      // 100
    float aiAimEdgeOffset;        // 150
    float aiAimGrowRate;          // 50 per second
    float aiAimShrinkRate;        // 300 per second
    float aiLookDistance;         // distance along the route to the steering target
    float aiWeaponTimer;          // seconds, counts up at every think while a weapon is held
    float aiTopSpeed;             // the car's top speed when the driver was set up
    float aiSpeed;                // the car's speed
    float aiDistAlong;            // the car's distance past the current node's line point along its forward
    VECTOR3 aiLookPoint;          // position + 0.35 x velocity
    PLAYER_SLOT* aiCarAhead;      // nearest car ahead and behind, null none
    PLAYER_SLOT* aiCarBehind;
    float aiDistAhead;            // their distances
    float aiDistBehind;
    int8_t aiSteer;               // the last decision: steering, throttle and the driver's buttons
    int8_t aiThrottle;
    uint16_t aiButtons;
    int32_t aiCatchUp;            // 1 boosting, -1 slowing, 0 neither
    int16_t aiAttack;             // 1 while attacking the car ahead
    int16_t aiPrevAttack;         // aiAttack at the last think
    float aiAttackTimer;          // seconds the attack lasts after the car ahead was last close
    float aiAggression;           // 0..1, moves toward its target; starts 0.5
    float aiAggressionTarget;     // starts 0.5
    AI_TUNING aiTuning;           // the car's under- and oversteer values
    WORLD_OBJECT* aiHomingTarget; // the target the weapon code has locked, null none
};

// ---- set-up and the control source ------------------------------------------------------

// A new driver for the slot's car: its zone box and the node under it, state
// 1, the car's biases and tuning, the aim constants, aggression 0.5, and the
// car-reset fields of its progress block (stuck check from here, no place).
void InitAiDriver(PLAYER_SLOT* player);
// The control source of a CPU car, once per physics step: the Battle Tag bot
// controller first; then a think on a 30 Hz step, else the last decision again.
void ControlAiCar(PLAYER_SLOT* player);
// One think, with gFrameDt as its length: aggression, catch-up, perception,
// branch, steering target, the state step, the weapon and, in state 3, the
// slide and edge corrections and the node's speed limit. The decision goes
// into the control input and is kept.
void DecideAi(PLAYER_SLOT* player);

// Thinks taken since the process started (tests and profiling).
extern uint32_t gAiThinkCount;

// ---- the steps of a think ---------------------------------------------------------------

// UpdateAiTracking, the horizontal heading, FindNeighbourCars.
void UpdateAiPerception(PLAYER_SLOT* player);
// The car's speed, its zone box, the node under it (searched along the route
// from the last one), its offsets from that node's racing line, and the branch
// random numbers drawn anew when the steering target reaches a new branching
// node. Works for every car with a body, human or CPU.
void UpdateAiTracking(PLAYER_SLOT* player);
// The nearest car ahead of and behind the driver among the active cars (not
// ghosts) of its zone id and the two beside it.
void FindNeighbourCars(PLAYER_SLOT* player);
// From `node`, along next[branch] (the other next node when that one is
// absent), for the node under the car within `distance` of route; null when
// none.
AI_NODE* FindNodeAlongRoute(PLAYER_SLOT* player, AI_NODE* node, int32_t branch, float distance);
// 0 (next[0]) or 1 (the branch) at a node, by the types of its two next nodes
// and the car's biases less the branch random numbers; 0 at a node without a
// branch and on ties.
int32_t ChooseBranch(const PLAYER_SLOT* player, const AI_NODE* node);
// The steering target and the steering error; returns the alignment -1..1.
float ComputeSteeringTarget(PLAYER_SLOT* player);
// State 3: out to state 5 or 8 when something is wrong, else steer at the
// target at full throttle and decide the attack. Steering and throttle are
// the think's working values.
void CheckRaceState(PLAYER_SLOT* player, float* steer, float* throttle);
// Full lock scaled by the car's steering factor and the misalignment.
void SteerToTarget(PLAYER_SLOT* player, float* steer);
// Under- and oversteer correction from the sideways speeds of wheels 0 and 2.
void CorrectSlide(PLAYER_SLOT* player, float* steer, float* throttle);
// Steers off the road's edges at the point the car reaches in 0.35 s, and
// brakes when that point lies off the next ten nodes.
void AvoidEdges(PLAYER_SLOT* player, float* steer, float* throttle);
// The speed limit of the current node's type (state 3).
void ApplyNodeSpeedLimit(PLAYER_SLOT* player, float* throttle);
// Adds the fire button (0x10) to `buttons` when the held weapon's rule says so.
void UseAiWeapon(PLAYER_SLOT* player, uint16_t* buttons);

// A working steering or throttle value as a control byte: truncated toward
// zero, clamped to -127..127, NaN as 0.
int8_t AiControlByte(float value);
