// The extras menu, the custom championship pages, the championship editor
// with its track picker and track settings, the credits and the cup list's
// custom row, driven a frame at a time against the menu fixture's fakes on
// the track fixture's data folder (race tracks track_00, track_02 and
// track_07 installed) with a championship folder of the test's own.
#include <gtest/gtest.h>

#include <cmath>
#include <cwchar>
#include <filesystem>
#include <string>
#include <vector>

#include "editor/editor_services.h"
#include "frontend/menu/message_pages.h"
#include "frontend/screens/cup_editor.h"
#include "frontend/screens/custom_cup_fixture.h"
#include "frontend/screens/enter_name_screen.h"
#include "frontend/screens/extras_menu.h"
#include "frontend/screens/help_weapons_screen.h"
#include "frontend/screens/offline_cup_screen.h"
#include "frontend/screens/progress_table_screen.h"
#include "frontend/screens/select_track_screen.h"
#include "frontend/screens/text_entry.h"
#include "frontend/screens/top_level_menu.h"
#include "frontend/screens/track_screen_fixture.h"

namespace {

namespace fs = std::filesystem;
using cuptest::Cup;
using cuptest::Round;
using tracktest::gParentScreen;

// Drives the menu pages through whole frames and reads the result from the menu's globals. SetUp
// gives each test an empty championship folder of its own, no stock cups and known race options;
// TearDown puts the saved globals back before the base fixture cleans up.
class CupEditorTest : public tracktest::TrackScreenTest {
protected:
    void SetUp() override {
        TrackScreenTest::SetUp();
        savedFull_ = gFullInstallation;
        savedEditorRequest_ = gEditorRequest;
        savedEdited_ = gEditedCustomCup;
        savedCupPage_ = gOfflineCupPage.cursor;
        for (int32_t cup = 1; cup <= 4; cup++) {
            savedStockCups_[cup] = gCups[cup];
            // With the four stock cups emptied, the cup list shows nothing but its custom row. A
            // custom championship is loaded into slot 5, outside this range.
            gCups[cup] = CUP{};
        }
        gOfflineCupPage.cursor = 0;
        // Saved championships are read from and written to this folder, inside the test's own data
        // directory.
        folder_.set((dir_ / "cups").string());
        gFullInstallation = 0;
        gSession.gameMode = GAME_MODE_TIME_TRIAL;   // the player's own choices, which the picker must keep
        gSession.randomTracks = 1;
        gMenuRaceOptions.track = 2;
        gMenuRaceOptions.laps = 6;
        std::snprintf(gSelectedTrackPath, sizeof gSelectedTrackPath, "D:\\levels\\track_02");
        // A page keeps its cursor between visits, so without this a test would open it on the row
        // the previous test left.
        for (MENU_PAGE* page : {&gExtrasPage, &gCustomCupsPage, &gViewCustomCupPage, &gCupEditorPage,
                                &gRoundSettingsPage})
            page->cursor = 0;
    }
    void TearDown() override {
        // A test may end while the track picker is still open.
        gCupTrackPickerActive = 0;
        gOfflineCupPage.cursor = savedCupPage_;
        for (int32_t cup = 1; cup <= 4; cup++) gCups[cup] = savedStockCups_[cup];
        gEditedCustomCup = savedEdited_;
        gEditorRequest = savedEditorRequest_;
        gEditorReturnPage = nullptr;
        gFullInstallation = savedFull_;
        TrackScreenTest::TearDown();
    }

