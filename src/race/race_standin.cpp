// Stand-ins until these parts of the race session are built: no background
// race or podium ever starts, and progress, best times, photo mode, the HUD,
// route arrows, the rocket view and split-screen views keep no state.
#include "race/race_services.h"
#include "race/split_screen.h"

#include "level/level_queries.h"
#include "platform/not_in_build.h"
#include "race/cup_levels.h"

bool gPodiumPending = false;
uint8_t gSplitCarCollision = 1;
bool gPhotoModeActive = false;
RENDER_OPTIONS gRenderOptions{};
TEST_PARTICLE_VIEW gTestParticleView{-1, 0};
int gBackdropMode = 0;
std::string gBackdropTrackName;
std::string gBackdropStateSnapshot;

void LoadProgress() {}
void PickBackdropLevel(bool) {}
bool IsBackdropRaceMode() { return gBackdropMode == 2 || gBackdropMode == 3; }
std::string GetBackdropStateString() { return std::string(); }

void DrawSplitScreenFrame() {}
void DrawHudPreview() {}
void EnterBackgroundRaceContext() {}
void LeaveBackgroundRaceContext() {}
void UpdatePodiumCeremony() {}
void SavePhoto(RendererFacade&) {}
void FillCompletedStuntProgress() {}

int AdvanceChampionship() { return 0; }
void ReturnToSplitScreenMenu() {}
void LoadPodiumAssets() {}
void CreateBackgroundRace() {}
void StartBackgroundRace() {}
bool ChooseBackdropFrontendLevel() { return false; }

static const char kRaceSession[] = "the race session";
bool IsSplitScreenTestStep(const std::string& action) { return action.rfind("SPLIT_", 0) == 0; }
void RunSplitScreenTestStep(const std::string&) { throw ks::NotInBuild(kRaceSession); }
bool IsPhotoTestInput(const std::string& action) { return action.rfind("PHOTO_", 0) == 0; }
void TestPhotoInput(const std::string&) { throw ks::NotInBuild(kRaceSession); }
void DrawFinishDigitsTestFrame(bool) { throw ks::NotInBuild(kRaceSession); }
void StartScriptPodium() { throw ks::NotInBuild(kRaceSession); }
CHAMPIONSHIP_STATE gChampionship = {};
MENU_RACE_OPTIONS gMenuRaceOptions = {};
LOCAL_PLAYER_RECORD gLocalPlayers[4] = {};
int32_t gSelectedCar = 0;
// The stock cups are filled by the race session; until then no cup has rounds.
CUP gCups[6] = {};
GAME_PROGRESS gGameProgress = {};
int32_t gCustomLevelProgress[236] = {};
// Until the championships are built the cup tables only learn whether level
// 20 is installed.
void InitCupTables() { gLevel20Installed = IsLevelInstalled(20) ? 1 : 0; }
void SetupSplitRace() {}

STAR_PROGRESS gStarProgress = {};
bool IsPerPlayerStarMode() { return false; }   // no split, online or replayed Stunt Arena race runs yet
void SelectStuntArenaProgress(int32_t) {}
void RestoreParkedStarProgress() {}
void SaveProgress() {}
void LeavePhotoMode() {}
void ResetHudViews() {}
void ResetRouteArrows() {}
void PrepareSplitRaceViews() {}
CAMERA* gSplitListenerCameras[4] = {};
int32_t gSplitPlayerCount = 0;   // no split-screen race runs in this build
int32_t GetSplitPlayerIndex(const PLAYER_SLOT*) { return -1; }
void ToggleRaceHud() {}

// The race frame's callees.
bool UpdatePhotoInput() { return false; }   // photo mode is never entered in this build
uint32_t gPhotoFrozenWallMs = 0;
void ApplyPhotoCamera() {}
void DrawPhotoOverlay() {}
void UpdateSplitRace() {}
uint32_t gViewFinishTimeMs = 0;
bool IsRocketViewLive() { return false; }   // no rocket flies in this build
void DrawRocketView() {}
void UpdateHudSlides() {}
void DrawRaceHud() {}
void DrawCountdown() {}
void DrawPracticeStar() {}
void DrawCupStandings() {}
void DrawRouteArrows() {}
void UpdateChampionshipResults(bool) {}
void UpdateBackgroundRaceCamera() {}
