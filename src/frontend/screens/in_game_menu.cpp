// The in-game menu's screen and its "Paused" page: which rows the moment
// offers, and what each of them does.
#include "frontend/screens/in_game_menu.h"

#include <algorithm>

#include "audio/audio_services.h"
#include "audio/music.h"
#include "audio/sound_events.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/message_pages.h"
#include "frontend/player_settings_values.h"
#include "frontend/screens/best_times_screen.h"
#include "level/level_table.h"
#include "online/online_services.h"
#include "physics/player_slots.h"
#include "platform/not_in_build.h"
#include "race/championship.h"
#include "race/race_services.h"
#include "race/race_timers.h"
#include "replay/replay_services.h"
#include "replay/replay_sounds.h"

constinit CInGameMenuStateEngine gInGameMenu;

const wchar_t kPausedTitle[] = L"Paused";
const wchar_t kFinishChampionshipText[] = L"Finish Championship";
const wchar_t kPhotoModeText[] = L"Photo mode";
const wchar_t kBackToEditorText[] = L"Back to Editor";
const wchar_t kReturnToWaitingRoomText[] = L"Return to waiting room";
const wchar_t kLeaveOnlineText[] = L"Leave online";
const wchar_t kReplaysNotAvailableText[] = L"Replays are not available in this build";

IN_GAME_MENU_SERVICES gInGameMenuServices = {
    .PauseAllSounds = [] { PauseAllSounds(); },
    .ResumeAllSounds = [] { ResumeAllSounds(); },
    .PauseTrackMusic = [] { PauseTrackMusic(); },
    .ResumeTrackMusic = [] { ResumeTrackMusic(); },
    .EstimateCpuFinishTimes = EstimateCpuFinishTimes,
    .EnterPhotoMode = EnterPhotoMode,
    .IsReplayRecordingAllowed = IsReplayRecordingAllowed,
    .GetRecordedReplayFrames = GetRecordedReplayFrames,
    .SaveRecordingAsReplay = SaveRecordingAsReplay,
    .ViewCurrentRecording = ViewCurrentRecording,
    .StartEventReplay = StartEventReplay,
    .IsOnlineChampionshipRunning = IsOnlineChampionshipRunning,
    .IsOnlineStuntArenaRace = IsOnlineStuntArenaRace,
    .LeaveOnlineRace = LeaveOnlineRace,
    .ResetOnlineSession = ResetOnlineSession,
    .ShowBestTrialTimes =
        [](CStateEngine* parent) {
            parent->Push(&gBestTimesScreen);
            return true;
        },
};

MENU_PAGE gPausedPage = {
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X | PAGE_CENTRE_Y,
    .create = InitPausedPage,
    .input = HandlePausedInput,
    .x = 100.0f,
    .y = 150.0f,
    .titleText = kPausedTitle,
};
// A row with storage of its own, because InitPausedPage sets its value width and draw function
// before each use. It is recognised by its address, and its text number must stay equal to
// kTextStartNextRace.
MENU_ROW gStartNextRaceRow = {.textId = 117};

MENU_ROW* gNextRaceRow = nullptr;
MENU_ROW* gFinishChampionshipRow = nullptr;
MENU_ROW* gPhotoModeRow = nullptr;
int32_t gNextRaceStarted = 0;