    void Open(MENU_PAGE* page) {
        ShowMenu(page);
        Settle();
    }
    // One press on the current screen, then frames until the menu rests.
    void Press(int32_t action) {
        // A single frame carries the action; the frames after it only let the page finish sliding.
        // Tests that look at the state directly after an action call ScreenFrame instead.
        ScreenFrame(action);
        Settle();
    }
    // Frames until the screen is current (at most 400).
    bool UntilCurrent(CStateEngine* screen) {
        // The limit turns a screen that never arrives into a false result instead of an endless
        // loop.
        for (int i = 0; i < 400 && gCurrentStateEngine != screen; i++) ScreenFrame();
        return gCurrentStateEngine == screen;
    }
    void Cursor(int32_t row) {
        // Writes the cursor directly, so it can also land on a row that the up and down actions
        // skip. The frame afterwards lets the page react to the new position.
        gMenu.currentPage->cursor = row;
        ScreenFrame();
    }
    std::vector<std::wstring> RowLabels() const {
        std::vector<std::wstring> labels;
        for (int32_t i = 0; i < gMenu.rowCount; i++) {
            const MENU_ROW* row = gMenu.rows[i];
            // A row without a text id carries its label in data, as a pointer to wide characters.
            // Spacer rows come out as an empty string.
            const wchar_t* text = row->textId >= 0 ? GetMenuText(row->textId) : static_cast<const wchar_t*>(row->data);
            labels.push_back(text ? text : L"");
        }
        return labels;
    }
    std::wstring Title() const { return gMenu.title ? gMenu.title : L""; }
    std::wstring MessageText() const {
        return gCurrentStateEngine == &gMessageBox && gMessageBox.text ? gMessageBox.text : L"(no message)";
    }
    // The message box answered with Back, and its parent current again.
    void DismissMessage() {
        Settle();
        Press(MENU_BACK);
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_TRUE(UntilCurrent(&gParentScreen));
        Settle();
    }
    void SaveFile(const char* name, const CustomCup& cup) {
        // The newline is added here because the writer's text is passed on without one; a saved
        // file ends with it too.
        dir_.write(std::string("cups/") + name, WriteCustomCup(cup) + "\n");
    }
    // Through the track screen: `steps` to the right, then Select; the track
    // settings page is up when it returns.
    void PickTrack(int32_t steps, bool mirror = false) {
        ASSERT_TRUE(UntilCurrent(&gSelectTrackScreen));
        Settle();
        // Each step is a frame of its own, since a frame carries one action.
        for (int32_t i = 0; i < steps; i++) ScreenFrame(MENU_RIGHT);
        if (mirror) ScreenFrame(MENU_UP);
        Press(MENU_CONFIRM);
        ASSERT_TRUE(UntilCurrent(&gParentScreen));
        Settle();
    }

