// The "single-settings-race" checkpoint of menu scripts: the running single
// race was set up from the menus' settings, kept the player's car, chose its
// opponents by the rating filter and respects the 16-car limit.
#pragma once

// Throws std::runtime_error with the failed check's message; prints
// "PASS single race settings, player identity, bot selection and car limit".
void CheckSingleRaceSettings(bool raceRunning);
