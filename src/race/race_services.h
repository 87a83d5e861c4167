// Race session services the shell calls: progress, the backdrop, the
// race and background-race frames, the podium and photo mode.
#pragma once
#include <cstdint>
#include <string>

#include "race/best_times.h"
#include "race/cameras.h"
#include "race/championship.h"
#include "race/photo_mode.h"      // photo mode: entering, its frame, overlay and saving
#include "race/race_clock.h"
#include "race/race_load.h"
#include "race/race_setup.h"
#include "race/session_state.h"

struct RenderWorldHolder;
struct RendererFacade;

extern bool gPodiumPending;
extern int32_t gChampionshipPlacing;   // the player's final placing of the finished championship (1 first)

// Render options of the scene. The race setup copies the menus' six scene
// switches and the spark density into them (CopyWorldEnvironmentSettings).
struct RENDER_OPTIONS {
    int32_t envMapping;       // environment mapping
    int32_t mirrors;          // mirror surfaces drawn
    int32_t shadows;
    int32_t dynamicLights;
    int32_t trackInstances;   // every track instance collides
    int32_t skidMarks;        // skid marks and trail sparks are laid
    int32_t greyScale;        // world and model colours made grey when loaded
    float sparkDensity;       // the spark level x 0.5: scales dust from sliding contacts
};
extern RENDER_OPTIONS gRenderOptions;

extern int gBackdropMode;            // 0..3
extern std::string gBackdropTrackName;
extern std::string gBackdropStateSnapshot;

void LoadProgress();
void PickBackdropLevel(bool changed);
bool IsBackdropRaceMode();
std::string GetBackdropStateString();
bool IsViewedPlayerFinished();       // gViewPlayer exists and its car has finished

void UpdateRaceFrame();
void DrawRaceFrame();
void DrawSplitScreenFrame();
void DrawBackgroundRaceFrame();
void UpdateFogColour();
void DrawHudPreview();
// Gives back the preview's HUD page texture (loaded on its first draw); at shutdown.
void ReleaseHudPreviewTexture();
void EnterBackgroundRaceContext();
void LeaveBackgroundRaceContext();
void UpdatePodiumCeremony();
void FillCompletedStuntProgress();   // every star of the stock stunt arena collected

// --- Race flow (the load and teardown: race/race_load.h) ----------------------------
// 1 when a next round (or a retry) was set up; 0 when the championship is over
// (result and podium prepared, gPodiumPending set) or no retry is left.
int AdvanceChampionship();
// Leaves a split-screen race and reopens the split-screen menu when one was active.
void ReturnToSplitScreenMenu();
void LoadPodiumAssets();

// --- The race HUD (race/race_hud.h holds its layout and state) -----------------------
// Once per frame before the views: the standings list and the result-menu
// slides follow their states.
void UpdateHudSlides();
// The HUD of the view being drawn, for gViewPlayer (per-view state swapped in
// a split-screen race).
void DrawRaceHud();
// The Standings button: the standings list on or off; nothing in Practice,
// Stunt Arena, Test Drive, a split-screen race or after the view player's finish.
void ToggleRaceHud();
// Every split view's HUD state back to its start; standings and slides off.
void ResetHudViews();
// The view player's finish time once every other active player has finished
// too, else 0 (written by the HUD's place step).
extern uint32_t gViewFinishTimeMs;

// --- Verification hooks of menu scripts -----------------------------------------
// Actions beginning "SPLIT_": the split-screen set-up and reset steps.
bool IsSplitScreenTestStep(const std::string& action);
void RunSplitScreenTestStep(const std::string& action);
// The steps of a running split race (SPLIT_SETUP, SPLIT_CHECK, SPLIT_FINISH...),
// handed on by RunSplitScreenTestStep.
void RunSplitRaceTestStep(const std::string& action);
// The finish-digit test frame: the places (true) or the digits, drawn over the race.
void DrawFinishDigitsTestFrame(bool places);
// "--podium": a won cup's podium (player first, podium cars 0..3, cup 1) is due.
void StartScriptPodium();
extern bool gRaceStarted;            // the countdown of the running race has ended

// --- The race behind the menus ----------------------------------------------------
// Prepares the background race set-up; throws "No installed cars for the
// background race" without cars.
void CreateBackgroundRace();
// Starts the loaded background race without countdown and marks it active.
void StartBackgroundRace();
// Picks the frontend level shown behind the menus; false when none is available.
bool ChooseBackdropFrontendLevel();
// The background race's cinematic cut between its CPU cars, every 6 to 10 s
// (its frame update calls it whenever its race logic runs).
void UpdateBackgroundRaceCamera();
// (race/background_race.h holds the rest: eligible tracks, the session swap's
// records, the cut timer.)

// --- Menu race choices ---------------------------------------------------------
// The menus' race choice kept beside gSession; SetupRaceForMode reads it with
// gLocalPlayers[0].name (the player's name), gSelectedCar (the player's car) and
// the player settings single_same_car, single_bot_rating and mode (physics mode).
struct MENU_RACE_OPTIONS {
    int32_t track;           // level index
    int32_t laps;
    int32_t cars;            // 2..16
    int32_t reverse;
    int32_t mirror;
    int32_t pickups;
    int32_t cup;             // 1..4 the stock cups, 5 the custom championship
    int32_t playerCar;
    int32_t trialGhost = 1;  // Time Trial shows the ghost car
    int32_t sparkLevel = 2;  // 0..2; the spark density is half of it
    // The six scene switches.
    int32_t envMapping = 1;
    int32_t mirrors = 1;
    int32_t shadows = 1;
    int32_t dynamicLights = 1;
    int32_t trackInstances = 1;
    int32_t skidMarks = 1;
};
extern MENU_RACE_OPTIONS gMenuRaceOptions;

