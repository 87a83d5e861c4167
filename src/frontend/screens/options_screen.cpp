/*
 * Runs the options menu as a small two-state screen: the first pass opens the top page and moves
 * the camera, and later passes collect the result of a backdrop pick before updating the shared
 * menu. Choosing a row opens a page from a table matched to the rows by position. Back on the top
 * page saves the player settings and then returns from the screen, while the sub-pages handle
 * their own Back.
 */
#include "frontend/screens/options_screen.h"

#include <cstdio>
#include <exception>
#include <iterator>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/message_pages.h"
#include "frontend/screens/select_track_screen.h"
#include "frontend/screens/settings_services.h"

constinit COptionsStateEngine gOptionsScreen;

const wchar_t kCannotSaveSettingsText[] = L"Cannot save frontend settings";

namespace {

constexpr uint32_t kPageFlags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X;
constexpr uint32_t kRowFlags = ROW_SELECTABLE | ROW_ENABLED;

enum : int32_t {
    kTextGameSettings = 6,
    kTextVideoSettings = 7,
    kTextAudioSettings = 9,
    kTextControllerSettings = 10,
};

enum : int32_t { OPTIONS_OPEN = 0, OPTIONS_RUNNING = 1 };

// The page each row of the options page opens, in row order.
MENU_PAGE* const kRowPages[] = {&gGameSettingsPage, &gAudioSettingsPage, &gVideoSettingsPage,
                                &gControllerSettingsPage, &gFrontendSettingsPage};

} // namespace

MENU_PAGE gOptionsPage = {
    .title = 3,
    .flags = kPageFlags,
    .create = CreateOptionsPage,
    .input = HandleOptionsInput,
    .x = 100.0f,
    .y = 150.0f,
};

// The rows must be added in the order of kRowPages, because Select uses the cursor as an index
// into that table: row 2 is video settings and opens gVideoSettingsPage.
void CreateOptionsPage(MENU_STATE*, MENU_PAGE*) {
    AddMenuRowById(kTextGameSettings, kRowFlags);
    AddMenuRowById(kTextAudioSettings, kRowFlags);
    AddMenuRowById(kTextVideoSettings, kRowFlags);
    AddMenuRowById(kTextControllerSettings, kRowFlags);
    AddMenuRowText(L"Frontend", kRowFlags);
}

int32_t HandleOptionsInput(MENU_STATE* menu, int32_t handlerIndex) {
    MENU_PAGE* page = menu->currentPage;
    switch (handlerIndex) {
    case MENU_HANDLER_UP: return MenuPrevSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_DOWN: return MenuNextSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_BACK: LeaveOptionsScreen(); return 1;
    case MENU_HANDLER_SELECT:
        if (page->cursor < 0 || page->cursor >= static_cast<int32_t>(std::size(kRowPages))) return 0;
        ShowMenu(*menu, kRowPages[page->cursor]);
        return 1;
    default: return 0;
    }
}

void LeaveOptionsScreen() {
    bool saved = true;
    // A failed save must not keep the player on this screen, so the exception ends here and is
    // only remembered until the screen has returned.
    try {
        gSettingsServices.SavePlayerSettings();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        std::fflush(stderr);
        saved = false;
    }
    gOptionsScreen.Return(-1);
    if (!saved) gMessageBox.Show(nullptr, kCannotSaveSettingsText, L"OK", nullptr);
}

const wchar_t* COptionsStateEngine::GetName() { return L"Options"; }

int32_t COptionsStateEngine::Process() {
    if (state == OPTIONS_OPEN) {
        ShowMenu(&gOptionsPage);
        gMenuServices.MoveFrontendCamera(OPTIONS_CAMERA);
        state = OPTIONS_RUNNING;
    } else if (state == OPTIONS_RUNNING) {
        // The state stays at running while the track screen is on top, so the first pass after it
        // returns picks up its status here.
        FinishBackdropPicker(gSelectTrackScreen.status);
    }
    UpdateMenu(gMenu);
    return 1;
}
