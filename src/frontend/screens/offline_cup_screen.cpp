/*
 * Runs the cup list as a frontend state: Process opens the page while state is 0, then updates the
 * menu on each call, and Return reports the outcome. Opening the page fills gOfflineCups in step
 * with the stock rows, so the input handler can turn a cursor row straight into a cup. The custom
 * row sits below them and is known by gCustomCupRow, which is -1 when absent. The chosen cup is
 * written to gMenuRaceOptions.cup before the state returns 1.
 */
#include "frontend/screens/offline_cup_screen.h"

#include <algorithm>
#include <exception>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_services.h"
#include "frontend/screens/cup_editor.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "race/name_cheats.h"
#include "race/progress_flags.h"
#include "race/race_services.h"

constinit COfflineCupStateEngine gOfflineCupScreen;
std::vector<int32_t> gOfflineCups;

namespace {

constexpr int32_t kCupCamera = 6;
constexpr int32_t kTextBronzeCup = 60;
constexpr int32_t kCustomCup = 5;
constexpr float kLabelColumn = 430.0f;

// The row of the custom championships; -1 without one.
int32_t gCustomCupRow = -1;

// Rows 0 to 3 use cameras 6 to 9; a row further down, such as the custom one under four cups, goes
// back to camera 6.
void MoveCupCamera(int32_t cursor) { gMenuServices.MoveFrontendCamera(kCupCamera + (cursor < 4 ? cursor : 0)); }

} // namespace

MENU_PAGE gOfflineCupPage = {
    .title = 41,
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM,
    .create = CreateOfflineCupPage,
    .input = HandleOfflineCupInput,
    .x = 100.0f,
    .y = 150.0f,
};

bool IsCupLocked(int32_t cup) {
    return gStockProgressActive && !gCheatAllTracks && !AllCupLevelsHaveFlag20(cup - 1);
}

void CreateOfflineCupPage(MENU_STATE* menu, MENU_PAGE* page) {
    gOfflineCups.clear();
    gCustomCupRow = -1;
    for (int32_t cup = 1; cup <= 4; cup++) {
        if (!IsCupPlayable(cup)) continue;
        const uint32_t flags = IsCupLocked(cup) ? ROW_SELECTABLE : ROW_SELECTABLE | ROW_ENABLED;
        // The cup is recorded only if its row was added; otherwise the later indexes would no
        // longer match their rows.
        if (AddMenuRowById(kTextBronzeCup + cup - 1, flags) >= 0) gOfflineCups.push_back(cup);
    }
    ScanCustomCups();
    if (!gCustomCups.empty()) {
        FormatCustomCupLabel();
        // An empty row without flags separates the two groups, and is left out when no stock cup
        // stands above.
        if (!gOfflineCups.empty()) AddMenuRowById(-1, 0);
        gCustomCupRow = AddMenuRowText(gCustomCupLabel.c_str(), ROW_SELECTABLE | ROW_ENABLED);
    }
    menu->labelWidth = std::max(menu->labelWidth, kLabelColumn);
    if (page->cursor >= menu->rowCount) page->cursor = 0;
}

int32_t HandleOfflineCupInput(MENU_STATE* menu, int32_t action) {
    MENU_PAGE* page = menu->currentPage;
    const bool customRow = gCustomCupRow >= 0 && page->cursor == gCustomCupRow;
    // The custom row offers the action to CycleCustomCup first; left and right move the cursor
    // only if it does not take them.
    if (customRow && CycleCustomCup(action)) return 1;
    switch (action) {
    case MENU_HANDLER_UP:
    case MENU_HANDLER_LEFT: {
        const int32_t handled = MenuPrevSelectableRow(menu, page, menu->currentRow);
        MoveCupCamera(page->cursor);
        return handled;
    }
    case MENU_HANDLER_DOWN:
    case MENU_HANDLER_RIGHT: {
        const int32_t handled = MenuNextSelectableRow(menu, page, menu->currentRow);
        MoveCupCamera(page->cursor);
        return handled;
    }
    case MENU_HANDLER_BACK: gOfflineCupScreen.Return(-1); return 1;
    case MENU_HANDLER_SELECT:
        if (customRow) {
            // A championship whose track went after the scan is refused here,
            // with its message, and the cup list stays.
            try {
                if (!SelectCustomCup()) return 0;
            } catch (const std::exception& error) {
                ShowCustomCupMessage(error.what(), L"Custom championships");
                return 1;
            }
            gMenuRaceOptions.cup = kCustomCup;
        } else {
            if (page->cursor < 0 || page->cursor >= static_cast<int32_t>(gOfflineCups.size())) return 0;
            const int32_t cup = gOfflineCups[page->cursor];
            // A locked row can still hold the cursor, so the lock is checked again here.
            if (IsCupLocked(cup)) return 0;
            gMenuRaceOptions.cup = cup;
        }
        gOfflineCupScreen.Return(1);
        return 1;
    default: return 0;
    }
}

const wchar_t* COfflineCupStateEngine::GetName() { return L"OfflineCup"; }

int32_t COfflineCupStateEngine::Process() {
    if (state == 0) {
        ShowMenu(&gOfflineCupPage);
        gMenuServices.MoveFrontendCamera(kCupCamera);
        state = 1;
    }
    UpdateMenu(gMenu);
    return 1;
}
