// Label-and-value rows: a row whose text comes from a label function as
// "label: value". The row shows the part before the first ':' as its label and
// the rest, leading spaces removed, as its value, drawn in the value column in
// the normal text colour and fitted into the column minus the width of " >".
// Changeable rows are value rows and show arrows around their value on the
// cursor row. The texts live in one table of records indexed by row, filled
// anew by the page that is current (only one page is built at a time).
#pragma once
#include <cstdint>

struct MENU_STATE;
struct MENU_PAGE;
struct MENU_ROW;

constexpr int32_t LABELLED_ROW_MAX = 16;
constexpr int32_t LABELLED_TEXT_SIZE = 96;

struct LABELLED_ROW {
    wchar_t label[LABELLED_TEXT_SIZE];
    wchar_t value[LABELLED_TEXT_SIZE];
};
extern LABELLED_ROW gLabelledRows[LABELLED_ROW_MAX];

// Splits "label: value" into the record of page row `index`: without a ':'
// the whole text is the label and the value is empty. Out-of-range indices
// and null texts change nothing.
void SetLabelledRowText(int32_t index, const wchar_t* text);
// Adds the next row of the page with the text split into its record; a
// changeable row gets ROW_VALUE. The row index, -1 when the page is full.
int32_t AddLabelledRow(const wchar_t* text, bool changeable);
// The value draw of a labelled row.
void DrawLabelledRowValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index);
// The value column of the settings pages: min(280, 560 - labelWidth - 32).
void FitLabelledValueColumn(MENU_STATE* menu);
// The page keeps its place and takes its new size at once (no slide):
// measured again, width and height set.
void RemeasureMenuPage(MENU_STATE* menu);
