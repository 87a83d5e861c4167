// The options screen ("Options"), reached from the main menu: its first page
// lists the five settings pages (game, audio, video, controller, frontend).
// Player settings edited here are written to the player settings file when the
// screen is left with Back; video and controller changes are saved to the
// desktop settings as they happen. The frontend page can start the track
// screen to choose the frontend level or the race track behind the menus; the
// screen finishes that choice when the track screen returns.
//
// The audio, video and controller pages are also opened from the pause
// menu's options page. Main thread only.
#pragma once
#include <cstdint>

#include "frontend/state_engine.h"

struct MENU_STATE;
struct MENU_PAGE;
struct MENU_ROW;

class COptionsStateEngine final : public CUIStateEngine {
public:
    constexpr COptionsStateEngine() = default;
    const wchar_t* GetName() override;   // "Options"
    // State 0 opens the options page (camera 11), state 1 runs the menu and
    // finishes a track choice of the frontend page.
    int32_t Process() override;
};

extern COptionsStateEngine gOptionsScreen;

constexpr int32_t OPTIONS_CAMERA = 11;
constexpr int32_t SPEED_UNIT_COUNT = 5;

extern MENU_PAGE gOptionsPage;
extern MENU_PAGE gGameSettingsPage;
extern MENU_PAGE gAudioSettingsPage;
extern MENU_PAGE gVideoSettingsPage;
extern MENU_PAGE gControllerSettingsPage;
extern MENU_PAGE gFrontendSettingsPage;

// The message shown when the player settings cannot be written.
extern const wchar_t kCannotSaveSettingsText[];

// Back on the options page: the player settings are saved and the screen
// returns with -1. A save that fails shows "Cannot save frontend settings";
// the settings stay as they are (the shutdown saves them again).
void LeaveOptionsScreen();

// --- Pages ------------------------------------------------------------------------
void CreateOptionsPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleOptionsInput(MENU_STATE* menu, int32_t handlerIndex);
void CreateGameSettingsPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleGameSettingsInput(MENU_STATE* menu, int32_t handlerIndex);
void CreateAudioSettingsPage(MENU_STATE* menu, MENU_PAGE* page);
// The "In-Game Music" row's draw: the music follows the switch at once.
void DrawInGameMusicRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
// The volume rows' draw: the audio system takes the percentage at once.
void DrawMusicVolumeRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
void DrawEffectsVolumeRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);

void CreateVideoSettingsPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleVideoSettingsInput(MENU_STATE* menu, int32_t handlerIndex);
void DrawVideoSettingsPage(MENU_STATE* menu, MENU_PAGE* page);

// Row indices of the controller page.
enum : int32_t {
    CONTROLLER_ROW_DEVICE = 0,
    CONTROLLER_ROW_FIRST_BINDING = 1,   // rows 1..11: actions 0..10
    CONTROLLER_ROW_PROMPTS = 12,
    CONTROLLER_ROW_RESTORE = 13,
    CONTROLLER_ROW_COUNT = 14,
};
void CreateControllerSettingsPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleControllerSettingsInput(MENU_STATE* menu, int32_t handlerIndex);
void DrawControllerSettingsPage(MENU_STATE* menu, MENU_PAGE* page);

void CreateFrontendSettingsPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandleFrontendSettingsInput(MENU_STATE* menu, int32_t handlerIndex);
void DrawFrontendSettingsPage(MENU_STATE* menu, MENU_PAGE* page);

// --- The track screen as the frontend page's picker --------------------------------
// Set while the track screen chooses the race track behind the menus (the
// frontend level's picker flag is gBackdropPickerActive).
extern int32_t gBackdropTrackPickerActive;
// The background modes in the order the frontend page steps them: 0, 2, 1, 3.
int32_t StepBackdropMode(int32_t mode, int32_t direction);
// Select on the frontend page's second row: the menu choices are kept aside,
// the picker flag set and the track screen pushed over `parent`.
void OpenBackdropPicker(CStateEngine* parent);
// The options screen runs again after the track screen: with status 1 the
// chosen level becomes the backdrop (and gBackdropChangeRequested is set);
// the kept choices come back, the flag is cleared and the frontend page
// opens again. False when no picker was open.
bool FinishBackdropPicker(int32_t status);
