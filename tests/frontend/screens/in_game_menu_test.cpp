// The in-game menu over a race: the rows of its "Paused" page in each kind of
// race, its answers to Quit, Back, Resume and the give-up question, and what
// pausing does to the race clock, the sound and the music.
#include "frontend/screens/in_game_menu.h"

#include <string>
#include <vector>

#include "audio/audio_services.h"
#include "audio/music.h"
#include "audio/sound_events.h"
#include "audio/audio_system.h"
#include "audio/mixer.h"
#include "frontend/menu/menu_fixture.h"
#include "frontend/menu/message_pages.h"
#include "frontend/player_settings_values.h"
#include "online/online_services.h"
#include "physics/player_slots.h"
#include "platform/frame_clock.h"
#include "race/race_message.h"
#include "race/race_services.h"
#include "race/race_timers.h"
#include "replay/replay_services.h"
#include "replay/replay_sounds.h"

namespace {

// What the fake neighbours were asked and answer.
struct FAKE_RACE {
    // The answers recordingAllowed, recordedFrames and onlineChampionship are set by a test before
    // it pauses; the remaining members count calls and are read afterwards.
    bool recordingAllowed = false;
    int32_t recordedFrames = 0;
    bool onlineChampionship = false;
    int photoModeEntered = 0;
    int savedReplays = 0;
    int estimatedFinishes = 0;
    int eventReplaysStarted = 0;
    int leftOnlineRaces = 0;
};
// Global because the service lambdas capture nothing and can reach their counters and answers only
// this way.
FAKE_RACE gRace;

// Sound and music go to the real functions, so that the pause test can look at the real voice and
// mute flag. The rest answer from gRace, count the call there, or do nothing.
const IN_GAME_MENU_SERVICES kFakeServices = {
    .PauseAllSounds = [] { PauseAllSounds(); },
    .ResumeAllSounds = [] { ResumeAllSounds(); },
    .PauseTrackMusic = [] { PauseTrackMusic(); },
    .ResumeTrackMusic = [] { ResumeTrackMusic(); },
    .EstimateCpuFinishTimes = [] { gRace.estimatedFinishes++; },
    .EnterPhotoMode = [] { gRace.photoModeEntered++; },
    .IsReplayRecordingAllowed = [] { return gRace.recordingAllowed; },
    .GetRecordedReplayFrames = [] { return gRace.recordedFrames; },
    .SaveRecordingAsReplay = [] { gRace.savedReplays++; },
    .ViewCurrentRecording = [] {},
    .StartEventReplay = [] { gRace.eventReplaysStarted++; },
    .IsOnlineChampionshipRunning = [] { return gRace.onlineChampionship; },
    .IsOnlineStuntArenaRace = [] { return false; },
    .LeaveOnlineRace = [] { gRace.leftOnlineRaces++; },
    .ResetOnlineSession = [] {},
    .ShowBestTrialTimes = [](CStateEngine*) { return false; },
};

// The conditions a "Paused" page is built from.
struct RACE_MOMENT {
    // Written to gSession.gameMode. In the replay cases this is 5, and savedMode holds the mode of
    // the race being replayed.
    int32_t mode;
    bool finished = false;
    // Written to raceEndState. The cases with 5 and a finished race get the "Championship" page
    // instead of "Paused".
    int32_t endState = 0;
    bool playback = false;
    bool online = false;
    bool recorded = false;     // the race is recorded and holds frames
    // False leaves gCurrentCamera null, which takes the "Photo mode" row off the page.
    bool camera = true;
    bool split = false;
    int32_t savedMode = 0;     // the replayed race's own mode
    // Decides the first championship row together with round: 0 gives "End Championship", 1 gives
    // "Continue Championship", and 2 gives "Finish Championship" after the last round and
    // "Continue Championship" before it.
    int32_t nextAction = 0;
    // Counted from 0. Arrange gives the cup three rounds, so round 2 is the last one.
    int32_t round = 0;
    int32_t networkRole = 0;
};

// The menu reads the race from globals, so the fixture saves those it overwrites, builds a moment
// with Arrange, and drives the menu by row labels through Pause, Choose and Press.
class InGameMenuTest : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        LoadDefaultTexts();
        // The table is saved before the fakes go in, because a test may also replace single
        // entries of it and TearDown puts the whole table back.
        savedServices_ = gInGameMenuServices;
        gInGameMenuServices = kFakeServices;
        gRace = FAKE_RACE{};
        savedChampionship_ = gChampionship;
        savedSlot_ = gPlayerSlots[0];
        savedView_ = gViewPlayer;
        savedCamera_ = gCurrentCamera;
        savedCup_ = gCups[1];
        savedSavedSetupMode_ = gSavedRaceSetup.gameMode;
        savedMessage_ = gRaceMessage;
        savedSettings_ = gPlayerSettings;
        gRaceMessage = RACE_MESSAGE{};
        gRaceEndRequest = 0;
        gScreenFadeMode = SCREEN_FADE_NONE;
        gNextRaceStarted = 0;
        gSplitRaceActive = 0;
        gBackgroundRaceActive = 0;
        gPlaybackStepping = 0;
        gOnlineSessionActive = false;
        gReplayRecording = false;
        gReplayViewing = false;
        gReplayRecordingFailed = false;
        // Not 0, so a finished championship race counts as over for the other cars too. The test
        // for CPU cars still racing sets it to 0.
        gViewFinishTimeMs = 1;
        // The page object is global and keeps its cursor between tests, while the page tests
        // expect to start on row 0.
        gPausedPage.cursor = 0;
    }
    void TearDown() override {
        // The running menu is dropped first, before the state it reads is put back.
        gCurrentStateEngine = nullptr;
        gInGameMenuServices = savedServices_;
        gChampionship = savedChampionship_;
        gPlayerSlots[0] = savedSlot_;
        gViewPlayer = savedView_;
        gCurrentCamera = savedCamera_;
        gCups[1] = savedCup_;
        gSavedRaceSetup.gameMode = savedSavedSetupMode_;
        gRaceMessage = savedMessage_;
        gPlayerSettings = savedSettings_;
        gRaceEndRequest = 0;
        gScreenFadeMode = SCREEN_FADE_NONE;
        gSplitRaceActive = 0;
        gPlaybackStepping = 0;
        gOnlineSessionActive = false;
        gReplayRecording = false;
        gViewFinishTimeMs = 0;
        MenuTest::TearDown();
    }

    // Sets the race globals from one moment. It overwrites finishPlace, triesLeft and the
    // recording flags, so a test that wants other values there has to set them after this call.
    void Arrange(const RACE_MOMENT& m) {
        gSession.gameMode = m.mode;
        gSession.networkRole = m.networkRole;
        // The race starts out running, so that a later paused value of 1 comes from opening the
        // menu.
        gSession.paused = 0;
        // The finish time is what marks the race as finished: 0 is still racing, and any other
        // value would do as well as 61000.
        gPlayerSlots[0].finishTimeMs = m.finished ? 61000 : 0;
        gPlayerSlots[0].finishPlace = m.finished ? 0 : 0;
        gViewPlayer = &gPlayerSlots[0];
        gChampionship.raceEndState = m.endState;
        gChampionship.nextAction = m.nextAction;
        gChampionship.round = m.round;
        gChampionship.cup = 1;
        gChampionship.triesLeft = 2;
        // The menu compares the round with this count, so round 2 of 3 is the last and round 1
        // leaves one to go.
        gCups[1].roundCount = 3;
        gPlaybackStepping = m.playback ? 1 : 0;
        gOnlineSessionActive = m.online;
        gReplayRecording = m.recorded;
        // A recorded race needs all three: the recording flag, the permission and a frame count
        // above 0. With one of them missing, a moment would be neither recorded nor unrecorded.
        gRace.recordingAllowed = m.recorded;
        gRace.recordedFrames = m.recorded ? 40 : 0;
        gCurrentCamera = m.camera ? &camera_ : nullptr;
        gSplitRaceActive = m.split ? 1 : 0;
        gSavedRaceSetup.gameMode = m.savedMode;
    }

    // Pauses the race as the race frame does and lets the page come to rest.
    void Pause() {
        OpenInGameMenu();
        Settle();
    }
    // Runs frames until the page has slid to rest and is the one requested, or until no screen is
    // left. Rows and Title are read after this, when the page no longer changes.
    void Settle() {
        int frames = 0;
        // The first frame runs before the test of the condition, because a request made just
        // before needs a frame to take effect. The limit of 200 ends the loop if a page does not
        // come to rest.
        do {
            ScreenFrame();
        } while (++frames < 200 && gCurrentStateEngine &&
                 (gMenu.slideState != MENU_SLIDE_REST || gMenu.currentPage != gMenu.requestedPage));
    }
    void Press(int32_t action) {
        // The action lasts one frame; the frames that follow in Settle run without it, so one
        // press selects one row.
        ScreenFrame(action);
        Settle();
    }
    // Moves the cursor to the row with that label and selects it.
    void Choose(const std::wstring& label) {
        const std::vector<std::wstring> rows = Rows();
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i] == label) {
                // The index in Rows is also the cursor position, so the row can be reached without
                // pressing down. Selecting it still goes through a real confirm.
                gMenu.currentPage->cursor = static_cast<int32_t>(i);
                Press(MENU_CONFIRM);
                return;
            }
        // This fails the test without stopping it, so the later checks still run. Copying wide
        // characters into a narrow string works here because the labels are plain ASCII.
        ADD_FAILURE() << "no row " << std::string(label.begin(), label.end());
    }

    static std::wstring Label(const MENU_ROW* row) {
        // A literal row carries its text in data, while the others look theirs up by textId.
        // Reading data as text without checking the flag would misread a row that keeps something
        // else there.
        if (row->flags & ROW_LITERAL) return static_cast<const wchar_t*>(row->data);
        const wchar_t* text = GetMenuText(row->textId);
        // A missing text becomes an empty label, because building a wstring from a null pointer is
        // not allowed.
        return text ? text : L"";
    }
    static std::vector<std::wstring> Rows() {
        std::vector<std::wstring> rows;
        // Only the first rowCount entries belong to the page now built; entries after them may be
        // left from a longer page.
        for (int i = 0; i < gMenu.rowCount; i++) rows.push_back(Label(gMenu.rows[i]));
        return rows;
    }
    static std::wstring Title() { return gMenu.title ? gMenu.title : L""; }

    // The menu is given its address as the current camera. It lives in the fixture, so TearDown
    // has to restore gCurrentCamera before the fixture goes away.
    CAMERA camera_{};

