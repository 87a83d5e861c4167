// A fixture page drawn by the menu controller with the generated menu font on
// the real back-ends and read back: the columns are as wide as the font
// measures them, each row's label shows in its colour, the value column holds
// the toggle and the slider.
//
// With KESTRUNE_MENU_SPECIMEN=<folder> each back-end also writes the page as
// <folder>/menu-page-<back-end>.png, to be looked at.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/state_engine.h"
#include "frontend/text_read_back_fixture.h"
#include "platform/frame_clock.h"
#include "platform/local_input.h"

namespace {

using kstest::Backend;

int32_t gMusic = 1;
int32_t gVolume = 70;
MENU_VALUE gVolumeValue = {&gVolume, 0, 100, 10, 1};

// Rows 0..5: a plain row, the highlighted row, an on/off toggle, a slider, a
// "Car:" prefix row and a disabled row.
void CreateFixturePage(MENU_STATE* menu, MENU_PAGE*) {
    AddMenuRowById(TEXT_OPTIONS, 3);
    AddMenuRowText(L"Single Race", 3);
    int32_t row = AddMenuRowById(TEXT_ON, 3);  // labelled "On"; its value is the music switch
    gMenu.rows[row]->draw = DrawToggleOnOffRow;
    gMenu.rows[row]->data = &gMusic;
    row = AddMenuRowById(TEXT_YES, 0x13);
    gMenu.rows[row]->draw = DrawRangePercentRow;
    gMenu.rows[row]->data = &gVolumeValue;
    AddMenuRowText(L"Car: Bruiser", ROW_SELECTABLE | ROW_ENABLED | ROW_LABEL_PREFIX);
    AddMenuRowText(L"Locked", ROW_SELECTABLE);
    menu->valueWidth = 110.0f;  // room for the slider and its percentage
}

MENU_PAGE gFixturePage = {.title = TEXT_OPTIONS, .flags = 0x181, .create = CreateFixturePage, .y = 140.0f};

class MenuRenderTest : public kstest::TextReadBackTest {
protected:
    void SetUp() override {
        savedMenu = gMenu;
        savedDt = gFrameDt;
        std::copy(std::begin(gTextTable), std::end(gTextTable), savedTexts);
        for (int i = 0; i < 4; i++) savedActions[i] = gLocalInputs[i].menuAction;
        for (LocalInputState& input : gLocalInputs) input.menuAction = -1;
        gFrameDt = 1.0f / 60.0f;
        LoadDefaultTexts();
        InitMenu(gMenu);
    }
    void TearDown() override {
        TextReadBackTest::TearDown();
        for (int i = 0; i < 4; i++) gLocalInputs[i].menuAction = savedActions[i];
        std::copy(std::begin(savedTexts), std::end(savedTexts), gTextTable);
        gFrameDt = savedDt;
        gMenu = savedMenu;
    }
    MENU_STATE savedMenu{};
    float savedDt = 0.0f;
    const wchar_t* savedTexts[TEXT_COUNT]{};
    int32_t savedActions[4] = {};
};

// Bright and orange (0xEB7D20), bright grey (0xEBEBEB), yellow (0xEBEB10), dark grey (0x464646).
bool Orange(int r, int g, int b) { return r > 150 && g > 50 && g < r - 40 && b < g - 20; }
bool LightGrey(int r, int g, int b) { return r > 150 && std::abs(r - g) < 12 && std::abs(g - b) < 12; }
bool Yellow(int r, int g, int b) { return r > 150 && g > 150 && b < 60; }
bool DarkGrey(int r, int g, int b) { return r > 40 && r < 90 && std::abs(r - g) < 8 && std::abs(g - b) < 8; }
bool Red(int r, int g, int b) { return r > 120 && g < 60 && b < 60; }
bool Green(int r, int g, int b) { return g > 100 && r < g && b < 60; }

TEST_P(MenuRenderTest, AFixturePageShowsItsRowsInTheirColours) {
    KS_START_TEXT_OR_SKIP();
    LoadPanelPictures();
    gFixturePage.cursor = 1;
    ShowMenu(&gFixturePage);
    for (int frame = 0; frame < 40; frame++) {
        if (frame > 0) {
            EndRenderFrame();
            BeginRenderFrame(facade);
        }
        UpdateMenu(gMenu);
    }
    ASSERT_EQ(gMenu.slideState, MENU_SLIDE_REST);

    // The columns as the font measures them.
    const wchar_t* labels[] = {gTextTable[TEXT_OPTIONS], L"Single Race", gTextTable[TEXT_ON], gTextTable[TEXT_YES],
                               L"Car: Bruiser", L"Locked"};
    const float labelWidth = MeasureWidestText(6, labels);
    EXPECT_GT(labelWidth, 60.0f);
    EXPECT_EQ(gMenu.labelWidth, labelWidth);
    EXPECT_EQ(gMenu.width, labelWidth + 32.0f + 110.0f);
    EXPECT_EQ(gMenu.width, gMenu.measuredWidth);
    EXPECT_EQ(gMenu.height, 118.0f);
    EXPECT_EQ(gMenu.x, std::floor((640.0f - gMenu.width) / 2.0f));

    Frame();
    const int x = int(gMenu.x), valueX = int(gMenu.x + labelWidth + 32.0f);
    const int labelEnd = x + int(labelWidth);
    auto rowTop = [&](int row) { return int(gMenu.y) + 20 * row; };
    EXPECT_GT(Count(x, rowTop(0), labelEnd, rowTop(0) + 20, LightGrey), 40) << Name();
    EXPECT_GT(Count(x, rowTop(1), labelEnd, rowTop(1) + 20, Orange), 40) << Name();
    EXPECT_EQ(Count(x, rowTop(0), labelEnd, rowTop(0) + 20, Orange), 0) << Name();
    EXPECT_GT(Count(valueX, rowTop(2), valueX + 60, rowTop(2) + 20, LightGrey), 20) << Name();  // "On"
    EXPECT_GT(Count(valueX, rowTop(3), valueX + 50, rowTop(3) + 22, Red), 10) << Name();         // the slider
    EXPECT_GT(Count(valueX + 25, rowTop(3), valueX + 36, rowTop(3) + 22, Green), 5) << Name();
    EXPECT_GT(Count(valueX + 52, rowTop(3), valueX + 110, rowTop(3) + 20, LightGrey), 20) << Name();  // "70%"
    EXPECT_GT(Count(x, rowTop(4), x + 40, rowTop(4) + 20, Yellow), 20) << Name();                 // "Car:"
    EXPECT_GT(Count(x + 40, rowTop(4), labelEnd, rowTop(4) + 20, LightGrey), 20) << Name();       // "Bruiser"
    EXPECT_GT(Count(x, rowTop(5), labelEnd, rowTop(5) + 20, DarkGrey), 20) << Name();

    WriteForViewing("KESTRUNE_MENU_SPECIMEN", "menu-page");
}

INSTANTIATE_TEST_SUITE_P(OpenGl, MenuRenderTest, ::testing::Values(Backend::OpenGl));
INSTANTIATE_TEST_SUITE_P(Vulkan, MenuRenderTest, ::testing::Values(Backend::Vulkan));

} // namespace
