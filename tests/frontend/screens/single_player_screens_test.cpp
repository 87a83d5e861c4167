// The screens of the single-player flow on the track fixture's data folder:
// the game modes offered, the driving modes (three in Battle Tag), the cups
// (a locked one greyed and silent) and the race settings (limits, and the
// rating row that "Bots use player car" removes).
#include <string>
#include <vector>

#include "frontend/player_settings_values.h"
#include "frontend/screens/difficulty_screen.h"
#include "frontend/screens/offline_cup_screen.h"
#include "frontend/screens/offline_mode_screen.h"
#include "frontend/screens/race_settings_screen.h"
#include "frontend/screens/track_screen_fixture.h"
#include "race/progress_flags.h"

namespace {

using menutest::gFake;
using tracktest::gParentScreen;

// Shared setup for the tests of the single-player screens. SetUp saves the settings, cups,
// progress and stock progress rule that the tests overwrite, then starts each test with blank cups
// and the rule off. Open brings a screen up over the parent screen, and RowLabels reads back the
// menu that the screen built. TearDown puts the saved globals back.
class SinglePlayerScreens : public tracktest::TrackScreenTest {
protected:
    void SetUp() override {
        TrackScreenTest::SetUp();
        savedSettings_ = gPlayerSettings;
        // The bound of 6 must match savedCups_ and the loop in TearDown. The range loop below
        // blanks every element of gCups, so these sizes have to change together with that array.
        for (int i = 0; i < 6; i++) savedCups_[i] = gCups[i];
        savedProgress_ = gGameProgress;
        savedRule_ = gStockProgressActive;
        for (CUP& cup : gCups) cup = CUP{};
        gStockProgressActive = 0;
    }
    // Restores the globals in the reverse order of saving, and runs the base TearDown last,
    // mirroring SetUp.
    void TearDown() override {
        gStockProgressActive = savedRule_;
        gGameProgress = savedProgress_;
        for (int i = 0; i < 6; i++) gCups[i] = savedCups_[i];
        gPlayerSettings = savedSettings_;
        TrackScreenTest::TearDown();
    }
    // Pushes the screen from the parent, runs one frame and lets the menu settle. The final
    // TakeSounds discards whatever opening the screen played, so a later check hears only the
    // test's own input.
    void Open(CUIStateEngine* screen) {
        gParentScreen.Push(screen);
        ScreenFrame();
        SettleMenu();
        TakeSounds();
    }
    // A textId of zero or more is looked up in the menu texts; a negative one means that the row's
    // data is the label itself. A null text becomes an empty label, so the result has one entry
    // per row and its size can stand for the row count.
    std::vector<std::wstring> RowLabels() const {
        std::vector<std::wstring> labels;
        for (int32_t i = 0; i < gMenu.rowCount; i++) {
            const MENU_ROW* row = gMenu.rows[i];
            const wchar_t* text = row->textId >= 0 ? GetMenuText(row->textId) : static_cast<const wchar_t*>(row->data);
            labels.push_back(text ? text : L"");
        }
        return labels;
    }

private:
    PLAYER_SETTINGS_VALUES savedSettings_{};
    CUP savedCups_[6]{};
    GAME_PROGRESS savedProgress_{};
    int32_t savedRule_ = 0;
};

TEST_F(SinglePlayerScreens, TheModeListOffersWhatTheContentAllows) {
    Open(&gOfflineModeScreen);
    EXPECT_EQ(std::wstring(gMenu.title), L"Select Race");
    // No cup has rounds and no Tindrel car is installed.
    EXPECT_EQ(RowLabels(), (std::vector<std::wstring>{L"Single Race", L"Time Trial", L"Practice", L"Stunt Arena"}));
    EXPECT_EQ(gFake.cameraMoves.front(), 14);
    // One cup with one round is enough to bring Championship into the list, as the second entry.
    gCups[2].roundCount = 1;
    gCups[2].rounds[0].level = 2;
    // The first Open was never confirmed or cancelled, so the parent is entered again before the
    // screen is pushed a second time.
    gParentScreen.Enter(nullptr);
    Open(&gOfflineModeScreen);
    EXPECT_EQ(gOfflineModes, (std::vector<int32_t>{GAME_MODE_SINGLE_RACE, GAME_MODE_CHAMPIONSHIP, GAME_MODE_TIME_TRIAL,
                                                   GAME_MODE_PRACTICE, GAME_MODE_STUNT_ARENA}));
    // Stunt Arena chooses the arena at once.
    gOfflineModePage.cursor = 4;
    // Both switches start at 1 so that the zeros expected below can only come from confirming the
    // mode.
    gSession.randomCars = gSession.randomTracks = 1;
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gSession.gameMode, GAME_MODE_STUNT_ARENA);
    EXPECT_EQ(gMenuRaceOptions.track, 15);
    EXPECT_EQ(gSession.randomCars, 0);
    EXPECT_EQ(gSession.randomTracks, 0);
    EXPECT_EQ(gOfflineModeScreen.status, 1);
    EXPECT_EQ(gCurrentStateEngine, &gParentScreen);
}

