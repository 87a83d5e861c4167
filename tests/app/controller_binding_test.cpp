// A pad button bound the way a player binds one: the controller page of
// Options switched to the pad, the cursor moved down to "Fire pickup", Select,
// then a button of a virtual pad pressed and the events pumped as the frame
// loop pumps them. The page runs with the shell's own settings services.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "app/desktop_settings.h"
#include "app/input.h"
#include "app/input_scenario.h"
#include "app/window.h"
#include "frontend/menu/labelled_rows.h"
#include "frontend/menu/menu_fixture.h"
#include "frontend/menu/text_table.h"
#include "frontend/screens/options_screen.h"
#include "frontend/screens/settings_services.h"

namespace {

class ControllerBindingTest : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        LoadDefaultTexts();
        std::copy(std::begin(gPadBindings), std::end(gPadBindings), savedPad_);
        std::copy(std::begin(gKeyBindings), std::end(gKeyBindings), savedKeys_);
        savedShowPad_ = gBindingsShowPad;
        gBindingsShowPad = false;
        gControllerSettingsPage.cursor = 0;
        gControllerSettingsPage.back = nullptr;
    }
    void TearDown() override {
        gRebindAction = -1;
        gWaitInputRelease = false;
        gBindingsShowPad = savedShowPad_;
        std::copy(std::begin(savedKeys_), std::end(savedKeys_), gKeyBindings);
        std::copy(std::begin(savedPad_), std::end(savedPad_), gPadBindings);
        MenuTest::TearDown();
    }

private:
    int32_t savedPad_[DRIVING_ACTION_COUNT]{};
    int32_t savedKeys_[DRIVING_ACTION_COUNT]{};
    bool savedShowPad_ = false;
};

TEST_F(ControllerBindingTest, APadButtonIsBoundFromTheControllerPage) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    {
        VirtualTestGamepad pad;
        ShowMenu(&gControllerSettingsPage);
        SettleMenu();
        ASSERT_EQ(gMenu.currentPage, &gControllerSettingsPage);
        Frame(MENU_RIGHT);   // the device: the pad
        ASSERT_TRUE(gBindingsShowPad);
        for (int i = 0; i < 5; i++) Frame(MENU_DOWN);
        ASSERT_EQ(std::wstring(gLabelledRows[gControllerSettingsPage.cursor].label), L"Fire pickup");
        ASSERT_NE(gPadBindings[ACTION_FIRE], int32_t(SDL_CONTROLLER_BUTTON_Y));
        Frame(MENU_CONFIRM);
        ASSERT_EQ(gRebindAction, ACTION_FIRE);
        // While it waits, the page takes nothing.
        Frame(MENU_BACK);
        EXPECT_EQ(gMenu.requestedPage, &gControllerSettingsPage);

        pad.SetButton(SDL_CONTROLLER_BUTTON_Y, true);
        for (int i = 0; i < 10 && gRebindAction >= 0; i++) PumpEvents();
        EXPECT_EQ(gRebindAction, -1);
        EXPECT_EQ(gPadBindings[ACTION_FIRE], int32_t(SDL_CONTROLLER_BUTTON_Y));
        pad.SetButton(SDL_CONTROLLER_BUTTON_Y, false);
        for (int i = 0; i < 10 && gWaitInputRelease; i++) PumpEvents();
        EXPECT_FALSE(gWaitInputRelease);
        Frame();
        EXPECT_EQ(std::wstring(gLabelledRows[gControllerSettingsPage.cursor].value), L"y");
    }
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

} // namespace
