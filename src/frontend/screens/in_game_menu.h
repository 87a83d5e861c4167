// The in-game menu: the menu over a running race. It pauses the race and
// offers what fits the moment: Resume while the player still races, the next
// race, replays and Quit once the player has finished, the championship's
// choices between rounds. Its main page "Paused" is built anew each time it
// opens; its rows end the race by setting gRaceEndRequest and fading out (the
// frame loop applies the request at full black) or open the options, game
// settings, give-up and next-race pages.
//
// The race frame enters it over no screen (OpenInGameMenu) when the player
// pauses, and when a championship round reaches its decision state.
//
// States: 0 entry (pauses sound and music, opens "Paused"), 1 running,
// 2 waiting for the "Really Quit?" answer, 3 quit, 4 waiting for the
// "Really Restart?" answer, 5 restart, -1 resume. Main thread only.
#pragma once
#include <cstdint>

#include "frontend/state_engine.h"

struct MENU_STATE;
struct MENU_PAGE;
struct MENU_ROW;

class CInGameMenuStateEngine final : public CUIStateEngine {
public:
    constexpr CInGameMenuStateEngine() = default;
    const wchar_t* GetName() override;   // "InGameMenu"
    int32_t Process() override;
};

extern CInGameMenuStateEngine gInGameMenu;

enum : int32_t {
    IN_GAME_MENU_ENTRY = 0,
    IN_GAME_MENU_RUNNING = 1,
    IN_GAME_MENU_QUIT_ASKED = 2,
    IN_GAME_MENU_QUIT = 3,
    IN_GAME_MENU_RESTART_ASKED = 4,
    IN_GAME_MENU_RESTART = 5,
    IN_GAME_MENU_RESUME = -1,
};

// The neighbours the menu calls, so that tests can run it against fakes.
// gInGameMenuServices holds the game's own functions.
struct IN_GAME_MENU_SERVICES {
    void (*PauseAllSounds)();
    void (*ResumeAllSounds)();
    void (*PauseTrackMusic)();
    void (*ResumeTrackMusic)();
    void (*EstimateCpuFinishTimes)();
    void (*EnterPhotoMode)();
    // The full-state recording of the race.
    bool (*IsReplayRecordingAllowed)();
    int32_t (*GetRecordedReplayFrames)();
    void (*SaveRecordingAsReplay)();
    void (*ViewCurrentRecording)();
    void (*StartEventReplay)();
    // Online play.
    bool (*IsOnlineChampionshipRunning)();
    bool (*IsOnlineStuntArenaRace)();
    void (*LeaveOnlineRace)();
    void (*ResetOnlineSession)();
    // The best trial times screen; false while it is not available.
    bool (*ShowBestTrialTimes)(CStateEngine* parent);
};
extern IN_GAME_MENU_SERVICES gInGameMenuServices;

// --- Pages and rows ------------------------------------------------------------
extern MENU_PAGE gPausedPage;
extern MENU_PAGE gPauseOptionsPage;
extern MENU_PAGE gPauseGameSettingsPage;
extern MENU_PAGE gGiveUpPage;
extern MENU_PAGE gNextRacePage;          // its title is set before it is shown
extern MENU_ROW gStartNextRaceRow;       // "Start Next Race"
extern MENU_ROW gGiveUpRow;

// Rows of the current "Paused" page, null when absent; cleared by every build
// of the page.
extern MENU_ROW* gNextRaceRow;           // the next-race row titled by the game mode
extern MENU_ROW* gFinishChampionshipRow; // "Finish Championship"
extern MENU_ROW* gPhotoModeRow;          // "Photo mode"

// Set by the next-race page once it has rewritten the race set-up; the menu
// then restarts the race.
extern int32_t gNextRaceStarted;
// The give-up page's answer: 1 yes, 0 no.
extern int32_t gGiveUpAnswer;

// The literals of the page.
extern const wchar_t kPausedTitle[];           // "Paused"
extern const wchar_t kFinishChampionshipText[];
extern const wchar_t kPhotoModeText[];
extern const wchar_t kBackToEditorText[];
extern const wchar_t kReturnToWaitingRoomText[];
extern const wchar_t kLeaveOnlineText[];
// What the replay rows show while replays are not part of the build.
extern const wchar_t kReplaysNotAvailableText[];

// The literal next-race title of a game mode: "Next Time Trial", "Next
// Practice", "Next Stunt Arena" or "Next Race".
const wchar_t* GetNextRaceTitle(int32_t gameMode);

// The player has finished and the championship is racing or showing results
// (race-end state 0, 2, 3 or 4): resuming re-arms "Press START to continue".
bool IsInGameMenuRaceDone();
// Multiplayer next race: game mode 4 or 6, or an online Stunt Arena race.
bool IsMultiplayerNextRace();

void InitPausedPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandlePausedInput(MENU_STATE* menu, int32_t handlerIndex);
void InitPauseOptionsPage(MENU_STATE* menu, MENU_PAGE* page);
void InitPauseGameSettingsPage(MENU_STATE* menu, MENU_PAGE* page);
int32_t HandlePauseGameSettingsInput(MENU_STATE* menu, int32_t handlerIndex);
void InitGiveUpPage(MENU_STATE* menu, MENU_PAGE* page);
void DrawGiveUpDialog(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
int32_t GiveUpChooseYes(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row);
int32_t GiveUpChooseNo(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row);
int32_t ConfirmGiveUp(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row);

// Starts the fade-out to black under which the frame loop ends the race.
void StartRaceEndFade();

// --- The track of a multiplayer next race -----------------------------------------
// A level the pause menu may step to: selectable in the session's mode,
// unlocked in its normal variant and installed.
bool IsPauseTrackCandidate(int32_t level);
// Steps the race set-up's level path to the previous or next candidate,
// wrapping, from the level the path names (or 0), trying at most gLevelCount
// levels; 1 when one was found, 0 and no change when none qualifies.
int32_t SelectPreviousPauseTrack();
int32_t SelectNextPauseTrack();
// The first candidate `direction` steps on from `from` (0 when it is no
// level), wrapping, trying at most gLevelCount levels; -1 when none qualifies.
int32_t FindPauseTrackStep(int32_t from, int32_t direction);
// The widest display name among the candidates.
float MeasureWidestPauseTrackName();
// The value of "Start Next Race" in a multiplayer next race: the race set-up
// level's display name, with arrows on the current row.
void DrawStartNextRaceValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
// "--test-pause-tracks": stepping forward and back through the candidates of
// the modes 2, 1, 8 and 3. Prints "Pause track catalog selection passed (N
// installed tracks)". Throws "Pause New Race skipped an available track",
// "Pause New Race reverse/wrap selection failed", or "Pause New Race found no
// installed track" when no mode has a candidate.
void TestPauseTrackSelection();
