// The result screen a split-screen or online race ends on: its fade-in, its
// rows in an offline race and in a running online championship, and what
// each row, Back and the continuation do.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/menu/menu_fixture.h"
#include "frontend/menu/message_pages.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "physics/physics_step.h"
#include "race/race_setup.h"
#include "race/split_results.h"
#include "race/split_screen.h"
#include "test_support.h"
#include "race/race_frame.h"
#include "race/session_state.h"
#include "replay/replay_screens.h"
#include "replay/replay_services.h"
#include "replay/replay_session.h"
#include "replay/replay_sounds.h"

namespace {

// Counts calls of the continuation, so a test can tell whether a row ran it once or not at all.
// SetUp sets it back to 0.
int gContinueCalls = 0;
int32_t gContinueRequest = 0;   // what the continuation sets gRaceEndRequest to
// Stands in for the function a championship passes to OpenResultMenu. With gContinueRequest at 0
// it returns without ending the race, which the screen takes as waiting; any other value, such as
// 2, ends the race from inside the call.
void CountingContinue() { gContinueCalls++; gRaceEndRequest = gContinueRequest; }

// The screen, the menu and the online session live in globals, so the fixture resets the ones
// these tests change on both sides of each test. A test that touches further globals has to save
// and restore them itself.
class ReplayResult : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        savedDt_ = gRaceFrameDt;
        // A fixed frame of 0.1 s makes the fade countable in frames: it takes 0.3 s, so three
        // frames fill it.
        gRaceFrameDt = 0.1f;
        gRaceEndRequest = 0;
        gResultFade = 0.0f;
        gReplayRecording = false;
        gReplayViewing = false;
        gReplayRecordingFinished = false;
        ClearOnlineSessionState();
        gContinueCalls = 0;
        gContinueRequest = 0;
    }
    void TearDown() override {
        // The test leaves the result screen or the message box current; drop that pointer before
        // the menu fixture is torn down.
        gCurrentStateEngine = nullptr;
        ClearOnlineSessionState();
        gReplayRecordingFinished = false;
        gRaceEndRequest = 0;
        gResultFade = 0.0f;
        gRaceFrameDt = savedDt_;
        MenuTest::TearDown();
    }
    // Frames of the current screen until its page rests (at most 60).
    void SettleScreen() {
        // Both conditions are needed: while the view still fades there is no page, whatever the
        // slide state says. The cap lets a screen that never settles fail the next expectation
        // instead of hanging the run.
        for (int i = 0; i < 60 && !(gMenu.currentPage && gMenu.slideState == MENU_SLIDE_REST); i++) ScreenFrame();
    }
    struct ROW_VIEW {
        std::wstring label;
        bool selectable;
    };
    // Copies label and flag out of the live menu, so a list taken earlier keeps its contents when
    // the rows change. It reads each row's data as wide text, so it suits only pages whose rows
    // all hold a label there.
    static std::vector<ROW_VIEW> Rows() {
        std::vector<ROW_VIEW> rows;
        for (int i = 0; i < gMenu.rowCount; i++)
            rows.push_back({static_cast<const wchar_t*>(gMenu.rows[i]->data),
                            (gMenu.rows[i]->flags & ROW_SELECTABLE) != 0});
        return rows;
    }
    // Sets the flags directly, without a lobby or a connection. Started and not yet finished
    // together make the championship count as running; ClearOnlineSessionState undoes this.
    void RunningOnlineChampionship() {
        gOnlineSessionActive = true;
        gOnlineMode = ONLINE_MODE_CHAMPIONSHIP;
        gOnlineChampionship.started = true;
        gOnlineChampionship.finished = false;
    }
    float savedDt_ = 0.0f;
};

TEST_F(ReplayResult, WaitsForTheFadeThenShowsThePageAndClosesTheRecording) {
    gLocalInputs[0].menuAction = MENU_CONFIRM;   // the press that ended the race
    OpenResultMenu(nullptr);
    // Opening the screen must swallow the old press, or it could still be pending when the page
    // appears with its cursor on the first row.
    EXPECT_EQ(gLocalInputs[0].menuAction, -1);
    EXPECT_TRUE(gReplayRecordingFinished);
    ASSERT_TRUE(IsResultScreenCurrent());
    EXPECT_EQ(gCurrentStateEngine->previous, nullptr);
    EXPECT_STREQ(gCurrentStateEngine->GetName(), L"Race finished");
    ScreenFrame();
    ScreenFrame();
    // Two frames of 0.1 s out of 0.3 s give 2/3. Until the fade is full no page may even be
    // requested.
    EXPECT_NEAR(gResultFade, 2.0f / 3.0f, 1e-5f);
    EXPECT_EQ(gMenu.requestedPage, nullptr);
    ScreenFrame();   // 0.3 s, or a rounding short of it
    ScreenFrame();
    // Four frames would add up to 1.33, so this also checks that the fade stops at 1.
    EXPECT_FLOAT_EQ(gResultFade, 1.0f);
    EXPECT_EQ(gMenu.currentPage, &gRaceFinishedPage);
    EXPECT_EQ(gRaceFinishedPage.flags, 897u);
    EXPECT_STREQ(gRaceFinishedPage.titleText, L"Race finished");
}

