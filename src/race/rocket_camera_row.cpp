// The "Rocket camera" option row: the picture-in-picture view of a homing
// rocket on or off.
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_services.h"
#include "frontend/player_settings_values.h"
#include "race/race_option_rows.h"

// While this is null no row counts as selected, so the handler below returns 0 for every action.
MENU_ROW* gRocketCameraRow = nullptr;

namespace {

bool IsRocketCameraRowSelected(const MENU_STATE* menu)
{
    const MENU_PAGE* page = menu ? menu->currentPage : nullptr;
    // The cursor is checked against rowCount before it indexes rows, so an empty menu or a cursor
    // of -1 ends here.
    if (!page || !gRocketCameraRow || page->cursor < 0 || page->cursor >= menu->rowCount) return false;
    const MENU_ROW* row = menu->rows[page->cursor];
    return row == gRocketCameraRow && row->draw == DrawRocketCameraOptionValue;
}

} // namespace

void DrawRocketCameraOptionValue(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW*, int32_t index)
{
    gMenuServices.DrawValueWithArrows(page && page->cursor == index, MENU_COLOUR_TEXT,
                                      menu->x + menu->labelWidth + MENU_COLUMN_GAP,
                                      menu->y + MENU_ROW_PITCH * float(index),
                                      gPlayerSettings.rocket_camera ? L"On" : L"Off", menu->valueWidth);
}

// Left and right set a fixed value instead of toggling, so a repeated left keeps the view off.
// Both return 1 even when nothing changed; an unselected row or another action gives 0.
int32_t HandleRocketCameraOptionRow(MENU_STATE* menu, int32_t action)
{
    if (!IsRocketCameraRowSelected(menu)) return 0;
    switch (action) {
    case MENU_HANDLER_LEFT: gPlayerSettings.rocket_camera = 0; return 1;
    case MENU_HANDLER_RIGHT: gPlayerSettings.rocket_camera = 1; return 1;
    case MENU_HANDLER_SELECT: return MenuNextSelectableRow(menu, menu->currentPage, gRocketCameraRow);
    default: return 0;
    }
}
