// Which prompts each menu page shows: one table of pages, states and families
// with the prompt list they must give.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/prompt_fixture.h"
#include "frontend/state_engine.h"
#include "frontend/screens/in_game_menu.h"
#include "frontend/screens/next_race_page.h"
#include "online/online_services.h"

namespace {

// Fills a handler slot. The cases differ in which slot holds it, not in what it returns.
int32_t Handled(MENU_STATE*, MENU_PAGE*, MENU_ROW*) { return 1; }
int32_t PageInput(MENU_STATE*, int32_t) { return 1; }
// Draw functions that serve as identities: Show registers this one in changeRowDraws and the next
// one in steeringAssistRowDraw, and a case gives a row one of them to make it that kind of row.
void DrawOption(MENU_STATE*, MENU_PAGE*, MENU_ROW*, int32_t) {}
void DrawSteeringAssist(MENU_STATE*, MENU_PAGE*, MENU_ROW*, int32_t) {}

// A message screen that does nothing in its frame. A case sets its two prompt texts and makes it
// the current state engine; a prompt left null gives no entry in the list.
class TestMessage final : public CShowSimpleMessage {
public:
    constexpr TestMessage() = default;
    int32_t Process() override { return 0; }
};
// constinit demands constant initialisation, which is why the class declares a constexpr
// constructor.
constinit TestMessage gMessage;

// Answers of the screens the prompts ask.
struct ANSWERS {
    bool leaveConfirm = false, carOverlay = false, typing = false, address = false;
    bool mirrored = false, reversed = false;
    std::vector<std::pair<bool, bool>> variantsAvailable;   // (mirrored, reversed) pairs that are available
    // Every pair asked about, in the order of asking, whatever the answer was.
    std::vector<std::pair<bool, bool>> variantQuestions;
};
// Global because the callbacks that Show installs capture nothing and need a fixed place to read
// their answers from.
ANSWERS gAnswers;

using Prompts = std::vector<std::pair<int, std::wstring>>;

// Builds a menu page by hand and reads back its prompts. The order is Show, then changes to rows,
// answers, sources or online flags, then Get; Show resets all of these, so a change made before it
// is lost.
class MenuPromptTest : public kstest::PromptFrameTest {
public:
    void SetUp() override {
        PromptFrameTest::SetUp();
        // The online flags are globals that outlive the test, so their values are kept here and
        // put back in TearDown.
        savedHost_ = gOnlineIsHost;
        savedSession_ = gOnlineSessionActive;
    }
    void TearDown() override {
        gOnlineIsHost = savedHost_;
        gOnlineSessionActive = savedSession_;
        gAnswers = ANSWERS{};
        PromptFrameTest::TearDown();
    }