    cuptest::CarTable cars_{{0, 1, 2, 3, 4, 0, 1, 2, 3, 4}};
    cuptest::CupGlobals globals_;
    cuptest::CupsFolderSwitch folder_;

private:
    int32_t savedFull_ = 0;
    int32_t savedEditorRequest_ = 0;
    CustomCup savedEdited_;
    int32_t savedCupPage_ = 0;
    // Indexed by cup number like gCups itself, so element 0 is unused.
    CUP savedStockCups_[5]{};
};

TEST_F(CupEditorTest, TheExtrasRowsFollowTheStockContent) {
    // The main menu's Extras row opens the page.
    Open(&gMainMenuPage);
    Cursor(MAIN_MENU_ROW_EXTRAS);
    Press(MENU_CONFIRM);
    EXPECT_EQ(gMenu.currentPage, &gExtrasPage);
    EXPECT_EQ(Title(), L"Extras");
    // Without the full installation there is no Progress Table row, and Credits and Track editor
    // move up by one. Row numbers therefore have to go through GetExtrasRowKind before they mean
    // anything.
    EXPECT_EQ(RowLabels(), (std::vector<std::wstring>{L"Replays", L"Custom championships", L"Instructions", L"Credits",
                                                      L"Track editor"}));
    EXPECT_EQ(GetExtrasRowKind(3), EXTRAS_CREDITS);
    Press(MENU_BACK);
    EXPECT_EQ(gMenu.currentPage, &gMainMenuPage);
    gFullInstallation = 1;
    Open(&gExtrasPage);
    EXPECT_EQ(RowLabels(), (std::vector<std::wstring>{L"Replays", L"Custom championships", L"Instructions",
                                                      L"Progress Table", L"Credits", L"Track editor"}));
    EXPECT_EQ(GetExtrasRowKind(3), EXTRAS_PROGRESS_TABLE);
    EXPECT_EQ(GetExtrasRowKind(5), EXTRAS_TRACK_EDITOR);
    // A row past the end gives the count, which is not a kind of any row.
    EXPECT_EQ(GetExtrasRowKind(6), EXTRAS_ROW_COUNT);
}

TEST_F(CupEditorTest, EachExtrasRowOpensItsScreen) {
    // Fixes the row numbers used below: with the full installation the progress table is row 3 and
    // the track editor row 5.
    gFullInstallation = 1;
    struct Case {
        int32_t row;
        CStateEngine* screen;   // current after Select; null: the parent stays
        MENU_PAGE* page;        // requested after Select
    } cases[] = {
        {1, &gParentScreen, &gCustomCupsPage},
        {2, &gHelpWeaponsScreen, &gExtrasPage},
        {3, &gProgressTableScreen, &gExtrasPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        // The previous case may have left another screen current, so the parent is entered afresh.
        gParentScreen.Enter(nullptr);
        Open(&gExtrasPage);
        Cursor(c.row);
        // Empties the recorded sounds, so that any found after the confirm were made by it.
        TakeSounds();
        ScreenFrame(MENU_CONFIRM);
        EXPECT_FALSE(TakeSounds().empty()) << "handled";
        EXPECT_EQ(gCurrentStateEngine, c.screen);
        // Checked on the frame of the press itself, when the page is only requested and has not
        // yet become the current one.
        EXPECT_EQ(gMenu.requestedPage, c.page);
    }
    // "Replays" enters the replay browser over the parent.
    gParentScreen.Enter(nullptr);
    Open(&gExtrasPage);
    Cursor(0);
    ScreenFrame(MENU_CONFIRM);
    ASSERT_NE(gCurrentStateEngine, nullptr);
    EXPECT_STREQ(gCurrentStateEngine->GetName(), L"Replays");
    EXPECT_EQ(gCurrentStateEngine->previous, &gParentScreen);
    // "Track editor" asks the frame loop to open the editor, to come back here.
    gParentScreen.Enter(nullptr);
    Open(&gExtrasPage);
    ASSERT_TRUE(IsTrackEditorAvailable());
    EXPECT_EQ(gMenu.rows[5]->flags & (ROW_SELECTABLE | ROW_ENABLED), ROW_SELECTABLE | ROW_ENABLED);
    Cursor(5);
    ScreenFrame(MENU_CONFIRM);
    // Choosing the row only leaves a request and the page to return to; the editor is not opened
    // here.
    EXPECT_EQ(gEditorRequest, 1);
    EXPECT_EQ(gEditorReturnPage, &gExtrasPage);
    gEditorRequest = 0;
}

TEST_F(CupEditorTest, TheCreditsTitleThemselvesAndReturnToExtras) {
    Open(&gExtrasPage);
    Cursor(3);
    ScreenFrame(MENU_CONFIRM);
    ASSERT_TRUE(AreCreditsShown());
    Settle();
    EXPECT_EQ(std::wstring(gPublishedTitle), L"Credits");
    // Eight lines in three blocks.
    const CShowSimpleMessage* credits = dynamic_cast<CShowSimpleMessage*>(gCurrentStateEngine);
    // The cast gives null if the current screen is of another type.
    ASSERT_NE(credits, nullptr);
    EXPECT_EQ(credits->confirmPrompt, nullptr);
    EXPECT_EQ(std::wstring(credits->cancelPrompt), GetMenuText(530));
    std::vector<std::wstring> blocks(1);
    int lines = 0;
    // Splits the text into lines and blocks. For "a, newline, b, newline, newline, c" the newline
    // after b is followed by another and so opens a second block. That second newline then finds
    // the new block empty and is not counted as a line, giving three lines in two blocks.
    for (const wchar_t* p = kCreditsText;; p++) {
        if (*p == L'\n' || *p == L'\0') {
            if (!blocks.back().empty()) lines++;
            if (*p == L'\0') break;
            if (p[1] == L'\n') blocks.emplace_back();
            continue;
        }
        blocks.back().push_back(*p);
    }
    EXPECT_EQ(lines, 8);
    EXPECT_EQ(blocks.size(), 3u);
    EXPECT_NE(std::wstring(kCreditsText).find(L"Zapcar (1999)"), std::wstring::npos);
    EXPECT_NE(std::wstring(kCreditsText).find(L"free of charge"), std::wstring::npos);
    // On the frame they return the credits name the page they return to.
    ScreenFrame(MENU_BACK);
    for (int i = 0; i < 400 && AreCreditsShown(); i++) {
        // Cleared before each frame, so the title found after the loop was published by the very
        // frame in which the credits closed.
        gPublishedTitle[0] = L'\0';
        ScreenFrame();
    }
    EXPECT_EQ(gCurrentStateEngine, &gParentScreen);
    EXPECT_EQ(std::wstring(gPublishedTitle), L"Extras");
    Settle();
    EXPECT_EQ(gMenu.currentPage, &gExtrasPage);
}

TEST_F(CupEditorTest, ViewEditWithNoneSaved) {
    Open(&gCustomCupsPage);
    EXPECT_EQ(Title(), L"Custom championships");
    EXPECT_EQ(RowLabels(), (std::vector<std::wstring>{L"View/edit", L"Create new"}));
    Press(MENU_CONFIRM);
    EXPECT_EQ(gMenu.currentPage, &gViewCustomCupPage);
    EXPECT_EQ(RowLabels(), (std::vector<std::wstring>{L"Custom: < None saved >", L"Back"}));
    EXPECT_EQ(gMenu.rows[0]->flags & ROW_SELECTABLE, 0u);
    EXPECT_GE(gMenu.labelWidth, 430.0f);
    // SetUp left the cursor on row 0, so it was moved to Back because the label row cannot be
    // selected.
    EXPECT_EQ(gViewCustomCupPage.cursor, 1);
    ScreenFrame(MENU_UP);
    EXPECT_EQ(gViewCustomCupPage.cursor, 1) << "the label cannot be chosen";
    Press(MENU_CONFIRM);
    EXPECT_EQ(gMenu.currentPage, &gCustomCupsPage);
    Press(MENU_BACK);
    EXPECT_EQ(gMenu.currentPage, &gExtrasPage);
}

TEST_F(CupEditorTest, LeftAndRightChooseASavedChampionship) {
    // Written in the order C, A, B, so that finding Alpha first shows that the list is sorted.
    SaveFile("c.ktcup", Cup("Charlie", {Round("track_00")}));
    SaveFile("a.ktcup", Cup("Alpha", {Round("track_02")}));
    SaveFile("b.ktcup", Cup("Bravo", {Round("track_07")}));
    Open(&gViewCustomCupPage);
    EXPECT_EQ(RowLabels()[0], L"Custom: < Alpha >");
    ScreenFrame(MENU_RIGHT);
    EXPECT_EQ(RowLabels()[0], L"Custom: < Bravo >");
    ScreenFrame(MENU_LEFT);
    // From Bravo, the first step goes to Alpha and the second wraps round to the last entry, index
    // 2.
    ScreenFrame(MENU_LEFT);
    EXPECT_EQ(gSelectedCustomCup, 2);
    EXPECT_EQ(RowLabels()[0], L"Custom: < Charlie >");
    // A std::string may move its characters when it is assigned, so a row that kept an older
    // pointer would show stale text.
    EXPECT_EQ(gMenu.rows[0]->data, gCustomCupLabel.c_str()) << "the row shows the label as it is now";
    // Not on the Back row.
    Cursor(1);
    // A result of 0 means the handler did not use the input.
    EXPECT_EQ(HandleViewCustomCupInput(&gMenu, MENU_HANDLER_RIGHT), 0);
    EXPECT_EQ(gSelectedCustomCup, 2);
    Cursor(0);
    Press(MENU_CONFIRM);
    EXPECT_EQ(gMenu.currentPage, &gCupEditorPage);
    EXPECT_EQ(gEditedCustomCup.name, "Charlie");
    // The editor remembers which file the championship came from, so that saving goes back to it.
    EXPECT_EQ(gEditedCustomCup.filePath, (dir_ / "cups" / "c.ktcup").string());
}

TEST_F(CupEditorTest, ANewChampionshipGetsATrackThroughThePickerAndIsSaved) {
    // Compared with the options after picking, since the picker borrows the player's own race
    // options while it runs.
    const MENU_RACE_OPTIONS options = gMenuRaceOptions;
    Open(&gCustomCupsPage);
    Cursor(1);
    Press(MENU_CONFIRM);
    ASSERT_EQ(gMenu.currentPage, &gCupEditorPage);
    EXPECT_EQ(Title(), L"Championship editor");
    EXPECT_EQ(RowLabels(),
              (std::vector<std::wstring>{L"Name: New championship", L"Add track", L"", L"Save championship", L"Back"}));
    // An empty path marks a championship that has no file yet.
    EXPECT_TRUE(gEditedCustomCup.filePath.empty());

    Cursor(1);
    ScreenFrame(MENU_CONFIRM);
    ASSERT_TRUE(UntilCurrent(&gSelectTrackScreen));
    ScreenFrame();
    // The picker is the ordinary track screen. The flag marks its borrowed use, and the session is
    // switched to a single race without random tracks while it is up.
    EXPECT_EQ(gCupTrackPickerActive, 1);
    EXPECT_EQ(gSession.gameMode, GAME_MODE_SINGLE_RACE);
    EXPECT_EQ(gSession.randomTracks, 0);
    EXPECT_EQ(gMenuRaceOptions.track, 0) << "the new round's track, the first race track";
    // Multiplayer-only track_07 is on offer too.
    PickTrack(2, true);
    EXPECT_EQ(gMenu.currentPage, &gRoundSettingsPage);
    EXPECT_EQ(Title(), L"Track settings");
    // Laps, rating, spacer and Add track. A round that is already in the championship gets a fifth
    // row for saving its changes.
    EXPECT_EQ(gMenu.rowCount, 4);
    EXPECT_EQ(gMenu.width, 450.0f);
    EXPECT_EQ(gMenu.height, 80.0f);
    // The installed race tracks are track_00, track_02 and track_07, so two steps to the right
    // from the first reach track_07.
    EXPECT_EQ(gEditedRound.track, "track_07");
    EXPECT_EQ(gEditedRound.mirrored, 1);
    // Every choice the picker changed is back.
    EXPECT_EQ(gCupTrackPickerActive, 0);
    EXPECT_EQ(gSession.gameMode, GAME_MODE_TIME_TRIAL);
    EXPECT_EQ(gSession.randomTracks, 1);
    EXPECT_EQ(gMenuRaceOptions.track, options.track);
    EXPECT_EQ(gMenuRaceOptions.mirror, options.mirror);
    EXPECT_STREQ(gSelectedTrackPath, "D:\\levels\\track_02");

    ScreenFrame();
    EXPECT_TRUE(Drew(L"Laps"));
    EXPECT_TRUE(Drew(L"Add track"));
    EXPECT_FALSE(Drew(L"Save changes"));
    // More presses than the limit of 20 needs, which shows that the laps stop there and do not
    // wrap. Two to the left then give 18, and Select makes it 19.
    for (int i = 0; i < 25; i++) ScreenFrame(MENU_RIGHT);
    EXPECT_EQ(gEditedRound.laps, 20);
    for (int i = 0; i < 2; i++) ScreenFrame(MENU_LEFT);
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gEditedRound.laps, 19) << "Select on the laps adds one";
    ScreenFrame(MENU_DOWN);
    ScreenFrame(MENU_RIGHT);
    // The rating of a new round starts at -2, so one step gives -1 and the next 0.
    EXPECT_EQ(gEditedRound.botCategory, -1);
    ScreenFrame(MENU_RIGHT);
    // The value is drawn once more after the change, so the list searched below holds the new
    // text.
    ScreenFrame();
    EXPECT_EQ(gEditedRound.botCategory, 0);
    const menutest::DRAWN_VALUE* value = nullptr;
    for (const menutest::DRAWN_VALUE& v : menutest::gFake.values)
        if (v.text == GetMenuText(187)) value = &v;
    ASSERT_NE(value, nullptr);
    EXPECT_TRUE(value->highlighted);
    // The values stand in a column 210 to the right of the menu's left edge.
    EXPECT_EQ(value->x, gMenu.x + 210.0f);
    ScreenFrame(MENU_DOWN);
    EXPECT_EQ(gRoundSettingsPage.cursor, ROUND_ROW_ADD_OR_REMOVE) << "past the spacer";
    Press(MENU_CONFIRM);
    ASSERT_EQ(gMenu.currentPage, &gCupEditorPage);
    ASSERT_EQ(gEditedCustomCup.rounds.size(), 1u);
    EXPECT_EQ(gEditedCustomCup.rounds[0].laps, 19);
    // Row 0 is the name and row 1 the new round, so this is the Add track row, ready for another
    // one.
    EXPECT_EQ(gCupEditorPage.cursor, 2) << "the row after the rounds";
    EXPECT_EQ(RowLabels()[1], L"1. Track 7 (M) - 19 laps");

    // The row numbers below the rounds move with their count. With one round they are name 0,
    // round 1, Add track 2, spacer 3 and Save 4.
    Cursor(CupEditorSaveRow(1));
    Press(MENU_CONFIRM);
    EXPECT_EQ(MessageText(), L"Championship saved successfully.");
    EXPECT_EQ(gMessageBox.title, nullptr);
    const fs::path file = dir_ / "cups" / "cup-1.ktcup";
    // The last four numbers are the round's values: 19 laps, rating 0, mirrored 1 and reversed 0.
    // The file's name is a numbered one and does not come from the championship's name.
    EXPECT_EQ(kstest::ReadWholeFile(file), "KTCUP 2 \"New championship\" 1 \"track_07\" 19 0 1 0\n");
    // From here on the championship has a file, so another save would overwrite it instead of
    // making cup-2.
    EXPECT_EQ(gEditedCustomCup.filePath, file.string());
    DismissMessage();
    EXPECT_EQ(gMenu.currentPage, &gCupEditorPage);
}

TEST_F(CupEditorTest, CancellingTheTrackScreenWhileAddingAddsNothing) {
    // The page builds its rows from this global, so it is filled before the page opens.
    gEditedCustomCup = Cup("Cup", {});
    Open(&gCupEditorPage);
    Cursor(1);
    ScreenFrame(MENU_CONFIRM);
    ASSERT_TRUE(UntilCurrent(&gSelectTrackScreen));
    Settle();
    Press(MENU_BACK);
    ASSERT_TRUE(UntilCurrent(&gParentScreen));
    Settle();
    EXPECT_EQ(gMenu.currentPage, &gCupEditorPage);
    EXPECT_TRUE(gEditedCustomCup.rounds.empty());
    // Leaving with Back has to give the player's choices back just as picking a track does.
    EXPECT_EQ(gCupTrackPickerActive, 0);
    EXPECT_EQ(gSession.gameMode, GAME_MODE_TIME_TRIAL);
}

TEST_F(CupEditorTest, BackOnTrackSettingsChoosesTheTrackAgainAndKeepsTheSettings) {
    // The second round has 8 laps, rating 3, is not mirrored and is reversed.
    gEditedCustomCup = Cup("Cup", {Round("track_00", 3, -2), Round("track_02", 8, 3, 0, 1)});
    Open(&gCupEditorPage);
    EXPECT_TRUE(IsEditingCustomCupRound(nullptr) == false) << "the cursor is on the name";
    Cursor(2);
    EXPECT_TRUE(IsEditingCustomCupRound(&gMenu));
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gAddingRound, 0);
    // Row 2 is the second round, since row 0 is the name; its index in the vector is 1.
    EXPECT_EQ(gEditedRoundIndex, 1);
    ASSERT_TRUE(UntilCurrent(&gSelectTrackScreen));
    ScreenFrame();
    EXPECT_EQ(gMenuRaceOptions.track, 2) << "the track screen starts on the round's track";
    EXPECT_EQ(gMenuRaceOptions.reverse, 0) << "track_02 has no reversed folder";
    // Confirms the track the screen started on, without moving.
    PickTrack(0);
    ASSERT_EQ(gMenu.currentPage, &gRoundSettingsPage);
    EXPECT_EQ(gMenu.rowCount, 5);
    ScreenFrame(MENU_LEFT);
    ScreenFrame(MENU_DOWN);
    ScreenFrame(MENU_LEFT);
    // One step down from the 8 laps and the rating of 3 that the round came with.
    EXPECT_EQ(gEditedRound.laps, 7);
    EXPECT_EQ(gEditedRound.botCategory, 2);
    // Back: the track screen again, the laps and the rating kept.
    ScreenFrame(MENU_BACK);
    ASSERT_TRUE(UntilCurrent(&gSelectTrackScreen));
    PickTrack(1);
    EXPECT_EQ(gEditedRound.track, "track_07");
    EXPECT_EQ(gEditedRound.laps, 7);
    EXPECT_EQ(gEditedRound.botCategory, 2);
    // The settings page works on gEditedRound, a separate copy, and the championship's own round
    // is replaced only by the save row.
    EXPECT_EQ(gEditedCustomCup.rounds[1].track, "track_02") << "nothing changes before Save changes";
    Cursor(ROUND_ROW_SAVE);
    Press(MENU_CONFIRM);
    ASSERT_EQ(gMenu.currentPage, &gCupEditorPage);
    EXPECT_EQ(gCupEditorPage.cursor, 0);
    EXPECT_EQ(gEditedCustomCup.rounds[1].track, "track_07");
    EXPECT_EQ(gEditedCustomCup.rounds[1].laps, 7);
    // The round was reversed at the start. The track screen dropped that for track_02, which
    // cannot be reversed, and the new value was stored with the rest.
    EXPECT_EQ(gEditedCustomCup.rounds[1].reversed, 0);
    // "Remove track" on the settings page takes the round out.
    Cursor(1);
    ScreenFrame(MENU_CONFIRM);
    PickTrack(0);
    // The same row adds a round that is new and removes one that is already in the championship.
    Cursor(ROUND_ROW_ADD_OR_REMOVE);
    ScreenFrame();
    EXPECT_TRUE(Drew(L"Remove track"));
    Press(MENU_CONFIRM);
    ASSERT_EQ(gEditedCustomCup.rounds.size(), 1u);
    EXPECT_EQ(gEditedCustomCup.rounds[0].track, "track_07");
}

