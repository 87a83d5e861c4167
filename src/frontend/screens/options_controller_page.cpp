// The controller settings page: the device whose bindings are shown, the
// eleven bindings (Select captures a new one), the button-prompt style and
// "Restore defaults". While a capture waits for input the page takes nothing.
#include "frontend/menu/labelled_rows.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/screens/options_screen.h"
#include "frontend/screens/settings_services.h"

namespace {

constexpr int32_t kBindingCount = 11;
constexpr int32_t kPromptStyleCount = 5;

const wchar_t* const kPromptStyleTexts[kPromptStyleCount] = {
    L"UI icons: Automatic", L"UI icons: Keyboard & mouse", L"UI icons: Xbox", L"UI icons: PlayStation",
    L"UI icons: Steam Deck"};

const wchar_t* DeviceText() {
    return gSettingsServices.GetBindingsShowPad() ? L"Device: Controller" : L"Device: Keyboard";
}

const wchar_t* PromptStyleText() {
    const int32_t style = gSettingsServices.GetPromptStyle();
    // A stored style outside 0 to 4 shows the automatic text rather than reading past the table.
    return kPromptStyleTexts[style >= 0 && style < kPromptStyleCount ? style : 0];
}

int32_t StepPromptStyle(int32_t direction) {
    const int32_t style = gSettingsServices.GetPromptStyle();
    // A C++ remainder keeps the sign, hence the second step: from style 0, left gives -1, then 4
    // after adding 5; right from 4 gives 5, then 0.
    gSettingsServices.SetPromptStyle(((style + direction) % kPromptStyleCount + kPromptStyleCount) % kPromptStyleCount);
    gSettingsServices.SaveDesktopSettings();
    return 1;
}

} // namespace

MENU_PAGE gControllerSettingsPage = {
    .title = 10,
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X,
    .create = CreateControllerSettingsPage,
    .input = HandleControllerSettingsInput,
    .draw = DrawControllerSettingsPage,
    .x = 60.0f,
    .y = 125.0f,
};

void CreateControllerSettingsPage(MENU_STATE* menu, MENU_PAGE*) {
    // Rows are found by position, so this order has to match the CONTROLLER_ROW constants used by
    // the input and draw callbacks.
    AddLabelledRow(DeviceText(), true);
    for (int32_t action = 0; action < kBindingCount; action++)
        AddLabelledRow(gSettingsServices.GetBindingLabel(action), false);
    AddLabelledRow(PromptStyleText(), true);
    AddMenuRowText(L"Restore defaults", ROW_SELECTABLE | ROW_ENABLED);
    FitLabelledValueColumn(menu);
}

int32_t HandleControllerSettingsInput(MENU_STATE* menu, int32_t handlerIndex) {
    // Even Back is refused here, so it cannot leave the page in the middle of a capture.
    if (gSettingsServices.IsBindingCaptureRunning()) return 0;
    MENU_PAGE* page = menu->currentPage;
    MENU_ROW* row = menu->currentRow;
    const int32_t cursor = page->cursor;
    switch (handlerIndex) {
    case MENU_HANDLER_UP: return MenuPrevSelectableRow(menu, page, row);
    case MENU_HANDLER_DOWN: return MenuNextSelectableRow(menu, page, row);
    case MENU_HANDLER_BACK: return MenuGoBack(menu, page, row);
    case MENU_HANDLER_LEFT:
    case MENU_HANDLER_RIGHT:
        if (cursor == CONTROLLER_ROW_DEVICE) {
            // There are two devices, so left and right both just switch to the other. The binding
            // rows pick up the change at the next draw.
            gSettingsServices.SetBindingsShowPad(!gSettingsServices.GetBindingsShowPad());
            return 1;
        }
        if (cursor == CONTROLLER_ROW_PROMPTS) return StepPromptStyle(handlerIndex == MENU_HANDLER_LEFT ? -1 : 1);
        return 0;
    case MENU_HANDLER_SELECT:
        if (cursor == CONTROLLER_ROW_RESTORE) {
            gSettingsServices.ResetDefaultBindings();
            return 1;
        }
        // Binding rows map to actions 0 to 10 by taking off the first row's number, and the
        // capture is started for the device being shown. The device and prompt rows fall through
        // to 0, since Select does nothing there.
        if (cursor >= CONTROLLER_ROW_FIRST_BINDING && cursor < CONTROLLER_ROW_FIRST_BINDING + kBindingCount) {
            gSettingsServices.BeginBindingCapture(cursor - CONTROLLER_ROW_FIRST_BINDING,
                                                  gSettingsServices.GetBindingsShowPad());
            return 1;
        }
        return 0;
    default: return 0;
    }
}

// Rewrites every labelled row from the current settings on each draw. The input handler therefore
// changes only the settings, and a finished capture, a device switch or restored defaults show up
// without rebuilding the page.
void DrawControllerSettingsPage(MENU_STATE*, MENU_PAGE*) {
    SetLabelledRowText(CONTROLLER_ROW_DEVICE, DeviceText());
    for (int32_t action = 0; action < kBindingCount; action++)
        SetLabelledRowText(CONTROLLER_ROW_FIRST_BINDING + action, gSettingsServices.GetBindingLabel(action));
    SetLabelledRowText(CONTROLLER_ROW_PROMPTS, PromptStyleText());
}
