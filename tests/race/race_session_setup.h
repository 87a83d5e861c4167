// The set-up of a race on generated content that the race tests, the race
// benchmarks and the determinism run share: the data folder entered, the
// menus' choice of a race written where SetupRaceForMode reads it, the race
// set up and loaded, its frames' clocks, and everything the race and the
// content discovery made freed again.
//
//   std::filesystem::path previous;
//   EnterDataFolder(game, "levels/track_00/track_00.w", &previous);   // "" or why not
//   DiscoverContent();
//   ChooseRace(RACE_CHOICE{});                // a Single Race of 8 cars on track_00
//   SetUpAndLoadRace(*holder);                // "" or the load's message
//   AdvanceFrameClocks(16); UpdateRaceFrame();
//   FreeRaceContent(holder);                  // holder destroyed
//   std::filesystem::current_path(previous);
#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

#include "race/session_state.h"

struct RenderWorldHolder;

namespace kstest {

// A race as the menus choose it.
struct RACE_CHOICE {
    const char* track = "track_00";   // level folder
    int32_t mode = GAME_MODE_SINGLE_RACE;
    int32_t cars = 8;
    int32_t laps = 3;
    int32_t pickups = 1;
    int32_t reverse = 0;
    int32_t mirror = 0;
    const char* playerName = "Tester";
    uint32_t seed = 0x5EED;           // both random streams
};

// Makes `folder` the current directory when it holds `requiredFile`; `previous`
// receives the directory before. "" when entered, else why not.
std::string EnterDataFolder(const std::filesystem::path& folder, const char* requiredFile,
                            std::filesystem::path* previous);

// The choice where SetupRaceForMode reads it: gMenuRaceOptions (the track
// looked up by folder in the discovered level table), the player's car (the
// catalogue's first choice), name and settings (opponents of any rating, not
// all the player's car, Arcade physics), gSession (the mode, no random cars
// or tracks, not paused), no online session; both random streams seeded, the
// wall clock at 100000 ms and the frame clocks at 0.
void ChooseRace(const RACE_CHOICE& choice);

// SetupRaceForMode, then LoadRace into the holder. "" when the race loaded,
// else the message of what was thrown.
std::string SetUpAndLoadRace(RenderWorldHolder& holder);

// The clocks of one race frame of `ms` milliseconds, as the frame loop
// advances them: gFrameMs, gFrameDt and the wall clock.
void AdvanceFrameClocks(uint32_t ms);

// Runs `work` with standard output sent to /dev/null: the catalogue and the
// race load print their progress there.
void WithoutStandardOutput(const std::function<void()>& work);

// Frees the race and its level, the car pages, the render world holder (when
// given), and what content discovery made (ForgetDiscoveredContent).
void FreeRaceContent(RenderWorldHolder* holder);

// Forgets what DiscoverContent made: the car catalogue with its shadows,
// skins and car records, and the level table.
void ForgetDiscoveredContent();

} // namespace kstest