TEST_F(CupEditorTest, TenRoundsLeaveAddTrackUnselectableAndXRemovesARound) {
    std::vector<CustomCupRound> rounds;
    // Round number n gets n laps, so each round can be recognised after others are removed.
    for (int32_t i = 0; i < 10; i++) rounds.push_back(Round(i % 2 ? "track_02" : "track_00", i + 1));
    gEditedCustomCup = Cup("Ten", rounds);
    Open(&gCupEditorPage);
    // The name, ten rounds, Add track, a spacer, Save and Back.
    ASSERT_EQ(gMenu.rowCount, 15);
    EXPECT_EQ(RowLabels()[11], L"Add track");
    EXPECT_EQ(gMenu.rows[11]->flags & ROW_SELECTABLE, 0u);
    Cursor(10);
    // Steps from row 10 over Add track at 11 and the spacer at 12 to Save at 13.
    ScreenFrame(MENU_DOWN);
    EXPECT_EQ(gCupEditorPage.cursor, CupEditorSaveRow(10));
    EXPECT_EQ(HandleCupEditorInput(&gMenu, MENU_HANDLER_EXTRA1), 0) << "X only on a round";
    // The cursor keys cannot reach this row now, so it is set by hand to show that the handler
    // refuses it as well and opens no track screen.
    gCupEditorPage.cursor = CupEditorAddRow(10);
    EXPECT_EQ(HandleCupEditorInput(&gMenu, MENU_HANDLER_SELECT), 0);
    EXPECT_EQ(gCurrentStateEngine, &gParentScreen);
    // X on round 3 removes it and the page is built again where it stands.
    Cursor(3);
    ScreenFrame(MENU_X);
    ASSERT_EQ(gEditedCustomCup.rounds.size(), 9u);
    // The third round, with 3 laps, is gone, and the one with 4 has moved up into its place.
    EXPECT_EQ(gEditedCustomCup.rounds[2].laps, 4);
    EXPECT_EQ(gMenu.currentPage, &gCupEditorPage);
    // Checked without waiting: the page is rebuilt in place and does not slide in again.
    EXPECT_EQ(gMenu.slideState, MENU_SLIDE_REST);
    EXPECT_EQ(gMenu.rowCount, 14);
    EXPECT_EQ(RowLabels()[3], L"3. Track 2 - 4 laps");
    EXPECT_EQ(gMenu.rows[10]->flags & ROW_SELECTABLE, ROW_SELECTABLE) << "Add track again";
    // One row fewer makes the menu lower, so it is centred again on the 480 high canvas.
    EXPECT_EQ(gMenu.y, std::floor((480.0f - gMenu.height) / 2.0f));
}

