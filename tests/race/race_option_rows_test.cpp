// The race's option rows on a page that the menu controller builds and
// drives as the settings pages do: the route arrows, their colour, the HUD
// colour, the split screen with its HUD row, and the rocket camera.
#include "race/race_option_rows.h"

#include <string>
#include <vector>

#include "frontend/menu/menu_fixture.h"
#include "frontend/menu/settings_rows.h"
#include "frontend/player_settings_values.h"
#include "race/hud_colour.h"
#include "race/race_services.h"

namespace {

using menutest::gFake;

// Builds a settings page in miniature. The order of the calls fixes the row numbers used by the
// tests: the route rows add three, the rocket camera one and the split screen one or two. The
// split screen comes last, so its HUD row can go and return without moving any other row.
void CreateLookPage(MENU_STATE* menu, MENU_PAGE*)
{
    AddMenuRowText(L"Speed Units", ROW_SELECTABLE | ROW_ENABLED);
    AddRouteOptionRows(menu);
    AddRocketCameraRow();
    AddSplitScreenOptionRows(menu);
}

// Offers the key to the row handlers first, and each answers nonzero only for a key it has dealt
// with on its own row. The split screen rows go through HandleRouteOptionRow too. Up and down are
// left to the page, since the row handlers pass them on.
int32_t HandleLookInput(MENU_STATE* menu, int32_t handlerIndex)
{
    if (HandleRouteOptionRow(menu, handlerIndex) || HandleRocketCameraOptionRow(menu, handlerIndex)) return 1;
    if (handlerIndex == MENU_HANDLER_UP) return MenuPrevSelectableRow(menu, menu->currentPage, menu->currentRow);
    if (handlerIndex == MENU_HANDLER_DOWN) return MenuNextSelectableRow(menu, menu->currentPage, menu->currentRow);
    return 0;
}

MENU_PAGE gLookPage = {.flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM, .create = CreateLookPage, .input = HandleLookInput,
                       .x = 100.0f, .y = 100.0f};

// Has to follow the order in CreateLookPage. kSplitHudRow is valid only while the split is
// horizontal; with the vertical split the page ends at kSplitRow.
enum : int32_t { kSpeedRow, kRouteRow, kColourRow, kHudRow, kRocketRow, kSplitRow, kSplitHudRow };

// The rows write straight into the global gPlayerSettings, so the fixture keeps a copy, starts
// each test from the default values and puts the copy back at the end.
class RaceOptionRows : public menutest::MenuTest {
protected:
    void SetUp() override
    {
        MenuTest::SetUp();
        saved_ = gPlayerSettings;
        gPlayerSettings = PLAYER_SETTINGS_VALUES{};
    }
    void TearDown() override
    {
        gPlayerSettings = saved_;
        MenuTest::TearDown();
    }
    // The page opened and at rest with the cursor on `row`.
    void Open(int32_t row = 0)
    {
        // The cursor is kept on the page, so it is set before the page is shown.
        gLookPage.cursor = row;
        ShowMenu(&gLookPage);
        SettleMenu();
        ASSERT_EQ(gMenu.currentPage, &gLookPage);
    }
    // `action` on row `row`.
    void On(int32_t row, int32_t action)
    {
        // Moves the cursor directly, without going through the rows between, so that one frame
        // carries only the action under test.
        gLookPage.cursor = row;
        Frame(action);
    }
    // The value drawn on row `row` in the last frame.
    const menutest::DRAWN_VALUE* Value(int32_t row) const
    {
        // A drawn value carries no row number, so the row is found by its height on the page.
        const float y = gMenu.y + MENU_ROW_PITCH * float(row);
        // Returns the first match, and the list keeps growing from frame to frame. Tests therefore
        // clear gFake.values before the frame they want to read, or they would get an older value
        // of the same row.
        for (const menutest::DRAWN_VALUE& v : gFake.values)
            if (v.y == y) return &v;
        return nullptr;
    }
    std::wstring Label(int32_t row) const { return static_cast<const wchar_t*>(gMenu.rows[row]->data); }

private:
    PLAYER_SETTINGS_VALUES saved_{};
};

TEST_F(RaceOptionRows, RowsInOrderWithTheirValuesAtTheValueColumn)
{
    gPlayerSettings.route_arrow_color = 3;
    Open(kColourRow);
    ASSERT_EQ(gMenu.rowCount, 7);
    const wchar_t* labels[] = {L"Route arrows", L"Arrow color", L"HUD color", L"Rocket camera", L"Split screen",
                               L"Split screen HUD"};
    // Starts at row 1, because row 0 is the page's own, which is why the labels are shifted by
    // one.
    for (int32_t row = kRouteRow; row <= kSplitHudRow; ++row) {
        EXPECT_EQ(Label(row), labels[row - 1]);
        EXPECT_EQ(gMenu.rows[row]->flags & (ROW_SELECTABLE | ROW_VALUE), ROW_SELECTABLE | ROW_VALUE) << row;
    }
    EXPECT_EQ(gRouteArrowsRow, gMenu.rows[kRouteRow]);
    EXPECT_EQ(gArrowColourRow, gMenu.rows[kColourRow]);
    EXPECT_EQ(gRocketCameraRow, gMenu.rows[kRocketRow]);
    EXPECT_GE(gMenu.valueWidth, 110.0f);
    // Drops what was drawn while the page was opening, when the rows may not have been at their
    // final places.
    gFake.values.clear();
    Frame();
    const struct {
        int32_t row;
        const wchar_t* text;
        uint32_t colour;
    } expected[] = {
        {kRouteRow, L"On", 0xFFEBEBEB},       {kColourRow, L"Orange", 0xFFFFA050},
        {kHudRow, L"Default", 0xFF10EBEB},    {kRocketRow, L"On", 0xFFEBEBEB},
        {kSplitRow, L"Horizontal", 0xFFEBEBEB}, {kSplitHudRow, L"Full width", 0xFFEBEBEB},
    };
    for (const auto& e : expected) {
        const menutest::DRAWN_VALUE* v = Value(e.row);
        ASSERT_NE(v, nullptr) << e.row;
        EXPECT_EQ(v->text, e.text) << e.row;
        // The two colour rows are drawn in the colour they stand for, while the other values share
        // one plain colour.
        EXPECT_EQ(v->colour, e.colour) << e.row;
        EXPECT_EQ(v->x, gMenu.x + gMenu.labelWidth + 32.0f) << e.row;
        EXPECT_EQ(v->maxWidth, gMenu.valueWidth) << e.row;
        EXPECT_EQ(v->highlighted, e.row == kColourRow) << e.row;
    }
}

TEST_F(RaceOptionRows, HudColourSkipsTheUnofferedTwo)
{
    Open();
    const struct {
        // The value 2 is stepped over both ways: right from 1 gives 3, left from 3 gives 1. A
        // stored 2 counts as the default 0, so right from it gives 1. Values outside the range
        // come back into it: right from 9 gives 0, left from -3 gives 6.
        int32_t stored, action, result;
    } cases[] = {
        {2, MENU_RIGHT, 1}, {1, MENU_RIGHT, 3}, {0, MENU_LEFT, 6}, {3, MENU_LEFT, 1}, {6, MENU_RIGHT, 0},
        {4, MENU_RIGHT, 5}, {9, MENU_RIGHT, 0}, {-3, MENU_LEFT, 6},
    };
    for (const auto& c : cases) {
        gPlayerSettings.hud_color = c.stored;
        On(kHudRow, c.action);
        EXPECT_EQ(gPlayerSettings.hud_color, c.result) << c.stored << (c.action == MENU_RIGHT ? " right" : " left");
    }
    // A stored 2 shows as the default, in the default colour.
    gPlayerSettings.hud_color = 2;
    gFake.values.clear();
    Frame();
    ASSERT_NE(Value(kHudRow), nullptr);
    EXPECT_EQ(Value(kHudRow)->text, L"Default");
    EXPECT_EQ(Value(kHudRow)->colour, 0xFF000000u | kDefaultHudColour);
    gPlayerSettings.hud_color = 5;
    gFake.values.clear();
    Frame();
    EXPECT_EQ(Value(kHudRow)->text, L"Purple");
    EXPECT_EQ(Value(kHudRow)->colour, 0xFFF070FFu);
}

TEST_F(RaceOptionRows, RouteArrowsGoOffLeftAndOnRightAndTheColourWraps)
{
    Open();
    gPlayerSettings.route_arrows = 0;
    On(kRouteRow, MENU_LEFT);
    EXPECT_EQ(gPlayerSettings.route_arrows, 0) << "left while off stays off";
    On(kRouteRow, MENU_RIGHT);
    EXPECT_EQ(gPlayerSettings.route_arrows, 1);
    On(kRouteRow, MENU_RIGHT);
    EXPECT_EQ(gPlayerSettings.route_arrows, 1) << "right while on stays on";
    On(kRouteRow, MENU_LEFT);
    EXPECT_EQ(gPlayerSettings.route_arrows, 0);
    gFake.values.clear();
    Frame();
    EXPECT_EQ(Value(kRouteRow)->text, L"Off");

    const struct {
        // There are six colours, 0 to 5, and they wrap. A stored value outside them is first taken
        // as the nearest valid one: 8 counts as 5, so left gives 4, and -1 counts as 0, so right
        // gives 1.
        int32_t stored, action, result;
    } colours[] = {{2, MENU_LEFT, 1}, {5, MENU_RIGHT, 0}, {0, MENU_LEFT, 5}, {8, MENU_LEFT, 4}, {-1, MENU_RIGHT, 1}};
    for (const auto& c : colours) {
        gPlayerSettings.route_arrow_color = c.stored;
        On(kColourRow, c.action);
        EXPECT_EQ(gPlayerSettings.route_arrow_color, c.result) << c.stored;
    }
    // Up and down move the cursor; the values stay.
    gPlayerSettings.route_arrow_color = 2;
    On(kColourRow, MENU_DOWN);
    EXPECT_EQ(gLookPage.cursor, kHudRow);
    EXPECT_EQ(gPlayerSettings.route_arrow_color, 2);
    EXPECT_EQ(gPlayerSettings.hud_color, 0);
    // Not theirs: a row of the page's own.
    gLookPage.cursor = kSpeedRow;
    // Calls the handlers directly, since through the page a refused key would look the same as one
    // that changed nothing.
    EXPECT_FALSE(HandleRouteOptionRow(&gMenu, MENU_HANDLER_RIGHT));
    EXPECT_EQ(HandleRocketCameraOptionRow(&gMenu, MENU_HANDLER_RIGHT), 0);
}

TEST_F(RaceOptionRows, SplitScreenBringsItsHudRowBackLastAndTakesItAway)
{
    Open();
    ASSERT_EQ(gMenu.rowCount, 7);
    const float height = gMenu.height;
    On(kSplitRow, MENU_RIGHT);
    EXPECT_EQ(gPlayerSettings.split_screen_vertical, 1);
    EXPECT_EQ(gMenu.rowCount, 6);
    // Taking the row away has to shrink the page by one row of 20. The measured height is checked
    // as well, because the two have to stay in step for the page to keep its size.
    EXPECT_EQ(gMenu.height, height - 20.0f);
    EXPECT_EQ(gMenu.measuredHeight, gMenu.height);
    On(kSplitRow, MENU_LEFT);
    EXPECT_EQ(gPlayerSettings.split_screen_vertical, 0);
    ASSERT_EQ(gMenu.rowCount, 7);
    EXPECT_EQ(Label(kSplitHudRow), L"Split screen HUD");
    EXPECT_EQ(gMenu.height, height);
    // Its layouts, round both ways.
    const int32_t right[] = {1, 2, 0};
    // The three layouts wrap to the right from 2 to 0, and the step left after the loop wraps from
    // 0 back to 2.
    for (int32_t expected : right) {
        On(kSplitHudRow, MENU_RIGHT);
        EXPECT_EQ(gPlayerSettings.split_screen_hud_layout, expected);
    }
    On(kSplitHudRow, MENU_LEFT);
    EXPECT_EQ(gPlayerSettings.split_screen_hud_layout, 2);
    gFake.values.clear();
    Frame();
    EXPECT_EQ(Value(kSplitHudRow)->text, L"4:3");
    EXPECT_EQ(Value(kSplitRow)->text, L"Horizontal");
    // Select on these rows moves on.
    gLookPage.cursor = kSplitRow;
    EXPECT_TRUE(HandleRouteOptionRow(&gMenu, MENU_HANDLER_SELECT));
    EXPECT_EQ(gLookPage.cursor, kSplitHudRow);

    // A page built for the vertical split has no HUD row.
    ShowMenu(nullptr);
    SettleMenu();
    // Set while the page is closed, because the number of rows is decided when the page is
    // created. This checks the other way to six rows, without removing one from an open page.
    gPlayerSettings.split_screen_vertical = 1;
    Open();
    EXPECT_EQ(gMenu.rowCount, 6);
    EXPECT_EQ(Label(gMenu.rowCount - 1), L"Split screen");
}

TEST_F(RaceOptionRows, TheValueColumnFitsHorizontalInTheMenuFont)
{
    // A font twice as wide: "Horizontal" takes 160.
    gMenuServices.GetTextExtent = [](const wchar_t* text, float* width, float* height) -> int32_t {
        *width = 2.0f * menutest::FakeTextWidth(text);
        *height = 37.0f;
        return 0;
    };
    Open();
    // In the usual fake font the word measures 80, less than the 110 that the column has at least.
    // Only a wider font shows that the column is really measured from its text.
    EXPECT_EQ(gMenu.valueWidth, 160.0f);
}

TEST_F(RaceOptionRows, RocketCameraLeftOffRightOnSelectMovesOn)
{
    Open();
    On(kRocketRow, MENU_LEFT);
    EXPECT_EQ(gPlayerSettings.rocket_camera, 0);
    gFake.values.clear();
    Frame();
    EXPECT_EQ(Value(kRocketRow)->text, L"Off");
    On(kRocketRow, MENU_RIGHT);
    EXPECT_EQ(gPlayerSettings.rocket_camera, 1);
    gLookPage.cursor = kRocketRow;
    // The key counts as handled even though the value does not change; otherwise it would go on to
    // the page's other handling.
    EXPECT_EQ(HandleRocketCameraOptionRow(&gMenu, MENU_HANDLER_RIGHT), 1) << "handled when already on";
    EXPECT_EQ(HandleRocketCameraOptionRow(&gMenu, MENU_HANDLER_UP), 0);
    EXPECT_EQ(HandleRocketCameraOptionRow(&gMenu, MENU_HANDLER_SELECT), 1);
    EXPECT_EQ(gLookPage.cursor, kSplitRow);
    // The select above moved the cursor to the split screen row, so the same handler now has to
    // refuse the key and leave the setting alone.
    EXPECT_EQ(HandleRocketCameraOptionRow(&gMenu, MENU_HANDLER_LEFT), 0) << "not the rocket row";
    EXPECT_EQ(gPlayerSettings.rocket_camera, 1);
    // The controller moves on from a value row by itself.
    gLookPage.cursor = kRocketRow;
    Frame(MENU_CONFIRM);
    EXPECT_EQ(gLookPage.cursor, kSplitRow);
}

} // namespace
