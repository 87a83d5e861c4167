// Menus and frontend services the shell calls: texts and the menu font, the
// frontend camera and world, screens, the menu, the screen fade, loading
// screens and content-error reports.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "frontend/screen_fade.h"
#include "frontend/screens/custom_cup_file.h"

class CStateEngine;                      // a screen (frontend/state_engine.h); the current one runs each frame
extern CStateEngine* gCurrentStateEngine;
void EnterTopLevelMenu();                // CTopLevelMenuStateEngine, entered with no parent
void EnterSplashScreen();                // CSplashScreenStateEngine (press start), entered with no parent

struct MENU_FONT;
extern MENU_FONT* gMenuFont;
int CreateMenuFont();                    // negative on failure
void DestroyMenuFont();
void LoadDefaultTexts();
// Overlay text with the menu font at a scale, slant 0, with depth writing off
// when asked; the caller's text state and draw state are left as they were.
// Nothing is drawn, and the height is 0, while the font is not loaded.
void DrawOverlayText(float x, float y, unsigned colour, const wchar_t* text, float scale, bool depthWriteOff);
float GetOverlayTextHeight(const wchar_t* text, float scale);
// The rounded box behind pages and dialogs (style 0 full, 1 frame only, 2 top
// and bottom strips) with the 32 x 32 tile at (u, v) of the box picture.
void DrawBox(int32_t style, float x, float y, float w, float h, float u, float v);
// A dark translucent panel with a 16-pixel frame of style 0..3 around it.
void DrawFramedPanel(int32_t style, float x, float y, float w, float h);
// The program logo centred at (x, y), `width` wide, with alpha 0..1.
void DrawProgramLogo(float x, float y, float width, float alpha);

void CreateFrontendCamera();             // gFrontendCamera; its camera becomes gCurrentCamera
struct CAMERA;
// Hands the frontend camera a new camera record (after the cameras were reset)
// and makes it gCurrentCamera; null clears both.
void AttachFrontendCamera(CAMERA* camera);
void SetFrontendCameraMoveTime(float seconds);
void JumpFrontendCamera(int index);
int32_t GetFrontendCameraIndex();        // the viewpoint index last requested (moved or jumped to)
// Starts a move to viewpoint 0..23; the index requested before, -1 for an
// index outside 0..23 (nothing changes then).
int32_t MoveFrontendCamera(int index);
void UpdateFrontendCamera();


extern std::string gFrontendLevelName;   // the backdrop in use, "frontend" at start
// Makes the backdrop the installed frontend-world level of that folder name
// (case ignored), else the first installed frontend-world level, else the
// first installed Single Race track, else the first installed level; with
// nothing installed the name stays. A stale, empty or race-track name from a
// settings file thus never stops a start. The choice is also the setting the
// player settings file keeps (frontend/world/frontend_world.h).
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
// The preview cars follow their turning platforms (before and after the
// frontend world's physics steps).
void SyncPreviewCarsToPlatforms();

struct MENU_STATE;
struct MENU_PAGE;
extern MENU_STATE gMenu;                 // the menu controller (frontend/menu/menu_controller.h)
// No page, no rows, sizes and slide targets zero, slide state 1 (idle).
void InitMenu(MENU_STATE& menu);
void UpdateMenu(MENU_STATE& menu);
// The menu controller shows a page.
bool IsMenuPageOpen();
// The title the title band shows: the menus publish the current page's title
// here every frame and set gTitlePublished, which the frame loop clears at the
// start of each frame once the title band draws.
extern wchar_t gPublishedTitle[256];
extern int32_t gTitlePublished;
// The yes/no question dialog's page and its answer: 0 none, 1 first answer,
// 2 second, 3 cancelled; cleared by the next page switch after the dialog.
extern MENU_PAGE gQuestionPage;
extern int32_t gQuestionAnswer;
// Set while the press-start page is up: the menus fade the program logo in.
extern int32_t gTitleLogoFlag;
// The in-race pause screen (CInGameMenuStateEngine) becomes the current screen.
void OpenInGameMenu();
// The control source of the frontend demo cars (control source kind 6).
struct PLAYER_SLOT;
void DemoCarControl(PLAYER_SLOT* slot);
// The open page (of `menu`, or gMenu when null) is the championship editor
// with its cursor on one of the rounds (Backspace then acts as X, which
// removes the round).
bool IsEditingCustomCupRound(const MENU_STATE* menu);
// The open page is "Video Settings" with its cursor on row 8 ("Custom FPS").
bool IsCustomFpsRowSelected(const MENU_STATE* menu);