private:
    IN_GAME_MENU_SERVICES savedServices_{};
    CHAMPIONSHIP_STATE savedChampionship_{};
    PLAYER_SLOT savedSlot_{};
    PLAYER_SLOT* savedView_ = nullptr;
    CAMERA* savedCamera_ = nullptr;
    CUP savedCup_{};
    int32_t savedSavedSetupMode_ = 0;
    RACE_MESSAGE savedMessage_{};
    PLAYER_SETTINGS_VALUES savedSettings_{};
};

// Each case names the full list of rows in order, so a row that is added, dropped or moved fails.
// Neighbouring cases differ in few conditions: for the finished single race, recorded frames alone
// add "View Replay".
TEST_F(InGameMenuTest, ThePausedPageOffersWhatTheMomentAllows) {
    struct Case {
        const char* what;
        RACE_MOMENT moment;
        const wchar_t* title;
        std::vector<std::wstring> rows;
    };
    const Case cases[] = {
        {"time trial before the finish", {.mode = 1}, L"Paused",
         {L"Resume", L"Next Time Trial", L"Best Trial Times", L"Options", L"Photo mode", L"Quit"}},
        {"single race finished and recorded", {.mode = 2, .finished = true, .recorded = true}, L"Paused",
         {L"Start Next Race", L"Save Replay", L"View Replay", L"Options", L"Photo mode", L"Quit"}},
        {"single race finished, nothing recorded", {.mode = 2, .finished = true}, L"Paused",
         {L"Start Next Race", L"Save Replay", L"Options", L"Photo mode", L"Quit"}},
        {"single race before the finish", {.mode = 2, .recorded = true}, L"Paused",
         {L"Resume", L"Next Race", L"Options", L"Photo mode", L"Quit"}},
        {"practice before the finish, no camera", {.mode = 8, .camera = false}, L"Paused",
         {L"Resume", L"Next Practice", L"Options", L"Quit"}},
        {"split-screen time trial finished", {.mode = 1, .finished = true, .split = true}, L"Paused",
         {L"Start Next Race", L"Save Replay", L"Best Trial Times", L"Options", L"Quit"}},
        {"championship racing", {.mode = 7}, L"Paused", {L"Resume", L"Give Up Try", L"Options", L"Photo mode", L"Quit"}},
        {"championship decision after the last round",
         {.mode = 7, .finished = true, .endState = 5, .nextAction = 2, .round = 2}, L"Championship",
         {L"Finish Championship", L"Save Replay", L"Options", L"Photo mode", L"Quit"}},
        {"championship decision with rounds to go",
         {.mode = 7, .finished = true, .endState = 5, .nextAction = 2, .round = 1}, L"Championship",
         {L"Continue Championship", L"Save Replay", L"Options", L"Photo mode", L"Quit"}},
        {"championship decision to retry", {.mode = 7, .finished = true, .endState = 5, .nextAction = 1, .round = 2},
         L"Championship", {L"Continue Championship", L"Save Replay", L"Options", L"Photo mode", L"Quit"}},
        {"championship decision after game over", {.mode = 7, .finished = true, .endState = 5}, L"Championship",
         {L"End Championship", L"Save Replay", L"Options", L"Photo mode", L"Quit"}},
        {"replay of a single race", {.mode = 5, .playback = true, .recorded = true, .savedMode = 2}, L"Paused",
         {L"Resume", L"Restart Replay", L"Options", L"Photo mode", L"Quit"}},
        {"replay of a finished single race", {.mode = 5, .finished = true, .playback = true, .savedMode = 2}, L"Paused",
         {L"Restart Replay", L"Options", L"Photo mode", L"Quit"}},
        {"replay of a championship round",
         {.mode = 5, .playback = true, .savedMode = 7, .nextAction = 2, .round = 0}, L"Paused",
         {L"Resume", L"Continue Championship", L"Restart Replay", L"Options", L"Photo mode", L"Quit"}},
        {"test drive", {.mode = 17, .finished = true}, L"Paused", {L"Resume", L"Options", L"Back to Editor"}},
        {"online race before the finish", {.mode = 4, .online = true}, L"Paused",
         {L"Resume", L"Return to waiting room", L"Options", L"Leave online"}},
        {"online race finished", {.mode = 4, .finished = true, .online = true}, L"Paused",
         {L"Resume", L"Return to waiting room", L"Options", L"Leave online", L"Save Replay"}},
        {"battle tag hosted before the end", {.mode = 6, .networkRole = 1}, L"Paused",
         {L"Resume", L"Next Race", L"Players", L"Options", L"Photo mode", L"Quit"}},
        {"battle tag joined before the end", {.mode = 6, .networkRole = 2}, L"Paused",
         {L"Resume", L"Players", L"Options", L"Photo mode", L"Quit"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the pages and rows left by the case before, so each page is built from its own
        // moment.
        InitMenu(gMenu);
        Arrange(c.moment);
        Pause();
        EXPECT_EQ(Title(), c.title);
        EXPECT_EQ(Rows(), c.rows);
        EXPECT_EQ(gMenu.currentPage->cursor, 0);
        // Drops the open menu without going through Resume or Quit, so no end request or fade
        // carries over into the next case.
        gCurrentStateEngine = nullptr;
    }
}

TEST_F(InGameMenuTest, AnOnlineChampionshipHasNoWayBackToTheWaitingRoom) {
    // Arrange does not touch this answer, so it may be set first. SetUp clears it again for the
    // next test.
    gRace.onlineChampionship = true;
    Arrange({.mode = 4, .online = true});
    Pause();
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"Resume", L"Options", L"Leave online"}));
}