TEST_F(SinglePlayerScreens, BattleTagOffersThreeDrivingModes) {
    struct Case {
        int32_t gameMode;
        int32_t stored;
        size_t rows;
        // The expected cursor is a row index, not a mode value. The same stored mode sits on row 3
        // of four but on row 2 of three, because the row left out lies above it.
        int32_t cursor;
    } cases[] = {
        {GAME_MODE_SINGLE_RACE, PHYSICS_MODE_RIREZA, 4, 3},
        {GAME_MODE_BATTLE_TAG, PHYSICS_MODE_RIREZA, 3, 2},
        {GAME_MODE_BATTLE_TAG, PHYSICS_MODE_SIMULATION, 3, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.gameMode * 10 + c.stored);
        gSession.gameMode = c.gameMode;
        // The stored mode has to be set before Open, since the cursor checked below is placed from
        // it.
        gPlayerSettings.mode = c.stored;
        InitMenu(gMenu);
        gParentScreen.Enter(nullptr);
        Open(&gSelectDifficultyScreen);
        EXPECT_EQ(std::wstring(gMenu.title), L"Mode");
        EXPECT_EQ(RowLabels().size(), c.rows);
        EXPECT_EQ(gDifficultyPage.cursor, c.cursor);
        ScreenFrame(MENU_BACK);
        EXPECT_EQ(gSelectDifficultyScreen.status, -1);
    }
}

TEST_F(SinglePlayerScreens, TheHighlightedDrivingModeTakesEffectAndIsDescribed) {
    gSession.gameMode = GAME_MODE_SINGLE_RACE;
    gPlayerSettings.mode = PHYSICS_MODE_ARCADE;
    Open(&gSelectDifficultyScreen);
    ScreenFrame(MENU_DOWN);
    ScreenFrame();
    EXPECT_EQ(gPlayerSettings.mode, PHYSICS_MODE_CONSOLE);
    // Counting the matches makes a description drawn twice fail. If none is drawn, the checks
    // inside the loop never run and the count of 0 fails instead.
    int32_t descriptions = 0;
    for (const menutest::DRAWN_TEXT& t : gFake.texts)
        if (t.text == L"Full Speed; Simple Collision") {
            descriptions++;
            EXPECT_EQ(t.colour, MENU_COLOUR_VALUE);
            EXPECT_EQ(t.y, gMenu.y + 150.0f);
        }
    EXPECT_EQ(descriptions, 1);
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gSelectDifficultyScreen.status, 1);
    EXPECT_EQ(gPlayerSettings.mode, PHYSICS_MODE_CONSOLE);
}

// Cup 1 is open, cup 2 locked until cup 1's levels are won; cup 3's level is
// missing.
TEST_F(SinglePlayerScreens, ALockedCupIsGreyedAndSilent) {
    for (int32_t cup : {1, 2, 3}) {
        gCups[cup].roundCount = 1;
        gCups[cup].rounds[0].level = cup == 3 ? 5 : 0;
    }
    // The fixture turns this rule off; with it on and the progress empty, cup 2 is locked.
    gStockProgressActive = 1;
    gGameProgress = GAME_PROGRESS{};
    gMenuRaceOptions.cup = 0;
    Open(&gOfflineCupScreen);
    EXPECT_EQ(std::wstring(gMenu.title), L"Select Cup");
    // The list maps rows to cup numbers: row 0 is cup 1 and row 1 is cup 2.
    EXPECT_EQ(gOfflineCups, (std::vector<int32_t>{1, 2}));
    ASSERT_EQ(gMenu.rowCount, 2);
    EXPECT_EQ(gMenu.rows[0]->flags & ROW_ENABLED, ROW_ENABLED);
    // Masking both flags shows that the cursor may rest on the locked row although it is not
    // enabled.
    EXPECT_EQ(gMenu.rows[1]->flags & (ROW_SELECTABLE | ROW_ENABLED), ROW_SELECTABLE);
    EXPECT_GE(gMenu.labelWidth, 430.0f);
    ScreenFrame(MENU_DOWN);
    EXPECT_EQ(gOfflineCupPage.cursor, 1);
    EXPECT_EQ(gFake.cameraIndex, 7);
    // Drops the sound of moving down, so the empty check after the confirm covers the confirm
    // alone.
    TakeSounds();
    ScreenFrame(MENU_CONFIRM);
    EXPECT_TRUE(TakeSounds().empty());
    EXPECT_EQ(gCurrentStateEngine, &gOfflineCupScreen);
    EXPECT_EQ(gMenuRaceOptions.cup, 0);
    ScreenFrame(MENU_UP);
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gMenuRaceOptions.cup, 1);
    EXPECT_EQ(gOfflineCupScreen.status, 1);
}

