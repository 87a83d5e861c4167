/*
 * Shows the list of game modes as a frontend state and stores the picked one in the session.
 * Process opens the page while state is 0 and updates the menu on each call. Creating the page
 * filters a fixed table through IsOfflineModeOffered and records the mode of each added row in
 * gOfflineModes, which the input handler later indexes with the cursor. Select writes the session
 * before it returns 1, so whatever runs next finds the mode set.
 */
#include "frontend/screens/offline_mode_screen.h"

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_services.h"
#include "frontend/screens/select_track_screen.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "race/progress.h"
#include "race/race_services.h"
#include "race/session_state.h"

constinit COfflineModeStateEngine gOfflineModeScreen;
std::vector<int32_t> gOfflineModes;

namespace {

constexpr int32_t kModeCamera = 14;

struct OFFLINE_MODE {
    int32_t mode;
    int32_t textId;
};
// The order of this table is the order of the rows.
constexpr OFFLINE_MODE kOfflineModes[] = {
    {GAME_MODE_SINGLE_RACE, 47}, {GAME_MODE_CHAMPIONSHIP, 46}, {GAME_MODE_TIME_TRIAL, 49},
    {GAME_MODE_PRACTICE, 50},    {GAME_MODE_STUNT_ARENA, 51},  {GAME_MODE_TINDREL_FERRAGO, 48},
};

} // namespace

MENU_PAGE gOfflineModePage = {
    .title = 13,
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X,
    .create = CreateOfflineModePage,
    .input = HandleOfflineModeInput,
    .x = 100.0f,
    .y = 150.0f,
};

bool IsOfflineModeOffered(int32_t gameMode) {
    if (!IsGameModeAvailable(gameMode)) return false;
    if (gameMode == GAME_MODE_TINDREL_FERRAGO && gStockProgressActive) return IsStockArenaComplete();
    return true;
}

void CreateOfflineModePage(MENU_STATE*, MENU_PAGE* page) {
    gOfflineModes.clear();
    for (const OFFLINE_MODE& candidate : kOfflineModes) {
        if (!IsOfflineModeOffered(candidate.mode)) continue;
        // Both lists grow together, so a row that could not be added leaves no mode behind to
        // shift the later ones.
        if (AddMenuRowById(candidate.textId, ROW_SELECTABLE | ROW_ENABLED) >= 0) gOfflineModes.push_back(candidate.mode);
    }
    // The cursor may be left from a longer list, so one past the end goes back to the top.
    if (page->cursor >= static_cast<int32_t>(gOfflineModes.size())) page->cursor = 0;
}

int32_t HandleOfflineModeInput(MENU_STATE* menu, int32_t action) {
    MENU_PAGE* page = menu->currentPage;
    switch (action) {
    case MENU_HANDLER_UP: return MenuPrevSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_DOWN: return MenuNextSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_BACK: gOfflineModeScreen.Return(-1); return 1;
    case MENU_HANDLER_SELECT: {
        if (page->cursor < 0 || page->cursor >= static_cast<int32_t>(gOfflineModes.size())) return 0;
        gSession.gameMode = gOfflineModes[page->cursor];
        gSession.randomCars = 0;
        gSession.randomTracks = 0;
        if (gSession.gameMode == GAME_MODE_STUNT_ARENA) {
            // Stunt Arena gets its first level at once, and the track screen is set to the same
            // one so the two agree.
            gMenuRaceOptions.track = FindFirstLevelForMode(GAME_MODE_STUNT_ARENA);
            gTrackScreenLevel = gMenuRaceOptions.track;
        }
        gOfflineModeScreen.Return(1);
        return 1;
    }
    default: return 0;
    }
}

const wchar_t* COfflineModeStateEngine::GetName() { return L"OfflineRaceMode"; }

int32_t COfflineModeStateEngine::Process() {
    if (state == 0) {
        ShowMenu(&gOfflineModePage);
        gMenuServices.MoveFrontendCamera(kModeCamera);
        state = 1;
    }
    UpdateMenu(gMenu);
    return 1;
}