// The row pointers are set while a page is built. A page without such a row has to leave null
// behind, or later code would act on a row of the page before.
TEST_F(InGameMenuTest, TheRememberedRowsAreThoseOfTheLatestPage) {
    Arrange({.mode = 7, .finished = true, .endState = 5, .nextAction = 2, .round = 2});
    Pause();
    ASSERT_NE(gFinishChampionshipRow, nullptr);
    EXPECT_EQ(Label(gFinishChampionshipRow), L"Finish Championship");
    EXPECT_EQ(gNextRaceRow, nullptr);
    ASSERT_NE(gPhotoModeRow, nullptr);
    gCurrentStateEngine = nullptr;

    InitMenu(gMenu);
    // Without a camera there is no photo row, so gPhotoModeRow, set by the first page, has to go
    // back to null.
    Arrange({.mode = 1, .camera = false});
    Pause();
    EXPECT_EQ(gFinishChampionshipRow, nullptr);
    EXPECT_EQ(gPhotoModeRow, nullptr);
    ASSERT_NE(gNextRaceRow, nullptr);
    EXPECT_EQ(Label(gNextRaceRow), L"Next Time Trial");
}

TEST_F(InGameMenuTest, NoToReallyQuitKeepsTheRacePausedInTheRunningMenu) {
    Arrange({.mode = 2});
    Pause();
    Choose(L"Quit");
    // The question is a screen pushed over the menu, not a page of it. Back counts as No and
    // returns to the menu underneath, with the race still paused.
    ASSERT_EQ(gCurrentStateEngine, &gMessageBox);
    EXPECT_EQ(std::wstring(gMessageBox.text), L"Really Quit?");
    EXPECT_EQ(gInGameMenu.state, IN_GAME_MENU_QUIT_ASKED);
    Press(MENU_BACK);
    EXPECT_EQ(gCurrentStateEngine, &gInGameMenu);
    EXPECT_EQ(gInGameMenu.state, IN_GAME_MENU_RUNNING);
    EXPECT_EQ(gSession.paused, 1);
    EXPECT_EQ(gRaceEndRequest, 0);
    EXPECT_EQ(Title(), L"Paused");
    EXPECT_EQ(Rows().front(), L"Resume");
}

