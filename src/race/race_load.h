// Loading a race and tearing it down again.
//
// LoadRace builds the race that gRaceSetup and gSession describe, in order:
//   - the previous race freed; the gameplay random stream seeded from the
//     setup's randomSeed (every race, so that peers and replays draw alike)
//   - the level's data (LoadRaceLevelData, level/level_load.h) with the race's
//     own steps between: the sounds and object types after the unload, the
//     world-pass hooks with the world, projection, fog, start grid and the
//     per-race resets before the level's objects
//   - the practice star model, the level's static lights baked, triggers,
//     cameras and camera nodes
//   - one car per grid entry (CreatePlayerCar), the local entry's car the view
//     player; the Tindrel cars' looks; the countdown models
//   - the start: the countdown, an immediate start or a replay's playback
//     (race/race_clock.h); best times and ghosts in Time Trial
//   - the pickups hidden, the stars placed, the race marked loaded and faded in
// Every failure throws a runtime_error with the message the loading state
// reports; the loading state then calls FreeRace, which frees what the
// broken-off load had made.
//
// FreeRace undoes it (progress and best times saved where the mode asks);
// with nothing loaded it only leaves photo mode. HandleRaceEndRequest turns
// an end request into changes of the race setup before the race is freed and,
// for codes 2 to 5, loaded again. Main thread only.
#pragma once
#include <cstdint>

struct PLAYER_SLOT;
struct RenderWorldHolder;
struct WORLD_PASS_HOOKS;

// The render-world holder the race was loaded into; null when none.
extern RenderWorldHolder* gRaceWorldHolder;
// The local player the main view follows; null when no race is loaded.
extern PLAYER_SLOT* gViewPlayer;
// The results menu's timer; the race load sets it to -100.
extern int32_t gResultsMenuTimer;
// Set while the background race is being loaded or freed: LoadRace skips the
// split-screen views and keeps the menu, FreeRace keeps the menus.
extern bool gBackgroundRaceTransition;
// The world-pass hooks a race installs with its world (scene/world_pass_state.h).
extern const WORLD_PASS_HOOKS gRaceWorldPassHooks;

// Loads the race gRaceSetup describes into the render world; throws on any
// failure, among them:
//   "Unknown race level <index>"                   gSession.levelIndex outside the level table
//   "Cannot load original race world"              the level's .w
//   "Cannot load practice star model"              Practice without stock model 62
//   "Race has no local player"                     no entry, or localEntry outside them
//   "Asset error: Can't create player <name>"      an entry whose car cannot be made
//   "Original level loader reported a fatal asset error"   a countdown model missing
void LoadRace(RenderWorldHolder& holder);
// Frees the loaded race or what a failed load left; leaves photo mode first.
void FreeRace(RenderWorldHolder& holder);
// Frees the per-level tables a race and its teardown share: the HUD views,
// the route arrows, the collision polygons and grid, the force-field arrays
// and the wind, the AI zones and nodes and the position nodes.
void ResetRaceState();
// Applies an end request before the race is freed: 5 restarts the race (from
// the setup the replay was made of, during playback), with a fresh random
// seed, random cars and a random track when the session asks; 3 keeps the
// event ring and turns the race into its replay; 4 restarts that replay; 1, 2
// and anything else drop the event ring.
void HandleRaceEndRequest(int request);
