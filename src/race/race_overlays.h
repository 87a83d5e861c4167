// The models the race draws over its views: the spinning 3-2-1-GO of the
// start countdown and the collected practice star, and the message drum, which
// no game mode switches on (its load, update and draw do nothing).
#pragma once
#include <cstdint>

#include "level/models.h"

constexpr int COUNTDOWN_MODEL_COUNT = 4;
// models/go3.m, go2.m, go1.m and gogo.m, in that order; loaded by every race.
extern MODEL gCountdownModels[COUNTDOWN_MODEL_COUNT];
// The object-model slot of the practice star (stock model 62) in Practice, -1
// otherwise.
extern int32_t gPracticeStarModel;
// 2000 after the practice star is picked up, counted down while it blinks; 0
// at every race load.
extern int32_t gPracticeStarBlinkMs;

// Loads the four countdown models (freeing any still loaded), untextured with one level of detail each.
// Throws "Original level loader reported a fatal asset error" unless every
// model's own file was read (the error model standing in for a missing one
// does not count).
void LoadCountdownModels();
// Frees them; the world revision counts up.
void FreeCountdownModels();

void LoadMessageDrum();
void UpdateMessageDrum();
void DrawMessageDrum();
void FreeMessageDrum();
