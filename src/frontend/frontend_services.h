// Menus and frontend services the shell calls: texts and the menu font, the
// frontend camera and world, screens, the menu, the screen fade, loading
// screens and content-error reports.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/screen_fade.h"

class CStateEngine;                      // a screen; the current one is processed each frame
extern CStateEngine* gCurrentStateEngine;
void ProcessStateEngine(CStateEngine* screen);
void EnterTopLevelMenu();                // CTopLevelMenuStateEngine, entered with no parent
void EnterSplashScreen();                // CSplashScreenStateEngine (press start), entered with no parent

struct MENU_FONT;
extern MENU_FONT* gMenuFont;
int CreateMenuFont();                    // negative on failure
void DestroyMenuFont();
void LoadDefaultTexts();
// Overlay text with the menu font: scale, spacing and colour as the frame loop's overlays use them.
void DrawOverlayText(float x, float y, unsigned colour, const wchar_t* text, float scale, bool depthWriteOff);
float GetOverlayTextHeight(const wchar_t* text, float scale);

void CreateFrontendCamera();             // gFrontendCamera; its camera becomes gCurrentCamera
struct CAMERA;
// Hands the frontend camera a new camera record (after the cameras were reset)
// and makes it gCurrentCamera; null clears both.
void AttachFrontendCamera(CAMERA* camera);
void SetFrontendCameraMoveTime(float seconds);
void JumpFrontendCamera(int index);
void MoveFrontendCamera(int index);
void UpdateFrontendCamera();

void InitScreenOverlayQuad();

extern std::string gFrontendLevelName;   // "frontend" at start
// Makes the backdrop the installed frontend-world level of that folder name
// (case ignored), else the first installed frontend-world level, else the first
// installed level; with nothing installed the name stays. A stale, empty or
// race-track name from a settings file thus never stops a start.
void ChooseFrontendLevel(const char* name);
std::string GetFrontendLevelPath();      // "levels/" + gFrontendLevelName
void LoadFrontendLevelSettings();
struct RenderWorldHolder;
void LoadFrontendWorld(RenderWorldHolder& holder);
void UpdateFrontendWorld();
// The end of every non-race level load (LoadLevelAssets): the name-wheel
// object is found, the preview cars go back to their stands, and the
// backdrop's start data is read with its demo cars.
void FindNameWheelObject();
void InitPreviewCarPoses();
void LoadFrontendStartData();

struct MENU_STATE;
extern MENU_STATE gMenu;                 // the menu controller (pages, rows, cursor)
void InitMenu(MENU_STATE& menu);
// No page, no rows, sizes and slide targets zero, slide state 1: the press-start
// screen shows no menu.
void EmptyMenu(MENU_STATE& menu);
void UpdateMenu(MENU_STATE& menu);
// The menu controller shows a page without a sub-page.
bool IsMenuPageOpen();
// The in-race pause screen (CInGameMenuStateEngine) becomes the current screen.
void OpenInGameMenu();
// The white flash over the screen when a pickup is collected.
void DrawScreenFlash();
// The control source of the frontend demo cars (control source kind 6).
struct PLAYER_SLOT;
void DemoCarControl(PLAYER_SLOT* slot);
// The open page is the championship editor's round page and the selected track
// exists in the edited cup (Backspace then acts as X).
bool IsEditingCustomCupRound(const MENU_STATE* menu);
// The open page is "Video Settings" with its cursor on row 8 ("Custom FPS").
bool IsCustomFpsRowSelected(const MENU_STATE* menu);

// Typed characters have a receiver (editor text field, debug console, lobby chat
// or the text-entry dialog): decides SDL text input and keeps typing from driving.
bool IsTextInputWanted();
// One typed character for the active text field: 8 backspace, 1 clear, 32..126 printable.
void TextEntryChar(uint32_t code);
void ResetMenuTitle();
void UpdateMenuTitle();
extern bool gMenuTitlePresent;
// The title of the menu on screen as UTF-8 (at most 256 bytes): the current
// page's title, or a message screen's text; "" without either.
std::string GetMenuTitleText();
// The current page's cursor row; -1 without a page.
int32_t GetMenuCurrentItem();

// --- Verification hooks of menu scripts -------------------------------------------
// "NAME:": clears the active text field, then types the name into it.
void TypeTextEntry(const std::string& name);
void TestMenuSelectSkipsValueRows(int32_t count);   // "CHECK_SELECTORS:<count>"
void TestVideoMenu();                               // "CHECK_FPS_SETTINGS", the menu half
void TestMenuTitleScramble();                       // "MENU_TITLE_CHECK"
void RunCustomCupTests();                           // "CUSTOM_CUP_TEST", and "--race" with cup 5
void CheckCustomCupRound(int32_t round);            // "CUSTOM_CUP_CHECK"
void TestFrontendEffects(const std::string& expectation);  // expectations "frontend-effects-..."
void TestFrontendDemoCars();                        // expectations "tuzzo-..."
void TestIntroSounds();                             // expectation "startup-three-cars"
// The selection preview sits still on its platform (checked every frame of the
// "stationary-car-preview.txt" and "platform-car-preview.txt" scripts).
bool CarPreviewIsStationary();

// Before a level loads: the session level's overrides and the loading pictures.
void LoadLoadingScreen();
void DrawLoadingScreen(int kind);        // 0 race, 1 other loads, 2 track editor
void DrawIntroPicture(int slide);
// The 3-D intro: loaded into the holder, updated until it reports its end
// (non-zero; skip asks it to end), drawn, and ended at full black.
void StartIntroSequence(RenderWorldHolder& holder);
int UpdateIntroFrame(int skip);
void DrawIntroFrame(RenderWorldHolder& holder);
void EndIntroSequence();
void ShowPendingContentError();
void ReleaseHelpWeaponsTexture();

// --- Content and level selection -------------------------------------------------
// Prints "CONTENT ERROR: <what>: <detail>" to stderr ("Content" and "Load
// failed" when null) and arms the deferred message screen.
void ReportContentError(const char* what, const char* detail);
void FillLevelLabelIds();                // the menu's level label lists
struct CUSTOM_CUP {
    std::string fileName;                // the saved championship
};
extern std::vector<CUSTOM_CUP> gCustomCups;
void ScanCustomCups();                   // rescans the saved custom championships
extern int32_t gCupTrackPickerActive;    // the championship editor is choosing tracks
extern int32_t gBackdropPickerActive;    // the options menu is choosing the backdrop level
// The options menu changed what runs behind the menus; the frame loop fades out
// and reloads the backdrop.
extern bool gBackdropChangeRequested;
extern int32_t gSelectedLevelIndices[2];
// Set while a menu shows a car or a track only as a preview; the selection is then not saved.
extern uint8_t gSelectionPreviewFlags[2];
extern char gSelectedTrackPath[260];
extern const wchar_t* gTextTable[576];   // null until LoadDefaultTexts

// Button-prompt atlases and the prompt bar under the menus.
void LoadPromptAtlases();
void ReleasePromptAtlases();
void DrawMenuPromptBar(bool raceRunning);
