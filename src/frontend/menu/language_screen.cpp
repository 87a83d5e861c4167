/*
 * Runs the language choice as a menu page without rows of its own: the input handler moves
 * gLanguageIndex and the draw callback highlights the entry it names. The first Process call opens
 * the page, and every call updates the menu. Leaving goes through Return, with 1 after a selection
 * and -1 after going back.
 */
#include "frontend/menu/language_screen.h"

#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/panels.h"
#include "frontend/menu/text_table.h"
#include "race/session_state.h"

// constinit makes the compiler reject any initialisation at run time, so start-up order between
// files cannot matter.
constinit CSelectLanguageStateEngine gSelectLanguageScreen;

namespace {

int32_t HandleLanguageInput(MENU_STATE* menu, int32_t handlerIndex) {
    switch (handlerIndex) {
    case MENU_HANDLER_UP:
        // Wraps from the first language to the last; a negative index also ends up there.
        gLanguageIndex = gLanguageIndex <= 0 ? LANGUAGE_COUNT - 1 : gLanguageIndex - 1;
        return 1;
    case MENU_HANDLER_DOWN:
        gLanguageIndex = gLanguageIndex >= LANGUAGE_COUNT - 1 ? 0 : gLanguageIndex + 1;
        return 1;
    case MENU_HANDLER_BACK:
        menu->title = nullptr;
        gSelectLanguageScreen.Return(-1);
        return 1;
    case MENU_HANDLER_SELECT:
        // Texts are loaded only on selection; moving through the list changes just the index.
        LoadDefaultTexts();
        menu->title = nullptr;
        gSelectLanguageScreen.Return(1);
        return 1;
    default: return 0;
    }
}

// Entries are 20 units apart from 40 above menu->y, so the third sits level with it. The box is
// centred on menu->x, 58 units to each side.
void DrawLanguageList(MENU_STATE* menu, MENU_PAGE*) {
    gMenuServices.DrawBox(0, menu->x - 58.0f, menu->y - 62.0f, 116.0f, 228.0f, BOX_TILE_DEFAULT_U,
                          BOX_TILE_DEFAULT_V);
    gMenuServices.ResetTextDrawState();
    for (int32_t i = 0; i < LANGUAGE_COUNT; ++i)
        gMenuServices.DrawText(menu->x - 32.0f, menu->y - 40.0f + 20.0f * float(i),
                               i == gLanguageIndex ? MENU_COLOUR_HIGHLIGHT : MENU_COLOUR_TEXT, kLanguageNames[i], 0,
                               0.0f);
}

} // namespace

MENU_PAGE gLanguagePage = {
    .title = TEXT_LANGUAGE,
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X | PAGE_CENTRE_Y | PAGE_NO_FRAME,
    .input = HandleLanguageInput,
    .draw = DrawLanguageList,
};

const wchar_t* CSelectLanguageStateEngine::GetName() { return L"SelectLanguage"; }

int32_t CSelectLanguageStateEngine::Process() {
    // Setting state to 1 keeps later calls from opening the page again.
    if (state == 0) {
        gSession.gameMode = GAME_MODE_NONE;
        ShowMenu(&gLanguagePage);
        gMenuServices.MoveFrontendCamera(0);
        state = 1;
    }
    UpdateMenu(gMenu);
    return 1;
}