// Typed characters have a receiver (editor text field, debug console, lobby chat
// or the text-entry dialog): decides SDL text input and keeps typing from driving.
bool IsTextInputWanted();
// One typed character for the active text field: 8 backspace, 1 clear, 32..126 printable.
void TextEntryChar(uint32_t code);
// The title band (frontend/menu/title_band.h): cleared while a level loads,
// updated and drawn once per frame after the menus.
void ResetMenuTitle();
void UpdateMenuTitle();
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
// The car of CPU entrant `entrant` (0..6) in round `round` of the custom
// championship (cup 5); a player car of -1 means the player's own.
int32_t PickCupBotCars(int32_t round, int32_t entrant, int32_t playerCar);
void CheckCustomCupRound(int32_t round);            // "CUSTOM_CUP_CHECK"
void TestFrontendEffects(const std::string& expectation);  // expectations "frontend-effects-..."
void TestFrontendDemoCars();                        // expectations "tuzzo-..."
void TestIntroSounds();                             // expectation "startup-three-cars"
// "TEST_SELECTOR_CAR" (the 2-D car selector browses), "TEST_SELECTOR_SKIN" (its
// dialog is open) and "TEST_PREVIEW_ROTATE" (the dialog shows the profile's car
// in its skin and turns by mouse, stick and itself); it prints its PASS line.
bool IsCarDialogCheck(const std::string& name);
void TestCarDialog(const std::string& name);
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
// The program logo and the startup pictures, loaded on first use, at shutdown.
void ReleaseFrontendPictures();

// --- Content and level selection -------------------------------------------------
// Prints "CONTENT ERROR: <what>: <detail>" to stderr ("Content" and "Load
// failed" when null) and arms the deferred message screen.
void ReportContentError(const char* what, const char* detail);
void FillLevelLabelIds();                // the menu's level label lists
// The track selection's cached preview pictures, released at exit.
void ReleaseTrackPreviewCache();
// The saved custom championships (frontend/screens/custom_cups.h), sorted by name.
extern std::vector<CustomCup> gCustomCups;
// The display name of the custom championship started last.
extern std::wstring gCustomCupTitle;
void ScanCustomCups();                   // rescans the saved custom championships
// The row of the saved championships (the cup list, View/edit): its label
// "Custom: < name >" ("None saved" without one); left and right on it step
// the choice (true when taken); Select starts the chosen one as cup 5 (false
// when none is saved; a championship that no longer validates throws its
// message and starts nothing).
extern std::wstring gCustomCupLabel;
void FormatCustomCupLabel();
bool CycleCustomCup(int32_t action);
bool SelectCustomCup();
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

// --- Button prompts and control hints (drawn by the shell) ------------------------
// Prompt families: 0 keyboard and mouse, 1 Xbox, 2 PlayStation, 3 Steam Deck.
// Glyphs of the menu prompts: 0 confirm, 1 back, 2 up/down pair, 3 left/right
// pair, 4 up, 5 down, 6 text entry (keyboard) / Y, 7 erase (keyboard) / X, 8 Y, 9 X.
enum : int32_t {
    PROMPT_GLYPH_CONFIRM, PROMPT_GLYPH_BACK, PROMPT_GLYPH_UP_DOWN, PROMPT_GLYPH_LEFT_RIGHT, PROMPT_GLYPH_UP,
    PROMPT_GLYPH_DOWN, PROMPT_GLYPH_TEXT_ENTRY, PROMPT_GLYPH_ERASE, PROMPT_GLYPH_Y, PROMPT_GLYPH_X,
    PROMPT_GLYPH_COUNT
};
// One prompt of the bar: a glyph and a label that outlives the frame.
struct MenuPrompt {
    int32_t glyph;
    const wchar_t* label;
};
// Loads the atlas (gfx/<family>_sheet_double.png and .xml) of every family not
// loaded yet. Throws "Missing prompt atlas: <path without extension>",
// "Invalid prompt atlas rectangle" or "Missing prompt icon: <name>".
void LoadPromptAtlases();
void ReleasePromptAtlases();
// The atlas icon name of a glyph 0..9 in a family 0..3 ("" outside them).
std::string GetPromptIconName(int32_t family, int32_t glyph);
// One white quad of an atlas texture in 640 x 480 units; (u, v) is the texel
// of its top-left corner, uw x vh its size in texels. The caller saves and
// restores gDrawState around it.
struct TextureHandle;
void DrawPromptIcon(TextureHandle* texture, float x, float y, float w, float h, float u, float v, float uw, float vh);
// The prompts the open menu page shows for a family.
std::vector<MenuPrompt> BuildMenuPrompts(const MENU_STATE& menu, int32_t family);
// The bar of prompts in the lower right corner, after the menu is drawn; over a
// running race it slides in and out and can show the results prompt.
void DrawMenuPromptBar(const MENU_STATE* menu, bool raceRunning);
// The control hints at the bottom of the screen: context -1 photo mode, 0..9
// the track editor's contexts. Returns the top of the first hint row.
float DrawControlHints(int32_t context, bool variantAvailable, bool styleAvailable);
// The glyph of replay control 0..8 with its centre at centreX and its top at top.
void DrawReplayControlHints(int32_t control, float centreX, float top);
