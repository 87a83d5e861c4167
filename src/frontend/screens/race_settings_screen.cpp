/*
 * Lets the player set up a single race and writes each change straight into gMenuRaceOptions or
 * gPlayerSettings, so going back does not undo it. The rows live in gSettingRows at the index of
 * their setting, and GetRaceSettingOfRow turns the row under the cursor or being drawn back into
 * that setting. CreateRaceSettingsPage prepares the rows, and LayOutRaceSettings chooses which of
 * them the menu holds, both then and after each same-car change. Process opens the page once and
 * then updates the menu; HandleRaceSettingsInput ends the screen.
 */
#include "frontend/screens/race_settings_screen.h"

#include <algorithm>
#include <cwchar>
#include <iterator>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/player_settings_values.h"
#include "race/race_services.h"
#include "vehicle/opponent_choice.h"

constinit CSingleRaceSettingsStateEngine gSingleRaceSettingsScreen;

namespace {

constexpr int32_t kSettingsCamera = 4;
constexpr float kValueColumn = 270.0f;

// A row is recognised by its address in this array, so the menu must hold pointers to these
// elements and not copies.
MENU_ROW gSettingRows[RACE_SETTING_ROW_COUNT];

// In the order of the RACE_SETTING_ values; the empty text belongs to the spacer.
constexpr const wchar_t* kLabels[RACE_SETTING_ROW_COUNT] = {
    L"Number of Cars", L"Number of Laps", L"Pickups", L"Bots use player car", L"Bot car rating", L"", L"Continue",
};

bool SameCar() { return gPlayerSettings.single_same_car != 0; }

const wchar_t* OnOff(int32_t value) { return value ? L"On" : L"Off"; }

// True when the setting has a value to change, even if the clamp leaves it as it was, as with one
// more car at 16. The spacer, Continue and -1 give false.
bool ChangeSetting(int32_t setting, int32_t direction) {
    switch (setting) {
    case RACE_SETTING_CARS:
        gMenuRaceOptions.cars =
            std::clamp(gMenuRaceOptions.cars + direction, RACE_SETTINGS_MIN_CARS, RACE_SETTINGS_MAX_CARS);
        return true;
    case RACE_SETTING_LAPS:
        gMenuRaceOptions.laps =
            std::clamp(gMenuRaceOptions.laps + direction, RACE_SETTINGS_MIN_LAPS, RACE_SETTINGS_MAX_LAPS);
        return true;
    // An on/off value flips for left and right alike.
    case RACE_SETTING_PICKUPS: gMenuRaceOptions.pickups = !gMenuRaceOptions.pickups; return true;
    case RACE_SETTING_SAME_CAR:
        gPlayerSettings.single_same_car = !gPlayerSettings.single_same_car;
        // The rating row has just become needed or unneeded, so the row list and the height must
        // be rebuilt.
        LayOutRaceSettings(gMenu);
        return true;
    case RACE_SETTING_RATING:
        gPlayerSettings.single_bot_rating = CycleRatingFilter(gPlayerSettings.single_bot_rating, direction);
        return true;
    default: return false;
    }
}

} // namespace

// The height given here fits the layout with the rating row; LayOutRaceSettings overwrites it to
// suit the current choice.
MENU_PAGE gRaceSettingsPage = {
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X,
    .create = CreateRaceSettingsPage,
    .input = HandleRaceSettingsInput,
    .x = 100.0f,
    .y = 150.0f,
    .fixedWidth = RACE_SETTINGS_WIDTH,
    .fixedHeight = 140.0f,
    .titleText = L"Race Settings",
};

int32_t GetRaceSettingOfRow(const MENU_ROW* row) {
    for (int32_t i = 0; i < RACE_SETTING_ROW_COUNT; i++)
        if (row == &gSettingRows[i]) return i;
    return -1;
}

void CreateRaceSettingsPage(MENU_STATE* menu, MENU_PAGE* page) {
    for (MENU_ROW& row : gSettingRows) {
        // Starts from an empty row, so nothing of an earlier visit remains.
        row = MENU_ROW{};
        row.data = const_cast<wchar_t*>(L" ");
        row.draw = DrawRaceSettingsRow;
    }
    for (MENU_ROW& row : gSettingRows) AddMenuRow(&row, ROW_LITERAL);
    LayOutRaceSettings(*menu);
    // Puts the cursor on Continue, the last row. The layout must run first, because it sets the
    // row count: the cursor becomes 5 without the rating row and 6 with it.
    page->cursor = menu->rowCount - 1;
}

