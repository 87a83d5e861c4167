// The standard row handlers and the test for value rows.
#include "frontend/menu/menu_controller.h"

#include <algorithm>

namespace {

// Moves the cursor by `direction` to the next selectable row, wrapping at the
// ends, and stops when the search comes back to where it started.
int32_t MoveToSelectableRow(MENU_STATE* menu, MENU_PAGE* page, int32_t direction) {
    const int32_t n = menu->rowCount;
    const int32_t start = page->cursor;
    for (int32_t k = 1; k <= n; k++) {
        const int32_t candidate = (((start + direction * k) % n) + n) % n;
        if (candidate == start) break;
        if (menu->rows[candidate]->flags & ROW_SELECTABLE) {
            page->cursor = candidate;
            return 1;
        }
    }
    return 0;
}

int32_t* RowInt(MENU_ROW* row) { return static_cast<int32_t*>(row->data); }
MENU_VALUE* RowValue(MENU_ROW* row) { return static_cast<MENU_VALUE*>(row->data); }

} // namespace

int32_t MenuPrevSelectableRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW*) {
    return MoveToSelectableRow(menu, page, -1);
}

int32_t MenuNextSelectableRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW*) {
    return MoveToSelectableRow(menu, page, 1);
}

int32_t MenuGoBack(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW*) {
    menu->requestedPage = page->back;
    return 1;
}

int32_t MenuGoToRowPage(MENU_STATE* menu, MENU_PAGE*, MENU_ROW* row) {
    menu->requestedPage = static_cast<MENU_PAGE*>(row->data);
    return 1;
}

int32_t MenuToggleValue(MENU_STATE*, MENU_PAGE*, MENU_ROW* row) {
    if (row->flags == 0) return 0;
    int32_t* value = RowInt(row);
    *value = *value ? 0 : 1;
    return 1;
}

int32_t MenuSetValueTrue(MENU_STATE*, MENU_PAGE*, MENU_ROW* row) {
    if (row->flags == 0) return 0;
    int32_t* value = RowInt(row);
    const int32_t before = *value;
    *value = 1;
    return before != 1;
}

int32_t MenuSetValueFalse(MENU_STATE*, MENU_PAGE*, MENU_ROW* row) {
    if (row->flags == 0) return 0;
    int32_t* value = RowInt(row);
    const int32_t before = *value;
    *value = 0;
    return before != 0;
}

int32_t MenuIncreaseValue(MENU_STATE*, MENU_PAGE*, MENU_ROW* row) {
    MENU_VALUE* v = RowValue(row);
    if (*v->value == v->max) return 0;
    *v->value = static_cast<int32_t>(std::min<int64_t>(int64_t(*v->value) + v->step, v->max));
    return 1;
}

int32_t MenuDecreaseValue(MENU_STATE*, MENU_PAGE*, MENU_ROW* row) {
    MENU_VALUE* v = RowValue(row);
    if (*v->value == v->min) return 0;
    *v->value = static_cast<int32_t>(std::max<int64_t>(int64_t(*v->value) - v->step, v->min));
    return 1;
}

bool IsMenuValueRow(const MENU_ROW* row) {
    if (!row) return false;
    if (row->flags & ROW_VALUE) return true;
    if (row->draw == DrawToggleOnOffRow || row->draw == DrawToggleYesNoRow || row->draw == DrawRangePercentRow ||
        row->draw == DrawPercentValueRow)
        return true;
    const MENU_ROW_HANDLER select = row->handlers[MENU_HANDLER_SELECT];
    const bool sideways = row->handlers[MENU_HANDLER_LEFT] || row->handlers[MENU_HANDLER_RIGHT];
    return sideways && (!select || select == MenuToggleValue || select == MenuNextSelectableRow);
}
