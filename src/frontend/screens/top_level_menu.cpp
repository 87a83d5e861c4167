/*
 * Builds the main menu page and turns its rows into pushed child screens, the extras page or the
 * quit question. Input and state machine work together through gQuitAsked: the handler shows the
 * message box and sets the flag, and Process moves on to the state that reads the answer. Process
 * also requests the page again when a child has left none requested.
 */
#include "frontend/screens/top_level_menu.h"

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_services.h"
#include "frontend/menu/message_pages.h"
#include "frontend/menu/text_table.h"
#include "frontend/screens/extras_menu.h"
#include "frontend/screens/options_screen.h"
#include "frontend/screens/single_player_flow.h"
#include "platform/quit_request.h"
#include "race/session_state.h"
#include "race/split_engine.h"

constinit CTopLevelMenuStateEngine gTopLevelMenu;

MENU_PAGE gMainMenuPage = {
    .title = 0,
    .flags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X | PAGE_CENTRE_Y,
    .create = CreateMainMenuPage,
    .input = HandleMainMenuInput,
};
int32_t gQuitAsked = 0;
// Set when the page is created. This row is added by text, not by id, so the handler compares the
// pointer.
MENU_ROW* gExtrasRow = nullptr;

namespace {

constexpr int32_t kTextSinglePlayer = 17, kTextMultiplayer = 18, kTextQuit = 33, kTextQuitQuestion = 34;
constexpr int32_t kTextPromptYes = 527, kTextPromptNo = 531;

enum : int32_t {
    MAIN_MENU_OPEN = 0,
    MAIN_MENU_CLOSED = 1,
    MAIN_MENU_IDLE = 2,
    MAIN_MENU_QUIT_ANSWER = 3,
    MAIN_MENU_RUNNING = 4,
};

void RequestMainMenu() {
    ShowMenu(&gMainMenuPage);
    gMenuServices.MoveFrontendCamera(MAIN_MENU_CAMERA);
}

} // namespace

// The rows must be added in the order of the MAIN_MENU_ROW_ constants. Creating the page also
// resets the session's network role.
void CreateMainMenuPage(MENU_STATE* menu, MENU_PAGE*) {
    gSession.networkRole = 0;
    AddMenuRowById(kTextSinglePlayer, ROW_SELECTABLE | ROW_ENABLED);
    AddMenuRowById(kTextMultiplayer, ROW_SELECTABLE | ROW_ENABLED);
    AddMenuRowById(3, ROW_SELECTABLE | ROW_ENABLED);
    const int32_t extras = AddMenuRowText(L"Extras", ROW_SELECTABLE | ROW_ENABLED);
    AddMenuRowById(kTextQuit, ROW_SELECTABLE | ROW_ENABLED);
    // A negative index means the row was not added; the pointer is then null.
    gExtrasRow = extras >= 0 ? menu->rows[extras] : nullptr;
}

int32_t HandleMainMenuInput(MENU_STATE* menu, int32_t handlerIndex) {
    MENU_PAGE* page = menu->currentPage;
    MENU_ROW* row = menu->currentRow;
    switch (handlerIndex) {
    case MENU_HANDLER_UP: return MenuPrevSelectableRow(menu, page, row);
    case MENU_HANDLER_DOWN: return MenuNextSelectableRow(menu, page, row);
    case MENU_HANDLER_BACK:
        if (!gTopLevelMenu.previous) return 0;
        gTopLevelMenu.Return(-1);
        return 1;
    case MENU_HANDLER_SELECT:
        // Must come before the comparison with gExtrasRow, or a missing row would match a null
        // gExtrasRow and open the extras.
        if (!row) return 0;
        if (row == gExtrasRow) {
            OpenExtrasMenu();
            return 1;
        }
        if (row->textId == TEXT_OPTIONS) {
            gTopLevelMenu.Push(&gOptionsScreen);
            return 1;
        }
        if (row->textId == kTextSinglePlayer) {
            StartSinglePlayerSession();
            gTopLevelMenu.Push(&gSinglePlayerGame);
            return 1;
        }
        if (row->textId == kTextMultiplayer) {
            // The split-screen pages are filled before the push, so they are ready when the split
            // screen starts.
            InitSplitMenuPages();
            gTopLevelMenu.Push(&gSplitEngine);
            return 1;
        }
        if (row->textId != kTextQuit) return 0;
        gMessageBox.Show(nullptr, GetMenuText(kTextQuitQuestion), GetMenuText(kTextPromptYes),
                         GetMenuText(kTextPromptNo));
        gQuitAsked = 1;
        return 1;
    default: return 0;
    }
}

const wchar_t* CTopLevelMenuStateEngine::GetName() { return L"TopLevelMenu"; }

int32_t CTopLevelMenuStateEngine::Process() {
    switch (state) {
    case MAIN_MENU_OPEN:
        RequestMainMenu();
        gQuitAsked = 0;
        state = MAIN_MENU_RUNNING;
        break;
    // Waits until the current page has gone before the menu is opened afresh.
    case MAIN_MENU_CLOSED:
        if (!gMenu.currentPage) state = MAIN_MENU_OPEN;
        break;
    case MAIN_MENU_QUIT_ANSWER:
        // Status 1 is the Yes; with another status the menu just runs on.
        if (gMessageBox.status == 1) gQuitRequested = true;
        state = MAIN_MENU_RUNNING;
        break;
    case MAIN_MENU_RUNNING:
        // No requested page means a child closed the menu on its way out, so the page and its
        // camera are asked for again.
        if (!gMenu.requestedPage) RequestMainMenu();
        if (gQuitAsked) {
            // Cleared before the change of state, so one question is answered once.
            gQuitAsked = 0;
            state = MAIN_MENU_QUIT_ANSWER;
        }
        break;
    default:
        break;
    }
    UpdateMenu(gMenu);
    return 1;
}

void EnterTopLevelMenu() { gTopLevelMenu.Enter(nullptr); }
