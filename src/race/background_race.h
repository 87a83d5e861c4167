// The race behind the menus. Behind the menus runs either a frontend world (a
// level of the frontend kind) or a live race of CPU cars on a race track, the
// background race (game mode 12, Demo). gBackdropMode chooses (player setting
// "frontend_mode"): 0 the configured frontend level (gFrontendLevelSetting,
// "frontend"), 1 a random frontend level, 2 the chosen race track
// (gBackdropTrackName, "frontend_track", with the variant wanted in
// gPlayerSettings.frontend_track_mirror and _reverse), 3 a random race track.
// The frontend level shown now is gFrontendLevelName; mode 1 never changes the
// configured one.
//
// The background race is set up here (CreateBackgroundRace), loaded, updated,
// drawn and freed by the ordinary race machinery, and started here without a
// countdown (StartBackgroundRace). It keeps its own SESSION_STATE and swaps it
// with gSession around each of its menu frames (Enter/LeaveBackgroundRaceContext);
// sounds started inside play at 0.2 of their gain (gEffectsGain). A cinematic
// cut every 6 to 10 s shows another CPU car, from the track's camera nodes
// when the level has them (race/camera_nodes.h), else from a random chase
// row.
//
// Random draws: the grid's cars and a random track are gameplay draws (race
// set-up); the random frontend level, the cuts and their rows are
// presentation draws. Main thread only.
//
// The shell's calls (PickBackdropLevel, GetBackdropStateString,
// CreateBackgroundRace, StartBackgroundRace, the context swap,
// ChooseBackdropFrontendLevel, UpdateBackgroundRaceCamera) are declared in
// race/race_services.h.
#pragma once
#include <cstdint>
#include <string>

#include "race/session_state.h"

extern SESSION_STATE gMenuSessionSave;        // the menus' session while the background race's is in gSession
extern SESSION_STATE gBackgroundSessionSave;  // the background race's while the menus' is
extern bool gInBackgroundContext;
extern float gBackdropCutTimer;               // seconds until the next cinematic cut

// The level may host the background race: a race track (stock or custom),
// installed, unlocked, with its AI-node file, and valid for Single Race.
bool IsBackdropLevelEligible(int32_t level);
// A uniformly random eligible level; -1 when none is.
int32_t PickRandomBackdropTrack();
// The level of gBackdropTrackName when it exists and is eligible, else -1.
int32_t GetBackdropTrackLevel();
// The display name of a level's row; "-" for an index outside the table.
std::wstring GetLevelDisplayName(int32_t level);