TEST_F(InGameMenuTest, YesToReallyQuitEndsTheRaceUnderAFadeStillPaused) {
    Arrange({.mode = 2});
    Pause();
    Choose(L"Quit");
    // The confirm goes to the question's box, where it means Yes. The box and the menu both close,
    // and Settle stops as soon as no screen is left.
    Press(MENU_CONFIRM);
    EXPECT_EQ(gCurrentStateEngine, nullptr);
    EXPECT_EQ(gInGameMenu.status, 1);
    EXPECT_EQ(gRaceEndRequest, 1);
    EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_OUT);
    EXPECT_EQ(gChampionship.raceEndState, 2);
    // Quitting closes the menu without resuming: the end request and the fade are set, but the
    // pause stays on, unlike after Back or Resume.
    EXPECT_EQ(gSession.paused, 1);
    EXPECT_EQ(gMenu.requestedPage, nullptr);
}

// Back and Resume take the same way out. The prompt to press START comes up again when the race is
// finished, and must stay away while it is still being driven.
TEST_F(InGameMenuTest, BackResumesLikeResumeAndReArmsThePromptOnlyWhenDone) {
    struct Case {
        const char* what;
        RACE_MOMENT moment;
        const wchar_t* row;    // null: Back
        bool prompt;
    };
    const Case cases[] = {
        {"Resume before the finish", {.mode = 2}, L"Resume", false},
        {"Back before the finish", {.mode = 2}, nullptr, false},
        {"Back after the finish", {.mode = 2, .finished = true}, nullptr, true},
        {"Back while the championship counts points", {.mode = 7, .finished = true, .endState = 4}, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitMenu(gMenu);
        // An earlier case may have left its prompt here with 3600 on its timer, which would spoil
        // the check for no message in a later one.
        gRaceMessage = RACE_MESSAGE{};
        Arrange(c.moment);
        Pause();
        ASSERT_EQ(gSession.paused, 1);
        if (c.row) Choose(c.row);
        else Press(MENU_BACK);
        EXPECT_EQ(gCurrentStateEngine, nullptr);
        EXPECT_EQ(gSession.paused, 0);
        EXPECT_EQ(gInGameMenu.status, 1);
        EXPECT_EQ(gRaceEndRequest, 0);
        EXPECT_EQ(gMenu.requestedPage, nullptr);
        if (c.prompt) {
            EXPECT_EQ(std::wstring(gRaceMessage.line1), L"Press START to continue");
            // The time set is long enough for the prompt to stay up. The other branch takes 0 as
            // the sign that no message was put up.
            EXPECT_FLOAT_EQ(gRaceMessage.timeLeft, 3600.0f);
            EXPECT_EQ(gRaceMessage.colour1, 0xEB7D20u);
        } else {
            EXPECT_EQ(gRaceMessage.timeLeft, 0.0f);
        }
    }
}

TEST_F(InGameMenuTest, GivingUpMarksTheRoundAndNoReturnsToPaused) {
    Arrange({.mode = 7});
    // Set after Arrange, which writes 0 here. The value 3 shows that answering No leaves the place
    // alone, while Yes changes it to -1.
    gPlayerSlots[0].finishPlace = 3;
    Pause();
    Choose(L"Give Up Try");
    // Unlike Quit, giving up is asked on a page of the same menu, so the check looks at
    // currentPage and not at the current screen.
    ASSERT_EQ(gMenu.currentPage, &gGiveUpPage);
    EXPECT_EQ(gGiveUpAnswer, 0);
    Press(MENU_CONFIRM);   // "No" is chosen first
    EXPECT_EQ(gMenu.currentPage, &gPausedPage);
    EXPECT_EQ(gChampionship.raceEndState, 0);
    EXPECT_EQ(gPlayerSlots[0].finishPlace, 3);

    Choose(L"Give Up Try");
    // Left moves the answer to 1, Yes, and right back to 0, No. The choice is made again before
    // the confirm, because only an answer of 1 gives up the try.
    Press(MENU_LEFT);
    EXPECT_EQ(gGiveUpAnswer, 1);
    Press(MENU_RIGHT);
    EXPECT_EQ(gGiveUpAnswer, 0);
    Press(MENU_LEFT);
    Press(MENU_CONFIRM);
    EXPECT_EQ(gPlayerSlots[0].finishPlace, -1);
    EXPECT_EQ(gChampionship.raceEndState, 1);
    EXPECT_EQ(gMenu.requestedPage, nullptr);
    // The championship's results take over the paused race.
    EXPECT_EQ(gCurrentStateEngine, nullptr);
    EXPECT_EQ(gSession.paused, 1);
}

TEST_F(InGameMenuTest, TheGiveUpDialogCountsTheTriesLeft) {
    Arrange({.mode = 7});
    Pause();
    Choose(L"Give Up Try");
    for (int32_t tries : {1, 2}) {
        // Changed while the dialog is open, so the text has to be made from the present count in
        // each frame and not once when the page opens. One try left needs the singular.
        gChampionship.triesLeft = tries;
        ScreenFrame();
        std::vector<std::wstring> texts;
        for (const menutest::DRAWN_TEXT& t : menutest::gFake.texts) texts.push_back(t.text);
        const std::wstring expected = tries == 1 ? L"You Have 1 Attempt Left" : L"You Have 2 Attempts Left";
        // The whole list of drawn texts is searched, so the check does not depend on the order in
        // which the dialog draws its lines.
        EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end()) << tries;
        EXPECT_NE(std::find(texts.begin(), texts.end(), L"Are you sure?"), texts.end());
    }
}

