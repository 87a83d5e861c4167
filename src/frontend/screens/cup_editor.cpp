// The custom championship pages and the championship editor page.
#include "frontend/screens/cup_editor.h"

#include <algorithm>
#include <cwchar>
#include <exception>
#include <iterator>
#include <string>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/screens/custom_cups.h"
#include "frontend/screens/extras_menu.h"
#include "frontend/screens/text_entry.h"
#include "level/catalogue_names.h"
#include "level/level_queries.h"
#include "level/level_table.h"

namespace {

constexpr uint32_t kPageFlags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X | PAGE_CENTRE_Y;
constexpr uint32_t kRow = ROW_SELECTABLE | ROW_ENABLED;
constexpr float kLabelColumn = 430.0f;
constexpr wchar_t kMessageTitle[] = L"Custom championships";

// The labels of the editor's rows live as long as the page shows them.
std::wstring sEditorLabels[CUSTOM_CUP_MAX_ROUNDS + 1];

// Size of the edited cup as a signed number, to match the menu's row and cursor arithmetic.
int32_t RoundCount() { return int32_t(gEditedCustomCup.rounds.size()); }

// The page object is global and can still hold the cursor of an earlier cup: one with nine rounds
// has rows up to 13, a new one only up to 4. The cursor therefore goes back to the name row before
// the page is shown.
void OpenEditor() {
    gCupEditorPage.cursor = 0;
    ShowMenu(&gCupEditorPage);
}

// Handed to OpenTextEntry as the function that takes the typed name. Null becomes an empty name,
// because a std::string must not be assigned from a null pointer. The text is not checked here.
void StoreCupName(const char* text) { gEditedCustomCup.name = text ? text : ""; }

// SaveCustomCup reports failure by throwing, and the exception stops here, so it does not travel
// up through the menu's input handling. The early return keeps the success message from following
// an error.
void SaveEditedCup() {
    try {
        SaveCustomCup(gEditedCustomCup);
    } catch (const std::exception& error) {
        ShowCustomCupMessage(error.what(), kMessageTitle);
        return;
    }
    ShowCustomCupMessage(L"Championship saved successfully.", nullptr);
}

// Prepares a round in gEditedRound and opens the track picker; nothing is added to the cup's list
// here. The index is one past the last round, so with three rounds (0 to 2) the new one gets 3.
void AddRound() {
    const std::vector<int32_t> tracks = ListInstalledRaceTracks();
    if (tracks.empty()) {
        ShowCustomCupMessage(L"No race tracks installed.", kMessageTitle);
        return;
    }
    // Starts from the default values, so that nothing of the round edited before carries over; the
    // first installed track is the picker's starting point.
    gEditedRound = CustomCupRound{};
    gEditedRound.track = GetLevelEntry(tracks.front())->folder;
    gEditedRoundIndex = RoundCount();
    gAddingRound = 1;
    EnterRoundTrackPicker();
}

// The index counts from 0 and must be below RoundCount(), as it is not checked. The round is
// copied, so changes to gEditedRound do not touch the cup until they are stored back.
void EditRound(int32_t index) {
    gEditedRoundIndex = index;
    gAddingRound = 0;
    gEditedRound = gEditedCustomCup.rounds[size_t(index)];
    EnterRoundTrackPicker();
}

} // namespace

CustomCup gEditedCustomCup;
CustomCupRound gEditedRound;
int32_t gEditedRoundIndex = 0;
uint8_t gAddingRound = 0;

MENU_PAGE gCustomCupsPage = {
    .flags = kPageFlags,
    .create = InitCustomCupsPage,
    .input = HandleCustomCupsInput,
    .titleText = L"Custom championships",
};
MENU_PAGE gViewCustomCupPage = {
    .flags = kPageFlags,
    .create = InitViewCustomCupPage,
    .input = HandleViewCustomCupInput,
    .titleText = L"View/edit",
};
MENU_PAGE gCupEditorPage = {
    .flags = kPageFlags,
    .create = InitCupEditorPage,
    .input = HandleCupEditorInput,
    .titleText = L"Championship editor",
};

