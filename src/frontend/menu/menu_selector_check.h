// The scripted check that Select on a value row moves on to the next row
// without reaching a value-changing handler ("CHECK_SELECTORS:<count>").
#pragma once
#include <cstdint>

struct MENU_STATE;

// On the current page of `menu`: for every selectable value row, puts the
// cursor on it, gives all four local slots the confirm action, runs
// `inputPass` and requires the cursor on the next selectable row (wrapping)
// with the page unchanged. Meanwhile the page's input callback throws "Select
// reached a value-changing handler". The cursor, the callback, the current
// row and the four actions are restored, also on failure. Throws "Select did
// not advance to the next selectable row" and "Unexpected value selector
// count"; prints the PASS line.
void CheckMenuSelectSkipsValueRows(MENU_STATE& menu, int32_t count, void (*inputPass)(MENU_STATE& menu));