namespace {

enum : int32_t {
    kTextOptions = 3,
    kTextBestTrialTimes = 4,
    kTextPlayers = 31,
    kTextChampionship = 46,
    kTextStartNextRace = 117,
    kTextSaveReplay = 120,
    kTextResume = 121,
    kTextContinueChampionship = 122,
    kTextEndChampionship = 123,
    kTextGiveUpTry = 124,
    kTextRestartReplay = 126,
    kTextQuit = 127,
    kTextViewReplay = 128,
    kTextReallyQuit = 261,
    kTextReallyRestart = 262,
    kTextPromptYes = 527,
    kTextPromptNo = 531,
};

// What the championship does after its round (the championship's next action).
enum : int32_t { kNextActionRetry = 1, kNextActionRound = 2 };

constexpr uint32_t kRowFlags = ROW_SELECTABLE | ROW_ENABLED;

bool Finished() { return IsViewedPlayerFinished(); }
int32_t RaceEndState() { return gChampionship.raceEndState; }

// The round counts from 0: in a cup of 4 rounds, round 2 gives 3 < 4 and one remains, round 3
// gives 4 < 4 and none does. A cup outside the table counts as having none left.
bool ChampionshipRoundsRemain() {
    const int32_t cup = gChampionship.cup;
    if (cup < 0 || cup >= static_cast<int32_t>(std::size(gCups))) return false;
    return gChampionship.round + 1 < gCups[cup].roundCount;
}

int32_t CountStuntArenas() {
    int32_t count = 0;
    for (int32_t level = 0; level < gLevelCount; level++)
        if (IsPauseTrackCandidate(level)) count++;
    return count;
}

// Null when the menu did not take the row, so callers that keep the result must accept null.
MENU_ROW* AddRow(int32_t textId) {
    const int32_t index = AddMenuRowById(textId, kRowFlags);
    return index >= 0 ? gMenu.rows[index] : nullptr;
}

// IsLiteral finds such a row again by the address of its text, so a row that needs that must be
// given the same named array here and there.
MENU_ROW* AddLiteral(const wchar_t* text) {
    const int32_t index = AddMenuRowText(text, kRowFlags);
    return index >= 0 ? gMenu.rows[index] : nullptr;
}

// HandleTestDriveSelect goes by row position, so the order here must match its cases 0, 1 and 2.
void AddTestDriveRows() {
    AddLiteral(L"Resume");
    AddRow(kTextOptions);
    AddLiteral(kBackToEditorText);
}

void AddOnlineRows() {
    AddRow(kTextResume);
    if (!gInGameMenuServices.IsOnlineChampionshipRunning()) AddLiteral(kReturnToWaitingRoomText);
    AddRow(kTextOptions);
    AddLiteral(kLeaveOnlineText);
    // This row is handled in HandlePausedInput itself, not in HandleOnlineSelect.
    if (Finished() && !gPlaybackStepping) AddRow(kTextSaveReplay);
}

void AddChampionshipRow() {
    const int32_t action = gChampionship.nextAction;
    // A next round with no rounds left gives "Finish Championship", a retry or a remaining round
    // gives the continue row, and every other action gives the end row. The finish row is a
    // literal, so it is remembered by pointer for HandleRowSelect.
    if (action == kNextActionRound && !ChampionshipRoundsRemain()) gFinishChampionshipRow = AddLiteral(kFinishChampionshipText);
    else AddRow(action == kNextActionRound || action == kNextActionRetry ? kTextContinueChampionship
                                                                         : kTextEndChampionship);
}

// Once the race is done the shared static row is used and gNextRaceRow stays null; before that a
// literal titled by the game mode is added and remembered. IsNextRaceRow accepts both.
void AddNextRaceRow(bool done) {
    if (done) AddMenuRow(&gStartNextRaceRow, kRowFlags);
    else gNextRaceRow = AddLiteral(GetNextRaceTitle(gSession.gameMode));
}

// Needs a finished race whose recording has not failed and holds at least one frame, and is
// withheld while a replay is playing or being viewed. Multiplayer, battle tag and online Stunt
// Arena races do not offer it.
bool ViewReplayOffered(int32_t mode, bool finished) {
    const IN_GAME_MENU_SERVICES& s = gInGameMenuServices;
    return !gPlaybackStepping && gReplayRecording && !gReplayViewing && !gReplayRecordingFailed &&
           s.GetRecordedReplayFrames() >= 1 && mode != 4 && mode != 6 && !s.IsOnlineStuntArenaRace() &&
           s.IsReplayRecordingAllowed() && finished;
}

// Builds the page for races that are neither a test drive nor online. The rows are tested one by
// one from a snapshot of the race's state, and their order here is the order on screen.
void AddRaceRows() {
    const int32_t mode = gSession.gameMode;
    const int32_t endState = RaceEndState();
    const bool finished = Finished();
    const bool done = IsInGameMenuRaceDone();
    const bool playback = gPlaybackStepping != 0;
    const bool multiplayer = IsMultiplayerNextRace();

    // Finishing alone does not remove Resume: with race-end state 1 the race is not "done", so a
    // finished player still gets the row. In state 5 a championship choice takes its place.
    if (!done && endState != 5) AddRow(kTextResume);
    // The second case is a replay started from a championship, recognised by the saved race set-up
    // because the session's own mode is then the replay mode.
    if (endState == 5 || (mode == GAME_MODE_REPLAY && gSavedRaceSetup.gameMode == GAME_MODE_CHAMPIONSHIP))
        AddChampionshipRow();
    if (mode == GAME_MODE_CHAMPIONSHIP && endState == 0 && gPlayerSlots[0].finishTimeMs == 0) AddRow(kTextGiveUpTry);
    if (multiplayer) {
        if (gSession.networkRole == 1 && !gSession.randomTracks && !playback) AddNextRaceRow(done);
        AddRow(kTextPlayers);
    } else if (!playback && mode != GAME_MODE_CHAMPIONSHIP) {
        // Stunt Arena needs a second arena to move on to, so with a single candidate the row is
        // left out. CountStuntArenas relies on the session being in that mode, since candidates
        // are judged by it.
        if (mode != GAME_MODE_STUNT_ARENA) AddNextRaceRow(done);
        else if (CountStuntArenas() > 1) gNextRaceRow = AddLiteral(GetNextRaceTitle(mode));
    }
    // A split race offers the row in every mode; otherwise the four listed modes are excluded.
    if (finished && !playback && (gSplitRaceActive || (mode != 1 && mode != 8 && mode != 9 && mode != 17)))
        AddRow(kTextSaveReplay);
    if (playback) AddRow(kTextRestartReplay);
    if (ViewReplayOffered(mode, finished)) AddRow(kTextViewReplay);
    if (mode == GAME_MODE_TIME_TRIAL) AddRow(kTextBestTrialTimes);
    AddRow(kTextOptions);
    if (IsPhotoModeAllowed()) gPhotoModeRow = AddLiteral(kPhotoModeText);
    AddRow(kTextQuit);
}

int32_t RowIndex(const MENU_STATE* menu, const MENU_ROW* row) {
    for (int32_t i = 0; i < menu->rowCount; i++)
        if (menu->rows[i] == row) return i;
    return -1;
}

// Compares addresses, not characters: an equal text stored elsewhere does not match. The flag is
// tested first, so the data of rows that are not literals is never taken for a text.
bool IsLiteral(const MENU_ROW* row, const wchar_t* text) {
    return row && (row->flags & ROW_LITERAL) && row->data == text;
}

void CloseMenu() { ShowMenu(nullptr); }

// Only closes the page and records the wish; unpausing the race and the sound is left to Process,
// which acts on the state when it next runs.
void Resume() {
    CloseMenu();
    gInGameMenu.state = IN_GAME_MENU_RESUME;
}

// nextState must be one of the two "asked" states, because only those make Process read the answer
// from gMessageBox.status.
void Ask(int32_t question, int32_t nextState) {
    gMessageBox.Show(nullptr, GetMenuText(question), GetMenuText(kTextPromptYes), GetMenuText(kTextPromptNo));
    gInGameMenu.state = nextState;
}

// The replay actions report through the replay system; while it is not part
// of the build they say so.
void RunReplayAction(void (*action)()) {
    // Only NotInBuild turns into a message; any other exception passes through to the caller.
    try {
        action();
    } catch (const ks::NotInBuild&) {
        gMessageBox.Show(nullptr, kReplaysNotAvailableText, L"OK", nullptr);
    }
}

// Championship choices end the race with a request and replay its event ring.
void EndChampionshipRace(int32_t request) {
    gRaceEndRequest = request;
    StartRaceEndFade();
    gPlaybackStepping = 0;
    gInGameMenuServices.StartEventReplay();
    CloseMenu();
}

int32_t HandleTestDriveSelect(MENU_STATE* menu, MENU_ROW* row) {
    // The rows are told apart by position, as AddTestDriveRows added them; a row that is not in
    // the menu gives -1 and is ignored.
    switch (RowIndex(menu, row)) {
    case 0: Resume(); return 1;
    case 1: ShowMenu(&gPauseOptionsPage); return 1;
    case 2: gInGameMenu.state = IN_GAME_MENU_QUIT; return 1;
    default: return 0;
    }
}

int32_t HandleOnlineSelect(MENU_ROW* row) {
    if (IsLiteral(row, kReturnToWaitingRoomText)) {
        gInGameMenuServices.LeaveOnlineRace();
        return 1;
    }
    if (IsLiteral(row, kLeaveOnlineText)) {
        gInGameMenuServices.ResetOnlineSession();
        gRaceEndRequest = 1;
        return 1;
    }
    if (row->textId == kTextResume) {
        Resume();
        return 1;
    }
    if (row->textId == kTextOptions) {
        ShowMenu(&gPauseOptionsPage);
        return 1;
    }
    return 0;
}

bool IsNextRaceRow(const MENU_ROW* row) { return row && (row == gNextRaceRow || row == &gStartNextRaceRow); }

// Returns -1 for input it does not use, so that HandlePausedInput goes on to its own up, down and
// back handling. A 0 from the track steps counts as an answer and stops there.
int32_t HandleNextRaceRow(MENU_ROW* row, int32_t handlerIndex) {
    if (IsMultiplayerNextRace()) {
        switch (handlerIndex) {
        case MENU_HANDLER_LEFT: return SelectPreviousPauseTrack();
        case MENU_HANDLER_RIGHT: return SelectNextPauseTrack();
        case MENU_HANDLER_SELECT: Ask(kTextReallyRestart, IN_GAME_MENU_RESTART_ASKED); return 1;
        default: return -1;
        }
    }
    if (handlerIndex != MENU_HANDLER_SELECT) return -1;
    // The page takes either a literal title or a text number, so the one not used is cleared;
    // otherwise a title from an earlier opening could remain.
    gNextRacePage.titleText = row == gNextRaceRow ? static_cast<const wchar_t*>(row->data) : nullptr;
    gNextRacePage.title = row == gNextRaceRow ? MENU_NO_TITLE : static_cast<uint32_t>(kTextStartNextRace);
    ShowMenu(&gNextRacePage);
    return 1;
}

int32_t HandleRowSelect(MENU_STATE* menu, MENU_ROW* row) {
    // The caller has ruled out a null row, so an absent finish row, which is null, cannot match
    // here.
    if (row == gFinishChampionshipRow || row->textId == kTextContinueChampionship) {
        EndChampionshipRace(2);
        return 1;
    }
    switch (row->textId) {
    case kTextEndChampionship: EndChampionshipRace(1); return 1;
    case kTextOptions: ShowMenu(&gPauseOptionsPage); return 1;
    case kTextBestTrialTimes: gInGameMenuServices.ShowBestTrialTimes(&gInGameMenu); return 1;
    case kTextResume: Resume(); return 1;
    case kTextGiveUpTry: ShowMenu(&gGiveUpPage); return 1;
    case kTextRestartReplay:
        gRaceEndRequest = 4;
        CloseMenu();
        StartRaceEndFade();
        return 1;
    case kTextQuit: Ask(kTextReallyQuit, IN_GAME_MENU_QUIT_ASKED); return 1;
    // Takes the key press without doing anything.
    case kTextPlayers: return 1;
    case kTextViewReplay: RunReplayAction(gInGameMenuServices.ViewCurrentRecording); return 1;
    default: (void)menu; return 0;
    }
}

} // namespace

