// Lap timing of the running race: the per-frame pass of UpdateRaceTimers
// (race/race_clock.h) once the countdown is over, and the finishes it gives.
//
// Every lap clock is a wall time (lapStartMs) from which the lap's time is
// read; a paused offline race moves the race start and every lap start on by
// each frame it stands, so no clock counts the pause. A lap ends when the
// car's race progress reports a counting forward crossing of the lap line;
// the part of the frame that lies after the crossing already belongs to the
// next lap. A car finishes when its completed laps reach gSession.laps (never
// with the endless -1, nor in Time Trial, Practice and Test Drive).
#pragma once
#include <cstdint>

// Text 328, "Press START to continue": the race message of the player's finish.
constexpr int32_t FINISH_PROMPT_TEXT = 328;
constexpr uint32_t FINISH_PROMPT_COLOUR = 0xEB7D20;
constexpr int32_t FINISH_PROMPT_PRIORITY = 10;
// "Press START to continue" for the player's finish (the text table's row, or
// that English text while the table has none), shown for 3600 s unless a
// message of a higher priority is showing.
void PostFinishPrompt();

// The running race's pass over the active players, by player type.
void RunLapTimers();
