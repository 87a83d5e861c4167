// Gameplay regression scenarios: each builds its fixture, drives the real game
// code, prints its PASS lines on standard output and restores what it changed,
// or throws std::runtime_error with a fixed message.
#pragma once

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