const wchar_t* GetNextRaceTitle(int32_t gameMode) {
    switch (gameMode) {
    case GAME_MODE_TIME_TRIAL: return L"Next Time Trial";
    case GAME_MODE_PRACTICE: return L"Next Practice";
    case GAME_MODE_STUNT_ARENA: return L"Next Stunt Arena";
    default: return L"Next Race";
    }
}

bool IsInGameMenuRaceDone() {
    const int32_t e = RaceEndState();
    return Finished() && (e == 0 || e == 2 || e == 3 || e == 4);
}

bool IsMultiplayerNextRace() {
    const int32_t mode = gSession.gameMode;
    return mode == GAME_MODE_MULTIPLAYER || mode == GAME_MODE_BATTLE_TAG || gInGameMenuServices.IsOnlineStuntArenaRace();
}

void StartRaceEndFade() { SetScreenFade(SCREEN_FADE_OUT); }

void InitPausedPage(MENU_STATE* menu, MENU_PAGE* page) {
    // The rows are compared by address, so pointers left from the previous build could match an
    // unrelated row of this one.
    gNextRaceRow = gFinishChampionshipRow = gPhotoModeRow = nullptr;
    page->cursor = 0;
    const bool decision = RaceEndState() == 5;
    page->title = decision ? static_cast<uint32_t>(kTextChampionship) : MENU_NO_TITLE;
    page->titleText = decision ? nullptr : kPausedTitle;
    // The static row keeps its values between openings, so both branches must set both fields. The
    // multiplayer width is the widest candidate name plus the arrow, so stepping to a longer name
    // does not outgrow the row.
    if (IsMultiplayerNextRace()) {
        gStartNextRaceRow.valueWidth = MeasureWidestPauseTrackName() + MeasureMenuText(L" \u2192");
        gStartNextRaceRow.draw = DrawStartNextRaceValue;
    } else {
        gStartNextRaceRow.valueWidth = 0.0f;
        gStartNextRaceRow.draw = nullptr;
    }
    (void)menu;
    if (gSession.gameMode == GAME_MODE_TEST_DRIVE) AddTestDriveRows();
    else if (gOnlineSessionActive) AddOnlineRows();
    else AddRaceRows();
}

