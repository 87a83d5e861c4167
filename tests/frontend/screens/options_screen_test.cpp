// The options screen and its settings pages against fakes of the shell's
// settings (video rows, bindings, the player settings file) on the track
// screens' small data folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "audio/audio_fixture.h"
#include "audio/audio_system.h"
#include "audio/mixer.h"
#include "audio/music.h"
#include "frontend/menu/labelled_rows.h"
#include "frontend/menu/message_pages.h"
#include "frontend/player_settings_values.h"
#include "frontend/screens/options_screen.h"
#include "frontend/screens/select_track_screen.h"
#include "frontend/screens/settings_services.h"
#include "frontend/screens/track_screen_fixture.h"

namespace {

using tracktest::gParentScreen;

// What the fake shell holds and what it was asked.
struct FAKE_SETTINGS {
    // Index 9 is the custom limit and 8 is the step just below it. One step right from this start
    // therefore brings up the Custom FPS row.
    int32_t fpsIndex = 8;
    int32_t customFps = 60;
    bool capture = false;
    bool pad = false;
    int32_t promptStyle = 0;
    int32_t desktopSaves = 0;
    int32_t resets = 0;
    std::vector<std::pair<uint32_t, bool>> captures;
    std::vector<std::pair<int32_t, int32_t>> changes;
    // Makes SavePlayerSettings throw before it counts, so playerSaves holds only the saves that
    // went through.
    bool saveFails = false;
    int32_t playerSaves = 0;
    // Backing store for the pointer that GetBindingLabel returns. The next call overwrites it, so
    // a caller has to copy the text before it asks for another action.
    std::wstring label;
};
// The service lambdas capture nothing and reach the fake's state through this global. SetUp
// replaces it whole, so counts and flags do not carry over between tests.
FAKE_SETTINGS gSettings;

// Fixed texts that do not follow ChangeVideoSetting: row 7 reads Unlimited even after the limit
// has moved. Tests that step a video row therefore check fpsIndex or customFps, not the label.
const wchar_t* const kVideoLabels[9] = {L"Renderer: Auto",      L"Window mode: Windowed", L"Resolution: 640 x 480",
                                        L"VSync: Off",          L"FPS counter: Off",      L"Anti-aliasing: Off",
                                        L"Texture filtering: Bilinear", L"FPS limit: Unlimited", L"Custom FPS: 60"};

// Stands in for the shell's services. Setters and actions only change or record something in
// gSettings, so a test can both steer what the pages read and see what they asked for.
const SETTINGS_SERVICES kFakeSettings = {
    .GetVideoSettingLabel = [](uint32_t row) { return row < 9 ? kVideoLabels[row] : L""; },
    .ChangeVideoSetting =
        [](int32_t row, int32_t direction) {
            gSettings.changes.push_back({row, direction});
            // Steps through ten values and wraps at both ends. Adding 9 is one step down without
            // going negative: 8 goes right to 9, 9 goes left to (9 + 9) % 10 = 8, and 0 goes left
            // to 9.
            if (row == 7) gSettings.fpsIndex = (gSettings.fpsIndex + (direction > 0 ? 1 : 9)) % 10;
            if (row == 8) gSettings.customFps += direction;
        },
    .GetFpsLimitIndex = [] { return gSettings.fpsIndex; },
    .GetCustomFpsLimit = [] { return gSettings.customFps; },
    .GetBindingLabel =
        [](uint32_t action) {
            // The text has the "label: value" form that the page splits at the colon, so with the
            // pad shown action 0 gives the value "Button A".
            gSettings.label = L"Action " + std::to_wstring(action) + (gSettings.pad ? L": Button A" : L": Key W");
            return gSettings.label.c_str();
        },
    .BeginBindingCapture = [](uint32_t action, bool pad) { gSettings.captures.push_back({action, pad}); },
    .IsBindingCaptureRunning = [] { return gSettings.capture; },
    .GetBindingsShowPad = [] { return gSettings.pad; },
    .SetBindingsShowPad = [](bool pad) { gSettings.pad = pad; },
    .GetPromptStyle = [] { return gSettings.promptStyle; },
    .SetPromptStyle = [](int32_t style) { gSettings.promptStyle = style; },
    .ResetDefaultBindings = [] { gSettings.resets++; },
    .SaveDesktopSettings =
        [] {
            gSettings.desktopSaves++;
            return true;
        },
    .SavePlayerSettings =
        [] {
            if (gSettings.saveFails) throw std::runtime_error("Cannot save frontend settings");
            gSettings.playerSaves++;
        },
};

// Runs the settings pages on the fake services. The services, player settings and backdrop choice
// are globals, so they are copied before each test and put back afterwards.
class OptionsTest : public tracktest::TrackScreenTest {
protected:
    void SetUp() override {
        TrackScreenTest::SetUp();
        // The copy must be taken before the fake table goes in, or TearDown would put the fake
        // back as the real one.
        savedServices_ = gSettingsServices;
        gSettingsServices = kFakeSettings;
        gSettings = FAKE_SETTINGS{};
        savedPlayer_ = gPlayerSettings;
        savedMode_ = gBackdropMode;
        savedTrack_ = gBackdropTrackName;
        gBackdropChangeRequested = false;
        // The pages are globals that keep their cursor and back link between tests. Clearing both
        // lets a test rely on starting at row 0 with no return page left over.
        for (MENU_PAGE* page : {&gOptionsPage, &gGameSettingsPage, &gAudioSettingsPage, &gVideoSettingsPage,
                                &gControllerSettingsPage, &gFrontendSettingsPage}) {
            page->cursor = 0;
            page->back = nullptr;
        }
    }
    void TearDown() override {
        // A test that stops at a failed ASSERT inside the track picker could leave these flags set
        // for the next one.
        gBackdropPickerActive = gBackdropTrackPickerActive = 0;
        gBackdropChangeRequested = false;
        gBackdropTrackName = savedTrack_;
        gBackdropMode = savedMode_;
        gPlayerSettings = savedPlayer_;
        // This fixture's values go back before the base TearDown runs, the reverse of the order in
        // SetUp.
        gSettingsServices = savedServices_;
        TrackScreenTest::TearDown();
    }
    // The options screen over the parent, resting on its first page.
    void EnterOptions() {
        gParentScreen.Push(&gOptionsScreen);
        Settle();
    }
    // Opens a page from the options page and lets it come to rest.
    void Open(MENU_PAGE* page) {
        ShowMenu(page);
        Settle();
        // A failed ASSERT leaves only this helper. The calling test runs on, so its own checks on
        // the page still get evaluated.
        ASSERT_EQ(gMenu.currentPage, page);
    }
    // Reads the shared row table, which holds whatever was last written for that row. The index is
    // not checked here.
    std::wstring Label(int32_t row) const { return gLabelledRows[row].label; }
    std::wstring Value(int32_t row) const { return gLabelledRows[row].value; }

private:
    SETTINGS_SERVICES savedServices_{};
    PLAYER_SETTINGS_VALUES savedPlayer_{};
    int savedMode_ = 0;
    std::string savedTrack_;
};

// Only the first colon splits, so "Time: 01:02" keeps "01:02" whole. Spaces after it are dropped,
// text without a colon becomes all label, and either side may end up empty.
TEST(LabelledRowTest, SplitsLabelAndValueAtTheFirstColon) {
    const struct {
        const wchar_t* text;
        const wchar_t* label;
        const wchar_t* value;
    } cases[] = {
        {L"Renderer: Auto", L"Renderer", L"Auto"},
        {L"FPS limit:    30", L"FPS limit", L"30"},
        {L"Time: 01:02", L"Time", L"01:02"},
        {L"Restore defaults", L"Restore defaults", L""},
        {L": alone", L"", L"alone"},
        {L"Empty:", L"Empty", L""},
    };
    for (const auto& c : cases) {
        // Every case writes the same row, so the empty results also prove that old text is
        // cleared: "Restore defaults" follows "01:02" and must leave no value behind.
        SetLabelledRowText(3, c.text);
        EXPECT_EQ(std::wstring(gLabelledRows[3].label), c.label) << c.text;
        EXPECT_EQ(std::wstring(gLabelledRows[3].value), c.value) << c.text;
    }
    const std::wstring tooLong(500, L'x');
    SetLabelledRowText(3, tooLong.c_str());
    // 500 characters are cut to the buffer size less one, which leaves room for the terminating
    // zero.
    EXPECT_EQ(std::wstring(gLabelledRows[3].label).size(), size_t(LABELLED_TEXT_SIZE - 1));
    SetLabelledRowText(LABELLED_ROW_MAX, L"Out: of range");   // nothing written, nothing read past the table
    SetLabelledRowText(-1, L"Out: of range");
}

TEST_F(OptionsTest, OptionsRowsOpenTheirPagesAndBackSavesAndReturns) {
    EnterOptions();
    ASSERT_EQ(gMenu.currentPage, &gOptionsPage);
    EXPECT_EQ(gMenu.rowCount, 5);
    EXPECT_EQ(menutest::gFake.cameraIndex, OPTIONS_CAMERA);
    MENU_PAGE* const pages[] = {&gGameSettingsPage, &gAudioSettingsPage, &gVideoSettingsPage,
                                &gControllerSettingsPage, &gFrontendSettingsPage};
    for (int32_t row = 0; row < 5; row++) {
        gOptionsPage.cursor = row;
        // Confirm only starts the change of page. Settle has to run before currentPage is checked
        // or the next key is sent.
        ScreenFrame(MENU_CONFIRM);
        Settle();
        EXPECT_EQ(gMenu.currentPage, pages[row]) << row;
        ScreenFrame(MENU_BACK);
        Settle();
        ASSERT_EQ(gMenu.currentPage, &gOptionsPage) << row;
    }
    // Five trips into a settings page and back have not saved anything. The one save comes when
    // Back leaves the options screen itself.
    EXPECT_EQ(gSettings.playerSaves, 0);
    ScreenFrame(MENU_BACK);
    EXPECT_EQ(gSettings.playerSaves, 1);
    EXPECT_EQ(gCurrentStateEngine, &gParentScreen);
    EXPECT_EQ(gOptionsScreen.status, -1);
}

TEST_F(OptionsTest, FailedSaveShowsTheMessageAndTheGameGoesOn) {
    EnterOptions();
    gSettings.saveFails = true;
    // A changed value shows that the failed save does not roll the settings back.
    gPlayerSettings.speed_units = 3;
    ScreenFrame(MENU_BACK);
    EXPECT_EQ(gOptionsScreen.status, -1);
    ASSERT_EQ(gCurrentStateEngine, &gMessageBox);
    EXPECT_EQ(std::wstring(gMessageBox.text), L"Cannot save frontend settings");
    // The options screen has already been left when the message appears, so closing the box leads
    // to the parent and not back to options.
    EXPECT_EQ(gMessageBox.previous, &gParentScreen);
    EXPECT_EQ(gPlayerSettings.speed_units, 3);   // kept for the save at shutdown
    Settle();
    ScreenFrame(MENU_CONFIRM);
    Settle();
    EXPECT_EQ(gCurrentStateEngine, &gParentScreen);
}

TEST_F(OptionsTest, GameSettingsRowsEditTheirSettings) {
    gPlayerSettings = PLAYER_SETTINGS_VALUES{};   // the horizontal split: its HUD row is there
    EnterOptions();
    Open(&gGameSettingsPage);
    // Speed Units, Route arrows, Arrow color, HUD color, Rocket camera, HUD Scale, Center HUD,
    // Startup intro, Yaw-feedback steering, Split screen, Split screen HUD.
    ASSERT_EQ(gMenu.rowCount, 11);
    // The drawn labels and values are collected by the menu fake, so a frame has to be drawn
    // before they can be looked up.
    ScreenFrame();
    for (const wchar_t* label : {L"Route arrows", L"Arrow color", L"HUD color", L"Rocket camera", L"Startup intro",
                                 L"Yaw-feedback steering", L"Split screen", L"Split screen HUD"})
        EXPECT_TRUE(Drew(label)) << label;
    int onValues = 0;
    for (const menutest::DRAWN_VALUE& v : menutest::gFake.values) onValues += v.text == L"On";
    EXPECT_EQ(onValues, 4);   // route arrows, rocket camera, startup intro, steering assist
    // The cursor is on row 0 from SetUp. Right gives 1, the first Left gives 0 and the second
    // stays at 0, so this row stops at its low end instead of wrapping.
    ScreenFrame(MENU_RIGHT);
    EXPECT_EQ(gPlayerSettings.speed_units, 1);
    ScreenFrame(MENU_LEFT);
    ScreenFrame(MENU_LEFT);
    EXPECT_EQ(gPlayerSettings.speed_units, 0);
    // Each step holds a pointer into gPlayerSettings, so the value is read after the key has
    // acted. The steps build on each other: row 7 gets Left twice and goes to 0 and then back to
    // 1, which shows that a switch flips in either direction.
    struct Step {
        int32_t row, action;
        const int32_t* setting;
        int32_t value;
    } steps[] = {
        {1, MENU_LEFT, &gPlayerSettings.route_arrows, 0},
        {2, MENU_LEFT, &gPlayerSettings.route_arrow_color, 1},
        {3, MENU_RIGHT, &gPlayerSettings.hud_color, 1},
        {4, MENU_LEFT, &gPlayerSettings.rocket_camera, 0},
        {5, MENU_RIGHT, &gPlayerSettings.hud_scale, 105},
        {7, MENU_LEFT, &gPlayerSettings.startup_intro, 0},
        {7, MENU_LEFT, &gPlayerSettings.startup_intro, 1},
        {8, MENU_LEFT, &gPlayerSettings.yaw_feedback_steering, 0},
        {10, MENU_RIGHT, &gPlayerSettings.split_screen_hud_layout, 1},
    };
    for (const Step& step : steps) {
        // The cursor is placed directly, so a step does not depend on where the previous one left
        // it.
        gGameSettingsPage.cursor = step.row;
        ScreenFrame(step.action);
        EXPECT_EQ(*step.setting, step.value) << "row " << step.row;
    }
    EXPECT_GE(gMenu.valueWidth, 110.0f);
}

// Level 13 is the frontend level. It has one row more than level 0, yet the last row is the same
// in both, so the extra one sits above it and row numbers below it shift.
TEST_F(OptionsTest, AudioPageHasTheMusicSwitchOnlyOnTheFrontendLevel) {
    for (const int32_t level : {13, 0}) {
        gSession.levelIndex = level;
        ShowMenu(&gAudioSettingsPage);
        SettleMenu();
        EXPECT_EQ(gMenu.rowCount, level == 13 ? 3 : 2) << level;
        EXPECT_EQ(gMenu.rows[gMenu.rowCount - 1]->textId, 101);
        EXPECT_EQ(gAudioSettingsPage.cursor, 0);
        // Closing the menu makes the next pass open the page afresh, with the row count for its
        // own level.
        ShowMenu(nullptr);
        SettleMenu();
    }
}

TEST_F(OptionsTest, CustomLimitAddsItsRowAndLeavingItPullsTheCursorIn) {
    EnterOptions();
    Open(&gVideoSettingsPage);
    ASSERT_EQ(gMenu.rowCount, 8);
    EXPECT_EQ(Label(0), L"Renderer");
    EXPECT_EQ(Value(7), L"Unlimited");
    EXPECT_LE(gMenu.valueWidth, 280.0f);
    gVideoSettingsPage.cursor = 7;
    // Taken before the step, so that the growth by one row of 20 can be checked in the very frame
    // that adds it.
    const float height = gMenu.height;
    ScreenFrame(MENU_RIGHT);
    EXPECT_EQ(gSettings.fpsIndex, 9);
    EXPECT_EQ(gMenu.rowCount, 9);
    EXPECT_EQ(gMenu.height, height + 20.0f);   // at once, without a slide
    EXPECT_EQ(gMenu.slideState, MENU_SLIDE_REST);
    ScreenFrame(MENU_DOWN);
    EXPECT_TRUE(IsCustomFpsRowSelected(&gMenu));
    // On row 8 the fake adds the direction to the custom limit: 60 + 1 = 61.
    ScreenFrame(MENU_RIGHT);
    EXPECT_EQ(gSettings.customFps, 61);
    // The limit leaves custom while the cursor stands on the custom row.
    ScreenFrame(MENU_BACK);
    Settle();
    // Changed behind the page's back while its cursor still holds 8. Reopening finds only rows 0
    // to 7 and must pull the cursor to 7.
    gSettings.fpsIndex = 0;
    Open(&gVideoSettingsPage);
    EXPECT_EQ(gMenu.rowCount, 8);
    EXPECT_EQ(gVideoSettingsPage.cursor, 7);
    EXPECT_FALSE(IsCustomFpsRowSelected(&gMenu));
    // And from the limit row itself.
    gSettings.fpsIndex = 8;
    ScreenFrame(MENU_RIGHT);
    ScreenFrame(MENU_DOWN);
    ASSERT_EQ(gVideoSettingsPage.cursor, 8);
    // Row 7 is the limit itself. Left takes it from 9 to 8, so the custom row below disappears
    // while the cursor stays where it is.
    gVideoSettingsPage.cursor = 7;
    ScreenFrame(MENU_LEFT);
    EXPECT_EQ(gMenu.rowCount, 8);
    EXPECT_EQ(gVideoSettingsPage.cursor, 7);
}

TEST_F(OptionsTest, VideoCheckPassesAndNamesWhatFails) {
    EnterOptions();
    Open(&gVideoSettingsPage);
    // The check steps the limit as part of its work, so the page must be back at row 0 with eight
    // rows when it returns.
    EXPECT_NO_THROW(TestVideoMenu());
    EXPECT_EQ(gVideoSettingsPage.cursor, 0);
    EXPECT_EQ(gMenu.rowCount, 8);

    SETTINGS_SERVICES broken = kFakeSettings;
    // The limit row still works but changes to row 8 are dropped. The custom row appears and its
    // value never moves, so the check gets as far as that row before it throws.
    broken.ChangeVideoSetting = [](int32_t row, int32_t direction) {
        if (row == 7) gSettings.fpsIndex = (gSettings.fpsIndex + (direction > 0 ? 1 : 9)) % 10;
    };
    gSettingsServices = broken;
    try {
        TestVideoMenu();
        // Reached only when nothing was thrown. Without it a check that wrongly passes would go
        // unnoticed.
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Custom FPS row input failed");
    }
    // The failed check broke off with the limit possibly still stepped, so services and index are
    // both reset before the next case. That case then fails only because another page is showing.
    gSettingsServices = kFakeSettings;
    gSettings.fpsIndex = 8;
    ShowMenu(&gOptionsPage);
    Settle();
    try {
        TestVideoMenu();
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Video menu order failed");
    }
}

TEST_F(OptionsTest, ControllerPageIsDeafDuringACapture) {
    EnterOptions();
    Open(&gControllerSettingsPage);
    ASSERT_EQ(gMenu.rowCount, CONTROLLER_ROW_COUNT);
    EXPECT_EQ(Value(CONTROLLER_ROW_DEVICE), L"Keyboard");
    gControllerSettingsPage.cursor = 3;
    ScreenFrame(MENU_CONFIRM);
    ASSERT_EQ(gSettings.captures.size(), 1u);
    // Row 3 captures action 2, and further down the row ten past the first binding captures action
    // 10: the action is the row less CONTROLLER_ROW_FIRST_BINDING. The flag is false for the
    // keyboard and true for the pad.
    EXPECT_EQ(gSettings.captures[0], std::make_pair(2u, false));

    // Set by hand, because the fake's BeginBindingCapture only records the request and does not
    // start anything.
    gSettings.capture = true;
    for (const int32_t action : {MENU_BACK, MENU_LEFT, MENU_RIGHT, MENU_UP, MENU_CONFIRM}) {
        ScreenFrame(action);
        // During a capture any key may be the one being bound, so Back must not ask for another
        // page and no arrow may move the cursor.
        EXPECT_EQ(gMenu.requestedPage, &gControllerSettingsPage) << action;
        EXPECT_EQ(gControllerSettingsPage.cursor, 3) << action;
    }
    gControllerSettingsPage.cursor = CONTROLLER_ROW_DEVICE;
    ScreenFrame(MENU_RIGHT);
    EXPECT_FALSE(gSettings.pad);
    EXPECT_EQ(gSettings.captures.size(), 1u);

    // The same key on the same row now switches the device, which shows that it was the running
    // capture that held it back.
    gSettings.capture = false;
    ScreenFrame(MENU_RIGHT);
    EXPECT_TRUE(gSettings.pad);
    EXPECT_EQ(Value(CONTROLLER_ROW_DEVICE), L"Controller");   // the draw refreshes at once
    EXPECT_EQ(Value(CONTROLLER_ROW_FIRST_BINDING), L"Button A");
    gControllerSettingsPage.cursor = CONTROLLER_ROW_FIRST_BINDING + 10;
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gSettings.captures.back(), std::make_pair(10u, true));
}

