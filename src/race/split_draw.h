// The split-screen race draw (DrawSplitScreenFrame, race/race_services.h):
// each split player's view in its own part of the screen, with its own
// viewport, canvas transform, aspect scale, camera, scene, route arrows, HUD
// and name; then the dividing bars, the whole-screen view, the end-of-race
// overlays and the current screen's per-frame work.
//
// Only view 0 advances the scene's gFrameDt work (none while paused); every
// HUD gets the frame's value unless paused. Between views and afterwards
// gSplitViewIndex is -1 and the viewport covers the whole window. Profiled
// as "splitView" (setup, world, objects, transparent, effects, hud).
#pragma once
#include <cstdint>

// A view's rectangle as fractions of the screen.
struct SPLIT_VIEW_RECT {
    float x, y, w, h;
};
// Two players: one above the other, or side by side; any other count the
// quadrants (0 top left, 1 top right, 2 bottom left, 3 bottom right).
SPLIT_VIEW_RECT GetSplitViewRect(int32_t view, int32_t players, bool sideBySide);

// The respawn blackout's opacity for a respawn countdown of t seconds:
// rising from 1.5 s, full from 1.25 s to 1.0 s, clear again by 0.75 s (values
// above 1 are full); 0 outside 0 < t < 1.5.
float SplitRespawnBlackout(float t);

// Where a split race's results table stands: its height and top, and the
// offset DrawResultsTable takes so that its box starts at that top.
struct SPLIT_RESULTS_PLACEMENT {
    float height;
    float top;
    float tableOffset;
};
SPLIT_RESULTS_PLACEMENT GetSplitResultsPlacement(int32_t entries, int32_t activePlayers);

// The fade-in ramp (0..1) of the shared result menu (gResultFade), which
// pushes the split results table up out of the screen.
float GetSplitResultMenuRamp();

void DrawSplitScreenFrame();
