// The single-player flow driven through the input layer, once with the
// keyboard (arrows, Return, Escape, X, Y) and once with a pad (D-pad, A, B,
// X, Y): every press goes through BuildLocalInputs and the menu key repeat
// into the current screen, from the game-mode list to the race request. With
// the pad the name entry shows the grid.
#include "app/input.h"

#include <SDL2/SDL.h>

#include <cstring>
#include <string>

#include "frontend/player_settings_values.h"
#include "frontend/screens/enter_name_screen.h"
#include "frontend/screens/offline_mode_screen.h"
#include "frontend/screens/race_settings_screen.h"
#include "frontend/screens/select_car_screen.h"
#include "frontend/screens/single_player_flow.h"
#include "frontend/screens/text_entry.h"
#include "frontend/screens/track_screen_fixture.h"
#include "race/split_screen.h"
#include "vehicle/car_info.h"

namespace {

enum class KEY { UP, DOWN, LEFT, RIGHT, CONFIRM, BACK, X, Y };

class MenuFlowInput : public tracktest::TrackScreenTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        TrackScreenTest::SetUp();
        savedSettings_ = gPlayerSettings;
        savedPlayer_ = gLocalPlayers[0];
        savedRequested_ = gRaceRequested;
        savedFamily_ = gDetectedPromptFamily;
        gRaceRequested = 0;
        gNameWheelUsable = 0;
        // A race track behind the menus: the car selection is the flat one,
        // whose first Select opens the preview and the second confirms.
        gFrontendLevelName = "track_00";
        savedCars_ = gCarInfo;
        savedCarCount_ = gCarCount;
        savedCar_ = gSelectedCar;
        std::snprintf(car_.name, sizeof car_.name, "Sprocket");
        car_.selectable = 1;
        gCarInfo = &car_;
        gCarCount = 1;
        gSelectedCar = 0;
        ResetInput();
        std::snprintf(gLocalPlayers[0].name, sizeof gLocalPlayers[0].name, "Ann");
        if (Pad()) {
            pads_[0].id = 7;
            gLastGamepadId = gPrevLastGamepadId = 7;
            gDetectedPromptFamily = 1;
        }
    }
    void TearDown() override {
        ResetInput();
        gSelectedCar = savedCar_;
        gCarCount = savedCarCount_;
        gCarInfo = savedCars_;
        gDetectedPromptFamily = savedFamily_;
        gRaceRequested = savedRequested_;
        gLocalPlayers[0] = savedPlayer_;
        gPlayerSettings = savedSettings_;
        TrackScreenTest::TearDown();
    }
    static void ResetInput() {
        for (LocalInputState& rec : gLocalInputs) rec = {0, {}, {}, {}, 0, -1, -1, 0.0f, 1};
        gDrivingBindingsActive = false;
        gLastGamepadId = gPrevLastGamepadId = 0;
        gEnterHeld = gEscapeHeld = false;
        std::memset(gPadStartHeld, 0, sizeof gPadStartHeld);
    }
    static bool Pad() { return GetParam(); }

    // One frame of the input layer and the current screen.
    void InputFrame() {
        BuildLocalInputs(pads_, keys_, 0, IsTextInputWanted(), true, gLastGamepadId, false);
        clock_ += 16'666'667;
        UpdateMenuKeyRepeatAt(clock_, 1.0f / 60.0f, false);
        menutest::gFake.texts.clear();
        if (gCurrentStateEngine) gCurrentStateEngine->Process();
    }
    void Hold(KEY key, bool down) {
        if (Pad()) {
            static constexpr int kButtons[] = {PAD_DPAD_UP, PAD_DPAD_DOWN, PAD_DPAD_LEFT, PAD_DPAD_RIGHT,
                                               PAD_SOUTH,   PAD_EAST,      PAD_WEST,      PAD_NORTH};
            pads_[0].buttons[kButtons[static_cast<int>(key)]] = down;
        } else {
            static constexpr SDL_Scancode kKeys[] = {SDL_SCANCODE_UP,     SDL_SCANCODE_DOWN,   SDL_SCANCODE_LEFT,
                                                     SDL_SCANCODE_RIGHT,  SDL_SCANCODE_RETURN, SDL_SCANCODE_ESCAPE,
                                                     SDL_SCANCODE_X,      SDL_SCANCODE_Y};
            keys_[kKeys[static_cast<int>(key)]] = down ? 1 : 0;
        }
    }
    // A press and its release, then frames until the menu rests.
    void Press(KEY key) {
        Hold(key, true);
        InputFrame();
        Hold(key, false);
        for (int frame = 0; frame < 200; frame++) {
            InputFrame();
            if (frame > 2 && gMenu.slideState == MENU_SLIDE_REST) break;
        }
    }
    std::wstring Title() const { return gMenu.currentPage && gMenu.title ? gMenu.title : L""; }

    uint8_t keys_[SDL_NUM_SCANCODES] = {};
    GAMEPAD_STATE pads_[4] = {};
    int64_t clock_ = 1'000'000'000;

private:
    CAR_INFO car_{};
    CAR_INFO* savedCars_ = nullptr;
    int32_t savedCarCount_ = 0;
    int32_t savedCar_ = 0;
    PLAYER_SETTINGS_VALUES savedSettings_{};
    LOCAL_PLAYER_RECORD savedPlayer_{};
    int32_t savedRequested_ = 0;
    int32_t savedFamily_ = 0;
};