int32_t HandlePausedInput(MENU_STATE* menu, int32_t handlerIndex) {
    MENU_PAGE* page = menu->currentPage;
    MENU_ROW* row = menu->currentRow;
    // The next-race row sees the input before the common keys, because in multiplayer left and
    // right step its track. Test drives and online sessions skip this, as their pages have no such
    // row.
    if (row && IsNextRaceRow(row) && !(gSession.gameMode == GAME_MODE_TEST_DRIVE || gOnlineSessionActive)) {
        const int32_t handled = HandleNextRaceRow(row, handlerIndex);
        if (handled >= 0) return handled;
    }
    switch (handlerIndex) {
    case MENU_HANDLER_UP: return MenuPrevSelectableRow(menu, page, row);
    case MENU_HANDLER_DOWN: return MenuNextSelectableRow(menu, page, row);
    case MENU_HANDLER_BACK: Resume(); return 1;
    case MENU_HANDLER_SELECT: break;
    default: return 0;
    }
    if (!row) return 0;
    if (gSession.gameMode == GAME_MODE_TEST_DRIVE) return HandleTestDriveSelect(menu, row);
    if (row == gPhotoModeRow) {
        // Asked again on selection, since the answer may have changed since the page was built.
        if (IsPhotoModeAllowed()) gInGameMenuServices.EnterPhotoMode();
        return 1;
    }
    // Must come before the online branch, as the online page has this row too and
    // HandleOnlineSelect does not know it.
    if (row->textId == kTextSaveReplay) {
        RunReplayAction(gInGameMenuServices.SaveRecordingAsReplay);
        return 1;
    }
    if (gOnlineSessionActive) return HandleOnlineSelect(row);
    return HandleRowSelect(menu, row);
}

