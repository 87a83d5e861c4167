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
struct SESSION_STATE {
    int32_t gameMode;
    int32_t levelIndex;
    int32_t levelCount;
    int32_t reversed;
    int32_t mirrored;
};
extern SESSION_STATE gSession;

// Render options the level code reads.
struct RENDER_OPTIONS {
    int32_t mirrors;          // mirror surfaces drawn
    int32_t trackInstances;   // every track instance collides
    int32_t greyScale;        // world and model colours made grey when loaded
};
extern RENDER_OPTIONS gRenderOptions;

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
