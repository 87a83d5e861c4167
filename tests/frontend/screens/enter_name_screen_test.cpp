// The name entry: the edge cases of entering characters (one table), typed
// characters, the wheel's turns, the pad grid, the dialog opened with
// OpenTextEntry, and what the screen hands on when it finishes.
#include "frontend/screens/enter_name_screen.h"

#include <cstring>
#include <string>
#include <vector>

#include "frontend/menu/menu_fixture.h"
#include "frontend/screens/text_entry.h"
#include "race/race_services.h"

namespace {

using menutest::gFake;

// The screen that lies under the name entry. It is entered before a test pushes the entry onto it,
// so a finished or cancelled entry has somewhere to return to, and the tests recognise the return
// by its address in gCurrentStateEngine.
menutest::CMenuOnlyScreen gBelow;

// Script words: a printable character is typed, "<" a backspace, "#" the
// clear code, "OK", "DEL" and "SPACE" are picked on the wheel, "L"/"R" turn it.
struct EDIT_CASE {
    const char* what;
    const char* start;
    // Each string is one step. A string that is not a script word is typed character by character,
    // so "ABCDEFGHIJKLMNOP" is one step but sixteen keys.
    std::vector<std::string> steps;
    const char* name;             // the text afterwards
    int32_t wheel;                // where the wheel stands afterwards
    int32_t buzzes;               // refusals heard (sound 17)
    bool done;
};

// Opens the entry on player 0's record and reads the result back from there, because the screen
// edits the name in place.
class EnterNameScreen : public menutest::MenuTest {
protected:
    void SetUp() override {
        MenuTest::SetUp();
        LoadDefaultTexts();
        for (int i = 0; i < 4; i++) savedPlayers_[i] = gLocalPlayers[i];
        savedFamily_ = gDetectedPromptFamily;
        // Prompt family 0 gives the wheel layout. The grid test sets family 1 and relies on
        // gNameWheelUsable staying 0 from here.
        gDetectedPromptFamily = 0;
        gNameWheelUsable = 0;
        gCurrentNameEntry = &gNameEntries[0];
        ResetTextEntry();
        gTextEntryOpened = 0;
        gTextEntryDone = 0;
        // Must come before any Push or OpenTextEntry, which put the entry on top of the screen
        // that is current.
        gBelow.Enter(nullptr);
    }
    void TearDown() override {
        ResetTextEntry();
        gCurrentStateEngine = nullptr;
        gDetectedPromptFamily = savedFamily_;
        for (int i = 0; i < 4; i++) gLocalPlayers[i] = savedPlayers_[i];
        MenuTest::TearDown();
    }
    void Open(const char* name) {
        // Clearing the whole array first leaves a zero after a fifteen-character start such as
        // "ABCDEFGHIJKLMNO"; strncpy would not write one itself.
        std::memset(gLocalPlayers[0].name, 0, sizeof gLocalPlayers[0].name);
        std::strncpy(gLocalPlayers[0].name, name, 15);
        gBelow.Push(&gEnterNameScreen);
        ScreenFrame();
        SettleMenu();
        // Sounds made while opening are taken and dropped here, so that Buzzes counts those of the
        // steps alone.
        TakeSounds();
    }
    int32_t Buzzes() {
        int32_t n = 0;
        // The comparison adds 1 for a refusal and 0 for any other sound. The sounds are taken in
        // the process, so a case can ask once.
        for (uint32_t sound : TakeSounds()) n += sound == TEXT_ENTRY_REFUSE_SOUND;
        return n;
    }
    std::string Name() const { return std::string(gLocalPlayers[0].name); }

private:
    LOCAL_PLAYER_RECORD savedPlayers_[4]{};
    int32_t savedFamily_ = 0;
};

// Plays one script step. The words are compared as whole strings before the typing branch, which
// is why a case cannot type a lone "L" or "R", or the text "OK".
void Step(const std::string& step) {
    if (step == "OK" || step == "DEL" || step == "SPACE") {
        // The space sits at position 26, right after the letters at 0 to 25, and the set is forced
        // to 0 so that this position means the space whatever was typed before.
        if (step == "SPACE") gNameCharSet = 0;
        SetTextEntryWheel(step == "OK" ? NAME_WHEEL_OK : step == "DEL" ? NAME_WHEEL_DEL : 26);
        EnterWheelChar();
    } else if (step == "L" || step == "R") {
        // The turn goes through the menu update as a real pad action, unlike the picks above,
        // which set the wheel directly. The action is put back to -1 so that a later update does
        // not turn the wheel again.
        gLocalInputs[0].menuAction = step == "L" ? MENU_LEFT : MENU_RIGHT;
        UpdateMenu(gMenu);
        gLocalInputs[0].menuAction = -1;
    } else if (step == "<") {
        TextEntryChar(TEXT_CODE_BACKSPACE);
    } else if (step == "#") {
        TextEntryChar(TEXT_CODE_CLEAR);
    } else {
        // The cast keeps a character above 127 from reaching the entry as a negative code.
        for (char c : step) TextEntryChar(static_cast<unsigned char>(c));
    }
}

// The wheel column follows the steps. With a full name, "R" from OK is refused, "L" reaches Del
// and the next "L" is refused, which gives Del and two buzzes. With "X" the same three steps go to
// A, back to OK and on to Del without a buzz.
TEST_F(EnterNameScreen, EditingEdgeCases) {
    const EDIT_CASE cases[] = {
        {"typing then backspace", "", {"ab", "<"}, "a", NAME_WHEEL_OK, 0, false},
        {"the clear code empties the text", "Player", {"#"}, "", NAME_WHEEL_OK, 0, false},
        {"a character no set holds", "Pl", {"~"}, "Pl", NAME_WHEEL_OK, 0, false},
        {"typing switches the set", "", {"a", "B", "7"}, "aB7", NAME_WHEEL_OK, 0, false},
        {"fifteen characters fill the name", "", {"ABCDEFGHIJKLMNOP"}, "ABCDEFGHIJKLMNO", NAME_WHEEL_OK, 0, false},
        {"a full name refuses silently", "ABCDEFGHIJKLMNO", {"Q"}, "ABCDEFGHIJKLMNO", NAME_WHEEL_OK, 0, false},
        {"a full name keeps the wheel on OK and Del", "ABCDEFGHIJKLMNO", {"R", "L", "L"}, "ABCDEFGHIJKLMNO",
         NAME_WHEEL_DEL, 2, false},
        {"trailing spaces go on OK", "Ab", {"SPACE", "OK"}, "Ab", NAME_WHEEL_OK, 0, true},
        {"a leading space is refused", "", {"SPACE"}, "", 26, 1, false},
        {"a second space is refused", "A", {"SPACE", "SPACE"}, "A ", 26, 1, false},
        {"OK on an empty text is refused", "", {"OK"}, "", NAME_WHEEL_OK, 1, false},
        {"Del on an empty text is refused", "", {"DEL"}, "", NAME_WHEEL_DEL, 1, false},
        {"backspace on an empty text buzzes", "", {"<"}, "", NAME_WHEEL_OK, 1, false},
        {"the wheel turns from OK to A and back", "X", {"R", "L", "L"}, "X", NAME_WHEEL_DEL, 0, false},
    };
    for (const EDIT_CASE& c : cases) {
        SCOPED_TRACE(c.what);
        Open(c.start);
        for (const std::string& step : c.steps) Step(step);
        EXPECT_EQ(Name(), c.name);
        EXPECT_EQ(GetTextEntryWheel(), c.wheel);
        EXPECT_EQ(Buzzes(), c.buzzes);
        EXPECT_EQ(gTextEntryDone != 0, c.done);
        // SetUp runs once for the whole table, so each case has to close the screen, enter the one
        // below and clear the done flag itself; a case that finishes would otherwise mark the next
        // one as done.
        gCurrentStateEngine = nullptr;
        gBelow.Enter(nullptr);
        gTextEntryDone = 0;
    }
}

// Del and OK, the wheel and the sets: "Player" becomes "PlayeAa0".
TEST_F(EnterNameScreen, TheWheelEditsTheNameAndOkFinishes) {
    Open("Player");
    EXPECT_FALSE(IsFlatTextEntryLayout());
    EXPECT_TRUE(IsTextInputWanted());
    EXPECT_EQ(gFake.cameraMoves.front(), 12);
    auto press = [&](int32_t action) { ScreenFrame(action); };
    press(MENU_LEFT);              // Del
    press(MENU_CONFIRM);           // "Playe"
    press(MENU_RIGHT);             // OK
    press(MENU_RIGHT);             // A
    press(MENU_CONFIRM);
    // Changing the set leaves the wheel at position 0, so the same confirm enters 'A', then 'a',
    // then '0'.
    press(MENU_Y);                 // lower case
    press(MENU_CONFIRM);
    press(MENU_Y);                 // symbols
    press(MENU_CONFIRM);
    EXPECT_EQ(Name(), "PlayeAa0");
    press(MENU_LEFT);              // OK
    press(MENU_CONFIRM);
    EXPECT_TRUE(gTextEntryDone);
    EXPECT_FALSE(IsTextInputWanted());
    // Leaving may take a few frames. The bound makes a screen that does not close fail the next
    // check instead of hanging the test.
    for (int i = 0; i < 4 && gCurrentStateEngine == &gEnterNameScreen; i++) ScreenFrame();
    EXPECT_EQ(gCurrentStateEngine, &gBelow);
    EXPECT_EQ(gEnterNameScreen.status, 1);
    EXPECT_EQ(Name(), "PlayeAa0");
}

TEST_F(EnterNameScreen, BackKeepsTheTextCutAtTheCursor) {
    Open("Player");
    Step("<");
    ScreenFrame(MENU_BACK);
    EXPECT_EQ(gCurrentStateEngine, &gBelow);
    // Back reports -1 where OK reports 1, yet the edited text stays in the record: "Player" less
    // one character is "Playe", not the name it was opened with.
    EXPECT_EQ(gEnterNameScreen.status, -1);
    EXPECT_EQ(Name(), "Playe");
}

// A pad user without a wheel gets the grid: the D-pad moves over its 10 x 3
// cells (wrapping), A enters the cell, X deletes, Y cycles the sets.
TEST_F(EnterNameScreen, APadUserWithoutAWheelUsesTheGrid) {
    gDetectedPromptFamily = 1;
    Open("Pl");
    EXPECT_TRUE(IsFlatTextEntryLayout());
    EXPECT_TRUE(IsNameGridShown());
    EXPECT_EQ(gNameGridIndex, NAME_WHEEL_OK);
    // A cell's index is row times 10 plus column. OK is 29, row 2 and column 9, so one step down
    // wraps to row 0 and gives 9.
    ScreenFrame(MENU_DOWN);        // wraps to the top row, column 9
    EXPECT_EQ(gNameGridIndex, 9);
    ScreenFrame(MENU_RIGHT);       // wraps to column 0
    EXPECT_EQ(gNameGridIndex, 0);
    ScreenFrame(MENU_UP);          // the bottom row
    EXPECT_EQ(gNameGridIndex, 20);
    // Sideways moves wrap within the row: left from 20 gives 29, and the next two rights give 20
    // and then 21.
    ScreenFrame(MENU_LEFT);
    EXPECT_EQ(gNameGridIndex, 29);
    ScreenFrame(MENU_RIGHT);
    ScreenFrame(MENU_RIGHT);       // 21: 'V'
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(Name(), "PlV");
    ScreenFrame(MENU_X);
    EXPECT_EQ(Name(), "Pl");
    // The cell stays at 21 when the set changes, so the confirm now enters 'v' where it entered
    // 'V' before.
    ScreenFrame(MENU_Y);
    ScreenFrame(MENU_CONFIRM);
    EXPECT_EQ(Name(), "Plv");
    // Thirty cells are drawn, the current one in the value colour.
    int32_t cells = 0, current = 0;
    for (const menutest::DRAWN_TEXT& t : gFake.texts) {
        // The width limit of 44 is what tells a grid cell from the other texts drawn, so a changed
        // cell width has to be changed here too.
        if (t.maxWidth != 44.0f) continue;
        cells++;
        if (t.colour == MENU_COLOUR_VALUE) {
            current++;
            EXPECT_EQ(t.text, L"v");
        }
    }
    EXPECT_EQ(cells, NAME_WHEEL_POSITIONS);
    EXPECT_EQ(current, 1);
}

// The flat layout for the keyboard: Select finishes, the text is typed.
TEST_F(EnterNameScreen, TheKeyboardTypesIntoTheDialogAndItsCallbackGetsTheText) {
    // Static because a lambda without captures can reach it only that way, and cleared below
    // because it outlives the test.
    static std::string received;
    received.clear();
    const std::string before = Name();
    // The limit of 300 asked for is cut down to TEXT_ENTRY_LIMIT. The last argument chooses the
    // row's label: 1 gives "Address: " here, and 0 gives "Name: " in the next test.
    OpenTextEntry(L"Host address", "10.0.0.1:1997", 300, [](const char* text) { received = text; }, 1);
    EXPECT_EQ(gTextEntry.maxLength, TEXT_ENTRY_LIMIT);
    ScreenFrame();
    SettleMenu();
    EXPECT_TRUE(IsFlatTextEntryLayout());
    EXPECT_FALSE(IsNameGridShown());
    EXPECT_EQ(std::wstring(gMenu.title), L"Host address");
    EXPECT_EQ(GetEnterNameBoxWidth(), 430.0f);
    // Typing adds to the start text, so the old address has to be emptied first.
    TextEntryChar(TEXT_CODE_CLEAR);
    for (char c : std::string("192.168.1.77")) TextEntryChar(static_cast<unsigned char>(c));
    ScreenFrame();
    bool label = false;
    for (const menutest::DRAWN_TEXT& t : gFake.texts) label |= t.text == L"Address: ";
    EXPECT_TRUE(label);
    ScreenFrame(MENU_CONFIRM);
    for (int i = 0; i < 3 && gCurrentStateEngine == &gEnterNameScreen; i++) ScreenFrame();
    EXPECT_EQ(received, "192.168.1.77");
    EXPECT_EQ(gEnterNameScreen.status, 1);
    EXPECT_EQ(gCurrentStateEngine, &gBelow);
    // The dialog edits a text of its own, so the player's name must come through unchanged.
    EXPECT_EQ(Name(), before);
}

TEST_F(EnterNameScreen, TheDialogCutsItsStartAndLabelsANameRow) {
    // The start text is longer than the limit of 10 and is cut at once, before the first frame: "A
    // very lon" is ten characters, spaces included.
    OpenTextEntry(L"Cup name", "A very long championship name", 10, [](const char*) {}, 0);
    EXPECT_STREQ(gTextEntry.text, "A very lon");
    ScreenFrame();
    SettleMenu();
    EXPECT_EQ(GetTextEntryLength(), 10);
    ScreenFrame();
    bool label = false;
    for (const menutest::DRAWN_TEXT& t : gFake.texts) label |= t.text == L"Name: ";
    EXPECT_TRUE(label);
}

} // namespace
