// The swirl of the car auras' shells during playback, which no frame records:
// every vertex's phase and speed follow from the object's id alone and its
// angle from the playback time, so the effect looks the same on every viewing
// and after every seek.
#pragma once
#include "level/models.h"
#include "objects/car_shell.h"

struct WORLD_OBJECT;

// The shell model of an aura (types 22, 27, 28 and 35), else null.
MODEL* GetEffectModel(WORLD_OBJECT* object);
// The swirl of each vertex of that model, else null.
SHELL_SPIN* GetEffectSpins(WORLD_OBJECT* object);
// Every live aura with a vertex: spins set for playback time t (ms), then the
// type's own animation with no time passing.
void AnimateReplayEffectModels(double t);