void LayOutRaceSettings(MENU_STATE& menu) {
    const bool sameCar = SameCar();
    int16_t n = 0;
    for (int32_t setting = 0; setting < RACE_SETTING_ROW_COUNT; setting++) {
        if (setting == RACE_SETTING_RATING && sameCar) continue;
        MENU_ROW& row = gSettingRows[setting];
        // The spacer gets no selectable flag, Continue can be selected but has no value, and the
        // rest have both.
        row.flags = ROW_LITERAL | (setting == RACE_SETTING_SPACER    ? 0u
                                   : setting == RACE_SETTING_CONTINUE ? ROW_SELECTABLE | ROW_ENABLED
                                                                       : ROW_SELECTABLE | ROW_ENABLED | ROW_VALUE);
        menu.rows[n++] = &row;
    }
    menu.rowCount = n;
    // 20 px a row: six rows make 120, seven make 140.
    const float height = sameCar ? 120.0f : 140.0f;
    gRaceSettingsPage.fixedWidth = RACE_SETTINGS_WIDTH;
    gRaceSettingsPage.fixedHeight = height;
    menu.width = menu.measuredWidth = RACE_SETTINGS_WIDTH;
    menu.height = menu.measuredHeight = height;
    // The pointers may have moved up or down one place, so the current row is looked up again from
    // the clamped cursor. The same-car row sits above the rating row, so the cursor stays on it
    // when it is switched.
    if (menu.currentPage == &gRaceSettingsPage) {
        MENU_PAGE* page = menu.currentPage;
        page->cursor = std::clamp(page->cursor, 0, n - 1);
        menu.currentRow = menu.rows[page->cursor];
    }
}

int32_t HandleRaceSettingsInput(MENU_STATE* menu, int32_t action) {
    MENU_PAGE* page = menu->currentPage;
    const int32_t setting = GetRaceSettingOfRow(menu->currentRow);
    switch (action) {
    case MENU_HANDLER_UP: return MenuPrevSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_DOWN: return MenuNextSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_LEFT: return ChangeSetting(setting, -1) ? 1 : 0;
    case MENU_HANDLER_RIGHT: return ChangeSetting(setting, +1) ? 1 : 0;
    case MENU_HANDLER_BACK: gSingleRaceSettingsScreen.Return(-1); return 1;
    case MENU_HANDLER_SELECT:
        // On a setting row Select does nothing; values change with left and right.
        if (setting != RACE_SETTING_CONTINUE) return 0;
        gSingleRaceSettingsScreen.Return(1);
        return 1;
    default: return 0;
    }
}

void DrawRaceSettingsRow(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t index) {
    const int32_t setting = GetRaceSettingOfRow(row);
    if (setting < 0 || setting == RACE_SETTING_SPACER) return;
    const bool highlighted = page->cursor == index;
    // The height follows the place in the menu and not the setting, so without the rating row
    // Continue moves up from 120 to 100 px.
    const float x = menu->x, y = menu->y + 20.0f * float(index);
    const uint32_t labelColour = highlighted ? MENU_COLOUR_HIGHLIGHT : MENU_COLOUR_TEXT;
    if (setting == RACE_SETTING_CONTINUE) {
        gMenuServices.DrawText(x, y, labelColour, kLabels[setting], TEXT_FIT, 420.0f);
        return;
    }
    gMenuServices.DrawText(x, y, labelColour, kLabels[setting], TEXT_FIT, 255.0f);
    wchar_t value[64] = L"";
    switch (setting) {
    case RACE_SETTING_CARS: std::swprintf(value, std::size(value), L"%ld", long(gMenuRaceOptions.cars)); break;
    case RACE_SETTING_LAPS: std::swprintf(value, std::size(value), L"%ld", long(gMenuRaceOptions.laps)); break;
    case RACE_SETTING_PICKUPS: std::swprintf(value, std::size(value), L"%ls", OnOff(gMenuRaceOptions.pickups)); break;
    case RACE_SETTING_SAME_CAR:
        std::swprintf(value, std::size(value), L"%ls", OnOff(gPlayerSettings.single_same_car));
        break;
    case RACE_SETTING_RATING: {
        const wchar_t* name = GetRatingFilterName(gPlayerSettings.single_bot_rating);
        std::swprintf(value, std::size(value), L"%ls", name ? name : L"");
        break;
    }
    default: break;
    }
    // The limit is the room left after the text and its closing zero: 64 - 1 - 1 = 62 characters
    // for a value of "8".
    if (highlighted) std::wcsncat(value, L" \u2192", std::size(value) - std::wcslen(value) - 1);
    gMenuServices.DrawText(x + kValueColumn, y, MENU_COLOUR_TEXT, value, TEXT_FIT, 210.0f);
    // The left arrow is drawn separately, so the value keeps its place whether or not the row is
    // highlighted.
    if (highlighted) gMenuServices.DrawText(x + kValueColumn, y, MENU_COLOUR_TEXT, L"\u2190 ", TEXT_RIGHT, 0.0f);
}

const wchar_t* CSingleRaceSettingsStateEngine::GetName() { return L"SingleRaceSettings"; }

int32_t CSingleRaceSettingsStateEngine::Process() {
    if (state == 0) {
        ShowMenu(&gRaceSettingsPage);
        gMenuServices.MoveFrontendCamera(kSettingsCamera);
        // Later calls skip the setup; showing the page on each call would start it afresh.
        state = 1;
    }
    UpdateMenu(gMenu);
    return 1;
}
