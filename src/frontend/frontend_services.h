// Menus and frontend services the shell calls: texts and the menu font, the
// frontend camera and world, screens, the menu, the screen fade, loading
// screens and content-error reports.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class CStateEngine;                      // a screen; the current one is processed each frame
extern CStateEngine* gCurrentStateEngine;
void ProcessStateEngine(CStateEngine* screen);
void EnterTopLevelMenu();                // CTopLevelMenuStateEngine, entered with no parent

struct MENU_FONT;
extern MENU_FONT* gMenuFont;
int CreateMenuFont();                    // negative on failure
void DestroyMenuFont();
void LoadDefaultTexts();
// Overlay text with the menu font: scale, spacing and colour as the frame loop's overlays use them.
void DrawOverlayText(float x, float y, unsigned colour, const wchar_t* text, float scale, bool depthWriteOff);
float GetOverlayTextHeight(const wchar_t* text, float scale);

void CreateFrontendCamera();             // gFrontendCamera; its camera becomes gCurrentCamera
void SetFrontendCameraMoveTime(float seconds);
void JumpFrontendCamera(int index);
void MoveFrontendCamera(int index);
void UpdateFrontendCamera();

void InitScreenOverlayQuad();
void SetScreenFade(int mode);            // 1 fade in, 3 fade out, others stored
void UpdateScreenFade();                 // advances and draws the fade
extern int gScreenFadeMode;              // 0 none .. 6 black
extern float gScreenFadeAmount;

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

struct MENU_STATE;
extern MENU_STATE gMenu;                 // the menu controller (pages, rows, cursor)
void InitMenu(MENU_STATE& menu);
void UpdateMenu(MENU_STATE& menu);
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

void DrawLoadingScreen(int kind);        // 0 race, 1 other loads, 2 track editor
void DrawIntroPicture(int slide);
void DrawIntroFrame(RenderWorldHolder& holder);
void ShowPendingContentError();
void ReleaseHelpWeaponsTexture();

// --- Content and level selection -------------------------------------------------
// Prints "CONTENT ERROR: <detail>" to stderr and arms the deferred message screen.
void ReportContentError(const char* what, const char* detail);
void FillLevelLabelIds();                // the menu's level label lists
struct CUSTOM_CUP {
    std::string fileName;                // the saved championship
};
extern std::vector<CUSTOM_CUP> gCustomCups;
void ScanCustomCups();                   // rescans the saved custom championships
extern int32_t gCupTrackPickerActive;    // the championship editor is choosing tracks
extern int32_t gBackdropPickerActive;    // the options menu is choosing the backdrop level
extern int32_t gSelectedLevelIndices[2];
// Set while a menu shows a car or a track only as a preview; the selection is then not saved.
extern uint8_t gSelectionPreviewFlags[2];
extern char gSelectedTrackPath[260];
extern const wchar_t* gTextTable[576];   // null until LoadDefaultTexts

// Button-prompt atlases and the prompt bar under the menus.
void LoadPromptAtlases();
void ReleasePromptAtlases();
void DrawMenuPromptBar(bool raceRunning);