TEST_F(InGameMenuTest, PausingStopsTheClockTheVoicesAndTheMusicAndResumeRestoresThem) {
    AudioSystemImpl& audio = *gAudio->impl;
    SoundSample& sample = audio.soundBank[900];
    sample.rate = 22050;
    sample.channels = 1;
    // One second of sound: 22050 samples in one channel at 22050 a second. The voice has to have
    // something to play for its paused flag to mean anything.
    sample.samples.assign(22050, 1000);
    const uint32_t voice = PlaySoundVoice(gAudio, 900, true, 0.0f, 1.0f);
    // A voice number of 0 means that nothing plays, and the lookups below would then find no voice
    // to read.
    ASSERT_NE(voice, 0u);
    // Resuming takes the mute off only when music is switched on, so the setting has to be 1 for
    // the last mute check to pass.
    gPlayerSettings.music_enabled = 1;
    gWallTimeMs = 100000;
    gRaceStartMs = 90000;
    gRaceFrameMs = 16;
    // Moves the wall clock on and gives the same step as the frame time, then runs the lap timers,
    // so one call stands for one race frame of that length.
    auto raceTimeAfter = [](uint32_t ms) {
        gWallTimeMs += ms;
        gRaceFrameMs = ms;
        RunLapTimers();
        return gRaceTimeMs;
    };

    Arrange({.mode = 2});
    Pause();
    EXPECT_EQ(gSession.paused, 1);
    EXPECT_TRUE(FindAudioVoice(gAudio, voice)->paused);
    EXPECT_TRUE(audio.musicMuted);
    // The first paused frame gives the value to hold. Another 500 ms of wall time must not change
    // it.
    const uint32_t pausedAt = raceTimeAfter(16);
    EXPECT_EQ(raceTimeAfter(500), pausedAt);

    Choose(L"Resume");
    EXPECT_EQ(gSession.paused, 0);
    EXPECT_FALSE(FindAudioVoice(gAudio, voice)->paused);
    EXPECT_FALSE(audio.musicMuted);
    // Exactly 500 more than at the pause: the 16 and 500 ms spent paused are left out, and the
    // first frame after Resume counts in full.
    EXPECT_EQ(raceTimeAfter(500), pausedAt + 500);
}

