/*
 * Supplies settings rows that pages can add to their menu, with the drawing and input for each. A
 * row is recognised by its draw callback: the Add functions or the page set it, and the input
 * handlers compare it on the row under the cursor, returning 0 when the row is not theirs. Values
 * are read from and written to gPlayerSettings directly, so a change shows at the next draw. The
 * Add functions widen the menu's value column but never narrow it.
 */
#include "frontend/menu/settings_rows.h"

#include <algorithm>
#include <iterator>

#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/panels.h"
#include "frontend/menu/text_table.h"
#include "frontend/menu_checks.h"
#include "frontend/player_settings_values.h"
#include "platform/text_format.h"
#include "race/race_option_rows.h"
#include "race/session_state.h"

namespace {

constexpr float kRocketValueColumn = 110.0f;

bool IsHudRow(const MENU_ROW* row) {
    return row && (row->draw == DrawHudScaleRow || row->draw == DrawHudCenterRow);
}

// The row at the cursor of the current page; null outside the rows.
MENU_ROW* CursorRow(const MENU_STATE& menu) {
    const MENU_PAGE* page = menu.currentPage;
    // The cursor is checked against the row count because it may lie outside the rows; callers
    // must expect null.
    if (!page || page->cursor < 0 || page->cursor >= menu.rowCount) return nullptr;
    return menu.rows[page->cursor];
}

float ValueX(const MENU_STATE* menu) { return menu->x + menu->labelWidth + MENU_COLUMN_GAP; }
float RowY(const MENU_STATE* menu, int32_t index) { return menu->y + MENU_ROW_PITCH * float(index); }

void DrawPercentRow(MENU_STATE* menu, MENU_PAGE* page, int32_t index, int32_t value) {
    wchar_t text[16];
    const TEXT_ARG arg = TEXT_ARG::Int(value);
    FormatWideText(text, std::size(text), L"%ld%%", &arg, 1);
    gMenuServices.DrawValueWithArrows(page->cursor == index, MENU_COLOUR_TEXT, ValueX(menu), RowY(menu, index), text,
                                      menu->valueWidth);
}

void DrawSpeedUnitsValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW*, int32_t index) {
    // A stored value outside the known units is clamped for display only; the setting itself stays
    // as it is.
    const int32_t units = std::clamp(gPlayerSettings.speed_units, 0, SPEED_UNITS_COUNT - 1);
    const wchar_t* name = GetMenuText(TEXT_FIRST_SPEED_UNIT + units);
    gMenuServices.DrawValueWithArrows(page && page->cursor == index, MENU_COLOUR_VALUE, ValueX(menu), RowY(menu, index),
                                      name ? name : L"", menu->valueWidth);
}

// The row's data points here, which is how MenuDecreaseValue and MenuIncreaseValue find the
// setting and its limits.
MENU_VALUE sSpeedUnitsValue = {.value = &gPlayerSettings.speed_units, .min = 0, .max = SPEED_UNITS_COUNT - 1, .step = 1};

// A negative index means the row was not added and becomes null, which the Add functions check
// before using the row.
MENU_ROW* RowAt(int32_t index) { return index >= 0 ? gMenu.rows[index] : nullptr; }

} // namespace

MENU_ROW* AddSpeedUnitsRow() {
    MENU_ROW* row = RowAt(AddMenuRowById(73, ROW_SELECTABLE | ROW_ENABLED | ROW_VALUE));
    if (!row) return nullptr;
    row->data = &sSpeedUnitsValue;
    row->draw = DrawSpeedUnitsValue;
    float widest = 0.0f;
    // Measures every unit name, not just the current one, so the column need not change width as
    // the player switches units. The extra " >" leaves room for the arrow.
    for (int32_t unit = 0; unit < SPEED_UNITS_COUNT; unit++)
        widest = std::max(widest, MeasureMenuText(GetMenuText(TEXT_FIRST_SPEED_UNIT + unit)));
    row->valueWidth = widest + MeasureMenuText(L" >");
    gMenu.valueWidth = std::max(gMenu.valueWidth, row->valueWidth);
    return row;
}

MENU_ROW* AddRocketCameraRow() {
    MENU_ROW* row = RowAt(AddMenuRowText(L"Rocket camera", ROW_SELECTABLE | ROW_ENABLED | ROW_VALUE));
    if (row) row->draw = DrawRocketCameraOptionValue;
    // Assigned even when the row could not be added, so gRocketCameraRow does not keep pointing at
    // an earlier menu's row.
    gRocketCameraRow = row;
    gMenu.valueWidth = std::max(gMenu.valueWidth, kRocketValueColumn);
    return row;
}

void DrawOnOffValue(MENU_STATE* menu, MENU_PAGE* page, int32_t index, bool on) {
    const wchar_t* value = GetMenuText(on ? TEXT_ON : TEXT_OFF);
    // Without a text for the value nothing is drawn, not even the arrows.
    if (value)
        gMenuServices.DrawValueWithArrows(page && page->cursor == index, MENU_COLOUR_TEXT, ValueX(menu),
                                          RowY(menu, index), value, menu->valueWidth);
}

int32_t HandleSpeedUnitsInput(MENU_STATE* menu, int32_t handlerIndex) {
    MENU_ROW* row = CursorRow(*menu);
    // Other rows are left alone, so a page can call this for any input and continue when it
    // returns 0.
    if (!row || row->draw != DrawSpeedUnitsValue) return 0;
    if (handlerIndex == MENU_HANDLER_LEFT) return MenuDecreaseValue(menu, menu->currentPage, row);
    if (handlerIndex == MENU_HANDLER_RIGHT) return MenuIncreaseValue(menu, menu->currentPage, row);
    return 0;
}

