// The custom championship pages of the extras menu and the championship
// editor: "Custom championships" (View/edit, Create new), "View/edit" (the
// saved championships, left and right choose one), the "Championship editor"
// (the name, one row per round, Add track, Save championship, Back) and the
// round's "Track settings" (laps, bot rating, Add/Remove track, Save changes).
// A round's track and variant are chosen on the track selection screen
// through RoundTrackPicker, which puts back every menu choice it changed.
//
// The pages belong to the screen that shows the extras menu (the main menu):
// they run in its UpdateMenu and open each other with ShowMenu. Nothing is
// written until "Save championship"; errors are shown in the message box with
// the title "Custom championships" and leave the edited championship as it was.
#pragma once
#include <cstdint>
#include <string>

#include "frontend/screens/custom_cup_file.h"

struct MENU_STATE;
struct MENU_PAGE;
struct MENU_ROW;

extern MENU_PAGE gCustomCupsPage;
extern MENU_PAGE gViewCustomCupPage;
extern MENU_PAGE gCupEditorPage;
extern MENU_PAGE gRoundSettingsPage;

extern CustomCup gEditedCustomCup;       // the championship being edited
extern CustomCupRound gEditedRound;      // the round being edited or added
extern int32_t gEditedRoundIndex;        // its index in gEditedCustomCup
extern uint8_t gAddingRound;             // the round is new

// Editor rows: 0 the name, 1..n the rounds, then these (n the round count).
constexpr int32_t CupEditorAddRow(int32_t rounds) { return rounds + 1; }
constexpr int32_t CupEditorSaveRow(int32_t rounds) { return rounds + 3; }
constexpr int32_t CupEditorBackRow(int32_t rounds) { return rounds + 4; }

// Track settings rows.
enum : int32_t {
    ROUND_ROW_LAPS = 0,
    ROUND_ROW_BOTS = 1,
    ROUND_ROW_SPACER = 2,
    ROUND_ROW_ADD_OR_REMOVE = 3,   // "Add track" when adding, "Remove track" when editing
    ROUND_ROW_SAVE = 4,            // "Save changes", when editing
};
constexpr float ROUND_SETTINGS_WIDTH = 450.0f;

void InitCustomCupsPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleCustomCupsInput(MENU_STATE* menu, int32_t action);
void InitViewCustomCupPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleViewCustomCupInput(MENU_STATE* menu, int32_t action);
void InitCupEditorPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleCupEditorInput(MENU_STATE* menu, int32_t action);
void InitRoundSettingsPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleRoundSettingsInput(MENU_STATE* menu, int32_t action);
void DrawRoundSettingsRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);

// "%d. %.22s%s%s - %d laps": the round's number, its track's display name (its
// folder when the track is not in the level table), " (M)", " (R)" and laps.
std::wstring FormatCupEditorRoundLabel(int32_t number, const CustomCupRound& round);

// The track selection for gEditedRound, entered over the current screen. On
// acceptance the round takes the chosen track and variants and the "Track
// settings" page follows; cancelled, the editor page returns.
// gCupTrackPickerActive is set while the picker runs.
void EnterRoundTrackPicker();

// The shared message box with the message cut to 480 characters, the title
// (or none), no confirm prompt and the Back prompt.
void ShowCustomCupMessage(const wchar_t* message, const wchar_t* title);
void ShowCustomCupMessage(const char* message, const wchar_t* title);
