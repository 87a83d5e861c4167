// Stand-ins until the race session is built: no race ever runs.
#include "race/race_services.h"
#include "race/split_screen.h"

bool gRaceRequested = false;
int gRaceEndRequest = 0;
bool gPodiumPending = false;
bool gBackgroundRaceActive = false;
bool gSplitRaceActive = false;
uint8_t gSplitCarCollision = 1;
bool gPhotoModeActive = false;
RENDER_OPTIONS gRenderOptions{};
TEST_PARTICLE_VIEW gTestParticleView{-1, 0};
int gBackdropMode = 0;
std::string gBackdropTrackName;
std::string gBackdropStateSnapshot;

void ResetCameras() {}
void LoadProgress() {}
void PickBackdropLevel(bool) {}
bool IsBackdropRaceMode() { return gBackdropMode == 2 || gBackdropMode == 3; }
std::string GetBackdropStateString() { return std::string(); }
bool IsViewedPlayerFinished() { return false; }

void UpdateRaceFrame() {}
void DrawRaceFrame() {}
void DrawSplitScreenFrame() {}
void DrawBackgroundRaceFrame() {}
void UpdateFogColour() {}
void DrawHudPreview() {}
void EnterBackgroundRaceContext() {}
void LeaveBackgroundRaceContext() {}
void UpdatePodiumCeremony() {}
void SavePhoto(RendererFacade&) {}
void FreeRace(RenderWorldHolder&) {}
void FillCompletedStuntProgress() {}

SESSION_STATE gSession = {};
MENU_RACE_OPTIONS gMenuRaceOptions = {};
LOCAL_PLAYER_RECORD gLocalPlayers[4] = {};
int32_t gSelectedCar = 0;
// The stock cups are filled by the race session; until then no cup has rounds.
CUP gCups[6] = {};
GAME_PROGRESS gGameProgress = {};
int32_t gCustomLevelProgress[236] = {};
BEST_TIMES gBestTimes = {};
int32_t gBestTimesPending[2][10] = {};
void InitCupTables() {}
RACE_SETUP gRaceSetup = {};
RACE_SETUP gSavedRaceSetup = {};
