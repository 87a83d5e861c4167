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

// The championship standings panel: how far it is in (0..1), and whether
// the championship flow has shown every point (then it slides out).
extern float gStandingsAnimTime;
extern int32_t gStandingsShown;

void LoadMessageDrum();
void UpdateMessageDrum();
void DrawMessageDrum();
void FreeMessageDrum();

// --- The countdown and the practice star -----------------------------------------
// Where the countdown shows its model: which (0 gogo, 1 go1, 2 go2, 3 go3;
// -1 nothing), turned by `turn` revolutions about the vertical axis at (0, y,
// z) in camera space.
struct COUNTDOWN_POSE {
    int32_t model;
    float turn;
    float y;
    float z;
};
// From the countdown c (ms left), the race time r, whether the race timing
// runs and the result menu's slide (0..1): shown in the last three seconds
// of the countdown and the first second after GO.
COUNTDOWN_POSE GetCountdownPose(int32_t countdownMs, uint32_t raceTimeMs, bool timingActive, float menuSlide);
// The 3-2-1-GO model in front of the current camera.
void DrawCountdown();
// Counts the star's blink down by a frame of dt seconds; true when the star
// is drawn this frame (steady once the blink is over, else hidden while bit
// 6 of the timer is set).
bool StepPracticeStarBlink(float dt);
// The collected practice star spinning in front of the camera (Practice).
void DrawPracticeStar();

// --- The championship standings panel (race/cup_standings.cpp) ------------------
// The panel after a round while the championship results count the points
// (results state 4).
void DrawCupStandings();
// The panel was asked to leave (gStandingsShown) and has slid out.
bool IsStandingsOverlayGone();