TEST_F(CupEditorTest, ASavedChampionshipIsRenamedAndSavedOverItsFile) {
    SaveFile("autumn.ktcup", Cup("Autumn", {Round("track_00")}));
    Open(&gViewCustomCupPage);
    Press(MENU_CONFIRM);
    ASSERT_EQ(gMenu.currentPage, &gCupEditorPage);
    ScreenFrame(MENU_CONFIRM);
    ASSERT_EQ(gCurrentStateEngine, &gEnterNameScreen);
    EXPECT_EQ(gTextEntry.prompt, L"Championship name");
    EXPECT_EQ(gTextEntry.maxLength, 24);
    EXPECT_EQ(gTextEntry.value, 0);
    EXPECT_STREQ(gTextEntry.text, "Autumn");
    ASSERT_NE(gTextEntry.callback, nullptr);
    // Calls what the text entry would call on completion instead of typing the name.
    gTextEntry.callback("Autumn Series");
    EXPECT_EQ(gEditedCustomCup.name, "Autumn Series");
    // The name screen was never closed, so the parent is entered by hand before the editor page is
    // opened again.
    gParentScreen.Enter(nullptr);
    Open(&gCupEditorPage);
    Cursor(CupEditorSaveRow(1));
    Press(MENU_CONFIRM);
    EXPECT_EQ(MessageText(), L"Championship saved successfully.");
    // Only the name inside the file changes; the file keeps the name it was loaded from.
    EXPECT_EQ(kstest::ReadWholeFile(dir_ / "cups" / "autumn.ktcup"), "KTCUP 2 \"Autumn Series\" 1 \"track_00\" 3 -2 0 0\n");
    EXPECT_FALSE(fs::exists(dir_ / "cups" / "cup-1.ktcup"));
}