TEST_F(ReplayResult, RowsByRaceKind) {
    // The championship field means a running online one. The offline championship leaves it false
    // and differs from a plain offline race only by its callback.
    struct CASE {
        const char* name;
        bool online;
        bool championship;
        bool callback;
        std::vector<std::wstring> labels;
    };
    const CASE cases[] = {
        {"offline split-screen", false, false, false, {L"Save replay", L"Return to game mode selection"}},
        {"offline championship", false, false, true, {L"Save replay", L"Continue championship"}},
        {"online race", true, false, false, {L"Save replay", L"Return to waiting room"}},
        {"online championship", true, true, true, {L"Save replay", L"Continue championship", L"Leave online"}},
    };
    for (const CASE& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole test, not once per case, so session, menu and fade are
        // reset here. Otherwise a case would start with the flags and the full fade of the case
        // before it.
        ClearOnlineSessionState();
        // The helper switches the online session on itself, so the online field is read only for
        // the other cases.
        if (c.championship) RunningOnlineChampionship();
        else gOnlineSessionActive = c.online;
        InitMenu(gMenu);
        gResultFade = 0.0f;
        OpenResultMenu(c.callback ? CountingContinue : nullptr);
        SettleScreen();
        std::vector<std::wstring> labels;
        for (const ROW_VIEW& row : Rows()) {
            labels.push_back(row.label);
            EXPECT_TRUE(row.selectable);
        }
        // Compares whole lists, so a missing row, an extra row or a changed order fails as well.
        EXPECT_EQ(labels, c.labels);
    }
}

TEST_F(ReplayResult, BackIsIgnoredAndTheSecondRowQuitsOffline) {
    OpenResultMenu(nullptr);
    SettleScreen();
    ScreenFrame(MENU_BACK);
    // Lets a slide that Back might have started run to its end, so a page that was closing would
    // show up in the checks below.
    SettleScreen();
    EXPECT_TRUE(IsResultScreenCurrent());
    EXPECT_EQ(gMenu.currentPage, &gRaceFinishedPage);
    EXPECT_EQ(gRaceEndRequest, 0);
    ScreenFrame(MENU_DOWN);
    EXPECT_EQ(gRaceFinishedPage.cursor, 1);
    ScreenFrame(MENU_CONFIRM);
    // Without a continuation the second row asks for the end of the race itself, with request 1.
    EXPECT_EQ(gRaceEndRequest, 1);
}

// The continuation leaves gRaceEndRequest at 0, so the race goes on and the screen has to wait for
// the others.
TEST_F(ReplayResult, ContinuationThatWaitsTurnsTheRowIntoWaiting) {
    RunningOnlineChampionship();
    OpenResultMenu(CountingContinue);
    SettleScreen();
    ScreenFrame(MENU_DOWN);
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gContinueCalls, 1);
    EXPECT_TRUE(gResultWaiting);
    // Read with no further frame in between: the row must change in the same frame as the confirm.
    // It also loses its selectable flag, so the continuation cannot be confirmed a second time,
    // while the row count stays at three.
    std::vector<ROW_VIEW> rows = Rows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].label, L"Waiting for other players");
    EXPECT_FALSE(rows[1].selectable);
    EXPECT_EQ(gRaceEndRequest, 0);
}

// The counterpart of the waiting test: the callback sets request 2, which must survive as it is
// and keep the row from turning into a waiting one.
TEST_F(ReplayResult, ContinuationThatEndsTheRaceDoesNotWait) {
    gContinueRequest = 2;
    OpenResultMenu(CountingContinue);
    SettleScreen();
    ScreenFrame(MENU_DOWN);
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gContinueCalls, 1);
    EXPECT_FALSE(gResultWaiting);
    EXPECT_EQ(gRaceEndRequest, 2);
}

TEST_F(ReplayResult, LeaveOnlineResetsTheSession) {
    RunningOnlineChampionship();
    OpenResultMenu(CountingContinue);
    SettleScreen();
    // From row 0 of three, up leads to row 2, Leave online.
    ScreenFrame(MENU_UP);   // wraps to the last row
    EXPECT_EQ(gRaceFinishedPage.cursor, 2);
    ScreenFrame(MENU_CONFIRM);
    // Leaving skips the continuation, clears the session and then ends the race with the same
    // request 1 as the offline quit.
    EXPECT_EQ(gContinueCalls, 0);
    EXPECT_FALSE(gOnlineSessionActive);
    EXPECT_EQ(gRaceEndRequest, 1);
}

