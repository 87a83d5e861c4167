// Loading a level's data for a race, the frontend world or the intro, and
// unloading it again.
//
// A level loads in one fixed order, because each step reads what the one
// before it set up: the level information drives the world's colours, fog and
// mirrors; the world drives the visibility boxes and the mirror copies; the
// lights, instances, collision and route files come next; the level's objects
// come last, because creating them needs collision, lights and the
// object-model cache.
//
//   race          LoadRaceLevelData: every level-data step of a race in
//                 order, with the race loader's own steps as hooks
//   frontend      the frontend-world loader reads the level information, the
//                 world and its boxes itself, then LoadLevelAssets(base, 0),
//                 and marks the world as its own (gFrontendWorldMeshesLoaded)
//   intro         LoadLevelAssets(base, 0) in game mode 11: no custom
//                 animations, no objects
//
// UnloadLevel empties what any of them left. Main thread only; every failure
// is a std::runtime_error with the message the game reports.
#pragma once
#include <cstdint>

struct RenderWorldHolder;
struct WORLD_PASS_HOOKS;

// --- The level-loaded state ---------------------------------------------------------

// Set by the frontend-world loader once it has loaded a level's world meshes
// into the game world, with the holder of the render world it used; the
// unload then frees that world (a race's world is freed by the race teardown).
extern bool gFrontendWorldMeshesLoaded;
extern RenderWorldHolder* gFrontendRenderWorldHolder;

// --- The three operations -------------------------------------------------------------

// Frees everything of the previous level: every player, every object, the
// object models, the frontend world when it is loaded (its frame lists,
// world-pass hooks, world meshes, visibility boxes and sky) and the track
// instances. Safe to call with nothing loaded; a second call does nothing.
void UnloadLevel();

// Reads a level's own asset files, after its world. `basePath` is the level's
// stem, levels/<folder>/<folder>, to which the extensions are appended.
// `race` is 1 from the race loader: the .fin, .taz, .fan and .pan files then
// come through the level table for gSession's level and variant (a reversed
// race reads them from reversed/ where present); .lit, .ncp and .fob always
// come from the base path. 0 from the frontend world, the intro and the
// verification scenarios. Throws:
//   "Invalid frontend lights", "Truncated frontend lights"     the .lit
//   "Missing frontend collision geometry"                      no .ncp
//   "Invalid frontend collision grid"                          .ncp polygons or grid
//   "Invalid object count", "Truncated frontend objects"       the .fob
//   "Object init failed: <type>"                               a refused object
// and the messages of the readers it calls. A missing .lit or .fob is no error.
void LoadLevelAssets(const char* basePath, int32_t race);

// The frame loop's call while a level is shown: the renderer's clear colour
// and the 2-D draw state's fog colour become FOGCOLOR; with a sky loaded and
// the view outside any fog box, a blend preset left by a 2-D drawer is turned
// off and the sky drawn.
void ApplyLevelFogColour();
// Its last part for any view: with a sky loaded and the view outside any fog
// box, the blend preset off and the sky drawn.
void DrawViewSky();

// --- A race's level data ---------------------------------------------------------------

// The race loader's own steps between the level-data steps. A null hook is
// skipped.
struct RACE_LEVEL_STEPS {
    // After UnloadLevel: the sound table reloaded for the level's overrides,
    // the object-type table installed, the race state reset.
    void (*afterUnload)();
    // Installed as gWorldPassHooks once the world is loaded and the frame
    // render lists are reset; null leaves the world pass without hooks.
    const WORLD_PASS_HOOKS* worldPassHooks;
    // After the texture pages, before LoadLevelAssets: projection, fog and
    // start values from gLevelInfo, and whatever else the race resets before
    // its objects (the pickups among them).
    void (*beforeAssets)();
};

// The level-data steps of a race, for gSession's level (and its reversed flag),
// into `holder`. The caller frees the previous race and the sky first. In order:
//    1. the level's override folders indexed, overridden textures refreshed
//    2. ReadLevelInfo
//    3. UnloadLevel                                        then steps.afterUnload
//    4. gLevelInfo's path normalised; LoadRenderWorld
//    5. mirror regions emptied, mirror values prepared from MIRRORS; the .w
//       (never the reversed one); the frame render lists reset for its meshes,
//       steps.worldPassHooks installed
//    6. visibility boxes cleared, the .vis read (never reversed), lists built
//    7. the .rim mirror regions, BuildWorldMirrorPolys, SetWorldPolyEnvFlags
//    8. texture pages: 85..87 the effect pages, 80 the font, 81 the sprites,
//       82 ENVSTILL, 83 ENVROLL, 84 the shadow        then steps.beforeAssets
//    9. LoadLevelAssets(base, 1)
//   10. LoadForceFields
// What follows (practice star, baked lights, triggers, cameras, cars) is the
// race loader's again. Throws "Unknown race level <index>" for a level index
// outside the level table (before anything is read), "Cannot load original
// race world" when the world file is missing (checked before the render world
// reads it) or fails to load, and everything LoadRenderWorld and
// LoadLevelAssets throw.
void LoadRaceLevelData(RenderWorldHolder& holder, const RACE_LEVEL_STEPS& steps);