const wchar_t* CInGameMenuStateEngine::GetName() { return L"InGameMenu"; }

// Works in two steps: the first switch enters the menu or turns an answer into a new state, the
// second carries out quit, restart or resume. An answer read in the first is therefore acted on in
// the same call. The three ending states each run UpdateMenu once more before returning 1 to the
// parent; otherwise the menu simply runs on.
int32_t CInGameMenuStateEngine::Process() {
    const IN_GAME_MENU_SERVICES& s = gInGameMenuServices;
    switch (state) {
    case IN_GAME_MENU_ENTRY:
        gSession.paused = 1;
        s.PauseAllSounds();
        s.PauseTrackMusic();
        // Set before the early exit below, so that the next call does not pause sound and music a
        // second time.
        state = IN_GAME_MENU_RUNNING;
        if (gSession.gameMode == GAME_MODE_CHAMPIONSHIP && Finished() && gViewFinishTimeMs == 0) {
            // The championship's results take over until every car is in.
            s.EstimateCpuFinishTimes();
            return 0;
        }
        InitMenu(gMenu);
        ShowMenu(&gPausedPage);
        return 0;
    case IN_GAME_MENU_RUNNING:
        // Waits until the menu has no page left before restarting. The flag is cleared here, or
        // the next opening of the menu would restart the race as well.
        if (gNextRaceStarted && !gMenu.currentPage) {
            gNextRaceStarted = 0;
            state = IN_GAME_MENU_RESTART;
        }
        break;
    case IN_GAME_MENU_QUIT_ASKED:
        // Only -1 declines; any other status counts as yes.
        state = gMessageBox.status == -1 ? IN_GAME_MENU_RUNNING : IN_GAME_MENU_QUIT;
        break;
    case IN_GAME_MENU_RESTART_ASKED:
        state = gMessageBox.status == -1 ? IN_GAME_MENU_RUNNING : IN_GAME_MENU_RESTART;
        break;
    default: break;
    }
    switch (state) {
    // Quit and restart leave gSession.paused set and the sound paused; only resume undoes both.
    case IN_GAME_MENU_QUIT:
        CloseMenu();
        gRaceEndRequest = 1;
        gPodiumPending = false;
        gChampionship.raceEndState = 2;
        StartRaceEndFade();
        UpdateMenu(gMenu);
        Return(1);
        return 1;
    case IN_GAME_MENU_RESTART:
        gRaceEndRequest = 5;
        StartRaceEndFade();
        UpdateMenu(gMenu);
        Return(1);
        return 1;
    case IN_GAME_MENU_RESUME:
        CloseMenu();
        if (IsInGameMenuRaceDone()) PostFinishPrompt();
        gSession.paused = 0;
        s.ResumeAllSounds();
        // The setting is read on resuming, so music switched off while paused stays silent.
        if (gPlayerSettings.music_enabled) s.ResumeTrackMusic();
        UpdateMenu(gMenu);
        Return(1);
        return 1;
    default: break;
    }
    UpdateMenu(gMenu);
    return 1;
}

void OpenInGameMenu() { gInGameMenu.Enter(nullptr); }