TEST_F(OptionsTest, PromptStyleWrapsAndRestoreDefaultsResets) {
    EnterOptions();
    Open(&gControllerSettingsPage);
    gControllerSettingsPage.cursor = CONTROLLER_ROW_PROMPTS;
    ScreenFrame(MENU_LEFT);
    // Left from style 0 wraps to 4, the last one, and Right from 4 wraps to 0.
    EXPECT_EQ(gSettings.promptStyle, 4);
    EXPECT_EQ(Value(CONTROLLER_ROW_PROMPTS), L"Steam Deck");
    ScreenFrame(MENU_RIGHT);
    EXPECT_EQ(gSettings.promptStyle, 0);
    // One save for each of the two steps; the prompt style does not wait for the screen to close.
    EXPECT_EQ(gSettings.desktopSaves, 2);
    gControllerSettingsPage.cursor = CONTROLLER_ROW_RESTORE;
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gSettings.resets, 1);
}

TEST(BackdropModeTest, StepsInTheOrderFrontendRaceTrackRandomFrontendRandomRaceTrack) {
    const int32_t order[] = {0, 2, 1, 3};
    // Neighbours are found by position in the table, with + 3 as one step back modulo 4. For i = 0
    // the mode after 0 is 2 and the one before it is 3.
    for (int32_t i = 0; i < 4; i++) {
        EXPECT_EQ(StepBackdropMode(order[i], 1), order[(i + 1) % 4]) << order[i];
        EXPECT_EQ(StepBackdropMode(order[i], -1), order[(i + 3) % 4]) << order[i];
    }
    EXPECT_EQ(StepBackdropMode(7, 1), 2);   // an unknown mode counts as the first
}

