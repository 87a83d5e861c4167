// The in-game menu's sub-pages: options, the game settings that may change in
// a race, and the championship's give-up question.
#include <algorithm>
#include <iterator>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/settings_rows.h"
#include "frontend/player_settings_values.h"
#include "frontend/screens/in_game_menu.h"
#include "frontend/screens/options_screen.h"
#include "physics/player_slots.h"
#include "platform/text_format.h"
#include "race/championship.h"
#include "race/race_option_rows.h"
#include "race/race_services.h"

MENU_PAGE gPauseOptionsPage = {
    .title = 3,
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X | PAGE_CENTRE_Y,
    .create = InitPauseOptionsPage,
    .x = 100.0f,
    .y = 150.0f,
};
MENU_PAGE gPauseGameSettingsPage = {
    .title = 6,
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X,
    .create = InitPauseGameSettingsPage,
    .input = HandlePauseGameSettingsInput,
    .x = 100.0f,
    .y = 110.0f,
};
MENU_PAGE gGiveUpPage = {
    .title = 124,
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X | PAGE_CENTRE_Y,
    .create = InitGiveUpPage,
};
// The whole dialog is one row with a draw function of its own. Up and Down have no handler as
// there is no other row, and Left and Right pick Yes and No to match their places on screen.
MENU_ROW gGiveUpRow = {
    .textId = -1,
    .valueWidth = 176.0f,
    .data = const_cast<wchar_t*>(L""),
    .draw = DrawGiveUpDialog,
    .handlers = {nullptr, nullptr, GiveUpChooseYes, GiveUpChooseNo, MenuGoBack, ConfirmGiveUp},
};
// 1 is Yes and 0 is No; it only records the highlighted answer until Select confirms it.
int32_t gGiveUpAnswer = 0;

namespace {

enum : int32_t {
    kTextGameSettings = 6,
    kTextVideoSettings = 7,
    kTextAudioSettings = 9,
    kTextControllerSettings = 10,
    kTextPickUps = 68,
    kTextNumberOfLaps = 69,
    kTextOn = 74,
    kTextOff = 75,
    kTextYes = 76,
    kTextNo = 77,
    kTextAreYouSure = 167,
    kTextOneAttemptLeft = 224,
    kTextAttemptsLeft = 225,
};
constexpr uint32_t kRowFlags = ROW_SELECTABLE | ROW_ENABLED;
constexpr uint32_t kChosenColour = 0xFFEBEB10u, kOtherColour = 0xFF7D7D10u;

// Game Settings opens the pause menu's own page; the others the options
// screen's pages.
#define OPEN_PAGE_HANDLERS {MenuPrevSelectableRow, MenuNextSelectableRow, nullptr, nullptr, MenuGoBack, MenuGoToRowPage}
// Each row carries its target page in data, and Select runs MenuGoToRowPage.
MENU_ROW sOptionRows[] = {
    {.textId = kTextGameSettings, .data = &gPauseGameSettingsPage, .handlers = OPEN_PAGE_HANDLERS},
    {.textId = kTextAudioSettings, .data = &gAudioSettingsPage, .handlers = OPEN_PAGE_HANDLERS},
    {.textId = kTextVideoSettings, .data = &gVideoSettingsPage, .handlers = OPEN_PAGE_HANDLERS},
    {.textId = kTextControllerSettings, .data = &gControllerSettingsPage, .handlers = OPEN_PAGE_HANDLERS},
};
#undef OPEN_PAGE_HANDLERS

// Points at the menu's race options, so a step changes the lap count directly, between 1 and 20.
MENU_VALUE sLapsValue = {.value = &gMenuRaceOptions.laps, .min = 1, .max = 20, .step = 1};
// This and sPickupsRow are null when the page was built without those rows; the input handler
// relies on that to tell whether the cursor is on one of them.
MENU_ROW* sLapsRow = nullptr;
MENU_ROW* sPickupsRow = nullptr;

// A negative index means the row was not added and becomes null, which callers test before using
// it.
MENU_ROW* AddRow(int32_t index) { return index >= 0 ? gMenu.rows[index] : nullptr; }

MENU_ROW* CursorRow(const MENU_STATE* menu) {
    const MENU_PAGE* page = menu->currentPage;
    if (!page || page->cursor < 0 || page->cursor >= menu->rowCount) return nullptr;
    return menu->rows[page->cursor];
}

// Takes the widest of the texts and adds the arrow, so the column does not shift when the value
// changes: texts 20 and 28 wide with an arrow of 12 give 40.
float WidestWithArrow(std::initializer_list<int32_t> textIds) {
    float widest = 0.0f;
    for (int32_t id : textIds) widest = std::max(widest, MeasureMenuText(GetMenuText(id)));
    return widest + MeasureMenuText(L" >");
}

// Steps a value row's number by `direction` within its limits.
int32_t StepValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t handlerIndex) {
    if (handlerIndex == MENU_HANDLER_LEFT) return MenuDecreaseValue(menu, page, row);
    if (handlerIndex == MENU_HANDLER_RIGHT) return MenuIncreaseValue(menu, page, row);
    // -1 means the input is not a sideways step, which the caller must tell apart from the 0 or
    // more that a menu handler returns.
    return -1;
}

