// What the menu scripts read of the controller: the MENU line's title and item
// and the page checks, on a fixture page.
#include "frontend/menu/menu_fixture.h"
#include "frontend/menu_checks.h"

#include <string>

namespace {

// Labels come from text ids 17 and 3, so the fixture table gives "Single Player" and "Options".
// Both rows get flags 3, which lets the cursor rest on either one.
void CreateTwoRows(MENU_STATE*, MENU_PAGE*) {
    AddMenuRowById(17, 3);
    AddMenuRowById(3, 3);
}

class CCheckMessage final : public CShowSimpleMessage {
public:
    int32_t Process() override { return 1; }
};
constinit CCheckMessage sMessage;

class MenuChecks : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        gTextTable[0] = L"Main Menu";
        gTextTable[3] = L"Options";
        gTextTable[17] = L"Single Player";
    }
};

TEST_F(MenuChecks, ReadTheRealMenu) {
    RequireMenuPages();  // built: says nothing
    EXPECT_EQ(GetMenuRowCount(), 0);
    EXPECT_EQ(GetMenuRowKind(0), -1);
    EXPECT_FALSE(IsMainMenuPageCurrent());
    EXPECT_FALSE(IsMenuPageOpen());
    EXPECT_EQ(GetMenuTitleText(), "");
    EXPECT_EQ(GetMenuCurrentItem(), -1);

    MENU_PAGE mainMenu = {.title = 0, .flags = 0x381, .create = CreateTwoRows};
    // The cursor is set before the page opens. Row 1 is selectable, so opening leaves it there and
    // the item read below is 1.
    mainMenu.cursor = 1;
    ShowMenu(&mainMenu);
    Frame();
    EXPECT_EQ(GetMenuRowCount(), 2);
    EXPECT_EQ(GetMenuRowKind(1), 3);
    EXPECT_EQ(GetMenuRowKind(2), -1);
    EXPECT_EQ(GetMenuRowKind(-1), -1);
    // The font here counts 8 px a character, so 13 characters make 104. Without a value column no
    // gap is added.
    EXPECT_EQ(GetMenuWidth(), 104.0f);  // "Single Player"
    EXPECT_EQ(GetMenuWidth(), GetMenuMeasuredWidth());
    EXPECT_TRUE(IsMainMenuPageCurrent());
    EXPECT_TRUE(IsMenuPageOpen());
    EXPECT_EQ(GetMenuTitleText(), "Main Menu");
    EXPECT_EQ(GetMenuCurrentItem(), 1);

    // A literal title is not the main menu, whatever its text id field says.
    MENU_PAGE extras = {.title = 0, .create = CreateTwoRows, .titleText = L"Extras \u00e9t\u00e9"};
    ShowMenu(&extras);
    SettleMenu();
    EXPECT_FALSE(IsMainMenuPageCurrent());
    EXPECT_EQ(GetMenuTitleText(), "Extras \xc3\xa9t\xc3\xa9");
}

TEST_F(MenuChecks, AMessageScreenTitlesTheMenuWithItsText) {
    MENU_PAGE page = {.title = 3, .create = CreateTwoRows};
    ShowMenu(&page);
    Frame();
    sMessage.text = L"Quit Kestrune?";
    // Entering the message puts its text in front of the page title, "Options", until Return.
    sMessage.Enter(nullptr);
    EXPECT_EQ(GetMenuTitleText(), "Quit Kestrune?");
    sMessage.text = nullptr;
    // A message without text gives an empty title. It does not fall back to the page beneath while
    // the message is up.
    EXPECT_EQ(GetMenuTitleText(), "");
    sMessage.Return(1);
    EXPECT_EQ(GetMenuTitleText(), "Options");
}

TEST_F(MenuChecks, TheTitleIsCutToWholeCharactersWithin256Bytes) {
    const std::wstring longTitle(200, L'\u00e9');  // 2 bytes each in UTF-8
    MENU_PAGE page = {.create = CreateTwoRows, .titleText = longTitle.c_str()};
    ShowMenu(&page);
    Frame();
    std::string expected;
    // The title needs 400 bytes. 128 characters of 2 bytes fill the 256 bytes exactly, so no
    // character is split.
    for (int i = 0; i < 128; i++) expected += "\xc3\xa9";
    EXPECT_EQ(GetMenuTitleText(), expected);
}

} // namespace