// --- Custom championships ------------------------------------------------------------

void InitCustomCupsPage(MENU_STATE*, MENU_PAGE*) {
    // Scanned on each build of the page.
    ScanCustomCups();
    AddMenuRowText(L"View/edit", kRow);
    AddMenuRowText(L"Create new", kRow);
}

// Returns 1 for an action that was carried out and 0 for one the page does not handle. Any cursor
// other than 0 counts as "Create new".
int32_t HandleCustomCupsInput(MENU_STATE* menu, int32_t action) {
    MENU_PAGE* page = menu->currentPage;
    switch (action) {
    case MENU_HANDLER_UP: return MenuPrevSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_DOWN: return MenuNextSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_BACK: ShowMenu(&gExtrasPage); return 1;
    case MENU_HANDLER_SELECT:
        if (page->cursor == 0) {
            ShowMenu(&gViewCustomCupPage);
            return 1;
        }
        // Replaces the whole cup, so the rounds of one edited earlier are gone before the editor
        // opens.
        gEditedCustomCup = CustomCup{};
        gEditedCustomCup.name = "New championship";
        OpenEditor();
        return 1;
    default: return 0;
    }
}

// --- View/edit ---------------------------------------------------------------------------

void InitViewCustomCupPage(MENU_STATE* menu, MENU_PAGE* page) {
    // The scan comes first because the label and the test for an empty list both depend on its
    // result.
    ScanCustomCups();
    FormatCustomCupLabel();
    const bool any = !gCustomCups.empty();
    AddMenuRowText(gCustomCupLabel.c_str(), any ? kRow : 0u);
    AddMenuRowText(L"Back", kRow);
    menu->labelWidth = std::max(menu->labelWidth, kLabelColumn);
    // Without saved cups row 0 has no selectable flag, so the cursor starts on "Back".
    if (!any) page->cursor = 1;
}

int32_t HandleViewCustomCupInput(MENU_STATE* menu, int32_t action) {
    MENU_PAGE* page = menu->currentPage;
    switch (action) {
    case MENU_HANDLER_UP: return MenuPrevSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_DOWN: return MenuNextSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_LEFT:
    // Handled only when CycleCustomCup reports success.
    case MENU_HANDLER_RIGHT: return CycleCustomCup(action) ? 1 : 0;
    case MENU_HANDLER_BACK: ShowMenu(&gCustomCupsPage); return 1;
    case MENU_HANDLER_SELECT:
        if (page->cursor == 1) {
            ShowMenu(&gCustomCupsPage);
            return 1;
        }
        // Must come before the clamp: with no cups the upper bound would be -1, below the lower
        // one, which std::clamp does not allow.
        if (gCustomCups.empty()) return 0;
        // The list may have become shorter since the selection was made: with three cups, a
        // selection of 5 becomes 2.
        gSelectedCustomCup = std::clamp(gSelectedCustomCup, 0, int32_t(gCustomCups.size()) - 1);
        // The editor works on a copy, so leaving it without saving keeps the entry in gCustomCups
        // unchanged.
        gEditedCustomCup = gCustomCups[size_t(gSelectedCustomCup)];
        OpenEditor();
        return 1;
    default: return 0;
    }
}

// --- The editor ------------------------------------------------------------------------------

std::wstring FormatCupEditorRoundLabel(int32_t number, const CustomCupRound& round) {
    const LEVEL_ENTRY* row = GetLevelEntry(FindLevelIndex(round.track.c_str()));
    std::wstring name = row && row->displayName[0] ? std::wstring(row->displayName) : CodePageToWide(round.track);
    // The cut also bounds the line below: with both variants and two numbers of 11 characters each
    // the label has 62 characters, well within the buffer of 96.
    if (name.size() > 22) name.resize(22);
    wchar_t label[96];
    std::swprintf(label, std::size(label), L"%d. %ls%ls%ls - %d laps", number, name.c_str(),
                  round.mirrored ? L" (M)" : L"", round.reversed ? L" (R)" : L"", round.laps);
    return label;
}