TEST_P(MenuFlowInput, ThePlayerGoesFromTheModeListToTheRace) {
    gPlayerSettings.single_same_car = 0;
    gPlayerSettings.mode = PHYSICS_MODE_ARCADE;
    gMenuRaceOptions.cars = 8;
    gOfflineModePage.cursor = 0;
    tracktest::gParentScreen.Push(&gSinglePlayerGame);
    for (int frame = 0; frame < 120; frame++) InputFrame();
    ASSERT_EQ(Title(), L"Select Race");
    Press(KEY::DOWN);
    EXPECT_EQ(gOfflineModePage.cursor, 1);
    Press(KEY::UP);
    Press(KEY::X);         // taken by no page of the flow
    Press(KEY::Y);
    Press(KEY::CONFIRM);
    ASSERT_EQ(Title(), L"Mode");
    EXPECT_EQ(gSession.gameMode, GAME_MODE_SINGLE_RACE);
    Press(KEY::BACK);
    ASSERT_EQ(Title(), L"Select Race");
    Press(KEY::CONFIRM);
    Press(KEY::DOWN);      // Console
    EXPECT_EQ(gPlayerSettings.mode, PHYSICS_MODE_CONSOLE);
    Press(KEY::CONFIRM);
    ASSERT_EQ(Title(), L"Enter Nickname");

    if (Pad()) {
        // The grid: from OK up to the top row's last cell, right round to 'A'.
        EXPECT_TRUE(IsNameGridShown());
        EXPECT_FALSE(IsTextInputWanted() && gLocalInputs[0].menuAction >= 0);
        Press(KEY::X);                             // Del: "An"
        Press(KEY::UP);
        Press(KEY::UP);                            // OK's column, top row: 'J'
        Press(KEY::RIGHT);                         // wraps to column 0: 'A'
        Press(KEY::Y);                             // lower case: 'a'
        Press(KEY::CONFIRM);
        EXPECT_STREQ(gLocalPlayers[0].name, "Ana");
        Press(KEY::LEFT);                          // column 9 of the top row: 'j'
        Press(KEY::DOWN);
        Press(KEY::DOWN);                          // OK
        Press(KEY::CONFIRM);
    } else {
        // Typing: X and Y are letters, not menu actions, while the name takes text.
        EXPECT_FALSE(IsNameGridShown());
        ASSERT_TRUE(IsTextInputWanted());
        Hold(KEY::X, true);
        InputFrame();
        EXPECT_EQ(gLocalInputs[0].menuAction, -1);
        Hold(KEY::X, false);
        TextEntryChar(TEXT_CODE_BACKSPACE);
        TextEntryChar('a');
        EXPECT_STREQ(gLocalPlayers[0].name, "Ana");
        Press(KEY::CONFIRM);
    }
    for (int i = 0; i < 5 && Title() == L"Enter Nickname"; i++) Press(KEY::DOWN);
    ASSERT_EQ(Title(), L"Select Car");
    EXPECT_STREQ(gLocalPlayers[0].name, "Ana");
    Press(KEY::BACK);
    ASSERT_EQ(Title(), L"Enter Nickname");
    Press(KEY::CONFIRM);
    for (int i = 0; i < 5 && Title() == L"Enter Nickname"; i++) Press(KEY::DOWN);
    ASSERT_EQ(Title(), L"Select Car");
    Press(KEY::CONFIRM);
    EXPECT_TRUE(IsCarDialogOverlayActive());
    Press(KEY::BACK);                          // closes the preview only
    ASSERT_EQ(Title(), L"Select Car");
    EXPECT_FALSE(IsCarDialogOverlayActive());
    Press(KEY::CONFIRM);
    Press(KEY::CONFIRM);
    ASSERT_EQ(Title(), L"Select Track");
    const int32_t firstTrack = gMenuRaceOptions.track;
    Press(KEY::RIGHT);
    EXPECT_NE(gMenuRaceOptions.track, firstTrack);
    Press(KEY::CONFIRM);
    ASSERT_EQ(Title(), L"Race Settings");
    Press(KEY::UP);        // from "Continue" past the spacer to the rating
    EXPECT_EQ(GetRaceSettingOfRow(gMenu.rows[gRaceSettingsPage.cursor]), RACE_SETTING_RATING);
    Press(KEY::UP);
    Press(KEY::UP);
    Press(KEY::UP);
    Press(KEY::UP);        // the number of cars
    const int32_t cars = gMenuRaceOptions.cars;
    Press(KEY::RIGHT);
    EXPECT_EQ(gMenuRaceOptions.cars, std::min(cars + 1, RACE_SETTINGS_MAX_CARS));
    Press(KEY::LEFT);
    EXPECT_EQ(gMenuRaceOptions.cars, cars);
    Press(KEY::DOWN);
    Press(KEY::DOWN);
    Press(KEY::DOWN);
    Press(KEY::DOWN);
    Press(KEY::DOWN);      // "Continue"
    Press(KEY::CONFIRM);
    ASSERT_EQ(Title(), L"Summary");
    Press(KEY::BACK);
    ASSERT_EQ(Title(), L"Race Settings");
    Press(KEY::CONFIRM);
    ASSERT_EQ(Title(), L"Summary");
    Press(KEY::CONFIRM);
    EXPECT_EQ(gRaceRequested, 1);
    EXPECT_EQ(gCurrentStateEngine, nullptr);
}

INSTANTIATE_TEST_SUITE_P(KeyboardAndPad, MenuFlowInput, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Pad" : "Keyboard"; });

} // namespace
