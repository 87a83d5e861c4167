// The two screens of replays: the browser of saved replay files ("Replays")
// and the result screen a split-screen or online race ends on ("Race
// finished"). Each is one menu page with its own build and input callbacks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct MENU_STATE;
struct MENU_PAGE;

extern MENU_PAGE gReplaysPage;
extern MENU_PAGE gRaceFinishedPage;
// Fills both pages (title, flags, callbacks); every other field 0.
void InitReplayMenuPages();

// --- The result screen ------------------------------------------------------------
extern void (*gResultContinueCallback)();   // the way on, or null
extern bool gResultWaiting;                 // the continuation waits for the other players
extern float gResultFade;                   // 0 .. 1: how far the result view has faded in
// Opens the result screen over the ended race: the recording takes its last
// sample and closes (it can still be saved), the menus are emptied and the
// screen becomes the only one.
void OpenResultMenu(void (*continueCallback)());
void BuildRaceFinishedPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t RaceFinishedInput(MENU_STATE* menu, int32_t handler);
// The result screen is the current screen.
bool IsResultScreenCurrent();

// --- The browser ------------------------------------------------------------------
constexpr int32_t REPLAY_BROWSER_ROWS = 10;   // replays visible at once
extern std::vector<std::wstring> gReplayBrowserPaths;
extern std::vector<std::wstring> gReplayBrowserLabels;
extern int32_t gReplayBrowserScroll;     // index of the first visible replay
extern float gReplayBrowserWheel;        // wheel movement not yet turned into steps
void BuildReplayBrowserPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t ReplayBrowserInput(MENU_STATE* menu, int32_t handler);
// Turns wheel movement into up (forward) and down steps, at most 100 a call;
// true when a step was handled.
bool ReplayBrowserWheel(MENU_STATE* menu, float wheel);
void RefreshReplayBrowserRows(MENU_STATE* menu);
// Queues the replay and empties the screens; the frame loop loads it at full
// black. A refused replay shows its message over the browser.
void ViewSavedReplay(const std::wstring& path);
// The label of a listed file: the date part of its name, and the track's
// display name when its header names an installed level.
std::wstring MakeReplayBrowserLabel(const std::wstring& path);
// Empties the menu controller and the screen chain: no screen runs.
void ClearMenusForReplay();