// The order of the rows must match CupEditorAddRow, CupEditorSaveRow and CupEditorBackRow. With
// three rounds: 0 the name, 1 to 3 the rounds, 4 "Add track", 5 the spacer, 6 "Save championship",
// 7 "Back".
void InitCupEditorPage(MENU_STATE*, MENU_PAGE*) {
    // sEditorLabels has one place for the name and one per allowed round; the cap keeps the loop
    // inside it.
    const int32_t n = std::min(RoundCount(), CUSTOM_CUP_MAX_ROUNDS);
    sEditorLabels[0] = L"Name: " + CodePageToWide(gEditedCustomCup.name);
    AddMenuRowText(sEditorLabels[0].c_str(), kRow);
    for (int32_t k = 1; k <= n; k++) {
        sEditorLabels[k] = FormatCupEditorRoundLabel(k, gEditedCustomCup.rounds[size_t(k - 1)]);
        AddMenuRowText(sEditorLabels[k].c_str(), kRow);
    }
    AddMenuRowText(L"Add track", n < CUSTOM_CUP_MAX_ROUNDS ? kRow : 0u);
    AddMenuRowText(L"", 0);
    AddMenuRowText(L"Save championship", kRow);
    AddMenuRowText(L"Back", kRow);
}

// True while the cursor is on a round's row, the same range in which HandleCupEditorInput accepts
// the removal. A null menu stands for gMenu.
bool IsEditingCustomCupRound(const MENU_STATE* menu) {
    if (!menu) menu = &gMenu;
    if (menu->currentPage != &gCupEditorPage) return false;
    const int32_t row = menu->currentPage->cursor;
    return row >= 1 && row <= RoundCount();
}

int32_t HandleCupEditorInput(MENU_STATE* menu, int32_t action) {
    MENU_PAGE* page = menu->currentPage;
    const int32_t n = RoundCount();
    const int32_t r = page->cursor;
    switch (action) {
    case MENU_HANDLER_UP: return MenuPrevSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_DOWN: return MenuNextSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_BACK: ShowMenu(&gCustomCupsPage); return 1;
    case MENU_HANDLER_EXTRA1:
        // Only round rows can be removed; on the name or the rows below the rounds the action
        // stays unhandled.
        if (r < 1 || r > n) return 0;
        gEditedCustomCup.rounds.erase(gEditedCustomCup.rounds.begin() + (r - 1));
        // The rows on show were built from the longer list. After removing round 2 of 3, row 2 has
        // to stand for the former round 3.
        RefreshMenuPage(*menu);
        return 1;
    case MENU_HANDLER_SELECT:
        // The tests go from the top row down, so `r <= n` is reached only for 1 to n and EditRound
        // gets 0 to n - 1.
        if (r == 0) {
            OpenTextEntry(L"Championship name", gEditedCustomCup.name.c_str(), CUSTOM_CUP_NAME_MAX, StoreCupName, 0);
        } else if (r <= n) {
            EditRound(r - 1);
        } else if (r == CupEditorAddRow(n)) {
            // The row is already built without flags when the cup is full; this holds the limit
            // even if the cursor gets there.
            if (n >= CUSTOM_CUP_MAX_ROUNDS) return 0;
            AddRound();
        } else if (r == CupEditorSaveRow(n)) {
            SaveEditedCup();
        } else if (r == CupEditorBackRow(n)) {
            ShowMenu(&gCustomCupsPage);
        } else {
            // The spacer at n + 2 ends here.
            return 0;
        }
        return 1;
    default: return 0;
    }
}
