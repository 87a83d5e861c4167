// The language screen over a parent screen: moving the highlight, confirming
// (the English texts are reloaded) and going back.
#include "frontend/menu/language_screen.h"

#include <algorithm>
#include <iterator>
#include <vector>

#include "frontend/menu/menu_fixture.h"
#include "frontend/menu/text_table.h"

namespace {

using menutest::gFake;

// Runs the language screen as a child of a bare parent screen and feeds it one key per frame.
// SetUp enters the parent and pushes the language screen, so confirming or going back must make
// the parent current again, with the outcome left in the child's status. The tests read the
// highlight from gLanguageIndex, and the drawing, camera and boxes from what gFake recorded. The
// page slides in first, so tests let it settle before they press keys.
constinit menutest::CMenuOnlyScreen sParent;

class LanguageScreen : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        LoadDefaultTexts();
        // The index is a global that outlasts the screen, so it is saved here, and each test
        // starts on English, index 0.
        savedIndex = gLanguageIndex;
        gLanguageIndex = 0;
        // A value other than the screen's own camera 0, so that its return can be seen after
        // confirming.
        gFake.cameraIndex = 5;
        sParent.Enter(nullptr);
        sParent.Push(&gSelectLanguageScreen);
    }
    void TearDown() override {
        gLanguageIndex = savedIndex;
        MenuTest::TearDown();
    }
    void Settle() {
        // The cap of 200 frames ends the wait even if the slide never comes to rest.
        for (int i = 0; i < 200 && gMenu.slideState != MENU_SLIDE_REST; ++i) ScreenFrame();
    }
    // The colour each language name was drawn in this frame.
    std::vector<uint32_t> NameColours() const {
        std::vector<uint32_t> colours;
        for (const menutest::DRAWN_TEXT& t : gFake.texts)
            for (int i = 0; i < LANGUAGE_COUNT; ++i)
                if (t.text == kLanguageNames[i]) colours.push_back(t.colour);
        return colours;
    }
    int32_t savedIndex = 0;
};

TEST_F(LanguageScreen, ListsTheNineLanguagesInABoxAndWrapsTheHighlight) {
    // Set to a mode other than 0, so that the screen's reset to 0 shows.
    gSession.gameMode = 3;
    ScreenFrame();
    EXPECT_EQ(gSession.gameMode, 0);
    EXPECT_EQ(gFake.cameraMoves, std::vector<int>{0});
    Settle();
    ASSERT_EQ(gMenu.currentPage, &gLanguagePage);
    EXPECT_EQ(gMenu.x, 320.0f);
    EXPECT_EQ(gMenu.y, 240.0f);
    EXPECT_STREQ(gMenu.title, L"Language");
    ScreenFrame();
    ASSERT_EQ(gFake.boxes.size(), 1u);
    const menutest::DRAWN_BOX box = gFake.boxes[0];
    EXPECT_EQ(box.style, 0);
    EXPECT_EQ(box.x, 320.0f - 58.0f);
    EXPECT_EQ(box.y, 240.0f - 62.0f);
    EXPECT_EQ(box.w, 116.0f);
    EXPECT_EQ(box.h, 228.0f);
    ASSERT_EQ(gFake.texts.size(), size_t(LANGUAGE_COUNT));
    EXPECT_EQ(gFake.texts[8].text, L"Chinese");
    EXPECT_EQ(gFake.texts[8].x, 320.0f - 32.0f);
    // Chinese is the ninth row, eight rows of 20 units below the first: 240 - 40 + 160 = 360.
    EXPECT_EQ(gFake.texts[8].y, 240.0f - 40.0f + 160.0f);

    auto highlighted = [&] {
        const std::vector<uint32_t> colours = NameColours();
        // If no name is highlighted this gives the number of names, 9, which matches no language.
        return int(std::find(colours.begin(), colours.end(), MENU_COLOUR_HIGHLIGHT) - colours.begin());
    };
    ScreenFrame(MENU_UP);
    // A frame without a key follows the key press, so the names are read from a frame drawn after
    // the index changed.
    ScreenFrame();
    EXPECT_EQ(gLanguageIndex, 8);
    EXPECT_EQ(highlighted(), 8) << "up from English highlights Chinese";
    const std::vector<uint32_t> colours = NameColours();
    EXPECT_EQ(std::count(colours.begin(), colours.end(), MENU_COLOUR_TEXT), 8);
    ScreenFrame(MENU_DOWN);
    ScreenFrame();
    EXPECT_EQ(highlighted(), 0) << "down from Chinese highlights English";
    EXPECT_EQ(TakeSounds().size(), 2u) << "each move clicks";
}

TEST_F(LanguageScreen, SelectReloadsTheEnglishTextsAndReturnsOne) {
    Settle();
    ScreenFrame(MENU_DOWN);
    ScreenFrame(MENU_DOWN);   // "Deutsch"
    // One text is spoiled on purpose; without that the comparison below would pass even if nothing
    // were reloaded.
    gTextTable[0] = L"Menu principal";
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(gCurrentStateEngine, &sParent);
    EXPECT_EQ(gSelectLanguageScreen.status, 1);
    EXPECT_EQ(gLanguageIndex, 2);
    EXPECT_TRUE(std::equal(std::begin(gTextTable), std::end(gTextTable), kEnglishTexts)) << "the texts stay English";
    EXPECT_EQ(gMenu.title, nullptr);
    EXPECT_EQ(gFake.cameraIndex, 5) << "the camera goes back";
}

TEST_F(LanguageScreen, BackReturnsMinusOneAndKeepsTheHighlight) {
    Settle();
    ScreenFrame(MENU_UP);
    gTextTable[0] = L"Hauptmenü";
    ScreenFrame(MENU_BACK);
    EXPECT_EQ(gCurrentStateEngine, &sParent);
    EXPECT_EQ(gSelectLanguageScreen.status, -1);
    // Going back does not undo the move: up from 0 wrapped to 8, and 8 stays.
    EXPECT_EQ(gLanguageIndex, 8);
    EXPECT_STREQ(gTextTable[0], L"Hauptmenü") << "Back reloads nothing";
    EXPECT_STREQ(gSelectLanguageScreen.GetName(), L"SelectLanguage");
}

} // namespace
