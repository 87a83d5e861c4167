/*
 * Works out the list of button prompts for the open menu page. BuildMenuPrompts makes a
 * short-lived PromptBuilder, which looks up the page, its title and the row under the cursor once,
 * then appends glyph and label pairs in display order. PageSpecific either completes the list or
 * leaves a beginning that Common extends. Pages and screen states outside the menu itself are
 * reached through gMenuPromptSources, whose null entries simply never match.
 */
#include "app/menu_prompts.h"

#include <cwchar>
#include <iterator>

#include "app/input.h"
#include "frontend/frontend_services.h"
#include "frontend/menu/text_table.h"
#include "frontend/screens/in_game_menu.h"
#include "frontend/screens/next_race_page.h"
#include "frontend/screens/select_car_screen.h"
#include "frontend/state_engine.h"
#include "online/online_services.h"
#include "online/waiting_room.h"

// Only the entries of the screens that are built are filled.
static MENU_PROMPT_SOURCES GameMenuPromptSources() {
    // The empty braces null every entry not set below; IsPage, DrawnBy and Holds all treat null as
    // no match, so those screens need no special handling.
    MENU_PROMPT_SOURCES s{};
    s.nextRacePage = &gNextRacePage;
    s.IsNextRaceMirrored = [] { return gNextRaceChoice.mirrored != 0; };
    s.IsNextRaceReversed = [] { return gNextRaceChoice.reversed != 0; };
    s.IsPauseNextRaceVariantAvailable = IsPauseNextRaceVariantAvailable;
    s.firstSelectCarPage = &gCarListPage;
    s.IsCarDialogOverlayActive = IsCarDialogOverlayActive;
    s.onlineOptionsPage = &gRoomOptionsPage;
    s.IsOnlineLeaveConfirmOpen = [] { return gLeaveQuestionPending; };
    return s;
}
// Must stay above gMenuPromptSources: both are set up in order of definition, and the copy below
// would otherwise be taken before this table is filled.
const MENU_PROMPT_SOURCES kGameMenuPromptSources = GameMenuPromptSources();
MENU_PROMPT_SOURCES gMenuPromptSources = kGameMenuPromptSources;

namespace {

// Text-table entries of the prompts.
enum : int32_t {
    TEXT_SELECT_CAR = 14,
    TEXT_SELECT_TRACK = 15,
    TEXT_JOIN_GAME = 106,
    TEXT_MORE_LETTERS = 380,
    TEXT_SELECT = 534,
    TEXT_BACK = 537,
    TEXT_CANCEL = 538,
    TEXT_SCROLL = 548,
};

bool Holds(bool (*predicate)()) { return predicate && predicate(); }

// A null text, such as a missing title or row label, equals nothing; the expected text must not be
// null.
bool Same(const wchar_t* text, const wchar_t* expected) { return text && std::wcscmp(text, expected) == 0; }

const wchar_t* RowLabel(const MENU_ROW* row) {
    if (!row) return nullptr;
    // A text id other than -1 takes precedence. The data pointer is read as text only under
    // ROW_LITERAL, because the cast would be wrong for a row that keeps something else there.
    if (row->textId != -1) return GetMenuText(row->textId);
    if (row->flags & ROW_LITERAL) return static_cast<const wchar_t*>(row->data);
    return nullptr;
}

bool IsPage(const MENU_PAGE* page, const MENU_PAGE* known) { return page && known && page == known; }

bool DrawnBy(const MENU_ROW* row, MENU_ROW_DRAW draw) { return row && draw && row->draw == draw; }

// A message button's text: a leading button character (128..143), then
// leading blanks, removed.
const wchar_t* ButtonLabel(const wchar_t* text) {
    // At most one button character goes, then any run of blanks: character 130, a space and "OK"
    // give "OK". The result points into the given text, so nothing is copied.
    if (*text >= 128 && *text <= 143) ++text;
    while (*text == L' ' || *text == L'\t') ++text;
    return text;
}

// Holds a reference to the menu, so it must not outlive the call that supplied it.
class PromptBuilder {
public:
    PromptBuilder(const MENU_STATE& menu, int32_t family) : menu_(menu), family_(family) {
        page_ = menu.currentPage;
        title_ = GetMenuPageTitle(page_);
        // Outside 0..rowCount-1 the row stays null, and the row tests further down accept that as
        // a row with no label, draw or handlers.
        if (page_ && page_->cursor >= 0 && page_->cursor < menu.rowCount) row_ = menu.rows[page_->cursor];
    }

