// The running session: what is being played (game mode, network role, level
// and variant, laps, run-time switches) and the flags with which the menus,
// the race and the frame loop hand the flow of a race to one another.
//
// Life of a race:
//   menus      gameMode 10, levelIndex 13; a menu fills gSession and raises
//              gRaceRequested
//   requested  at full black the frame loop calls SetupRaceForMode and shows
//              the loading screen
//   loading    gRaceLoading while the race loads; then gRaceLoaded
//   racing     the race frame runs every frame
//   ending     a screen sets gRaceEndRequest; at full black the race is freed;
//              codes 2..5 load again (the level found from the race setup's
//              levelFolder), code 1 returns to the menus (gameMode 10, level 13)
#pragma once
#include <cstddef>
#include <cstdint>

// Values of SESSION_STATE::gameMode and RACE_SETUP::gameMode. 13..15 are unused.
enum GAME_MODE : int32_t {
    GAME_MODE_NONE = 0,
    GAME_MODE_TIME_TRIAL = 1,
    GAME_MODE_SINGLE_RACE = 2,
    GAME_MODE_TINDREL_FERRAGO = 3,   // 30 cars: the four Tindrel toy cars
    GAME_MODE_MULTIPLAYER = 4,       // set by the online session only
    GAME_MODE_REPLAY = 5,
    GAME_MODE_BATTLE_TAG = 6,
    GAME_MODE_CHAMPIONSHIP = 7,
    GAME_MODE_PRACTICE = 8,
    GAME_MODE_STUNT_ARENA = 9,
    GAME_MODE_FRONTEND = 10,
    GAME_MODE_INTRO = 11,
    GAME_MODE_DEMO = 12,             // the race behind the menus
    GAME_MODE_EDITOR = 16,
    GAME_MODE_TEST_DRIVE = 17,       // the track editor's test drive
};
constexpr int32_t GAME_MODE_COUNT = 18;
// Text-table id of each mode's title; -1 for modes without one.
extern const int32_t gGameModeTitleIds[GAME_MODE_COUNT];
int32_t GetGameModeTitleId(int32_t gameMode);   // -1 outside the table

// Values of SESSION_STATE::physicsMode, the player setting "mode" (default 1).
// Only Simulation runs the full car-against-car contact model.
enum PHYSICS_MODE : int32_t {
    PHYSICS_MODE_SIMULATION = 0,
    PHYSICS_MODE_ARCADE = 1,
    PHYSICS_MODE_CONSOLE = 2,
    PHYSICS_MODE_RIREZA = 3,
};
constexpr int32_t PHYSICS_MODE_COUNT = 4;
extern const int32_t gPhysicsModeTitleIds[PHYSICS_MODE_COUNT];         // "Simulation" .. "Rireza RA"
extern const int32_t gPhysicsModeDescriptionIds[PHYSICS_MODE_COUNT];   // "Full Speed; Realistic Collision" ..
// The physics mode a menu shows: the Battle Tag menu does not offer Rireza RA
// and shows a stored 3 as 2.
int32_t GetShownPhysicsMode(int32_t physicsMode, int32_t gameMode);

// Fourteen 32-bit words, in this order; booleans are 0 or 1. The race behind
// the menus swaps words gameMode..trialGhost as one block with its own copy
// and keeps physicsMode apart.
struct SESSION_STATE {
    int32_t gameMode;      // GAME_MODE
    int32_t networkRole;   // 0 local, 1 host of an online room, 2 client
    int32_t levelIndex;    // row of the level table; 13 the frontend world
    int32_t levelCount;    // rows of the level table (gLevelCount)
    int32_t laps;          // -1 endless
    int32_t randomCars;    // a restart gives every entry one random selectable car
    int32_t randomTracks;  // the track is drawn among the stock levels at set-up and restart
    int32_t reverse;       // the reversed variant is played
    int32_t mirror;        // the mirrored variant is played
    int32_t menuCar;       // the car of the menus' current car choice
    int32_t paused;        // pause or results screen, photo mode: controls masked, clocks stand
    int32_t pickups;       // weapon pickups are placed
    int32_t trialGhost;    // the ghost car is shown in Time Trial
    int32_t physicsMode;   // PHYSICS_MODE
};
static_assert(sizeof(SESSION_STATE) == 14 * 4);
static_assert(offsetof(SESSION_STATE, trialGhost) == 12 * 4 && offsetof(SESSION_STATE, physicsMode) == 13 * 4);
extern SESSION_STATE gSession;

// Race-flow flags beside gSession (not part of the swapped record).
extern int32_t gRaceRequested;       // a menu asks for a race; stays raised while races follow one another
extern int32_t gRaceEndRequest;      // 0 none, 1 quit, 2 next championship round, 3 view replay,
                                     // 4 restart replay, 5 restart race
extern int32_t gRaceLoading;         // the race load is running
extern int32_t gRaceLoaded;          // a race is loaded
extern int32_t gPlaybackStepping;    // a replay drives the physics steps (game mode 5)
extern int32_t gKeepEventRing;       // the last race's event ring is kept for its replay
extern int32_t gBackgroundRaceActive;  // the race behind the menus is loaded and running
extern uint8_t gSplitRaceActive;     // a split-screen race runs
