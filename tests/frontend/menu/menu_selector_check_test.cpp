// "CHECK_SELECTORS:": Select on every selectable value row moves on without
// reaching a value handler, on a fixture page with 3 value rows among 5.
#include "frontend/menu/menu_fixture.h"
#include "frontend/menu/menu_selector_check.h"

#include <stdexcept>
#include <string>

namespace {

int32_t gValueCalls;
int32_t CountValueCall(MENU_STATE*, MENU_PAGE*, MENU_ROW*) { return ++gValueCalls; }
int32_t gFlag;
MENU_VALUE gVolume = {&gFlag, 0, 10, 1, 1};

// Rows: a plain row, a ROW_VALUE row, an on/off toggle, an inert line and a
// slider; the three value rows are selectable. Value rows take their labels
// from the text table, their data are the values.
void CreateSettings(MENU_STATE*, MENU_PAGE*) {
    AddMenuRowText(L"Start", 3);
    int32_t row = AddMenuRowText(L"Laps", 0x13);
    gMenu.rows[row]->handlers[MENU_HANDLER_LEFT] = CountValueCall;
    gMenu.rows[row]->handlers[MENU_HANDLER_RIGHT] = CountValueCall;
    gMenu.rows[row]->handlers[MENU_HANDLER_SELECT] = CountValueCall;
    row = AddMenuRowById(60, 3);
    gMenu.rows[row]->draw = DrawToggleOnOffRow;
    gMenu.rows[row]->data = &gFlag;
    gMenu.rows[row]->handlers[MENU_HANDLER_SELECT] = MenuToggleValue;
    AddMenuRowText(L"Note", 0);
    row = AddMenuRowById(61, 3);
    gMenu.rows[row]->draw = DrawRangePercentRow;
    gMenu.rows[row]->data = &gVolume;
    gMenu.rows[row]->handlers[MENU_HANDLER_LEFT] = MenuDecreaseValue;
    gMenu.rows[row]->handlers[MENU_HANDLER_RIGHT] = MenuIncreaseValue;
}

int32_t PageInput(MENU_STATE*, int32_t) { return 0; }

MENU_PAGE gSettings = {.title = 9, .flags = 0x181, .create = CreateSettings, .input = PageInput, .x = 100.0f,
                       .y = 150.0f};

class SelectorCheck : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        gTextTable[60] = L"Pickups";
        gTextTable[61] = L"Volume";
        gValueCalls = 0;
        gFlag = 0;
        gSettings.cursor = 2;
        ShowMenu(&gSettings);
        SettleMenu();
        ASSERT_EQ(gMenu.currentPage, &gSettings);
        ASSERT_EQ(gMenu.rowCount, 5);
        for (int i = 0; i < 4; i++) gLocalInputs[i].menuAction = 10 + i;
        rowBefore_ = gMenu.currentRow;
    }
    // The check left the page as it found it.
    void ExpectRestored() {
        EXPECT_EQ(gSettings.cursor, 2);
        EXPECT_EQ(gSettings.input, PageInput);
        EXPECT_EQ(gMenu.currentRow, rowBefore_);
        for (int i = 0; i < 4; i++) EXPECT_EQ(gLocalInputs[i].menuAction, 10 + i);
        EXPECT_EQ(gValueCalls, 0);
        EXPECT_EQ(gFlag, 0);
        EXPECT_EQ(gMenu.currentPage, &gSettings);
    }
    std::string Failure(int32_t count, void (*inputPass)(MENU_STATE&) = HandleMenuInput) {
        try {
            CheckMenuSelectSkipsValueRows(gMenu, count, inputPass);
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }
    MENU_ROW* rowBefore_ = nullptr;
};

TEST_F(SelectorCheck, PassesOnThreeValueRowsAndRestoresThePage) {
    testing::internal::CaptureStdout();
    TestMenuSelectSkipsValueRows(3);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PASS Select advances on 3 value selectors without calling their value handlers\n");
    ExpectRestored();
    EXPECT_EQ(TakeSounds(), (std::vector<uint32_t>{21, 21, 21}));  // each Select moved on
}

TEST_F(SelectorCheck, AnotherCountFails) {
    EXPECT_EQ(Failure(4), "Unexpected value selector count");
    ExpectRestored();
}

TEST_F(SelectorCheck, SelectReachingAValueHandlerFails) {
    // An input pass that hands Select to the page, as a faulty controller would.
    const auto toPage = [](MENU_STATE& menu) { menu.currentPage->input(&menu, MENU_HANDLER_SELECT); };
    EXPECT_EQ(Failure(3, toPage), "Select reached a value-changing handler");
    ExpectRestored();
}

TEST_F(SelectorCheck, SelectThatStaysFails) {
    const auto stays = [](MENU_STATE&) {};
    EXPECT_EQ(Failure(3, stays), "Select did not advance to the next selectable row");
    ExpectRestored();
    // Or that leaves the page.
    const auto leaves = [](MENU_STATE& menu) {
        MenuNextSelectableRow(&menu, menu.currentPage, nullptr);
        menu.requestedPage = nullptr;
    };
    EXPECT_EQ(Failure(3, leaves), "Select did not advance to the next selectable row");
    gMenu.requestedPage = &gSettings;
    ExpectRestored();
}

TEST_F(SelectorCheck, WithoutAPageThereAreNoValueRows) {
    InitMenu(gMenu);
    EXPECT_EQ(Failure(1), "Unexpected value selector count");
    testing::internal::CaptureStdout();
    EXPECT_EQ(Failure(0), "");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PASS Select advances on 0 value selectors without calling their value handlers\n");
}

} // namespace