struct LOCAL_PLAYER_RECORD {
    int32_t control;         // 29 at start-up
    char name[16];           // with its terminator; player 0's is the player's name
    int32_t car;
};
extern LOCAL_PLAYER_RECORD gLocalPlayers[4];
// The catalogue index of the car selected for the local player (-1: none installed).
extern int32_t gSelectedCar;
// The local player 0..3 whom the menus serve (0 outside split-screen). Its
// car is gSelectedCar for player 0, else gLocalPlayers[player].car.
extern int32_t gMenuPlayer;

// --- Cups, progress and best times --------------------------------------------
struct CUP_ROUND {
    int32_t level;
    int32_t laps;
    int32_t mirror;
    int32_t reverse;
};
struct CUP {
    int32_t roundCount;
    CUP_ROUND rounds[10];
};
extern CUP gCups[6];         // 1..4 the stock cups

struct GAME_PROGRESS {
    uint32_t crc;            // CRC-32 of the 52 bytes that follow
    int32_t levelFlags[13];  // stock cup levels 0..12
};
static_assert(sizeof(GAME_PROGRESS) == 56);
extern GAME_PROGRESS gGameProgress;
extern int32_t gCustomLevelProgress[236];  // level indices 20..255

// Restores the cup track lists and refreshes the availability of cup content.
void InitCupTables();

// --- Split-screen race ------------------------------------------------------------
// Fills gRaceSetup and gSession for the split-screen race of the set-up menus.
void SetupSplitRace();

// --- Parts of the race session the race load and teardown call ---------------------------

// Stars of the Stunt Arena: one arena's collected stars. gStarProgress is the
// current arena's record.
struct STAR_PROGRESS {
    uint32_t crc;            // CRC-32 of the 72 bytes that follow
    int32_t collected;
    int32_t total;
    uint8_t ids[64];         // indices of the collected stars, in collection order
};
static_assert(sizeof(STAR_PROGRESS) == 76);
extern STAR_PROGRESS gStarProgress;
// A replay, online or split-screen Stunt Arena race: every player collects
// the stars for themselves and the saved record is not touched.
bool IsPerPlayerStarMode();
// Makes the arena's record current (a custom arena parks the stock record).
void SelectStuntArenaProgress(int32_t level);
// Puts the parked stock record back after a custom arena.
void RestoreParkedStarProgress();
// Saves the progress file (and the custom arena's stunt file).
void SaveProgress();
// The route-arrow and split-screen option rows of the settings pages.
struct MENU_STATE;
void AddRouteOptionRows(MENU_STATE* menu);
void AddSplitScreenOptionRows(MENU_STATE* menu);
// No route segment, arrow or snapshot; the route unbuilt.
void ResetRouteArrows();
// The views, cameras and HUD states of the split-screen players of a race.
void PrepareSplitRaceViews();
// The per-player sound listeners of a split race.
extern CAMERA* gSplitListenerCameras[4];
// The players of the split-screen race (0 outside one), and the split-screen
// position that holds a player slot (-1 none).
extern int32_t gSplitPlayerCount;
int32_t GetSplitPlayerIndex(const PLAYER_SLOT* slot);
// Per-player star mode: the stars the player has collected, the player's
// place by stars, the level's star count, and the split-screen Stunt Arena's
// time limit and elapsed seconds.
int32_t GetPlayerStarCount(const PLAYER_SLOT* player);
int32_t GetStuntPlace(const PLAYER_SLOT* player);
// A star touched by the player's car in per-player star mode: recorded for
// that player alone (the star object stays in play for the others).
void CollectStarForPlayer(PLAYER_SLOT* player, int32_t star);
// Seconds since the player collected the star, -1 when not collected; *velocity
// the flight velocity recorded then.
float GetStarCollectInfo(const PLAYER_SLOT* player, int32_t star, VECTOR3* velocity);
extern int32_t gLevelStarCount;
extern int32_t gSplitTimeLimit;     // seconds (race/split_screen.h)
extern float gStuntElapsed;
// A split-screen championship's race is over (its results take over the views).
bool IsSplitChampionshipRaceOver();
// The finish results table, its top edge moved by yOffset (-480 hidden, 0 in place).
// Returns the rows drawn.
int32_t DrawResultsTable(float yOffset);

// --- Parts of the race session the race frame calls (race/race_frame.h) -------------
// The split-screen race's own per-frame rules.
void UpdateSplitRace();
// The finish times of the CPU cars still racing, estimated from their progress.
void EstimateCpuFinishTimes();
// The overlays over the HUD.
void DrawCountdown();
void DrawPracticeStar();
void DrawCupStandings();
void DrawRouteArrows();
// The championship's results flow after a race (gChampionship.raceEndState);
// `actionPending`: a menu action waits, which the results take as a key repeat.
void UpdateChampionshipResults(bool actionPending);
