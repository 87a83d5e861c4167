// The race HUD: the 2-D layer over each race view (lap counter, times,
// place, speed, weapon slot, signs, compass, gaps, finish digits, race
// message, standings list, star counts, Battle Tag and Time Trial blocks, the
// online waiting list), its layout on the 640 x 480 canvas, the standings
// toggle with its slides, the per-view state of split-screen races and the
// options menu's preview. DrawRaceHud, UpdateHudSlides, ToggleRaceHud,
// ResetHudViews, DrawHudPreview and gViewFinishTimeMs are declared with the
// other race services (race/race_services.h).
//
// HUD units: the 640 x 480 canvas of one view. While the HUD draws it sets
// gUiTransform so that its text and quads scale together about the canvas
// centre (the hud_scale setting) and leans its columns out to the window's
// edges on wide windows (the center_hud setting). Main thread only.
#pragma once
#include <cstdint>

#include "race/hud_tables.h"

struct PLAYER_SLOT;

struct HUD_LAYOUT {
    float savedUiTransform[3];   // gUiTransform before the HUD
    uint8_t savedForceUiAspect;  // gForceUiAspect before the HUD
    float scale;                 // hud_scale / 100
    int32_t splitLayout;         // 1 while a split view of a split-screen race is drawn
    float centre;                // center_hud / 100; 0 in the split layout
    float marginX;               // canvas units beyond the 4:3 area on each side
    float offsetX;               // HUD x -offsetX lies on the left edge the columns lean to
    float offsetY;               // HUD y -offsetY on the top edge
};

// Fills the layout and sets gUiTransform to {scale, (1 - scale) 319.5,
// (1 - scale) 239.5} with gForceUiAspect clear.
void ComputeHudLayout(HUD_LAYOUT* out);
// Puts back the transform and the aspect flag the layout saved.
void RestoreUiTransform(const HUD_LAYOUT* layout);

// The standings list's order within the unfinished players: Battle Tag
// -battleTimeLeftMs; Time Trial -(lap share still to go) - timingPending;
// other modes lapsDone - (lap share still to go) - timingPending. Higher is
// further ahead.
float GetStandingsScore(const PLAYER_SLOT* player);
// The place and gap score of the same player: laps as above, and in Battle
// Tag the seconds the star was held (the room's time limit, or 120 s offline,
// less what is still needed).
float GetHudRaceScore(const PLAYER_SLOT* player);

// --- HUD state ----------------------------------------------------------------------
extern int32_t gStandingsListOn;      // the Standings button switched the list on
extern float gStandingsListSlide;     // 0..1, follows gStandingsListOn
extern float gHudSinkSlide;           // 0..1, per view: the bottom-left items sink
extern float gResultsMenuSlide;       // 0..1, follows pause and the finished recording
extern int32_t gHudPosition;          // per view: the place shown, from 1
extern int32_t gWrongWayShown;        // per view: the debounced wrong-way flag
extern float gWrongWayTimer;          // per view: seconds the flag has differed from it
extern float gFinishDigitSize;        // per view: width of the big finish digits (300 racing)
extern float gResultsTableY;          // per view: results table offset (-480 hidden, 0 in place)
extern float gFailBannerX;            // failed-to-qualify banner offset (-640 hidden)
extern int32_t gChallengeBlinkMs;     // Time Trial challenge blink (2000 idle)

// The animated state of one split-screen view, kept between frames.
struct HUD_VIEW_STATE {
    int32_t barLevels[HUD_SPEED_BAR_COUNT];
    int32_t position;
    int32_t wrongWayShown;
    float finishDigitSize;
    float resultsTableY;
    float wrongWayTimer;
    float sinkSlide;
};
extern HUD_VIEW_STATE gHudViews[4];

// The options menu's HUD rows are current (the preview shows, and the HUD
// stays drawn under the pause menu); false while those rows are not built.
bool IsHudPreviewRowCurrent();