TEST_F(ReplayResult, SaveReplayNamesTheSavedFileAndThePageComesBack) {
    kstest::ScratchDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    // The replay is written to a replays folder relative to the current directory, so the test
    // moves into a scratch folder and moves back at the end.
    std::filesystem::current_path(dir.path());
    const RACE_SETUP savedSetup = gRaceSetup;
    const SESSION_STATE savedSession = gSession;
    gRaceSetup = {};
    gSession.gameMode = 0;
    gSession.paused = 0;
    // A fixed stamp makes the file name predictable: single digits are padded to two places, the 7
    // to 007, and 4120 is appended as it stands.
    gReplaySaveStamp = [] { return ReplaySaveStamp{2026, 3, 2, 9, 5, 3, 7, 4120}; };
    gRaceClockMs = 5000;
    gResultFade = 1.0f;   // the last race's result view
    StartReplayRecording();
    ASSERT_TRUE(gReplayRecording);
    EXPECT_EQ(gResultFade, 0.0f);   // a recording starts with the result view unfaded
    // The clock steps from 5000 to 5125 and then 5250, so the sample taken here and the one taken
    // on opening the screen get different times.
    gRaceClockMs += 125;
    CaptureReplaySample();
    gRaceClockMs += 125;
    OpenResultMenu(nullptr);   // the race's last sample
    SettleScreen();
    // The capture spans just the confirming frame, so the recording summary must be printed during
    // the save itself.
    testing::internal::CaptureStdout();
    ScreenFrame(MENU_CONFIRM);
    const std::string output = testing::internal::GetCapturedStdout();
    EXPECT_EQ(gReplayMessageText, L"Replay saved successfully.\n2026-03-02 09-05-03-007-4120.ktr");
    EXPECT_NE(output.find("Replay recording: "), std::string::npos) << output;
    EXPECT_TRUE(std::filesystem::exists("replays/2026-03-02 09-05-03-007-4120.ktr"));
    EXPECT_EQ(gCurrentStateEngine, &gMessageBox);
    // Confirm is sent only once the message page rests; until then -1 means no press. The loop
    // ends when the box closes, or after 60 frames.
    for (int i = 0; i < 60 && gCurrentStateEngine == &gMessageBox; i++)
        ScreenFrame(gMenu.currentPage == &gMessageBoxPage && gMenu.slideState == MENU_SLIDE_REST ? MENU_CONFIRM : -1);
    ASSERT_TRUE(IsResultScreenCurrent());
    SettleScreen();
    EXPECT_EQ(gMenu.currentPage, &gRaceFinishedPage);
    EndReplaySession();
    EXPECT_EQ(gResultFade, 0.0f);   // the race freed
    gReplaySaveStamp = ReadReplaySaveStamp;
    gRaceSetup = savedSetup;
    gSession = savedSession;
    std::filesystem::current_path(previous);
}

// The split results table is pushed out of the screen by the result view's fade.
TEST_F(ReplayResult, TheSplitResultsTableFollowsTheFade) {
    // The fixture does not reset the split-screen globals, so they are saved here and put back
    // below.
    const uint8_t savedActive = gSplitRaceActive;
    const int32_t savedOver = gSplitRaceOver, savedMode = gSplitGameMode;
    gSplitRaceActive = 1;
    gSplitRaceOver = 1;
    gSplitGameMode = GAME_MODE_SINGLE_RACE;
    gResultFade = 0.0f;
    EXPECT_TRUE(IsSplitResultsOverlayVisible());
    // Half a fade still shows the table; only the full fade hides it.
    gResultFade = 0.5f;
    EXPECT_TRUE(IsSplitResultsOverlayVisible());
    gResultFade = 1.0f;
    EXPECT_FALSE(IsSplitResultsOverlayVisible());
    gSplitRaceActive = savedActive;
    gSplitRaceOver = savedOver;
    gSplitGameMode = savedMode;
}

TEST_F(ReplayResult, FailedSaveReportsTheReasonAndThePageComesBack) {
    OpenResultMenu(nullptr);
    SettleScreen();
    // No recording was started in this test, so the save behind the first row has nothing to write
    // and must report that.
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gReplayMessageText, L"Replay could not be saved.\nNo recorded race is available.");
    EXPECT_EQ(gCurrentStateEngine, &gMessageBox);
    for (int i = 0; i < 60 && gCurrentStateEngine == &gMessageBox; i++) {
        ScreenFrame(gMenu.currentPage == &gMessageBoxPage && gMenu.slideState == MENU_SLIDE_REST ? MENU_CONFIRM : -1);
    }
    ASSERT_TRUE(IsResultScreenCurrent());
    SettleScreen();
    EXPECT_EQ(gMenu.currentPage, &gRaceFinishedPage);
}

} // namespace