void AddHudValueRows(MENU_STATE* menu) {
    const int32_t scale = AddMenuRowText(L"HUD Scale", ROW_SELECTABLE | ROW_ENABLED | ROW_VALUE);
    // The callback is what makes this a HUD row: IsHudRow and HandleHudValueInput know it by
    // nothing else.
    if (scale >= 0) menu->rows[scale]->draw = DrawHudScaleRow;
    const int32_t centre = AddMenuRowText(L"Center HUD", ROW_SELECTABLE | ROW_ENABLED | ROW_VALUE);
    if (centre >= 0) menu->rows[centre]->draw = DrawHudCenterRow;
    menu->valueWidth = std::max(menu->valueWidth, 110.0f);
}

void DrawHudScaleRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW*, int32_t index) {
    DrawPercentRow(menu, page, index, gPlayerSettings.hud_scale);
}

void DrawHudCenterRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW*, int32_t index) {
    DrawPercentRow(menu, page, index, gPlayerSettings.center_hud);
}

int32_t HandleHudValueInput(MENU_STATE* menu, int32_t handlerIndex) {
    MENU_ROW* row = CursorRow(*menu);
    if (!IsHudRow(row)) return 0;
    if (handlerIndex != MENU_HANDLER_LEFT && handlerIndex != MENU_HANDLER_RIGHT) return 0;
    // One press moves the value by HUD_VALUE_STEP, and the clamp stops it at the setting's own
    // limits. The result is 1 even when the value was already at its limit.
    const int32_t step = handlerIndex == MENU_HANDLER_LEFT ? -HUD_VALUE_STEP : HUD_VALUE_STEP;
    if (row->draw == DrawHudScaleRow)
        gPlayerSettings.hud_scale = std::clamp(gPlayerSettings.hud_scale + step, HUD_SCALE_MIN, HUD_SCALE_MAX);
    else
        gPlayerSettings.center_hud = std::clamp(gPlayerSettings.center_hud + step, HUD_CENTER_MIN, HUD_CENTER_MAX);
    return 1;
}

// The HUD preview shows while the menu rests with its cursor on a HUD row;
// in a split-screen race the "Split screen HUD" row shows the views' HUDs.
bool IsHudValueRow() {
    // The two pages differ while a switch is under way, so the preview stays off until the menu
    // has settled.
    if (!gMenu.currentPage || gMenu.currentPage != gMenu.requestedPage) return false;
    const MENU_ROW* row = CursorRow(gMenu);
    return IsHudRow(row) || (gSplitRaceActive && row && row->draw == DrawSplitHudOptionValue);
}

void DrawSteeringAssistRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW*, int32_t index) {
    // The value is drawn first because the function ends early when the cursor is elsewhere; the
    // help box belongs to the selected row only.
    DrawOnOffValue(menu, page, index, gPlayerSettings.yaw_feedback_steering != 0);
    if (page->cursor != index) return;
    // The help box under the page.
    const DrawState savedState = gDrawState;
    // The help text changes the font's scale, which is not part of gDrawState, so it is saved
    // separately. Without a font both SetTextScale calls are skipped.
    const float savedScaleX = gMenuFont ? gMenuFont->scaleX : 1.0f;
    const float savedScaleY = gMenuFont ? gMenuFont->scaleY : 1.0f;
    // The box sits 27 px below the page and 20 px wider on each side. A menu at y = 100 with
    // height 200 and width 300 gets a box at y = 327, 340 px wide.
    const float boxX = menu->x - 20.0f, boxY = menu->y + menu->height + 27.0f, boxW = menu->width + 40.0f;
    gMenuServices.DrawBox(0, boxX, boxY, boxW, 48.0f, BOX_TILE_DEFAULT_U, BOX_TILE_DEFAULT_V);
    gMenuServices.ResetTextDrawState();
    if (gMenuFont) SetTextScale(0.75f, 0.75f);
    const float centre = boxX + boxW / 2.0f;
    gMenuServices.DrawText(centre, boxY + 5.0f, MENU_COLOUR_TEXT, L"Adjusts steering to your speed and turning rate,",
                           TEXT_CENTRE, 0.0f);
    gMenuServices.DrawText(centre, boxY + 28.0f, MENU_COLOUR_TEXT,
                           L"making the car easier to control with a gamepad.", TEXT_CENTRE, 0.0f);
    if (gMenuFont) SetTextScale(savedScaleX, savedScaleY);
    gDrawState = savedState;
}

bool IsSteeringAssistRow(const MENU_ROW* row) { return row && row->draw == DrawSteeringAssistRow; }

int32_t HandleSteeringAssistInput(MENU_STATE* menu, int32_t handlerIndex) {
    if (!IsSteeringAssistRow(CursorRow(*menu))) return 0;
    // Left switches off and right switches on instead of toggling, so repeating a direction keeps
    // the value. Both return 1 even when nothing changes.
    if (handlerIndex == MENU_HANDLER_LEFT) gPlayerSettings.yaw_feedback_steering = 0;
    else if (handlerIndex == MENU_HANDLER_RIGHT) gPlayerSettings.yaw_feedback_steering = 1;
    else return 0;
    return 1;
}

// Unlike IsHudValueRow, this does not wait for a page switch to finish.
bool IsSteeringAssistRowSelected() { return gMenu.currentPage && IsSteeringAssistRow(CursorRow(gMenu)); }
