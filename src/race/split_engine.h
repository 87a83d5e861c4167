// The split-screen screen ("SplitScreen") and its menu pages. The main
// menu's "Multiplayer" row fills the pages and pushes the screen; from the
// Multiplayer page "Split Screen" begins the session (race/split_screen.h),
// and Difficulty, Game mode, Championship or the track selection, Race
// settings and the join page follow. Split code often makes the screen
// current by hand (TakeOverSplitScreen) rather than through Enter.
#pragma once
#include <cstdint>

#include "frontend/state_engine.h"

struct MENU_STATE;
struct MENU_PAGE;
struct MENU_ROW;

enum SPLIT_ENGINE_STATE : int32_t {
    SPLIT_ENGINE_START = 0,        // shows the Multiplayer page
    SPLIT_ENGINE_JOIN = 1,         // the join page's per-player work
    SPLIT_ENGINE_TRACKS = 20,      // the track selection screen has returned
    SPLIT_ENGINE_MENUS = 30,       // the set-up pages run
    SPLIT_ENGINE_PAUSED = 70,
    SPLIT_ENGINE_CUP_RESULTS = 80,  // a championship round's standings count up
    SPLIT_ENGINE_RESULTS = 81,      // the results over the race, until confirm opens the result menu
    SPLIT_ENGINE_MULTIPLAYER = 100,
};

class SplitEngine final : public CUIStateEngine {
public:
    constexpr SplitEngine() = default;
    const wchar_t* GetName() override;   // "SplitScreen"
    int32_t Process() override;
};
extern SplitEngine gSplitEngine;

// The split pages, filled by InitSplitMenuPages.
extern MENU_PAGE gSplitMultiplayerPage, gSplitDifficultyPage, gSplitJoinPage, gSplitGameModePage,
    gSplitSettingsPage, gSplitChampionshipPage, gSplitLeavePage, gSplitPausePage, gSplitResultsPage;
void InitSplitMenuPages();

// Makes the split screen current by hand: the frontend camera position and
// the requested page stored in it, status 0, OnEnter, no previous screen and
// the given state.
void TakeOverSplitScreen(int32_t state);
// The same for the main menu, with state 0.
void TakeOverTopLevelMenu();

// The set-up pages (race/split_setup_pages.cpp).
void CreateMultiplayerPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleMultiplayerPageInput(MENU_STATE* menu, int32_t action);
void CreateSplitDifficultyPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleSplitDifficultyInput(MENU_STATE* menu, int32_t action);
void CreateSplitGameModePage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleSplitGameModeInput(MENU_STATE* menu, int32_t action);
void ContinueFromSplitGameMode();
void CreateSplitChampionshipPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleSplitChampionshipInput(MENU_STATE* menu, int32_t action);
void CreateSplitSettingsPage(MENU_STATE* menu, MENU_PAGE* page);
void DrawSplitSettingsRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
int32_t HandleSplitSettingsInput(MENU_STATE* menu, int32_t action);
// Rows of the Race settings page for the chosen mode: 7, 6 (Battle Tag,
// Championship) or 5 (Stunt Arena).
int32_t GetSplitSettingsRowCount();
// The logical value row (0 laps or time, 1 bots, 2 pickups, 3 collision, 4
// rating) at a row of the Race settings page; 5 the spacer, 6 "Choose cars".
int32_t GetSplitSettingsLogicalRow(int32_t row);
// One step (-1 / +1) of a value row of the Race settings page.
void StepSplitSetting(int32_t logicalRow, int32_t step);
void CreateSplitLeavePage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleSplitLeaveInput(MENU_STATE* menu, int32_t action);

// The Paused page of a split race (race/split_race_pause.cpp).
void CreateSplitPausePage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleSplitPauseInput(MENU_STATE* menu, int32_t action);

// The join page (race/split_join_page.cpp).
void CreateSplitJoinPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleSplitJoinPageInput(MENU_STATE* menu, int32_t action);
void DrawSplitJoinPage(MENU_STATE* menu, MENU_PAGE* page);
// "Choose cars": every joined player back to name entry or car choice,
// joining open, the join page.
void OpenSplitJoinPage();
