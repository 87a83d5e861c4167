// Race session services the shell calls: cameras, progress, the backdrop, the
// race and background-race frames, the podium and photo mode.
#pragma once
#include <cstdint>
#include <string>

struct RenderWorldHolder;
struct RendererFacade;

extern bool gRaceRequested;
extern int gRaceEndRequest;
extern bool gPodiumPending;
extern bool gBackgroundRaceActive;
extern bool gSplitRaceActive;
extern bool gPhotoModeActive;
// The race session fields the level loaders read (game mode, level, the
// reversed and mirrored flags).

// Render options the level code reads.
struct RENDER_OPTIONS {
    int32_t mirrors;          // mirror surfaces drawn
    int32_t trackInstances;   // every track instance collides
    int32_t greyScale;        // world and model colours made grey when loaded
};
extern RENDER_OPTIONS gRenderOptions;

// The particle test view of the race test commands: the particle kind it
// shows (-1 off) and the bit set of kinds it has seen.
struct TEST_PARTICLE_VIEW {
    int32_t kind;
    uint64_t seen;
};
extern TEST_PARTICLE_VIEW gTestParticleView;

extern int gBackdropMode;            // 0..3
extern std::string gBackdropTrackName;
extern std::string gBackdropStateSnapshot;

void ResetCameras();
void LoadProgress();
void PickBackdropLevel(bool changed);
bool IsBackdropRaceMode();
std::string GetBackdropStateString();
bool IsViewedPlayerFinished();       // gViewedPlayer exists and its car has finished

void UpdateRaceFrame();
void DrawRaceFrame();
void DrawSplitScreenFrame();
void DrawBackgroundRaceFrame();
void UpdateFogColour();
void DrawHudPreview();
void EnterBackgroundRaceContext();
void LeaveBackgroundRaceContext();
void UpdatePodiumCeremony();
void SavePhoto(RendererFacade& renderer);
void FreeRace(RenderWorldHolder& holder);
void FillCompletedStuntProgress();   // every star of the stock stunt arena collected

// --- Session record and menu race options ------------------------------------
// GAME_MODE values: 1 Time Trial, 2 Single Race, 3 Tindrel Ferrago, 4 Multiplayer,
// 5 Replay viewing, 6 Battle Tag, 7 Championship, 8 Practice, 9 Stunt Arena,
// 10 frontend, 16 track editor.
struct SESSION_STATE {
    int32_t gameMode;
    int32_t networkRole;     // 0 local, 1 host of an online room, 2 client
    int32_t level;           // current level index
    int32_t levelCount;      // 21 plus the custom levels (gLevelCount)
    int32_t reversed;
    int32_t mirror;
    int32_t laps;
    int32_t pickups;
    int32_t playerCar;       // the car id the player drives
    int32_t paused;
};
extern SESSION_STATE gSession;

// The menus' race choice kept beside gSession.
struct MENU_RACE_OPTIONS {
    int32_t track;           // level index
    int32_t laps;
    int32_t cars;
    int32_t reverse;
    int32_t mirror;
    int32_t pickups;
    int32_t cup;
    int32_t playerCar;
};
extern MENU_RACE_OPTIONS gMenuRaceOptions;

struct LOCAL_PLAYER_RECORD {
    int32_t control;         // 29 at start-up
    char name[16];           // with its terminator
    int32_t car;
};
extern LOCAL_PLAYER_RECORD gLocalPlayers[4];
// The catalogue index of the car selected for the local player (-1: none installed).
extern int32_t gSelectedCar;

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
    int32_t levelFlags[13];  // stock cup levels 0..12
};
extern GAME_PROGRESS gGameProgress;
extern int32_t gCustomLevelProgress[236];  // level indices 20..255

// The image of a best-times file (440 bytes, read raw). Names are 16 bytes with
// no terminator: read them with BestTimesText (level/level_queries.h).
struct BEST_TIME_ENTRY {
    int32_t timeMs;
    char name[16];
    char car[16];
    int32_t extra;
};
struct BEST_TIMES {
    int32_t raceTimesMs[10];
    BEST_TIME_ENTRY entries[10];
};
static_assert(sizeof(BEST_TIMES) == 440);
extern BEST_TIMES gBestTimes;
extern int32_t gBestTimesPending[2][10];   // pending saves, cleared by LoadBestTimes

// Restores the cup track lists and refreshes the availability of cup content.
void InitCupTables();

// --- Race setup -----------------------------------------------------------------
struct GRID_ENTRY {
    int32_t control;         // 1 local human, 3 CPU
    int32_t skin;            // written by RandomizeAiSkins
    int32_t car;
};
struct RACE_SETUP {
    int32_t entryCount;
    int32_t mode;
    GRID_ENTRY entries[16];
};
extern RACE_SETUP gRaceSetup;
extern RACE_SETUP gSavedRaceSetup;