TEST_F(CupEditorTest, SaveAndAddFailuresAreShownAndTheEditStays) {
    // A plain file stands where the folder's parent should be, so the folder cannot be created and
    // saving has to fail.
    dir_.write("plain", "a file");
    folder_.set((dir_ / "plain" / "cups").string());
    gEditedCustomCup = Cup("Kept", {Round("track_00", 5)});
    Open(&gCupEditorPage);
    Cursor(CupEditorSaveRow(1));
    // Capturing keeps the expected error output out of the test log; its text is not checked.
    testing::internal::CaptureStderr();
    Press(MENU_CONFIRM);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(MessageText(), L"Could not save championship.");
    EXPECT_EQ(std::wstring(gMessageBox.title), L"Custom championships");
    EXPECT_EQ(gMessageBox.confirmPrompt, nullptr);
    // A failed save records no file, so a later attempt is again the first save of this
    // championship.
    EXPECT_TRUE(gEditedCustomCup.filePath.empty());
    EXPECT_EQ(gEditedCustomCup.rounds[0].laps, 5);
    DismissMessage();
    EXPECT_EQ(gMenu.currentPage, &gCupEditorPage);

    // Three spaces are not an empty string, yet they do not count as a name. The cursor is still
    // on Save, so the next press tries again.
    gEditedCustomCup.name = "   ";
    Press(MENU_CONFIRM);
    EXPECT_EQ(MessageText(), L"Use a name (1-24 characters) and 1-10 tracks.");
    DismissMessage();

    // The tracks disappear while the editor is open, so the Add track row finds them missing only
    // when it is pressed.
    fs::remove_all(dir_ / "levels");
    Cursor(CupEditorAddRow(1));
    Press(MENU_CONFIRM);
    EXPECT_EQ(MessageText(), L"No race tracks installed.");
    EXPECT_EQ(gEditedCustomCup.rounds.size(), 1u);
}