TEST_F(InGameMenuTest, ResumingWithMusicSwitchedOffLeavesItMuted) {
    gPlayerSettings.music_enabled = 0;
    Arrange({.mode = 2});
    Pause();
    Choose(L"Resume");
    // Pausing mutes the music, and with the setting at 0 Resume must not undo that. Without this
    // check a pause could switch on music the player had turned off.
    EXPECT_TRUE(gAudio->impl->musicMuted);
}

TEST_F(InGameMenuTest, AChampionshipFinishBeforeTheOthersLeavesThePageToTheResults) {
    Arrange({.mode = 7, .finished = true});
    // Set after SetUp gave it 1. The player has finished but the race is not over, so the menu
    // asks for estimated times for the others and shows no page of its own.
    gViewFinishTimeMs = 0;   // CPU cars still racing
    // Opened by hand with two plain frames, because no page is expected to come to rest here. The
    // second frame also shows that the estimate is asked for once and not in every frame.
    OpenInGameMenu();
    ScreenFrame();
    ScreenFrame();
    EXPECT_EQ(gRace.estimatedFinishes, 1);
    EXPECT_EQ(gMenu.currentPage, nullptr);
    EXPECT_EQ(gSession.paused, 1);
}

TEST_F(InGameMenuTest, RowsEndTheRaceWithTheirRequests) {
    struct Case {
        const char* what;
        RACE_MOMENT moment;
        const wchar_t* row;
        // The value expected in gRaceEndRequest: 1 for ending the championship or going back to
        // the editor, 2 for finishing or continuing the championship, 4 for restarting the replay.
        int32_t request;
        int eventReplays;   // the championship rows replay the event ring from the live race
    };
    const Case cases[] = {
        {"finish championship", {.mode = 7, .finished = true, .endState = 5, .nextAction = 2, .round = 2},
         L"Finish Championship", 2, 1},
        {"continue championship", {.mode = 7, .finished = true, .endState = 5, .nextAction = 1}, L"Continue Championship",
         2, 1},
        {"end championship", {.mode = 7, .finished = true, .endState = 5}, L"End Championship", 1, 1},
        {"restart replay", {.mode = 5, .playback = true, .savedMode = 2}, L"Restart Replay", 4, 0},
        {"back to the editor", {.mode = 17}, L"Back to Editor", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        InitMenu(gMenu);
        // Arrange leaves the end request, the fade and the replay counter alone, so they are
        // cleared here; otherwise a row that did nothing could pass on the values of the case
        // before.
        gRaceEndRequest = 0;
        gScreenFadeMode = SCREEN_FADE_NONE;
        gRace.eventReplaysStarted = 0;
        Arrange(c.moment);
        Pause();
        Choose(c.row);
        ScreenFrame();
        EXPECT_EQ(gRaceEndRequest, c.request);
        EXPECT_EQ(gScreenFadeMode, SCREEN_FADE_OUT);
        if (c.eventReplays) {
            // The event replay begins from the live race, so playback must not be on yet when the
            // row has been chosen.
            EXPECT_EQ(gPlaybackStepping, 0);
        }
        EXPECT_EQ(gRace.eventReplaysStarted, c.eventReplays);
        EXPECT_EQ(gSession.paused, 1);
        gCurrentStateEngine = nullptr;
    }
}

TEST_F(InGameMenuTest, OnlineAndReplayRowsCallTheirOwners) {
    Arrange({.mode = 4, .finished = true, .online = true});
    Pause();
    // The call is only counted by the fake, so the menu stays open and the next rows can be chosen
    // from the same page.
    Choose(L"Return to waiting room");
    EXPECT_EQ(gRace.leftOnlineRaces, 1);
    Choose(L"Save Replay");
    EXPECT_EQ(gRace.savedReplays, 1);
    Choose(L"Leave online");
    EXPECT_EQ(gRaceEndRequest, 1);
    // "Leave online" ends the race for real, with a request and a fade. The second half starts
    // again from a fresh menu with a single race.
    gCurrentStateEngine = nullptr;

    InitMenu(gMenu);
    Arrange({.mode = 2});
    Pause();
    Choose(L"Photo mode");
    EXPECT_EQ(gRace.photoModeEntered, 1);
}

TEST_F(InGameMenuTest, SaveReplayReportsOnTheReplayMessageBox) {
    // Puts the real function in place of the counting fake, so the message comes from the replay
    // code itself. TearDown restores the whole table afterwards.
    gInGameMenuServices.SaveRecordingAsReplay = SaveRecordingAsReplay;
    gReplayRecording = false;   // this race was not recorded
    Arrange({.mode = 2, .finished = true});
    Pause();
    Choose(L"Save Replay");
    ASSERT_EQ(gCurrentStateEngine, &gMessageBox);
    EXPECT_EQ(std::wstring(gMessageBox.title), L"Replays");
    EXPECT_EQ(std::wstring(gMessageBox.text), L"Replay could not be saved.\nNo recorded race is available.");
    // Confirm closes the message box and brings back the menu below it, still on its "Paused"
    // page, so a failed save costs the player nothing but the message.
    Press(MENU_CONFIRM);
    EXPECT_EQ(gCurrentStateEngine, &gInGameMenu);
    EXPECT_EQ(Title(), L"Paused");
}

TEST_F(InGameMenuTest, OptionsLeadToTheGameSettingsAndBack) {
    // The race has to be finished: before the finish the settings page leaves out the laps and
    // pick ups rows that are checked here.
    Arrange({.mode = 2, .finished = true});
    gMenuRaceOptions.laps = 3;
    Pause();
    Choose(L"Options");
    EXPECT_EQ(Rows(), (std::vector<std::wstring>{L"Game Settings", L"Audio Settings", L"Video Settings",
                                                 L"Controller Settings"}));
    Choose(L"Game Settings");
    EXPECT_EQ(Title(), L"Game Settings");
    const std::vector<std::wstring> rows = Rows();
    ASSERT_GE(rows.size(), 3u);
    EXPECT_EQ(rows[0], L"Number of Laps");
    EXPECT_EQ(rows[1], L"Pick ups");
    EXPECT_EQ(rows[2], L"Speed Units");
    // The cursor stands on the first row, the laps, so one press to the right takes the 3 set
    // above to 4.
    Press(MENU_RIGHT);
    EXPECT_EQ(gMenuRaceOptions.laps, 4);
    // Back goes up one page at a time, from the settings to the options and from there to
    // "Paused"; it resumes the race only from the "Paused" page itself.
    Press(MENU_BACK);
    EXPECT_EQ(gMenu.currentPage, &gPauseOptionsPage);
    Press(MENU_BACK);
    EXPECT_EQ(gMenu.currentPage, &gPausedPage);
}

TEST_F(InGameMenuTest, BeforeTheFinishTheGameSettingsKeepLapsAndPickups) {
    Arrange({.mode = 2});
    Pause();
    Choose(L"Options");
    Choose(L"Game Settings");
    // With laps and pick ups left out, "Speed Units" moves up from third place to first.
    EXPECT_EQ(Rows().front(), L"Speed Units");
}

} // namespace