    std::vector<MenuPrompt> Build() {
        const MENU_PROMPT_SOURCES& s = gMenuPromptSources;
        if (IsPage(page_, s.splashPage)) return {};
        // While a binding is being captured, Cancel replaces whatever the page would show; the
        // splash page is tested earlier and stays empty even then.
        if (gRebindAction >= 0) return {{PROMPT_GLYPH_BACK, GetPromptText(TEXT_CANCEL)}};
        if (PageSpecific()) return list_;
        Common();
        return list_;
    }

private:
    void Add(int32_t glyph, const wchar_t* label) { list_.push_back({glyph, label}); }
    bool Titled(const wchar_t* title) const { return Same(title_, title); }
    int32_t Cursor() const { return page_ ? page_->cursor : -1; }
    bool PageHasInput() const { return page_ && page_->input; }
    bool RowHas(int32_t handler) const { return row_ && row_->handlers[handler]; }
    bool IsNextRacePage() const { return IsPage(page_, gMenuPromptSources.nextRacePage) || Titled(L"Next Race"); }

    // The page's own start; true when the list is complete.
    bool PageSpecific() {
        const MENU_PROMPT_SOURCES& s = gMenuPromptSources;
        // Gives null unless the current state is a simple message, so a message is recognised by
        // its state as well as by its page.
        const CShowSimpleMessage* message = dynamic_cast<const CShowSimpleMessage*>(gCurrentStateEngine);
        if (IsPage(page_, s.lanBrowserPage)) {
            Add(PROMPT_GLYPH_UP_DOWN, L"Choose");
            Add(PROMPT_GLYPH_CONFIRM, L"Join / Select");
            Add(PROMPT_GLYPH_ERASE, L"Refresh");
            Add(PROMPT_GLYPH_BACK, GetPromptText(TEXT_BACK));
        } else if (IsPage(page_, s.onlineOptionsPage)) {
            // Only the host of an active session gets the scroll and change prompts; everyone else
            // sees Back alone.
            if (gOnlineIsHost && gOnlineSessionActive) {
                Add(PROMPT_GLYPH_UP_DOWN, GetPromptText(TEXT_SCROLL));
                Add(PROMPT_GLYPH_LEFT_RIGHT, L"Change");
            }
            Add(PROMPT_GLYPH_BACK, GetPromptText(TEXT_BACK));
        } else if (message || IsPage(page_, s.messagePage)) {
            // The message page can be open without the message state; no button is then added and
            // the list is complete but empty. An empty button text likewise earns no prompt.
            if (message && message->confirmPrompt && *message->confirmPrompt)
                Add(PROMPT_GLYPH_CONFIRM, ButtonLabel(message->confirmPrompt));
            if (message && message->cancelPrompt && *message->cancelPrompt)
                Add(PROMPT_GLYPH_BACK, ButtonLabel(message->cancelPrompt));
        } else if (Titled(L"Waiting Room")) {
            // The same wording sits on Back while the room is open and moves to Confirm once the
            // leave question is pending, where Back becomes Cancel.
            const wchar_t* leave = gOnlineSessionActive && gOnlineIsHost ? L"Close session" : L"Leave session";
            if (Holds(s.IsOnlineLeaveConfirmOpen)) {
                Add(PROMPT_GLYPH_CONFIRM, leave);
                Add(PROMPT_GLYPH_BACK, GetPromptText(TEXT_CANCEL));
            } else {
                Add(PROMPT_GLYPH_UP_DOWN, GetPromptText(TEXT_SCROLL));
                Add(PROMPT_GLYPH_CONFIRM, GetPromptText(TEXT_SELECT));
                Add(PROMPT_GLYPH_BACK, leave);
            }
        } else if (Titled(L"Joining Game...") || Titled(L"Progress Table")) {
            Add(PROMPT_GLYPH_BACK, GetPromptText(TEXT_BACK));
        } else if (Titled(L"Join Game")) {
            if (family_ == PROMPT_KEYBOARD) {
                Add(PROMPT_GLYPH_TEXT_ENTRY, L"Type IP");
                Add(PROMPT_GLYPH_ERASE, L"Delete");
            }
            Add(PROMPT_GLYPH_CONFIRM, GetPromptText(TEXT_JOIN_GAME));
            Add(PROMPT_GLYPH_BACK, GetPromptText(TEXT_BACK));
        } else {
            // No complete list applies, so the false from OpenStart sends Build on to Common.
            return OpenStart();
        }
        return true;
    }