TEST_F(OptionsTest, FrontendPageShowsTheSecondRowOnlyForAChosenBackdrop) {
    gBackdropMode = 0;
    EnterOptions();
    Open(&gFrontendSettingsPage);
    ASSERT_EQ(gMenu.rowCount, 2);
    // The second row changes its name with the mode: "Frontend track" in mode 0 and "Track" in
    // mode 2. Modes 1 and 3 pick at random and have no second row.
    EXPECT_EQ(Label(1), L"Frontend track");
    const int32_t expected[] = {1, 1, 2, 2};   // after 2 the rows of 1, 3, 0, then 2
    ScreenFrame(MENU_RIGHT);
    EXPECT_EQ(gBackdropMode, 2);
    EXPECT_EQ(Label(1), L"Track");
    for (int32_t i = 0; i < 4; i++) {
        ScreenFrame(MENU_RIGHT);
        EXPECT_EQ(gMenu.rowCount, expected[i]) << i;
        // The box has its new width in the same frame as the new rows, without a slide in between.
        EXPECT_EQ(gMenu.width, gMenu.measuredWidth) << i;
    }
    EXPECT_EQ(gBackdropMode, 2);
    ScreenFrame(MENU_LEFT);
    EXPECT_EQ(gBackdropMode, 0);
    // Reopened in a random mode, a cursor left on the second row comes back inside.
    gFrontendSettingsPage.cursor = 1;
    ScreenFrame(MENU_BACK);
    Settle();
    gBackdropMode = 3;
    Open(&gFrontendSettingsPage);
    EXPECT_EQ(gMenu.rowCount, 1);
    EXPECT_EQ(gFrontendSettingsPage.cursor, 0);
}

