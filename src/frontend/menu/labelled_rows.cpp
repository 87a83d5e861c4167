/*
 * Splits row texts at their first colon and keeps both halves in a table indexed by page row.
 * Adding a row fills its record first, hands the label to the menu and hooks up a draw callback,
 * which later finds the value by the same index. Record and row numbers therefore have to stay in
 * step.
 */
#include "frontend/menu/labelled_rows.h"

#include <algorithm>
#include <cwchar>

#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_services.h"

LABELLED_ROW gLabelledRows[LABELLED_ROW_MAX];

namespace {

void CopyText(wchar_t (&target)[LABELLED_TEXT_SIZE], const wchar_t* begin, size_t length) {
    // Longer texts are cut to 95 characters, leaving room for the terminator.
    length = std::min(length, size_t(LABELLED_TEXT_SIZE - 1));
    std::wmemcpy(target, begin, length);
    target[length] = L'\0';
}

} // namespace

void SetLabelledRowText(int32_t index, const wchar_t* text) {
    if (index < 0 || index >= LABELLED_ROW_MAX || !text) return;
    LABELLED_ROW& row = gLabelledRows[index];
    // Only the first colon splits, so "Time: 12:30" gives the label "Time" and the value "12:30".
    const wchar_t* colon = std::wcschr(text, L':');
    if (!colon) {
        CopyText(row.label, text, std::wcslen(text));
        row.value[0] = L'\0';
        return;
    }
    CopyText(row.label, text, size_t(colon - text));
    const wchar_t* value = colon + 1;
    while (*value == L' ') value++;
    CopyText(row.value, value, std::wcslen(value));
}

int32_t AddLabelledRow(const wchar_t* text, bool changeable) {
    const int32_t index = gMenu.rowCount;
    if (index >= LABELLED_ROW_MAX) return -1;
    // A null text leaves the record untouched, so the row would show what the record held before.
    SetLabelledRowText(index, text);
    const uint32_t flags = ROW_SELECTABLE | ROW_ENABLED | (changeable ? ROW_VALUE : 0u);
    const int32_t added = AddMenuRowText(gLabelledRows[index].label, flags);
    if (added >= 0) gMenu.rows[added]->draw = DrawLabelledRowValue;
    return added;
}

void DrawLabelledRowValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index) {
    if (index < 0 || index >= LABELLED_ROW_MAX) return;
    const bool highlighted = page && page->cursor == index && (row->flags & ROW_VALUE);
    const float width = menu->valueWidth - MeasureMenuText(L" >");
    gMenuServices.DrawValueWithArrows(highlighted, MENU_COLOUR_TEXT, menu->x + menu->labelWidth + MENU_COLUMN_GAP,
                                      menu->y + MENU_ROW_PITCH * float(index), gLabelledRows[index].value, width);
}

void FitLabelledValueColumn(MENU_STATE* menu) {
    // With a gap of 32, a label width of 300 leaves 228; up to 248 the full 280 fits.
    menu->valueWidth = std::min(280.0f, 560.0f - menu->labelWidth - MENU_COLUMN_GAP);
}

void RemeasureMenuPage(MENU_STATE* menu) {
    MeasureMenuPage(*menu);
    menu->width = menu->measuredWidth;
    menu->height = menu->measuredHeight;
}