    // A fresh state: a page of `rows` selectable rows (row 0 with a select
    // handler), the cursor on `cursor`, every screen answering no.
    void Show(const wchar_t* title, int rows, int cursor = 0, bool pageInput = false) {
        gAnswers = ANSWERS{};
        gOnlineIsHost = gOnlineSessionActive = false;
        gRebindAction = -1;
        // The detected family is separate from the family passed to Get. A case that needs a pad
        // detected sets it after Show.
        gDetectedPromptFamily = PROMPT_KEYBOARD;
        gCurrentStateEngine = nullptr;
        // gMessage lives on from case to case. Without this the cancel text of an earlier case
        // would turn up in "message, one button".
        gMessage.confirmPrompt = gMessage.cancelPrompt = nullptr;
        MENU_PROMPT_SOURCES& s = gMenuPromptSources;
        // s refers to the global, so this drops the page pointers of the case before. They must
        // go, because page_ is the same object in every case and an old splashPage or nextRacePage
        // would match it again.
        s = MENU_PROMPT_SOURCES{};
        // Slot 2 rather than 0, so a match has to be found beyond the first entry.
        s.changeRowDraws[2] = DrawOption;
        s.steeringAssistRowDraw = DrawSteeringAssist;
        s.IsOnlineLeaveConfirmOpen = [] { return gAnswers.leaveConfirm; };
        s.IsCarDialogOverlayActive = [] { return gAnswers.carOverlay; };
        s.IsTextEntryActive = [] { return gAnswers.typing; };
        s.IsAddressTextEntry = [] { return gAnswers.address; };
        s.IsNextRaceMirrored = [] { return gAnswers.mirrored; };
        s.IsNextRaceReversed = [] { return gAnswers.reversed; };
        s.IsPauseNextRaceVariantAvailable = [](bool m, bool r) {
            // Recorded before the answer is worked out, so refused pairs are listed too.
            gAnswers.variantQuestions.push_back({m, r});
            // An empty list refuses every pair, which is how the N/A labels come about.
            for (const auto& pair : gAnswers.variantsAvailable)
                if (pair == std::make_pair(m, r)) return true;
            return false;
        };
        page_ = MENU_PAGE{};
        otherPage_ = MENU_PAGE{};
        page_.titleText = title;
        page_.cursor = cursor;
        page_.input = pageInput ? PageInput : nullptr;
        InitMenu(gMenu);
        // rows may be at most 16, the size of rows_; the largest page here has 13.
        for (int i = 0; i < rows; ++i) {
            rows_[i] = MENU_ROW{};
            rows_[i].flags = ROW_SELECTABLE | ROW_ENABLED;
            gMenu.rows[i] = &rows_[i];
        }
        // Only row 0 gets a select handler. With the cursor on row 1 and no page input, as in "no
        // handlers", Select is therefore missing. The message cases have no rows, so there the
        // handler is left out.
        if (rows > 0) rows_[0].handlers[MENU_HANDLER_SELECT] = Handled;
        gMenu.rowCount = int16_t(rows);
        gMenu.currentPage = gMenu.requestedPage = &page_;
    }
    MENU_ROW& Row(int i) { return rows_[i]; }
    // Gives row i a literal text. The row keeps the pointer, not a copy, so the text must live as
    // long as the row is used; the cases pass string literals. Call it after Show, which clears
    // the row.
    void Label(int i, const wchar_t* text) {
        rows_[i].data = const_cast<wchar_t*>(text);
        rows_[i].flags |= ROW_LITERAL;
    }

    // Runs BuildMenuPrompts on gMenu and copies the result into pairs that can be compared and
    // printed. A null label becomes "(null)", because a std::wstring must not be built from a null
    // pointer; the case then fails as an ordinary mismatch.
    static Prompts Get(int family) {
        Prompts out;
        for (const MenuPrompt& p : BuildMenuPrompts(gMenu, family)) out.push_back({p.glyph, p.label ? p.label : L"(null)"});
        return out;
    }