TEST_F(OptionsTest, CancelledPickerKeepsTheBackdropAndRestoresTheChoices) {
    gBackdropMode = 2;
    gBackdropTrackName = "track_02";
    // The picker changes the session and race choices while it runs. These values differ from what
    // it sets, so the checks at the end can tell a real restore from a lucky match.
    gSession.gameMode = GAME_MODE_TIME_TRIAL;
    gSession.randomTracks = 1;
    gSession.levelIndex = 13;
    gMenuRaceOptions.track = 0;
    gMenuRaceOptions.mirror = 1;
    gMenuRaceOptions.laps = 7;
    EnterOptions();
    Open(&gFrontendSettingsPage);
    gFrontendSettingsPage.cursor = 1;
    ScreenFrame(MENU_CONFIRM);
    ASSERT_EQ(gCurrentStateEngine, &gSelectTrackScreen);
    EXPECT_EQ(gBackdropTrackPickerActive, 1);
    EXPECT_EQ(gSession.gameMode, GAME_MODE_SINGLE_RACE);
    EXPECT_EQ(gSession.randomTracks, 0);
    Settle();
    EXPECT_EQ(gMenuRaceOptions.track, 2);   // preset to the configured backdrop track
    // Moves the choice off the preset track, so that Back has something to discard.
    ScreenFrame(MENU_RIGHT);
    ScreenFrame(MENU_BACK);
    ASSERT_EQ(gCurrentStateEngine, &gOptionsScreen);
    Settle();
    EXPECT_EQ(gMenu.currentPage, &gFrontendSettingsPage);
    EXPECT_EQ(gBackdropTrackName, "track_02");
    EXPECT_FALSE(gBackdropChangeRequested);
    EXPECT_EQ(gBackdropTrackPickerActive, 0);
    EXPECT_EQ(gSession.gameMode, GAME_MODE_TIME_TRIAL);
    EXPECT_EQ(gSession.randomTracks, 1);
    EXPECT_EQ(gSession.levelIndex, 13);
    EXPECT_EQ(gMenuRaceOptions.track, 0);
    EXPECT_EQ(gMenuRaceOptions.mirror, 1);
    EXPECT_EQ(gMenuRaceOptions.laps, 7);
    // The selected path has to return together with the track index, or the two would name
    // different tracks.
    EXPECT_STREQ(gSelectedTrackPath, "D:\\levels\\track_00");
    // Back on the page goes to Options, not to the track screen's page.
    ScreenFrame(MENU_BACK);
    Settle();
    EXPECT_EQ(gMenu.currentPage, &gOptionsPage);
}