// Left sets off and Right sets on instead of toggling, so repeating a direction changes nothing;
// other inputs give -1 as in StepValue.
int32_t SwitchValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW* row, int32_t handlerIndex) {
    if (handlerIndex == MENU_HANDLER_LEFT) return MenuSetValueFalse(menu, page, row);
    if (handlerIndex == MENU_HANDLER_RIGHT) return MenuSetValueTrue(menu, page, row);
    return -1;
}

} // namespace

void InitPauseOptionsPage(MENU_STATE*, MENU_PAGE*) {
    for (MENU_ROW& row : sOptionRows) AddMenuRow(&row, kRowFlags);
}

void InitPauseGameSettingsPage(MENU_STATE* menu, MENU_PAGE*) {
    // Cleared on each opening because the rows below are conditional; a pointer kept from an
    // earlier opening could otherwise match an unrelated row.
    sLapsRow = sPickupsRow = nullptr;
    // Laps and pick-ups are offered only when IsViewedPlayerFinished holds, and if
    // IsMultiplayerNextRace holds as well, only with network role 1.
    if (IsViewedPlayerFinished() && (!IsMultiplayerNextRace() || gSession.networkRole == 1)) {
        sLapsRow = AddRow(AddMenuRowById(kTextNumberOfLaps, kRowFlags | ROW_VALUE));
        if (sLapsRow) {
            // The row is added with just its text, so the value it edits and the function that
            // draws it are attached here.
            sLapsRow->data = &sLapsValue;
            sLapsRow->draw = DrawRangePercentRow;
        }
        sPickupsRow = AddRow(AddMenuRowById(kTextPickUps, kRowFlags | ROW_VALUE));
        if (sPickupsRow) {
            sPickupsRow->data = &gMenuRaceOptions.pickups;
            sPickupsRow->draw = DrawToggleOnOffRow;
            sPickupsRow->valueWidth = WidestWithArrow({kTextOn, kTextOff});
        }
    }
    AddSpeedUnitsRow();
    AddRouteOptionRows(menu);
    AddRocketCameraRow();
    AddHudValueRows(menu);
    if (MENU_ROW* steering = AddRow(AddMenuRowText(L"Yaw-feedback steering", kRowFlags | ROW_VALUE)))
        steering->draw = DrawSteeringAssistRow;
    AddSplitScreenOptionRows(menu);
}

int32_t HandlePauseGameSettingsInput(MENU_STATE* menu, int32_t handlerIndex) {
    // The shared option rows get the input first, and the first one that takes it ends the call.
    if (HandleRouteOptionRow(menu, handlerIndex) || HandleRocketCameraOptionRow(menu, handlerIndex) ||
        HandleHudValueInput(menu, handlerIndex) || HandleSteeringAssistInput(menu, handlerIndex) ||
        HandleSpeedUnitsInput(menu, handlerIndex))
        return 1;
    MENU_PAGE* page = menu->currentPage;
    MENU_ROW* row = CursorRow(menu);
    // Stays at -1 unless the laps or pick-ups row takes the input, so Up, Down and Back on those
    // rows still reach the switch below.
    int32_t handled = -1;
    if (row && row == sLapsRow) handled = StepValue(menu, page, row, handlerIndex);
    else if (row && row == sPickupsRow) handled = SwitchValue(menu, page, row, handlerIndex);
    if (handled >= 0) return handled;
    switch (handlerIndex) {
    case MENU_HANDLER_UP: return MenuPrevSelectableRow(menu, page, row);
    case MENU_HANDLER_DOWN: return MenuNextSelectableRow(menu, page, row);
    case MENU_HANDLER_BACK: return MenuGoBack(menu, page, row);
    default: return 0;
    }
}