    // Public because the setup lambdas reach these through a MenuPromptTest&, and a derived test
    // class has no access to protected members through a reference to its base. otherPage_ is
    // never shown: it stands for a page that is known but not current.
    MENU_PAGE page_{}, otherPage_{};
    MENU_ROW rows_[16]{};

private:
    bool savedHost_ = false, savedSession_ = false;
};

// One row of the table. setup has to call Show itself. family is the argument for Get, not the
// detected family, and expected is compared in order, so the same prompts in another sequence
// fail.
struct Case {
    const char* what;
    std::function<void(MenuPromptTest&)> setup;
    int family;
    Prompts expected;
};

// The first number of a pair is the glyph. In this table 2 mostly goes with Scroll, 0 with the
// confirming action, 1 with Back or Cancel and 3 with sideways changes.
const Prompts kScrollSelect = {{2, L"Scroll"}, {0, L"Select"}};

// All cases run on one fixture object, one after the other. Traced for "two rows": more than one
// row gives Scroll, the handler under the cursor gives Select, and with neither page input nor a
// back handler there is no Back.
TEST_F(MenuPromptTest, PagesStatesAndFamilies) {
    using T = MenuPromptTest;
    const std::vector<Case> cases = {
        // Rows, capture, splash.
        {"two rows", [](T& t) { t.Show(L"Some Page", 2); }, 0, kScrollSelect},
        {"one row has no Scroll", [](T& t) { t.Show(L"Some Page", 1); }, 0, {{0, L"Select"}}},
        {"no handlers", [](T& t) { t.Show(L"Some Page", 3, 1); }, 0, {{2, L"Scroll"}}},
        {"capture", [](T& t) { t.Show(L"Controller Settings", 13, 3, true); gRebindAction = 2; }, 1, {{1, L"Cancel"}}},
        {"splash", [](T& t) { t.Show(nullptr, 2); gMenuPromptSources.splashPage = &t.page_; gRebindAction = 2; }, 0, {}},
        // Pages that end the list.
        {"LAN browser", [](T& t) { t.Show(L"LAN Games", 3, 0, true); gMenuPromptSources.lanBrowserPage = &t.page_; }, 0,
         {{2, L"Choose"}, {0, L"Join / Select"}, {7, L"Refresh"}, {1, L"Back"}}},
        {"online options, host", [](T& t) {
             t.Show(L"Options", 3, 0, true);
             gMenuPromptSources.onlineOptionsPage = &t.page_;
             // The host needs both flags. With the session flag alone, as in the next case, the
             // page is a client's and only Back is left.
             gOnlineIsHost = gOnlineSessionActive = true;
         }, 0, {{2, L"Scroll"}, {3, L"Change"}, {1, L"Back"}}},
        {"online options, client", [](T& t) {
             t.Show(L"Options", 3, 0, true);
             gMenuPromptSources.onlineOptionsPage = &t.page_;
             gOnlineSessionActive = true;
         }, 0, {{1, L"Back"}}},
        {"message, both buttons", [](T& t) {
             t.Show(nullptr, 0);
             gMessage.confirmPrompt = L"\u0080 OK";
             // The codes 0x80 and 0x8f are 128 and 143, the two ends of the range that is cut from
             // the front together with the spaces after it, here two of them. The glyph comes from
             // the button's role, not from the code: 0x8f still gives glyph 1.
             gMessage.cancelPrompt = L"\u008f  Not now";
             gCurrentStateEngine = &gMessage;
         }, 0, {{0, L"OK"}, {1, L"Not now"}}},
        {"message, characters outside 128..143 stay", [](T& t) {
             t.Show(nullptr, 0);
             // 0x7f is 127 and 0x90 is 144, one step outside each end, so the text stays whole,
             // its space included.
             gMessage.confirmPrompt = L"\u007f Go";
             gMessage.cancelPrompt = L"\u0090 Stop";
             gCurrentStateEngine = &gMessage;
         }, 0, {{0, L"\u007f Go"}, {1, L"\u0090 Stop"}}},
        {"message, one button", [](T& t) {
             t.Show(nullptr, 0);
             gMessage.confirmPrompt = L"Continue";
             gCurrentStateEngine = &gMessage;
         }, 2, {{0, L"Continue"}}},
        {"message page without a message", [](T& t) { t.Show(nullptr, 2); gMenuPromptSources.messagePage = &t.page_; }, 0, {}},
        {"waiting room, host", [](T& t) { t.Show(L"Waiting Room", 4, 0, true); gOnlineIsHost = gOnlineSessionActive = true; },
         0, {{2, L"Scroll"}, {0, L"Select"}, {1, L"Close session"}}},
        {"waiting room, client", [](T& t) { t.Show(L"Waiting Room", 4, 0, true); gOnlineSessionActive = true; }, 0,
         {{2, L"Scroll"}, {0, L"Select"}, {1, L"Leave session"}}},
        {"waiting room, host flag without a session", [](T& t) { t.Show(L"Waiting Room", 4); gOnlineIsHost = true; }, 0,
         {{2, L"Scroll"}, {0, L"Select"}, {1, L"Leave session"}}},
        {"waiting room, leave question", [](T& t) {
             t.Show(L"Waiting Room", 4, 0, true);
             gOnlineIsHost = gOnlineSessionActive = true;
             // The open question replaces the page's own list: Scroll and Select vanish and only
             // its two answers remain.
             gAnswers.leaveConfirm = true;
         }, 0, {{0, L"Close session"}, {1, L"Cancel"}}},
        {"joining", [](T& t) { t.Show(L"Joining Game...", 2, 0, true); }, 0, {{1, L"Back"}}},
        {"join game, keyboard", [](T& t) { t.Show(L"Join Game", 1, 0, true); }, 0,
         {{6, L"Type IP"}, {7, L"Delete"}, {0, L"Join Game"}, {1, L"Back"}}},
        {"join game, pad", [](T& t) { t.Show(L"Join Game", 1, 0, true); }, 3, {{0, L"Join Game"}, {1, L"Back"}}},
        {"progress table", [](T& t) { t.Show(L"Progress Table", 5, 0, true); }, 0, {{1, L"Back"}}},
        // Pages that go on with the common part.
        {"select track", [](T& t) { t.Show(L"Select Track", 1, 0, true); }, 0,
         {{3, L"Select Track"}, {4, L"Mirror"}, {5, L"Reverse"}, {0, L"Select"}, {1, L"Back"}}},
        {"first select car", [](T& t) {
             t.Show(L"Select Car", 1, 0, true);
             // The title is the same in all three car cases. Glyph 3 reads "Select Car" only when
             // the page is the registered first one and no overlay is active; otherwise it reads
             // "Paint".
             gMenuPromptSources.firstSelectCarPage = &t.page_;
         }, 0, {{3, L"Select Car"}, {0, L"Select"}, {1, L"Back"}}},
        {"first select car over a race", [](T& t) {
             t.Show(L"Select Car", 1, 0, true);
             gMenuPromptSources.firstSelectCarPage = &t.page_;
             gAnswers.carOverlay = true;
         }, 0, {{3, L"Paint"}, {0, L"Select"}, {1, L"Back"}}},
        {"second select car", [](T& t) {
             t.Show(L"Select Car", 1, 0, true);
             // A registered page that is not the current one: the title matches, the identity does
             // not.
             gMenuPromptSources.firstSelectCarPage = &t.otherPage_;
         }, 0, {{3, L"Paint"}, {0, L"Select"}, {1, L"Back"}}},
        {"nickname, typing an address", [](T& t) {
             t.Show(L"Enter Nickname", 1, 0, true);
             // The address answer changes only the wording, from "Type name" to "Type address".
             gAnswers.typing = gAnswers.address = true;
         }, 0, {{6, L"Type address"}, {7, L"Delete"}, {0, L"Select"}, {1, L"Back"}}},
        {"nickname, typing on the keyboard with a pad style", [](T& t) {
             t.Show(L"Enter Nickname", 1, 0, true);
             // While text is typed the detected family decides: the keyboard is detected, so the
             // list is the keyboard's although family 2 is asked for.
             gAnswers.typing = true;
         }, 2, {{6, L"Type name"}, {7, L"Delete"}, {0, L"Select"}, {1, L"Back"}}},
        {"nickname, typing with a pad", [](T& t) {
             t.Show(L"Enter Nickname", 1, 0, true);
             gAnswers.typing = true;
             // The reverse: family 0 is asked for, but a detected pad gives the pad's list. The
             // two cases after this one do not type, and there the family passed to Get decides.
             gDetectedPromptFamily = PROMPT_XBOX;
         }, 0, {{2, L"Character"}, {6, L"More letters and symbols"}, {7, L"Delete"}, {0, L"Select"}, {1, L"Back"}}},
        {"nickname, pad, not typing", [](T& t) { t.Show(L"Enter Nickname", 1, 0, true); }, 1,
         {{3, L"Character"}, {6, L"More letters and symbols"}, {0, L"Select"}, {1, L"Back"}}},
        {"nickname, keyboard, not typing", [](T& t) { t.Show(L"Enter Nickname", 1, 0, true); }, 0,
         {{6, L"Type name"}, {7, L"Delete"}, {0, L"Select"}, {1, L"Back"}}},
        {"instructions", [](T& t) { t.Show(L"Instructions", 1, 0, true); }, 0, {{3, L"Scroll"}, {1, L"Back"}}},
        // Change.
        {"game settings, laps", [](T& t) { t.Show(L"Game Settings", 6, 2, true); t.Label(2, L"Number of Laps"); }, 0,
         {{2, L"Scroll"}, {3, L"Change"}, {1, L"Back"}}},
        {"game settings, another row", [](T& t) { t.Show(L"Game Settings", 6, 2, true); t.Label(2, L"Engine Sound"); }, 0,
         {{2, L"Scroll"}, {1, L"Back"}}},
        {"option value draw", [](T& t) { t.Show(L"Race Options", 3, 1, true); t.Row(1).draw = DrawOption; }, 0,
         {{2, L"Scroll"}, {3, L"Change"}, {0, L"Select"}, {1, L"Back"}}},
        {"video settings", [](T& t) { t.Show(L"Video Settings", 9, 4, true); }, 0,
         {{2, L"Scroll"}, {3, L"Change"}, {0, L"Select"}, {1, L"Back"}}},
        {"controller settings, row 12", [](T& t) { t.Show(L"Controller Settings", 13, 12, true); }, 0,
         {{2, L"Scroll"}, {3, L"Change"}, {0, L"Select"}, {1, L"Back"}}},
        {"controller settings, row 5", [](T& t) { t.Show(L"Controller Settings", 13, 5, true); }, 0,
         {{2, L"Scroll"}, {0, L"Select"}, {1, L"Back"}}},
        {"paused, next race with a value", [](T& t) {
             t.Show(L"Paused", 4, 1, true);
             t.Label(1, L"Start Next Race");
             // The value width is the only difference from the next case, and it alone brings
             // Change.
             t.Row(1).valueWidth = 40.0f;
         }, 0, {{2, L"Scroll"}, {3, L"Change"}, {0, L"Select"}, {1, L"Back"}}},
        {"paused, next race without a value", [](T& t) {
             t.Show(L"Paused", 4, 1, true);
             t.Label(1, L"Start Next Race");
         }, 0, {{2, L"Scroll"}, {0, L"Select"}, {1, L"Back"}}},
        {"sideways row without a page handler", [](T& t) {
             t.Show(L"Some Page", 2, 1);
             t.Row(1).handlers[MENU_HANDLER_LEFT] = Handled;
             t.Row(1).draw = DrawOption;
         }, 0, {{2, L"Scroll"}, {3, L"Change"}, {0, L"Next"}}},
        {"sideways row under a page handler", [](T& t) {
             t.Show(L"Some Page", 2, 1, true);
             // A right handler turns Select into Next, but on a page with its own input it does
             // not bring Change.
             t.Row(1).handlers[MENU_HANDLER_RIGHT] = Handled;
         }, 0, {{2, L"Scroll"}, {0, L"Next"}, {1, L"Back"}}},
        // Next, Select, Back.
        {"steering-assist row", [](T& t) { t.Show(L"Some Page", 2, 1); t.Row(1).draw = DrawSteeringAssist; }, 0,
         {{2, L"Scroll"}, {3, L"Change"}, {0, L"Select"}}},
        {"value row", [](T& t) { t.Show(L"Some Page", 2, 1); t.Row(1).flags |= ROW_VALUE; }, 0,
         {{2, L"Scroll"}, {0, L"Next"}}},
        {"game settings has no Select", [](T& t) { t.Show(L"Game Settings", 2, 0, true); }, 0,
         {{2, L"Scroll"}, {1, L"Back"}}},
        {"main menu has no Back", [](T& t) { t.Show(L"Main Menu", 5, 0, true); }, 0, kScrollSelect},
        {"back handler", [](T& t) { t.Show(L"Some Page", 2); t.Row(0).handlers[MENU_HANDLER_BACK] = Handled; }, 0,
         {{2, L"Scroll"}, {0, L"Select"}, {1, L"Back"}}},
        {"cursor outside the rows", [](T& t) { t.Show(L"Some Page", 2, 7); }, 0, {{2, L"Scroll"}}},
        // The next race of the pause menu.
        {"next race: mirrored, reverse possible", [](T& t) {
             t.Show(L"Next Race", 6, 0, true);
             gAnswers.mirrored = true;
             // Mirrored is set, so it reads On without a question. Reversed is off and is asked
             // about as (true, true), with mirrored kept as it is; that pair is available, so it
             // reads Off rather than N/A.
             gAnswers.variantsAvailable = {{true, true}};
         }, 0, {{2, L"Scroll"}, {3, L"Change"}, {0, L"Next"}, {9, L"Mirrored: On"}, {8, L"Reversed: Off"}, {1, L"Back"}}},
        {"next race: reversed, mirror possible", [](T& t) {
             t.Show(L"Next Race", 6, 0, true);
             gAnswers.reversed = true;
             // The same pair serves the opposite case: here mirroring is the open choice, asked
             // with reversed kept on.
             gAnswers.variantsAvailable = {{true, true}};
         }, 0, {{2, L"Scroll"}, {3, L"Change"}, {0, L"Next"}, {9, L"Mirrored: Off"}, {8, L"Reversed: On"}, {1, L"Back"}}},
        {"next race: no variants", [](T& t) { t.Show(L"Next Race", 6, 0, true); }, 0,
         {{2, L"Scroll"}, {3, L"Change"}, {0, L"Next"}, {9, L"Mirrored: N/A"}, {8, L"Reversed: N/A"}, {1, L"Back"}}},
        {"next race: row 4", [](T& t) { t.Show(L"Next Race", 6, 4, true); }, 0,
         {{2, L"Scroll"}, {3, L"Change"}, {0, L"Next"}, {1, L"Back"}}},
        {"next race: last row", [](T& t) { t.Show(L"Next Race", 6, 5, true); }, 0,
         {{2, L"Scroll"}, {0, L"Select"}, {1, L"Back"}}},
        // Known by identity under every title it gets; all rows but the start change.
        {"next race titled by the finish", [](T& t) {
             t.Show(L"Start Next Race", 8, 0, true);
             // Found by its address, since this title alone does not name the page. Row 0 then
             // gets the same list as under "Next Race".
             gMenuPromptSources.nextRacePage = &t.page_;
         }, 0, {{2, L"Scroll"}, {3, L"Change"}, {0, L"Next"}, {9, L"Mirrored: N/A"}, {8, L"Reversed: N/A"}, {1, L"Back"}}},
        {"next single race: bot rating row", [](T& t) {
             // Row 6 of 8 is not the last row, so it still offers Change and Next, but without the
             // variant labels that row 0 shows.
             t.Show(L"Start Next Race", 8, 6, true);
             gMenuPromptSources.nextRacePage = &t.page_;
         }, 0, {{2, L"Scroll"}, {3, L"Change"}, {0, L"Next"}, {1, L"Back"}}},
        {"next time trial: start row", [](T& t) {
             // Row 2 of 3 is the last one, the start row: Select takes the place of Change and
             // Next.
             t.Show(L"Next Time Trial", 3, 2, true);
             gMenuPromptSources.nextRacePage = &t.page_;
         }, 0, {{2, L"Scroll"}, {0, L"Select"}, {1, L"Back"}}},
        {"next time trial: not that page", [](T& t) {
             t.Show(L"Next Time Trial", 3, 0, true);
             // Same title as the case before, but another page is registered, so row 0 gets the
             // ordinary Scroll, Select and Back.
             gMenuPromptSources.nextRacePage = &t.otherPage_;
         }, 0, {{2, L"Scroll"}, {0, L"Select"}, {1, L"Back"}}},
    };
    for (const Case& c : cases) {
        // Must run before Get, which reads the globals that setup leaves behind.
        c.setup(*this);
        EXPECT_EQ(Get(c.family), c.expected) << c.what;
    }
}

// The variant labels ask about each variant with the other as it is set.
TEST_F(MenuPromptTest, NextRaceVariantsAreAskedWithTheOtherFlag) {
    Show(L"Next Race", 6, 0, true);
    gAnswers.reversed = true;
    Get(0);
    // Reversed is already on, so only mirroring is asked about, and with reversed true. Asking
    // (true, false) instead would test a race that the player has not chosen.
    EXPECT_EQ(gAnswers.variantQuestions, (std::vector<std::pair<bool, bool>>{{true, true}}));
    // Also empties variantQuestions; otherwise the pair from the first half would stand in front
    // of the next two.
    Show(L"Next Race", 6, 0, true);
    Get(0);
    // With both flags off each variant is asked about alone, mirrored first.
    EXPECT_EQ(gAnswers.variantQuestions, (std::vector<std::pair<bool, bool>>{{true, false}, {false, true}}));
}

// The game's own sources know the pause menu's next race and read its choice.
TEST_F(MenuPromptTest, TheGameNamesTheNextRaceVariants) {
    // The fixture does not keep this choice, so the test saves it here and restores it at its end.
    const NEXT_RACE_CHOICE saved = gNextRaceChoice;
    const MENU_PROMPT_SOURCES& s = kGameMenuPromptSources;
    EXPECT_EQ(s.nextRacePage, &gNextRacePage);
    // An ASSERT leaves the test at once. It stands before the first write to gNextRaceChoice, so
    // leaving here skips no needed restore, and it keeps the calls below from going through null
    // pointers.
    ASSERT_TRUE(s.IsNextRaceMirrored && s.IsNextRaceReversed);
    // The two flags get different values, so callbacks that were swapped would be noticed.
    gNextRaceChoice.mirrored = 1;
    gNextRaceChoice.reversed = 0;
    EXPECT_TRUE(s.IsNextRaceMirrored());
    EXPECT_FALSE(s.IsNextRaceReversed());
    EXPECT_EQ(s.IsPauseNextRaceVariantAvailable, IsPauseNextRaceVariantAvailable);
    gNextRaceChoice = saved;
}

// Without the screens behind them (no sources), the pages they own are never
// recognised and their states never hold.
TEST_F(MenuPromptTest, MissingScreensAnswerNo) {
    Show(L"Waiting Room", 3, 0, true);
    // Cleared after Show, since Show installs the callbacks. The waiting room is still recognised
    // by its title, and with both online flags false it offers "Leave session".
    gMenuPromptSources = MENU_PROMPT_SOURCES{};
    EXPECT_EQ(Get(0), (Prompts{{2, L"Scroll"}, {0, L"Select"}, {1, L"Leave session"}}));
    Show(L"Next Race", 6, 0, true);
    // Without a callback for the variants neither can be confirmed, so both labels fall back to
    // N/A while the rest of the list stays.
    gMenuPromptSources = MENU_PROMPT_SOURCES{};
    EXPECT_EQ(Get(0), (Prompts{{2, L"Scroll"}, {3, L"Change"}, {0, L"Next"}, {9, L"Mirrored: N/A"}, {8, L"Reversed: N/A"}, {1, L"Back"}}));
    // A page without a title gives an empty list when it is registered as the splash or message
    // page. With nothing registered it must count as neither and get the ordinary list.
    Show(nullptr, 2, 0);
    gMenuPromptSources = MENU_PROMPT_SOURCES{};
    EXPECT_EQ(Get(0), kScrollSelect);
}

} // namespace
