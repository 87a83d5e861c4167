// The video settings page: the nine rows of the desktop video settings, the
// last (the custom frame-rate limit) only while the limit is set to custom;
// and its scripted check.
#include <algorithm>
#include <cwchar>
#include <stdexcept>

#include "frontend/frontend_services.h"
#include "frontend/menu/labelled_rows.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/screens/options_screen.h"
#include "frontend/screens/settings_services.h"

namespace {

constexpr int32_t kVideoRows = 9;
// Row numbers double as the setting numbers passed to gSettingsServices, so they must follow its
// order.
constexpr int32_t kFpsLimitRow = 7;
constexpr int32_t kCustomFpsRow = 8;
// A value of the frame-rate limit setting, not a row: row 7 holds the limit, and its index 9 means
// custom.
constexpr int32_t kCustomFpsIndex = 9;

bool IsCustomLimit() { return gSettingsServices.GetFpsLimitIndex() == kCustomFpsIndex; }

// Nine rows with the custom limit, otherwise eight; this works only because the custom row is the
// last one.
int32_t ShownRowCount() { return IsCustomLimit() ? kVideoRows : kVideoRows - 1; }

// The custom row comes and goes with the limit; a cursor that stood on it
// moves up onto the limit row.
void FitRowsToLimit(MENU_STATE* menu) {
    menu->rowCount = static_cast<int16_t>(ShownRowCount());
    MENU_PAGE* page = menu->currentPage;
    if (page && page->cursor >= menu->rowCount) page->cursor = menu->rowCount - 1;
    // Runs after the row count and cursor are settled, so the page is measured with the rows it
    // will show.
    RemeasureMenuPage(menu);
}

} // namespace

MENU_PAGE gVideoSettingsPage = {
    .title = 7,
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X,
    .create = CreateVideoSettingsPage,
    .input = HandleVideoSettingsInput,
    .draw = DrawVideoSettingsPage,
    .x = 100.0f,
    .y = 150.0f,
};

void CreateVideoSettingsPage(MENU_STATE* menu, MENU_PAGE* page) {
    // All nine rows are created even if the last is hidden, so switching the limit to custom only
    // has to raise the row count.
    for (int32_t row = 0; row < kVideoRows; row++) AddLabelledRow(gSettingsServices.GetVideoSettingLabel(row), true);
    FitLabelledValueColumn(menu);
    // The minimum keeps the count from exceeding the rows that were really added.
    menu->rowCount = static_cast<int16_t>(std::min<int32_t>(menu->rowCount, ShownRowCount()));
    // The inner max keeps the upper bound at 0 or above, since std::clamp needs a low bound no
    // greater than the high one; with no rows the cursor becomes 0.
    page->cursor = std::clamp(page->cursor, 0, std::max(menu->rowCount - 1, 0));
}

int32_t HandleVideoSettingsInput(MENU_STATE* menu, int32_t handlerIndex) {
    MENU_PAGE* page = menu->currentPage;
    MENU_ROW* row = menu->currentRow;
    switch (handlerIndex) {
    case MENU_HANDLER_UP: return MenuPrevSelectableRow(menu, page, row);
    case MENU_HANDLER_DOWN: return MenuNextSelectableRow(menu, page, row);
    case MENU_HANDLER_BACK: return MenuGoBack(menu, page, row);
    case MENU_HANDLER_LEFT:
    case MENU_HANDLER_RIGHT:
        // The cursor is passed on as the setting number, so one outside the visible rows is turned
        // away first.
        if (page->cursor < 0 || page->cursor >= menu->rowCount) return 0;
        gSettingsServices.ChangeVideoSetting(page->cursor, handlerIndex == MENU_HANDLER_LEFT ? -1 : 1);
        // Only the limit row can change how many rows are shown, so other changes skip the refit.
        if (page->cursor == kFpsLimitRow) FitRowsToLimit(menu);
        return 1;
    default: return 0;
    }
}

// Fetches the texts again on each draw, so a changed setting shows at once; a hidden custom row is
// left alone.
void DrawVideoSettingsPage(MENU_STATE* menu, MENU_PAGE*) {
    for (int32_t row = 0; row < menu->rowCount; row++)
        SetLabelledRowText(row, gSettingsServices.GetVideoSettingLabel(row));
}

bool IsCustomFpsRowSelected(const MENU_STATE* menu) {
    return menu && menu->currentPage == &gVideoSettingsPage && menu->currentPage->cursor == kCustomFpsRow;
}

namespace {

// Throws on the first failed condition, which ends the check with the later steps not run.
void Require(bool ok, const char* message) {
    if (!ok) throw std::runtime_error(message);
}

bool LabelIs(int32_t row, const wchar_t* label) { return std::wcscmp(gLabelledRows[row].label, label) == 0; }

// One left or right on the video page, as the menu would take it.
void Step(int32_t handlerIndex) { HandleVideoSettingsInput(&gMenu, handlerIndex); }

} // namespace

// Drives the open page through its real input handler. It needs the video page to be current, the
// custom row hidden, and a limit from which one step right reaches custom.
void TestVideoMenu() {
    MENU_PAGE* page = gMenu.currentPage;
    const bool ordered = page == &gVideoSettingsPage && gMenu.rowCount == kVideoRows - 1 && LabelIs(0, L"Renderer") &&
                         LabelIs(1, L"Window mode") && LabelIs(2, L"Resolution");
    Require(ordered, "Video menu order failed");
    page->cursor = kFpsLimitRow;
    Step(MENU_HANDLER_RIGHT);
    Require(gMenu.rowCount == kVideoRows && IsCustomLimit(), "Custom FPS row did not appear");
    page->cursor = kCustomFpsRow;
    // Compares with the value found here, so the check does not depend on which custom limit is
    // set.
    const int32_t before = gSettingsServices.GetCustomFpsLimit();
    Step(MENU_HANDLER_RIGHT);
    Require(gSettingsServices.GetCustomFpsLimit() == before + 1, "Custom FPS row input failed");
    // Back to the limit row first, as Left on the custom row would change its number instead of
    // leaving custom mode.
    page->cursor = kFpsLimitRow;
    Step(MENU_HANDLER_LEFT);
    Require(gMenu.rowCount == kVideoRows - 1 && !IsCustomLimit(), "Custom FPS row did not hide");
    page->cursor = 0;
}