TEST_F(SinglePlayerScreens, RaceSettingsStopAtTheirLimits) {
    gPlayerSettings.single_same_car = 0;
    gMenuRaceOptions.cars = 15;
    gMenuRaceOptions.laps = 2;
    Open(&gSingleRaceSettingsScreen);
    EXPECT_EQ(std::wstring(gMenu.title), L"Race Settings");
    EXPECT_EQ(gRaceSettingsPage.cursor, RACE_SETTING_CONTINUE);
    // Setting constants serve as row indices here because single_same_car is 0 and the rating row
    // is present.
    gRaceSettingsPage.cursor = RACE_SETTING_CARS;
    for (int i = 0; i < 3; i++) ScreenFrame(MENU_RIGHT);
    EXPECT_EQ(gMenuRaceOptions.cars, 16);
    // From 16, fourteen steps reach 2, so the last six push against the limit. Likewise, 19 of the
    // 25 steps below take the laps from 1 to 20.
    for (int i = 0; i < 20; i++) ScreenFrame(MENU_LEFT);
    EXPECT_EQ(gMenuRaceOptions.cars, 2);
    gRaceSettingsPage.cursor = RACE_SETTING_LAPS;
    for (int i = 0; i < 3; i++) ScreenFrame(MENU_LEFT);
    EXPECT_EQ(gMenuRaceOptions.laps, 1);
    for (int i = 0; i < 25; i++) ScreenFrame(MENU_RIGHT);
    EXPECT_EQ(gMenuRaceOptions.laps, 20);
    gRaceSettingsPage.cursor = RACE_SETTING_PICKUPS;
    const int32_t pickups = gMenuRaceOptions.pickups;
    ScreenFrame(MENU_LEFT);
    EXPECT_EQ(gMenuRaceOptions.pickups, !pickups);
    // Select on a value row moves on; left and right on "Continue" are not taken.
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gRaceSettingsPage.cursor, RACE_SETTING_SAME_CAR);
    gRaceSettingsPage.cursor = RACE_SETTING_CONTINUE;
    TakeSounds();
    ScreenFrame(MENU_LEFT);
    EXPECT_TRUE(TakeSounds().empty());
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gSingleRaceSettingsScreen.status, 1);
    EXPECT_EQ(gFake.cameraMoves.front(), 4);
}

TEST_F(SinglePlayerScreens, BotsUsePlayerCarRemovesTheRatingRowAndKeepsTheCursor) {
    gPlayerSettings.single_same_car = 0;
    Open(&gSingleRaceSettingsScreen);
    EXPECT_EQ(gMenu.rowCount, 7);
    // Each row adds 20 to the height: seven rows make 140, and six make 120 once the rating row
    // goes.
    EXPECT_EQ(gMenu.height, 140.0f);
    EXPECT_EQ(gMenu.width, 520.0f);
    gRaceSettingsPage.cursor = RACE_SETTING_SAME_CAR;
    ScreenFrame(MENU_RIGHT);
    EXPECT_EQ(gPlayerSettings.single_same_car, 1);
    EXPECT_EQ(gMenu.rowCount, 6);
    EXPECT_EQ(gMenu.height, 120.0f);
    EXPECT_EQ(gMenu.measuredHeight, 120.0f);
    EXPECT_EQ(gRaceSettingsPage.fixedHeight, 120.0f);
    // The removed row lies below the cursor, so the index still points at the same setting.
    EXPECT_EQ(gRaceSettingsPage.cursor, RACE_SETTING_SAME_CAR);
    for (int32_t i = 0; i < gMenu.rowCount; i++) EXPECT_NE(GetRaceSettingOfRow(gMenu.rows[i]), RACE_SETTING_RATING);
    ScreenFrame(MENU_DOWN);   // past the spacer to "Continue"
    // Rows after the removed one have moved up, so the setting is read from the row instead of
    // comparing the cursor with the constant.
    EXPECT_EQ(GetRaceSettingOfRow(gMenu.rows[gRaceSettingsPage.cursor]), RACE_SETTING_CONTINUE);
    ScreenFrame(MENU_UP);
    ScreenFrame(MENU_LEFT);
    EXPECT_EQ(gPlayerSettings.single_same_car, 0);
    EXPECT_EQ(gMenu.rowCount, 7);
    EXPECT_EQ(gMenu.height, 140.0f);
    EXPECT_EQ(GetRaceSettingOfRow(gMenu.rows[RACE_SETTING_RATING]), RACE_SETTING_RATING);
    // The highlighted setting shows its arrows beside its value.
    ScreenFrame();
    // The two arrows are separate texts: the right one is joined to the value, the left one stands
    // at its own x. Each flag gathers matches over all drawn texts, so their order does not
    // matter.
    bool right = false, left = false;
    for (const menutest::DRAWN_TEXT& t : gFake.texts) {
        right |= t.text == L"Off \u2192";
        left |= t.text == L"\u2190 " && t.x == gMenu.x + 270.0f;
    }
    EXPECT_TRUE(right);
    EXPECT_TRUE(left);
    ScreenFrame(MENU_BACK);
    EXPECT_EQ(gSingleRaceSettingsScreen.status, -1);
}

} // namespace