    // Page starts that go on with the common part; false.
    bool OpenStart() {
        const MENU_PROMPT_SOURCES& s = gMenuPromptSources;
        if (Titled(L"Select Track")) {
            Add(PROMPT_GLYPH_LEFT_RIGHT, GetPromptText(TEXT_SELECT_TRACK));
            Add(PROMPT_GLYPH_UP, L"Mirror");
            Add(PROMPT_GLYPH_DOWN, L"Reverse");
        } else if (Titled(L"Select Car")) {
            // The first page offers car selection only while the car dialog is not over a race; in
            // that case, and on the other page with this title, left and right mean paint.
            const bool choosing = IsPage(page_, s.firstSelectCarPage) && !Holds(s.IsCarDialogOverlayActive);
            Add(PROMPT_GLYPH_LEFT_RIGHT, choosing ? GetPromptText(TEXT_SELECT_CAR) : L"Paint");
        } else if (Titled(L"Enter Nickname")) {
            const bool typing = Holds(s.IsTextEntryActive);
            // During text entry the detected device family replaces the one the caller passed, so
            // the hints can differ from the family used for the other pages.
            const int32_t family = typing ? gDetectedPromptFamily : family_;
            if (family == PROMPT_KEYBOARD) {
                Add(PROMPT_GLYPH_TEXT_ENTRY, Holds(s.IsAddressTextEntry) ? L"Type address" : L"Type name");
                Add(PROMPT_GLYPH_ERASE, L"Delete");
            } else if (typing) {
                Add(PROMPT_GLYPH_UP_DOWN, L"Character");
                Add(PROMPT_GLYPH_TEXT_ENTRY, GetPromptText(TEXT_MORE_LETTERS));
                Add(PROMPT_GLYPH_ERASE, L"Delete");
            } else {
                Add(PROMPT_GLYPH_LEFT_RIGHT, L"Character");
                Add(PROMPT_GLYPH_TEXT_ENTRY, GetPromptText(TEXT_MORE_LETTERS));
            }
        } else if (Titled(L"Instructions")) {
            Add(PROMPT_GLYPH_LEFT_RIGHT, GetPromptText(TEXT_SCROLL));
        } else if (menu_.rowCount >= 2) {
            // Reached only by pages without a start of their own above; with fewer than two rows
            // there is nowhere to move.
            Add(PROMPT_GLYPH_UP_DOWN, GetPromptText(TEXT_SCROLL));
        }
        return false;
    }

