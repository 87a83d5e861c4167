// Gameplay regression scenarios: each builds its fixture, drives the real game
// code, prints its PASS lines on standard output and restores what it changed,
// or throws std::runtime_error with a fixed message.
#pragma once

// The weighted pickup draw over every 15-bit value, for races of 1 to 6
// entries, every place and the CPU row, with the weights built twice per count
// (a restart must not normalise them again). Prints the PICKUP rows of the
// six-entry race.
void TestPickupDistribution();
