/*
 * Fills the split-screen menu pages, makes this screen or the main menu current by hand, and runs
 * the split screen's state machine. A page shows only what InitSplitMenuPages put in it, so that
 * call has to come before the first ShowMenu of a split page. Process acts on the state, which the
 * takeover functions and page handlers such as the join page's also write, and then updates the
 * shared menu. A started race and the two results states return before that update.
 */
#include "race/split_engine.h"

#include <algorithm>

#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_services.h"
#include "frontend/screens/select_track_screen.h"
#include "frontend/screens/top_level_menu.h"
#include "race/race_frame.h"
#include "race/session_state.h"
#include "race/split_results.h"
#include "race/split_screen.h"

constinit SplitEngine gSplitEngine;

MENU_PAGE gSplitMultiplayerPage, gSplitDifficultyPage, gSplitJoinPage, gSplitGameModePage, gSplitSettingsPage,
    gSplitChampionshipPage, gSplitLeavePage, gSplitPausePage, gSplitResultsPage;

namespace {

// Enter from the left, leave downwards, centred horizontally.
constexpr uint32_t kMenuFlags = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X;
// Enter from the bottom, leave downwards, no frame.
constexpr uint32_t kJoinFlags = PAGE_IN_BOTTOM | PAGE_OUT_BOTTOM | PAGE_NO_FRAME;

// Starts from a blank MENU_PAGE, so a refill also drops the cursor and whatever else an earlier
// visit left in the page.
void Fill(MENU_PAGE& page, const wchar_t* title, uint32_t flags, MENU_PAGE_CREATE create, MENU_PAGE_INPUT input,
          MENU_PAGE_DRAW draw, float x, float y) {
    page = MENU_PAGE{};
    page.titleText = title;
    page.flags = flags;
    page.create = create;
    page.input = input;
    page.draw = draw;
    page.x = x;
    page.y = y;
    page.cursor = 0;
}

void TakeOver(CUIStateEngine& engine) {
    // The order matters: the requested page is stored before OnEnter can ask for another, and
    // previous is cleared after OnEnter so that it ends up null whatever OnEnter does. Callers set
    // the state last for the same reason.
    engine.savedCameraIndex = gMenuServices.GetFrontendCameraIndex();
    engine.savedPage = gMenu.requestedPage;
    engine.status = 0;
    gCurrentStateEngine = &engine;
    engine.OnEnter();
    engine.previous = nullptr;
}

} // namespace

void InitSplitMenuPages() {
    Fill(gSplitMultiplayerPage, L"Multiplayer", kMenuFlags, CreateMultiplayerPage, HandleMultiplayerPageInput,
         nullptr, 0.0f, 170.0f);
    Fill(gSplitDifficultyPage, L"Difficulty", kMenuFlags, CreateSplitDifficultyPage, HandleSplitDifficultyInput,
         nullptr, 0.0f, 150.0f);
    // DrawSplitJoinPage subtracts this same 320, 90 from the menu position, so change both
    // together or the panels shift.
    Fill(gSplitJoinPage, L"Split Screen", kJoinFlags, CreateSplitJoinPage, HandleSplitJoinPageInput,
         DrawSplitJoinPage, 320.0f, 90.0f);
    Fill(gSplitGameModePage, L"Game mode", kMenuFlags, CreateSplitGameModePage, HandleSplitGameModeInput, nullptr,
         0.0f, 150.0f);
    Fill(gSplitSettingsPage, L"Race settings", kMenuFlags, CreateSplitSettingsPage, HandleSplitSettingsInput,
         nullptr, 0.0f, 110.0f);
    Fill(gSplitChampionshipPage, L"Championship", kMenuFlags, CreateSplitChampionshipPage,
         HandleSplitChampionshipInput, nullptr, 0.0f, 130.0f);
    Fill(gSplitLeavePage, L"Are you sure?", kMenuFlags, CreateSplitLeavePage, HandleSplitLeaveInput, nullptr, 0.0f,
         170.0f);
    Fill(gSplitPausePage, gSplitPauseTitle, kMenuFlags, CreateSplitPausePage, HandleSplitPauseInput, nullptr, 0.0f,
         170.0f);
    // The results page gets its rows from the split race's results.
    Fill(gSplitResultsPage, L"Results", kMenuFlags, nullptr, nullptr, nullptr, 0.0f, 120.0f);
}

void TakeOverSplitScreen(int32_t state) {
    TakeOver(gSplitEngine);
    gSplitEngine.state = state;
}

void TakeOverTopLevelMenu() {
    TakeOver(gTopLevelMenu);
    gTopLevelMenu.state = 0;
}

const wchar_t* SplitEngine::GetName() { return L"SplitScreen"; }

int32_t SplitEngine::Process() {
    // Runs in whatever state the screen is. A negative frame time counts as 0, so the three
    // seconds before the footer cannot run backwards.
    if (gSplitRaceActive && gSplitRaceOver) {
        gSplitResultsTimer += std::max(0.0f, gRaceFrameDt);
        if (gSplitResultsTimer >= 3.0f) gSplitResultsFooter = L"Press Start to continue";
    }
    switch (state) {
    case SPLIT_ENGINE_START:
        ShowMenu(&gSplitMultiplayerPage);
        state = SPLIT_ENGINE_MULTIPLAYER;
        break;
    case SPLIT_ENGINE_JOIN:
        // Players are stepped only once the join page has come to rest and no other page is
        // requested, so presses during a slide do nothing here. When the race has started, the
        // menu update is skipped for this frame.
        if (gMenu.currentPage == &gSplitJoinPage && gMenu.requestedPage == &gSplitJoinPage &&
            gMenu.slideState == MENU_SLIDE_REST && UpdateSplitJoinPlayers())
            return 1;
        break;
    case SPLIT_ENGINE_TRACKS:
        ShowMenu(gSelectTrackScreen.status == -1 ? &gSplitGameModePage : &gSplitSettingsPage);
        state = SPLIT_ENGINE_MENUS;
        break;
    case SPLIT_ENGINE_RESULTS:
    case SPLIT_ENGINE_CUP_RESULTS:
        StepSplitResults(state);
        return 1;
    default:
        break;
    }
    UpdateMenu(gMenu);
    return 1;
}