    // Any single test is enough. It decides only the Change prompt, and Common asks it first so
    // that this prompt precedes Next or Select.
    bool WantsChange() const {
        const MENU_PROMPT_SOURCES& s = gMenuPromptSources;
        if (Titled(L"Game Settings")) {
            const wchar_t* label = RowLabel(row_);
            for (const wchar_t* name :
                 {L"Number of Cars", L"Random Cars", L"Random Tracks", L"Pick ups", L"Number of Laps", L"Speed Units"})
                if (Same(label, name)) return true;
        }
        // Unfilled slots are null and match no row, so the array may be partly used.
        for (MENU_ROW_DRAW draw : s.changeRowDraws)
            if (DrawnBy(row_, draw)) return true;
        if (DrawnBy(row_, s.steeringAssistRowDraw) || Titled(L"Video Settings")) return true;
        if (Titled(L"Controller Settings") && (Cursor() == 0 || Cursor() == 12)) return true;
        // Every row of the next race but its start changes with left and right.
        if (IsNextRacePage() && Cursor() < menu_.rowCount - 1) return true;
        if (Titled(L"Paused") && Same(RowLabel(row_), L"Start Next Race") && row_->valueWidth > 0.0f) return true;
        // A row's left and right handlers count only when the page has no input handler of its
        // own.
        return !PageHasInput() && (RowHas(MENU_HANDLER_LEFT) || RowHas(MENU_HANDLER_RIGHT));
    }

    void Common() {
        const MENU_PROMPT_SOURCES& s = gMenuPromptSources;
        if (WantsChange()) Add(PROMPT_GLYPH_LEFT_RIGHT, L"Change");
        const bool nextRace = IsNextRacePage();
        // Next is tested before Select, so a value row never shows both. On a next race page with
        // 6 rows, cursors 0 to 4 show Next, while 5, the start row, goes on to the Select tests.
        if (IsMenuValueRow(row_) || (nextRace && Cursor() != menu_.rowCount - 1)) {
            Add(PROMPT_GLYPH_CONFIRM, L"Next");
        } else if (DrawnBy(row_, s.steeringAssistRowDraw) ||
                   (PageHasInput() && !Titled(L"Instructions") && !Titled(L"Game Settings")) ||
                   (!PageHasInput() && RowHas(MENU_HANDLER_SELECT))) {
            Add(PROMPT_GLYPH_CONFIRM, GetPromptText(TEXT_SELECT));
        }
        if (IsEditingCustomCupRound(&menu_)) Add(PROMPT_GLYPH_ERASE, L"Remove track");
        if (nextRace && Cursor() == 0) {
            const bool mirrored = Holds(s.IsNextRaceMirrored), reversed = Holds(s.IsNextRaceReversed);
            // Asks whether a given mirror and reverse pair can be raced; without a predicate the
            // answer is no, which shows as N/A.
            const auto available = [&](bool m, bool r) {
                return s.IsPauseNextRaceVariantAvailable && s.IsPauseNextRaceVariantAvailable(m, r);
            };
            // A setting that is on shows On without asking. Otherwise only this setting is flipped
            // and the other kept: with reversed on and mirrored off, the pair (true, true) decides
            // between Off and N/A.
            Add(PROMPT_GLYPH_X, mirrored                    ? L"Mirrored: On"
                                : available(true, reversed) ? L"Mirrored: Off"
                                                            : L"Mirrored: N/A");
            Add(PROMPT_GLYPH_Y, reversed                    ? L"Reversed: On"
                                : available(mirrored, true) ? L"Reversed: Off"
                                                            : L"Reversed: N/A");
        }
        // The main menu gets no Back even when its page or row could handle it.
        if (!Titled(L"Main Menu") && (PageHasInput() || RowHas(MENU_HANDLER_BACK)))
            Add(PROMPT_GLYPH_BACK, GetPromptText(TEXT_BACK));
    }

    const MENU_STATE& menu_;
    const int32_t family_;
    const MENU_PAGE* page_ = nullptr;
    const wchar_t* title_ = nullptr;
    const MENU_ROW* row_ = nullptr;
    std::vector<MenuPrompt> list_;
};

} // namespace

const wchar_t* GetPromptText(int32_t textId) {
    const wchar_t* text = GetMenuText(textId);
    // The id must be a valid index into kEnglishTexts, which is read directly when the text table
    // has no entry.
    return text ? text : kEnglishTexts[textId];
}

std::vector<MenuPrompt> BuildMenuPrompts(const MENU_STATE& menu, int32_t family) {
    return PromptBuilder(menu, family).Build();
}
