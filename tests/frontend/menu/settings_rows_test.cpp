// The shared settings rows: HUD scale and centring within their limits, the
// HUD preview's row check, and the steering assist with its help box.
#include "frontend/menu/settings_rows.h"

#include "frontend/menu/menu_fixture.h"
#include "frontend/menu/text_table.h"
#include "frontend/menu_checks.h"
#include "frontend/player_settings_values.h"

namespace {

using menutest::gFake;

// The menu is handed this row's address, so it lives outside the function that builds the page and
// is reset each time the page is created.
MENU_ROW gSteeringRow;

// The order of the calls fixes the row numbers the tests use: 0 is the speed units text, 1 the HUD
// scale, 2 the HUD centring and 3 the steering assist.
void CreateSettingsPage(MENU_STATE* menu, MENU_PAGE*) {
    AddMenuRowText(L"Speed Units", 3);
    AddHudValueRows(menu);
    gSteeringRow = MENU_ROW{};
    gSteeringRow.data = const_cast<wchar_t*>(L"Yaw-feedback steering");
    gSteeringRow.draw = DrawSteeringAssistRow;
    AddMenuRow(&gSteeringRow, ROW_SELECTABLE | ROW_ENABLED | ROW_LITERAL | ROW_VALUE);
}

// The value handlers go first and return non-zero when they take the key. Up and down must fall
// through them, or the cursor could not leave a value row.
int32_t HandleSettingsInput(MENU_STATE* menu, int32_t handlerIndex) {
    if (HandleHudValueInput(menu, handlerIndex) || HandleSteeringAssistInput(menu, handlerIndex)) return 1;
    if (handlerIndex == MENU_HANDLER_UP) return MenuPrevSelectableRow(menu, menu->currentPage, menu->currentRow);
    if (handlerIndex == MENU_HANDLER_DOWN) return MenuNextSelectableRow(menu, menu->currentPage, menu->currentRow);
    return 0;
}

MENU_PAGE gSettingsPage = {.flags = 0x381, .create = CreateSettingsPage, .input = HandleSettingsInput};

class SettingsRows : public menutest::MenuTest {
protected:
    // The settings and the page are globals that the tests write to, so the settings are saved and
    // the cursor is put back first. The page has to settle before a test starts, because a page
    // that is still switching does not count as showing a HUD row.
    void SetUp() override {
        MenuTest::SetUp();
        LoadDefaultTexts();
        saved = gPlayerSettings;
        gSettingsPage.cursor = 0;
        ShowMenu(&gSettingsPage);
        SettleMenu();
    }
    void TearDown() override {
        gPlayerSettings = saved;
        MenuTest::TearDown();
    }
    PLAYER_SETTINGS_VALUES saved{};
};

TEST_F(SettingsRows, HudValuesStepByFiveWithinTheirLimits) {
    ASSERT_EQ(gMenu.rowCount, 4);
    EXPECT_GE(gMenu.valueWidth, 110.0f);
    EXPECT_TRUE(gMenu.rows[1]->flags & ROW_VALUE);
    struct Case {
        int32_t row, start, presses, action, end;
    };
    // Each press moves the value by 5 and the result is held to 50..150 for the scale and 0..100
    // for the centring. Four presses right from 140 would give 160 and stop at 150; one press left
    // from 52 would give 47 and stops at 50.
    const Case cases[] = {
        {1, 100, 3, MENU_RIGHT, 115}, {1, 140, 4, MENU_RIGHT, 150}, {1, 60, 5, MENU_LEFT, 50},
        {1, 52, 1, MENU_LEFT, 50},    {2, 0, 2, MENU_LEFT, 0},      {2, 90, 5, MENU_RIGHT, 100},
        {2, 50, 2, MENU_LEFT, 40},
    };
    for (const Case& c : cases) {
        gSettingsPage.cursor = c.row;
        int32_t& value = c.row == 1 ? gPlayerSettings.hud_scale : gPlayerSettings.center_hud;
        value = c.start;
        for (int i = 0; i < c.presses; ++i) Frame(c.action);
        EXPECT_EQ(value, c.end) << "row " << c.row << " from " << c.start;
    }
    // Up and down are not theirs; the other value stays.
    gSettingsPage.cursor = 1;
    gPlayerSettings.hud_scale = 100;
    gPlayerSettings.center_hud = 30;
    // The HUD handler has to decline this key so that the page's own code moves the cursor from
    // row 1 to row 2.
    Frame(MENU_DOWN);
    EXPECT_EQ(gSettingsPage.cursor, 2);
    EXPECT_EQ(gPlayerSettings.hud_scale, 100);
    EXPECT_EQ(gPlayerSettings.center_hud, 30);
}

TEST_F(SettingsRows, HudRowsDrawTheirPercentageAtTheValueColumn) {
    gSettingsPage.cursor = 2;
    gPlayerSettings.hud_scale = 120;
    gPlayerSettings.center_hud = 35;
    // Frames run during the set-up have already recorded values, so the list is emptied to make
    // index 0 the scale and index 1 the centring.
    gFake.values.clear();
    Frame();
    ASSERT_GE(gFake.values.size(), 2u);
    const menutest::DRAWN_VALUE scale = gFake.values[0], centre = gFake.values[1];
    EXPECT_EQ(scale.text, L"120%");
    EXPECT_FALSE(scale.highlighted);
    EXPECT_EQ(centre.text, L"35%");
    EXPECT_TRUE(centre.highlighted);
    EXPECT_EQ(centre.x, gMenu.x + gMenu.labelWidth + 32.0f);
    // Row 2 at a pitch of 20 pixels lies 2 x 20 = 40 below the top of the menu.
    EXPECT_EQ(centre.y, gMenu.y + 40.0f);
    EXPECT_EQ(centre.maxWidth, gMenu.valueWidth);
    EXPECT_EQ(centre.colour, MENU_COLOUR_TEXT);
}

TEST_F(SettingsRows, TheHudPreviewRowIsOnlyAHudRowAtRest) {
    const std::pair<int32_t, bool> rows[] = {{0, false}, {1, true}, {2, true}, {3, false}};
    for (const auto& [row, hud] : rows) {
        gSettingsPage.cursor = row;
        EXPECT_EQ(IsHudValueRow(), hud) << row;
    }
    gSettingsPage.cursor = 1;
    MENU_PAGE other = {.flags = 0x381, .create = CreateSettingsPage};
    // The settings page's cursor still stands on row 1, so the answer cannot come from the cursor
    // alone.
    ShowMenu(&other);
    EXPECT_FALSE(IsHudValueRow()) << "not while switching pages";
    InitMenu(gMenu);
    EXPECT_FALSE(IsHudValueRow());
}

TEST_F(SettingsRows, TheSteeringAssistSwitchesAndExplainsItselfOnItsRow) {
    gPlayerSettings.yaw_feedback_steering = 1;
    gSettingsPage.cursor = 3;
    EXPECT_TRUE(IsSteeringAssistRowSelected());
    Frame(MENU_LEFT);
    EXPECT_EQ(gPlayerSettings.yaw_feedback_steering, 0);
    // Left means off and right means on. A second press left must keep 0, which a plain toggle
    // would turn back to 1.
    Frame(MENU_LEFT);
    EXPECT_EQ(gPlayerSettings.yaw_feedback_steering, 0);
    Frame(MENU_RIGHT);
    EXPECT_EQ(gPlayerSettings.yaw_feedback_steering, 1);

    gFake.values.clear();
    gFake.boxes.clear();
    gFake.texts.clear();
    Frame();
    ASSERT_FALSE(gFake.values.empty());
    // The steering row is the last row of the page, so its value is the last one drawn.
    EXPECT_EQ(gFake.values.back().text, L"On");
    EXPECT_TRUE(gFake.values.back().highlighted);
    ASSERT_EQ(gFake.boxes.size(), 2u) << "the page's frame and the help box";
    const menutest::DRAWN_BOX help = gFake.boxes[1];
    // The help box reaches 20 pixels past the menu on both sides, which makes it 40 wider.
    EXPECT_EQ(help.x, gMenu.x - 20.0f);
    EXPECT_EQ(help.y, gMenu.y + gMenu.height + 27.0f);
    EXPECT_EQ(help.w, gMenu.width + 40.0f);
    EXPECT_EQ(help.h, 48.0f);
    int helpLines = 0;
    // The row texts are recorded in the same list, so the help lines are picked out by being
    // centred on the middle of the box.
    for (const menutest::DRAWN_TEXT& t : gFake.texts)
        if (t.flags == TEXT_CENTRE && t.x == help.x + help.w / 2.0f) {
            EXPECT_TRUE(t.y == help.y + 5.0f || t.y == help.y + 28.0f);
            ++helpLines;
        }
    EXPECT_EQ(helpLines, 2);

    // Elsewhere: no box, and the switch is not the cursor's.
    gSettingsPage.cursor = 0;
    EXPECT_FALSE(IsSteeringAssistRowSelected());
    gFake.boxes.clear();
    Frame(MENU_LEFT);
    EXPECT_EQ(gPlayerSettings.yaw_feedback_steering, 1);
    EXPECT_EQ(gFake.boxes.size(), 1u);
    // This question is about the row itself and holds even with the cursor on row 0.
    EXPECT_TRUE(IsSteeringAssistRow(&gSteeringRow));
    EXPECT_FALSE(IsSteeringAssistRow(gMenu.rows[1]));
}

} // namespace