// A championship whose track went after the scan: the cup list shows why and
// starts nothing (the error once ended the program).
TEST_F(CupEditorTest, TheCupListRefusesAChampionshipWhoseTrackWent) {
    SaveFile("spring.ktcup", Cup("Spring", {Round("track_02")}));
    gSession.gameMode = GAME_MODE_CHAMPIONSHIP;
    gMenuRaceOptions.cup = 0;
    gParentScreen.Push(&gOfflineCupScreen);
    ScreenFrame();
    Settle();
    // The list is built while the track still exists, so the row is offered and the problem
    // appears only on Select.
    ASSERT_EQ(RowLabels(), (std::vector<std::wstring>{L"Custom: < Spring >"}));
    fs::remove_all(dir_ / "levels" / "track_02");
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(MessageText(), L"Missing race track: track_02");
    EXPECT_EQ(std::wstring(gMessageBox.title), L"Custom championships");
    EXPECT_EQ(gMenuRaceOptions.cup, 0);
    // Slot 5 is where the championship would have been loaded; a refused one leaves it empty.
    EXPECT_EQ(gCups[5].roundCount, 0);
    EXPECT_EQ(gOfflineCupScreen.status, 0);
    // The track back before the list is built again: the same row then starts it.
    kstest::WriteLevel(dir_, "track_02");
    Settle();
    Press(MENU_BACK);
    ASSERT_TRUE(UntilCurrent(&gOfflineCupScreen));
    Settle();
    EXPECT_EQ(gOfflineCupScreen.status, 0) << "the row stays unaccepted";
    // The row looks for the track again at each press, so the earlier refusal does not stick.
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gMenuRaceOptions.cup, 5);
    EXPECT_EQ(gOfflineCupScreen.status, 1);
    // The round's folder track_02 was resolved to entry 2 of the level table.
    EXPECT_EQ(gCups[5].rounds[0].level, 2);
    EXPECT_EQ(gCustomCupTitle, L"Spring");
}

