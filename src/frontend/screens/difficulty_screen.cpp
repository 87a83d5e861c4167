/*
 * Lets the player pick the physics mode from a list of rows and stores the choice in
 * gPlayerSettings.mode. Process shows the page once and then keeps the menu running; the page's
 * handlers do the rest. The draw callback, not the input handler, makes the highlighted mode the
 * current setting, so moving the cursor is enough to change it and Back does not restore the
 * earlier mode.
 */
#include "frontend/screens/difficulty_screen.h"

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/panels.h"
#include "frontend/player_settings_values.h"
#include "race/session_state.h"

constinit CSelectDifficultyStateEngine gSelectDifficultyScreen;

MENU_PAGE gDifficultyPage = {
    .title = 11,
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X,
    .create = CreateDifficultyPage,
    .input = HandleDifficultyInput,
    .x = 100.0f,
    .y = 150.0f,
};

void CreateDifficultyPage(MENU_STATE* menu, MENU_PAGE* page) {
    const bool battle = gSession.gameMode == GAME_MODE_BATTLE_TAG;
    // Used as a row count: in Battle Tag the loop stops just before PHYSICS_MODE_RIREZA, so the
    // row number and the mode number stay the same.
    const int32_t modes = battle ? PHYSICS_MODE_RIREZA : PHYSICS_MODE_COUNT;
    for (int32_t mode = 0; mode < modes; mode++) {
        const int32_t row = AddMenuRowById(gPhysicsModeTitleIds[mode], ROW_SELECTABLE | ROW_ENABLED);
        // A negative row means that none was added, so there is nothing to attach the callback to.
        if (row >= 0) menu->rows[row]->draw = DrawDifficultyDescription;
    }
    page->cursor = GetShownPhysicsMode(gPlayerSettings.mode, gSession.gameMode);
    // A shown mode that has no row on this page falls back to the first one.
    if (page->cursor < 0 || page->cursor >= modes) page->cursor = 0;
}

int32_t HandleDifficultyInput(MENU_STATE* menu, int32_t action) {
    MENU_PAGE* page = menu->currentPage;
    switch (action) {
    case MENU_HANDLER_UP: return MenuPrevSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_DOWN: return MenuNextSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_BACK: gSelectDifficultyScreen.Return(-1); return 1;
    case MENU_HANDLER_SELECT:
        // Drawing normally has stored this already; writing it again covers a cursor that moved
        // since the last draw.
        gPlayerSettings.mode = page->cursor;
        gSelectDifficultyScreen.Return(1);
        return 1;
    default: return 0;
    }
}

void DrawDifficultyDescription(MENU_STATE* menu, MENU_PAGE* page, MENU_ROW*, int32_t index) {
    // Drawn once, with the last row.
    if (index != menu->rowCount - 1) return;
    // The cursor is checked before it becomes the setting, since the setting is used as a table
    // index on the next line.
    if (page->cursor >= 0 && page->cursor < PHYSICS_MODE_COUNT) gPlayerSettings.mode = page->cursor;
    const wchar_t* text = GetMenuText(gPhysicsModeDescriptionIds[gPlayerSettings.mode]);
    if (!text) return;
    float w = 0.0f, h = 0.0f;
    gMenuServices.GetTextExtent(text, &w, &h);
    // Centres the text on x = 320: a width of 200 starts at 220, and its box runs from 200 to 440.
    const float x = 320.0f - w / 2.0f;
    const float y = menu->y + 150.0f;
    gMenuServices.DrawBox(0, x - 20.0f, y - 5.0f, w + 40.0f, 38.0f, BOX_TILE_DEFAULT_U, BOX_TILE_DEFAULT_V);
    gMenuServices.ResetTextDrawState();
    gMenuServices.DrawText(x, y, MENU_COLOUR_VALUE, text, 0, 0.0f);
}

const wchar_t* CSelectDifficultyStateEngine::GetName() { return L"SelectDifficulty"; }

int32_t CSelectDifficultyStateEngine::Process() {
    if (state == 0) {
        ShowMenu(&gDifficultyPage);
        state = 1;
    }
    UpdateMenu(gMenu);
    return 1;
}