void InitGiveUpPage(MENU_STATE*, MENU_PAGE* page) {
    // Each opening starts on No, so a Yes highlighted earlier and then abandoned cannot be
    // confirmed by a quick Select.
    gGiveUpAnswer = 0;
    // The dialog draws its own box, so the page's frame is turned off.
    page->flags |= PAGE_NO_FRAME;
    AddMenuRow(&gGiveUpRow, kRowFlags | ROW_LITERAL);
}

int32_t GiveUpChooseYes(MENU_STATE*, MENU_PAGE*, MENU_ROW*) {
    // Nothing is given up yet; the answer takes effect only in ConfirmGiveUp.
    gGiveUpAnswer = 1;
    return 1;
}

int32_t GiveUpChooseNo(MENU_STATE*, MENU_PAGE*, MENU_ROW*) {
    gGiveUpAnswer = 0;
    return 1;
}

// Yes gives up the round: the championship's results take over from the
// closed menu with the race still paused. No returns to "Paused".
int32_t ConfirmGiveUp(MENU_STATE*, MENU_PAGE* page, MENU_ROW*) {
    if (!gGiveUpAnswer) {
        // Returns to the page that led here, or to the paused page if none is recorded.
        ShowMenu(page->back ? page->back : &gPausedPage);
        return 1;
    }
    gPlayerSlots[0].finishPlace = -1;
    gChampionship.raceEndState = 1;
    ShowMenu(nullptr);
    // Returns the in-game menu only while it is the current screen, so the call cannot end it when
    // another screen is running.
    if (gCurrentStateEngine == &gInGameMenu) gInGameMenu.Return(1);
    return 1;
}

// Centres a box of 480 by 132 on the menu and places everything from its top-left corner: a menu
// at x 100 and 400 wide has its middle at 300, so the box starts at 60.
void DrawGiveUpDialog(MENU_STATE* menu, MENU_PAGE*, MENU_ROW*, int32_t) {
    const float x = menu->x + menu->width / 2.0f - 240.0f;
    const float y = menu->y - 48.0f;
    const float centre = x + 240.0f;
    gMenuServices.DrawBox(0, x, y, 480.0f, 132.0f, 34.0f, 0.0f);
    // The text scale is shared by whatever is drawn next, so it is saved here and put back at the
    // end; without a font 1.0 stands in.
    const float savedX = gMenuFont ? gMenuFont->scaleX : 1.0f;
    const float savedY = gMenuFont ? gMenuFont->scaleY : 1.0f;
    SetTextScale(1.0f, 1.0f);

    wchar_t tries[64] = L"";
    const int32_t left = gChampionship.triesLeft;
    // Exactly one attempt has its own wording with no number to fill in; any other count, 0
    // included, goes through the format that takes the number.
    if (left == 1) {
        const wchar_t* one = GetMenuText(kTextOneAttemptLeft);
        FormatWideText(tries, std::size(tries), one ? one : L"", nullptr, 0);
    } else {
        const TEXT_ARG arg = TEXT_ARG::Int(left);
        const wchar_t* format = GetMenuText(kTextAttemptsLeft);
        FormatWideText(tries, std::size(tries), format ? format : L"", &arg, 1);
    }
    const uint32_t fitted = TEXT_CENTRE | TEXT_FIT;
    // The limit of 440 leaves 20 on each side of the box, so a long translation is fitted inside
    // it.
    gMenuServices.DrawText(centre, y + 18.0f, 0xFFFFFFFFu, tries, fitted, 440.0f);
    const wchar_t* sure = GetMenuText(kTextAreYouSure);
    gMenuServices.DrawText(centre, y + 48.0f, MENU_COLOUR_HIGHLIGHT, sure ? sure : L"", fitted, 440.0f);

    const wchar_t* yes = GetMenuText(kTextYes);
    const wchar_t* no = GetMenuText(kTextNo);
    const float yesWidth = MeasureMenuText(yes), noWidth = MeasureMenuText(no);
    // Centres the two words as one group with a gap of 40: widths of 50 and 30 make 120, so Yes
    // starts 60 left of the centre and No starts 30 right of it.
    const float yesX = centre - (yesWidth + 40.0f + noWidth) / 2.0f;
    // The two colours swap with the answer, so exactly one of the words is shown as chosen.
    gMenuServices.DrawText(yesX, y + 88.0f, gGiveUpAnswer ? kChosenColour : kOtherColour, yes ? yes : L"", 0, 0.0f);
    gMenuServices.DrawText(yesX + yesWidth + 40.0f, y + 88.0f, gGiveUpAnswer ? kOtherColour : kChosenColour,
                           no ? no : L"", 0, 0.0f);
    SetTextScale(savedX, savedY);
}
