#include "frontend/menu/menu_selector_check.h"

#include <cstdio>
#include <stdexcept>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "platform/local_input.h"

namespace {

int32_t RefuseValueHandler(MENU_STATE*, int32_t) {
    throw std::runtime_error("Select reached a value-changing handler");
}

// The next selectable row after `row`, wrapping; `row` itself when there is none.
int32_t NextSelectableRow(const MENU_STATE& menu, int32_t row) {
    const int32_t n = menu.rowCount;
    for (int32_t k = 1; k < n; k++) {
        const int32_t candidate = (row + k) % n;
        if (menu.rows[candidate]->flags & ROW_SELECTABLE) return candidate;
    }
    return row;
}

// Puts back what the check changes, however it ends.
struct SavedMenuInput {
    MENU_STATE& menu;
    MENU_PAGE* page;
    int32_t cursor;
    MENU_PAGE_INPUT input;
    MENU_ROW* currentRow;
    int32_t actions[4];

    explicit SavedMenuInput(MENU_STATE& m)
        : menu(m), page(m.currentPage), cursor(page ? page->cursor : 0), input(page ? page->input : nullptr),
          currentRow(m.currentRow) {
        for (int i = 0; i < 4; i++) actions[i] = gLocalInputs[i].menuAction;
    }
    ~SavedMenuInput() {
        if (page) {
            page->cursor = cursor;
            page->input = input;
        }
        menu.currentRow = currentRow;
        for (int i = 0; i < 4; i++) gLocalInputs[i].menuAction = actions[i];
    }
};

} // namespace

void CheckMenuSelectSkipsValueRows(MENU_STATE& menu, int32_t count, void (*inputPass)(MENU_STATE& menu)) {
    int32_t found = 0;
    {
        SavedMenuInput saved(menu);
        MENU_PAGE* page = menu.currentPage;
        if (page) page->input = RefuseValueHandler;
        for (int32_t row = 0; page && row < menu.rowCount; row++) {
            const MENU_ROW* r = menu.rows[row];
            if (!(r->flags & ROW_SELECTABLE) || !IsMenuValueRow(r)) continue;
            found++;
            page->cursor = row;
            for (LocalInputState& input : gLocalInputs) input.menuAction = MENU_CONFIRM;
            inputPass(menu);
            if (page->cursor != NextSelectableRow(menu, row) || menu.currentPage != page || menu.requestedPage != page)
                throw std::runtime_error("Select did not advance to the next selectable row");
        }
    }
    if (found != count) throw std::runtime_error("Unexpected value selector count");
    std::printf("PASS Select advances on %ld value selectors without calling their value handlers\n",
                static_cast<long>(count));
    std::fflush(stdout);
}

void TestMenuSelectSkipsValueRows(int32_t count) { CheckMenuSelectSkipsValueRows(gMenu, count, HandleMenuInput); }