TEST_F(OptionsTest, AcceptedPickerStoresTheTrackAndAsksForTheBackdrop) {
    gBackdropMode = 2;
    gBackdropTrackName = "track_00";
    EnterOptions();
    Open(&gFrontendSettingsPage);
    gFrontendSettingsPage.cursor = 1;
    ScreenFrame(MENU_CONFIRM);
    Settle();
    // One step right from track_00 lands on track_02 in the small data folder.
    ScreenFrame(MENU_RIGHT);
    ScreenFrame(MENU_CONFIRM);
    ScreenFrame();
    EXPECT_EQ(gBackdropTrackName, "track_02");
    EXPECT_EQ(gPlayerSettings.frontend_track_mirror, 0);
    EXPECT_TRUE(gBackdropChangeRequested);
    // The accepted track goes to the backdrop only. The race choice returns to 0 just as it does
    // after a cancel.
    EXPECT_EQ(gMenuRaceOptions.track, 0);
}

} // namespace

namespace {

// The loudest sample of the next `buffers` buffers mixed from gAudio.
int MixedPeak(int buffers) {
    int16_t pcm[kAudioBufferFrames * kAudioOutputChannels];
    int peak = 0;
    for (int b = 0; b < buffers; b++) {
        MixAudioBuffer(gAudio, pcm);
        // Widened to int first, since the size of -32768 does not fit in 16 bits.
        for (const int16_t sample : pcm) peak = std::max(peak, std::abs(int(sample)));
    }
    return peak;
}

TEST_F(OptionsTest, EffectsVolumeSilencesTheClicksAtOnceAndBringsThemBack) {
    gSession.levelIndex = 13;
    gPlayerSettings.sfx_volume = 10;
    ShowMenu(&gAudioSettingsPage);
    SettleMenu();
    // Runs out anything still sounding from opening the page, so the next peak comes from the
    // click alone.
    MixedPeak(4);
    // Up moves the cursor off the volume row, so it is put back on row 2 before each change of
    // volume.
    gAudioSettingsPage.cursor = 2;
    Frame(MENU_UP);   // a click at 10 %
    EXPECT_GT(MixedPeak(2), 0);
    gAudioSettingsPage.cursor = 2;
    Frame(MENU_LEFT);   // to 0 %: its own click is already silent
    ASSERT_EQ(gPlayerSettings.sfx_volume, 0);
    EXPECT_EQ(MixedPeak(2), 0);
    Frame(MENU_UP);
    EXPECT_EQ(MixedPeak(2), 0);
    gAudioSettingsPage.cursor = 2;
    // Ten steps of 10 bring the volume from 0 to 100.
    for (int i = 0; i < 10; i++) Frame(MENU_RIGHT);
    ASSERT_EQ(gPlayerSettings.sfx_volume, 100);
    // Each of those steps can click at its own volume. They are mixed away so that the next peak
    // measures a click at full volume.
    MixedPeak(2);
    Frame(MENU_UP);
    const int full = MixedPeak(2);
    EXPECT_GT(full, 500);
}

TEST_F(OptionsTest, InGameMusicOffMutesTheTrack) {
    gSession.levelIndex = 13;
    gPlayerSettings.sfx_volume = 0;   // no clicks in the way
    gPlayerSettings.music_enabled = 1;
    const int32_t savedState = gMusicState;
    gMusicState = 2;
    AudioSystemImpl& impl = *gAudio->impl;
    // A generated wave is put straight in as the decoded music, so the test needs no music file.
    impl.decodedMusic = kstest::CosineSample(441.0, 8000.0, 4410);
    impl.musicFramesLeft = -1.0;
    ShowMenu(&gAudioSettingsPage);
    SettleMenu();
    EXPECT_GT(MixedPeak(2), 1000);
    // The cursor is still on row 0, which is the music switch on this level. Left turns it off and
    // moves the music state from 2 to 1; Right takes it back to 2.
    Frame(MENU_LEFT);
    EXPECT_EQ(gPlayerSettings.music_enabled, 0);
    EXPECT_EQ(gMusicState, 1);
    MixedPeak(1);   // the mixer hands each buffer out one buffer later
    // Exactly zero can be expected only because the effects volume is 0 too; a click from the key
    // would show up here.
    EXPECT_EQ(MixedPeak(2), 0);
    Frame(MENU_RIGHT);
    EXPECT_EQ(gMusicState, 2);
    MixedPeak(1);
    EXPECT_GT(MixedPeak(2), 1000);
    // The fixture does not keep gMusicState, so the test restores it. It uses only EXPECT checks,
    // which do not end the test early, so a failed one still gets here.
    gMusicState = savedState;
}

} // namespace
