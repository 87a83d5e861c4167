// Stand-ins until the race session is built: no race ever runs.
#include "race/race_services.h"

bool gRaceRequested = false;
int gRaceEndRequest = 0;
bool gPodiumPending = false;
bool gBackgroundRaceActive = false;
bool gSplitRaceActive = false;
bool gPhotoModeActive = false;
bool gSessionPaused = false;
SESSION_STATE gSession{};
RENDER_OPTIONS gRenderOptions{};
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
