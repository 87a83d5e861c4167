// Capture: the running race copied into a ReplayState once per sample, on the
// main thread (everything heavier happens on the writer thread), and the two
// small inverses playback uses to put recorded values back.
//
// Where the player record's carried words come from (playback restores each
// to the same field):
//   laps lapsDone          a1 splitIndex       a2 hintIndex       a3 raceTimeMs
//   a4 aerialGrowth        b1 flashLevel       c1 bombCarried     c2 bombPhase
//   c3 upTimer             c4 scale            c5 controlState    c6 starHolder
//   c7..c15 bombPassCooldown, starTimer, respawnPlaced, rightTargetQuat x y z w,
//           the slot's rouletteItem, lockTime
//   per wheel: d1 suspPos, wheelAngle spinAngle, d2 suspVel, wheelAngleRate
//           spinVel, d3 surfaceTimer, wheelFlags flags, d4 materialIndex
//   steering steer, engine engine, stunTimer stunTime, respawnCountdown
//           respawnTime, rouletteCountdown the slot's rouletteTime,
//           lastSteering / lastThrottle the slot's controls
// The pickup's value is its model slot; a skid mark's w and x the low and
// high words of its visibility mask; a particle's y its trail timer and its
// values its extra size and growth.
#pragma once
#include <span>
#include <vector>

#include "replay/file/replay_state.h"

struct WORLD_OBJECT;
struct RIGID_BODY;

// A freshly captured state (empty particle refresh map). Capture draws no
// random numbers and changes nothing in the race but emptying
// gReplaySoundEvents into the state. Throws std::bad_alloc when memory runs out.
ReplayState CaptureReplayState();
// The same into state, whose words and vectors it replaces; the vectors keep
// the room they had, so a state recycled by the writer allocates nothing.
void CaptureReplayStateInto(ReplayState& state);
// Only the particles (with their slot generations) and the trails.
void CaptureReplayParticles(ReplayState& state);

// The collectible state for stars and clones (types 50 and 30), else the
// object's effect state.
std::vector<float> CaptureObjectEffectState(const WORLD_OBJECT* object);
void ApplyObjectEffectState(WORLD_OBJECT* object, std::span<const float> values);

// A recorded pose into a body: position and previous position, velocity,
// angular velocity, matrix and previous matrix, the quaternion from the matrix.
void ApplyReplayBodyPose(RIGID_BODY* body, const ReplayPose& pose);
// A body's pose as a record carries it.
ReplayPose CaptureReplayBodyPose(const RIGID_BODY& body);
