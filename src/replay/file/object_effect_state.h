// The effect state of an object: a short list of f32 values that restores the
// state of a weapon or effect in flight which its pose alone cannot (timers,
// targets, blast fragments). Replays store it for every object of every frame
// and the online snapshots send the same list, so both read it through here.
//
// Values per type (an integer field is carried by value as an f32):
//   18 shockwave   5          20 bomb          582 (integer state, blast, centre,
//   19 firework    2 (value 2 an integer)          exploding flag, 64 x 9 fragment values)
//   21 water bomb  4          22 electro pulse 2 + 7n (value 2 the target count n;
//   23             19 (value 1 an integer flag)     per target a slot index and two triples)
//   25 ball, 27 turbo  2      35               1
// every other type (28 included) carries nothing.
#pragma once
#include <cstdint>
#include <span>

constexpr int32_t EFFECT_TYPE_SHOCKWAVE = 18;
constexpr int32_t EFFECT_TYPE_FIREWORK = 19;
constexpr int32_t EFFECT_TYPE_BOMB = 20;
constexpr int32_t EFFECT_TYPE_WATER_BOMB = 21;
constexpr int32_t EFFECT_TYPE_ELECTRO_PULSE = 22;
constexpr int32_t EFFECT_TYPE_23 = 23;
constexpr int32_t EFFECT_TYPE_BALL = 25;
constexpr int32_t EFFECT_TYPE_TURBO = 27;
constexpr int32_t EFFECT_TYPE_35 = 35;

constexpr uint32_t EFFECT_ELECTRO_TARGET_VALUES = 7;   // slot index, two point triples
constexpr uint32_t EFFECT_BOMB_FRAGMENTS = 64;

// Whether objects of the type carry effect state: 18 to 23, 25, 27, 28 and 35.
bool HasEffectState(int32_t type);

// The value count of the type's list; for the electro pulse, with the given
// number of targets.
uint32_t GetEffectStateCount(int32_t type, uint32_t electroTargets = 0);

// Whether an f32 that carries an integer can be turned back into one by
// truncation: not NaN, not infinite, and truncating into the 32-bit range.
bool IsEffectStateInteger(float value);

// Checks a received list for an object of the type in a race of entryCount
// participants and returns its value count. Throws std::runtime_error:
//   "Invalid electro state"   an electro pulse list shorter than 2, or its target count
//                             not a whole number from 0 to entryCount
//   "Invalid electro target"  a target index not a whole number from 0 to entryCount - 1
//   "Invalid effect payload"  any other count mismatch, or an integer value (the firework's,
//                             the bomb's state, type 23's flag) that no 32-bit integer holds
uint32_t ReadEffectState(int32_t type, std::span<const float> values, int32_t entryCount);
