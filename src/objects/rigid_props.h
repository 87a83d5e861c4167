// The rigid-body props a level places for the cars to push about: balls,
// cones, bottles, a bucket, lanterns, packets, a toy block, a tumbleweed and a
// display model. Each is a full rigid body (it falls, rolls, is hit, sleeps)
// built by one init from a row of values; the ones that sound on a hard
// landing share the impact-sound table.
#pragma once
#include <cstdint>

#include "objects/world_object.h"

// One row of the impact-sound table: the sound played is `sound`, plus 42
// when `bank` is non-zero (the level ambient bank), once the body's impact
// exceeds the threshold. The table ends with a row of type -1.
struct IMPACT_SOUND {
    int32_t type;
    int32_t sound;
    int32_t bank;
    float threshold;
    int32_t volumeBias;
};
extern const IMPACT_SOUND gImpactSounds[];

// The per-frame handler of the props that sound on impact: the first row of
// the object's type (none: nothing). An impact above the row's threshold
// plays the sound at the object, volume (bias + impact) / 10, and clears the
// impact; a smaller one is kept, so the largest impact since the last sound counts.
void PlayObjectImpactSound(WORLD_OBJECT* object);

// The stock model row the prop of a type takes in the current session (the
// road cone and the packet have their own on one level each); -1 for a type
// that is not a prop.
int32_t PropStockModel(int32_t type);

// The inits of the thirteen prop rows (1, 15, 36, 37, 43, 52, 57, 58, 59, 60,
// 61, 66, 67): 0 when the game mode excludes the row or its model cannot be
// had. Only the bottle (57) reads its record: p0 non-zero lets it sleep at its
// first resting step.
int InitRigidProp(WORLD_OBJECT* object, const OBJECT_INIT_RECORD* record);
