// The track selection screen: one page without rows whose input handler steps
// through the levels the game mode allows (left and right), switches the
// mirrored and reversed variants (up and down) and accepts an unlocked
// variant (Select, status 1) or goes back (status -1). Its draw callback
// paints the information box of the chosen level and, while the race behind
// the menus runs, the preview strip above it (frontend/screens/track_preview_strip.h).
//
// The choice lives in the menus' race options: gMenuRaceOptions.track,
// .mirror and .reverse (race/race_services.h); every change of level also
// writes gSelectedTrackPath (the "track" setting), the race set-up's level
// path and the selected level indices (frontend/frontend_services.h).
#pragma once
#include <cstdint>

#include "frontend/state_engine.h"

struct MENU_STATE;
struct MENU_PAGE;

class CSelectTrackStateEngine final : public CUIStateEngine {
public:
    constexpr CSelectTrackStateEngine() = default;
    const wchar_t* GetName() override;    // "SelectTrack"
    // State 0 sets the screen up (or returns 1 at once with random tracks),
    // state 1 only runs the menu.
    int32_t Process() override;
};

extern CSelectTrackStateEngine gSelectTrackScreen;
extern MENU_PAGE gSelectTrackPage;
// The level whose picture the frontend's track screen shows: the second of
// gSelectedLevelIndices (the first follows the chosen track).
extern int32_t& gTrackScreenLevel;

// Step to the previous or next selectable level, wrapping, at most
// gLevelCount steps. With nothing selectable the choice stays and the result
// is false; otherwise the new level is published (paths, best times, stars of
// a stunt arena, locked variants of a level whose files are missing).
bool SelectPreviousTrack();
bool SelectNextTrack();
// The variant switches; nothing under the backdrop picker, in Stunt Arena or
// on a battle arena. Reversed is switched on only where a reversed folder
// exists, but always off.
void ToggleMirroredTrack();
void ToggleReversedTrack();
// The page's input handler (action = menu handler index); nonzero when handled.
int32_t HandleSelectTrackInput(MENU_STATE* menu, int32_t action);
// The page's draw callback: the information box (and the strip behind a race).
void DrawTrackInfoPanel(MENU_STATE* menu, MENU_PAGE* page);
// The difficulty the panel names for a level: 1 easy .. 4 extreme (the stock
// cup tier of the level), 0 unknown.
int32_t GetLevelDifficulty(int32_t level);
