// Race session services the shell calls: cameras, progress, the backdrop, the
// race and background-race frames, the podium and photo mode.
#pragma once
#include <string>

struct RenderWorldHolder;
struct RendererFacade;

extern bool gRaceRequested;
extern int gRaceEndRequest;
extern bool gPodiumPending;
extern bool gBackgroundRaceActive;
extern bool gSplitRaceActive;
extern bool gPhotoModeActive;
extern bool gSessionPaused;          // the paused flag of gSession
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
