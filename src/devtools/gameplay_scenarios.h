// Gameplay regression scenarios: each builds its fixture, drives the real game
// code, prints its PASS lines on standard output and restores what it changed,
// or throws std::runtime_error with a fixed message.
#pragma once
#include <cstdint>

// The piano's note (sound 439 at 12000 Hz and at the note of the first black
// key above the fourth white one, 17600 Hz) and the sprinkler's turn-back
// click (sound 128 at 22050 Hz, volume pressure x 127) reach the sound log
// with the PC parameters, once each; nothing plays sound 34.
void TestPcSoundEvents();

// The weighted pickup draw over every 15-bit value, for races of 1 to 6
// entries, every place and the CPU row, with the weights built twice per count
// (a restart must not normalise them again). Prints the PICKUP rows of the
// six-entry race.
void TestPickupDistribution();

// The shockwave between 100 Hz physics steps at 30 to 2000 frames a second:
// it stays alive, sheds 299..301 trail sparks in 1.5 s whatever the frame
// rate, and keeps its launch grace, stopped-projectile, speed-threshold and
// lifetime rules.
void TestShockwave();

// The start-of-race camera: the camera key, an immediate start taking the
// remembered view without the camera's old history, the countdown sweep over
// the local grid row (the same on a far translated track, for three headings,
// two slots and 30, 60 and 600 frames a second) handing over to the follow
// view, a tilted car's hand-over, and follow settling that does not depend on
// the frame rate. Restores the start grid, the view and gFrameDt.
void TestStartCamera();

// The parts of TestStartCamera; each throws its message or returns, with the
// start grid, the camera view, the game mode and gFrameDt as they were. They
// run in an empty world (the loaded level's collision grid set aside).
//   - an immediate start takes the remembered view (0, 1, 2) at once, without
//     a far-away position or history, and the countdown still sweeps and
//     hands over to that view;
//   - the sweep over grid slots 0 and 7 for start headings 0, 1.5 and pi
//     radians, at 30, 60 and 600 frames a second, is the same near the
//     origin and on a far translated track, and ends in the follow view;
//   - a car rolled -0.4, 0 and 0.4 revolutions hands over without a jump,
//     with fresh collision history beside the camera;
//   - the follow view settles alike at 30, 60, 144 and 600 frames a second.
void CheckImmediateStartCamera();
void CheckStartCameraSweep();
void CheckTiltedStartCamera();
void CheckFollowCameraSettling();

struct RendererFacade;
// The screen fades and the global pickup's flash as the read-back frame shows
// them: a fade-out that darkens to black and holds it, a fade-in that
// brightens to the full picture, a put-back held black then faded in, a flash
// that adds only a pulsing blue, and a held fade covering every pixel at
// 640 x 480, 970 x 610, 1920 x 1080 and 601 x 801, in and out of the UI
// pass. Puts back the frame size, the aspect, the fade and gFrameDt, with the
// UI pass on and the fade-in finished.
void TestFades(RendererFacade& renderer);
// How TestFades gives the frame a size: ResizeRenderer, unless the shell puts
// in its own (a window the renderer draws into but does not own must be
// resized by the shell, and its frame follows only once the window system
// has answered).
extern void (*gFadeTestResize)(RendererFacade& renderer, int32_t width, int32_t height);