TEST_F(CupEditorTest, MessagesAreCutTo480Characters) {
    const std::wstring longText(600, L'x');
    ShowCustomCupMessage(longText.c_str(), nullptr);
    ASSERT_EQ(gCurrentStateEngine, &gMessageBox);
    // 600 characters go in and 480 remain, followed by the terminator that wcslen needs.
    EXPECT_EQ(std::wcslen(gMessageBox.text), 480u);
    EXPECT_EQ(gMessageBox.title, nullptr);
    EXPECT_EQ(std::wstring(gMessageBox.cancelPrompt), GetMenuText(530));
}

TEST(CupEditorLabels, ARoundRowNamesItsTrackVariantsAndLaps) {
    // The level table is global and this test has no fixture, so it resets the table before and
    // after itself.
    ResetLevelTable();
    std::swprintf(gLevelTable[3].displayName, LEVEL_NAME_SIZE, L"A Very Long Track Name Indeed");   // cut after "Name"
    EXPECT_EQ(FormatCupEditorRoundLabel(4, Round("track_03", 12, -2, 1, 1)), L"4. A Very Long Track Name (M) (R) - 12 laps");
    // A track that is not in the level table is shown by its folder name. The word "laps" does not
    // change for a single lap.
    EXPECT_EQ(FormatCupEditorRoundLabel(1, Round("nowhere", 1)), L"1. nowhere - 1 laps");
    ResetLevelTable();
}

} // namespace
