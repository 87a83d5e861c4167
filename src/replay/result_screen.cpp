// The result screen of a split-screen or online race: it waits while the
// result view fades in, then offers "Save replay" and the way on.
#include <algorithm>

#include "frontend/menu/menu_controller.h"
#include "frontend/state_engine.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "platform/local_input.h"
#include "race/race_frame.h"
#include "race/session_state.h"
#include "replay/replay_screens.h"
#include "replay/replay_services.h"
#include "replay/replay_sounds.h"

// Holds back the menu after a race until the result view has faded in, then runs a page for saving
// the replay and moving on. OpenResultMenu installs the engine as the current state engine, and
// its Process drives the fade and then the menu. BuildRaceFinishedPage and RaceFinishedInput share
// gResultContinueCallback and gResultWaiting and must agree on the row order.
void (*gResultContinueCallback)() = nullptr;
bool gResultWaiting = false;
float gResultFade = 0.0f;

namespace {

constexpr float kResultFadeSeconds = 0.3f;

class ResultEngine final : public CStateEngine {
public:
    constexpr ResultEngine() = default;
    const wchar_t* GetName() override { return L"Race finished"; }
    // Returning to state 0 shows the page again; with the fade already at 1 that happens on the
    // next Process call.
    void OnResume() override { state = 0; }
    int32_t Process() override {
        if (state == 0) {
            // A frame of 0.06 s adds 0.2. Negative times add nothing, and the sum stops at 1.
            gResultFade = std::min(gResultFade + std::max(gRaceFrameDt, 0.0f) / kResultFadeSeconds, 1.0f);
            if (gResultFade < 1.0f) return 1;
            ShowMenu(&gRaceFinishedPage);
            state = 1;
        }
        UpdateMenu(gMenu);
        return 1;
    }
};

constinit ResultEngine gResultEngine;

constexpr uint32_t kSelectable = ROW_SELECTABLE | ROW_ENABLED;

} // namespace

bool IsResultScreenCurrent() { return gCurrentStateEngine == &gResultEngine; }

void OpenResultMenu(void (*continueCallback)())
{
    gResultContinueCallback = continueCallback;
    gResultWaiting = false;
    // The sample is taken before the recording is marked as finished.
    CaptureReplaySample();
    gReplayRecordingFinished = true;
    InitReplayMenuPages();
    InitMenu(gMenu);
    gCurrentStateEngine = &gResultEngine;
    gResultEngine.OnEnter();
    // Set after OnEnter, so these values hold whatever that call left behind.
    gResultEngine.previous = nullptr;
    gResultEngine.state = 0;
    // Drops an action left over from the race, so that it does not choose a row in the new menu.
    gLocalInputs[0].menuAction = -1;
}

void BuildRaceFinishedPage(MENU_STATE*, MENU_PAGE*)
{
    AddMenuRowText(L"Save replay", kSelectable);
    // Row 1 is the way on in each of these cases. While waiting it has no flags, so it cannot be
    // selected.
    if (gResultWaiting) AddMenuRowText(L"Waiting for other players", 0);
    else if (gResultContinueCallback) AddMenuRowText(L"Continue championship", kSelectable);
    else if (gOnlineSessionActive) AddMenuRowText(L"Return to waiting room", kSelectable);
    else AddMenuRowText(L"Return to game mode selection", kSelectable);
    // This must stay row 2, since RaceFinishedInput recognises it by that index.
    if (IsOnlineChampionshipRunning()) AddMenuRowText(L"Leave online", kSelectable);
}

int32_t RaceFinishedInput(MENU_STATE* menu, int32_t handler)
{
    MENU_PAGE* page = menu->currentPage;
    switch (handler) {
    case MENU_HANDLER_UP: return MenuPrevSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_DOWN: return MenuNextSelectableRow(menu, page, menu->currentRow);
    case MENU_HANDLER_BACK: return 1;   // the result cannot be dismissed
    case MENU_HANDLER_SELECT: break;
    default: return 0;
    }
    const int32_t row = page ? page->cursor : 0;
    if (row == 0) {
        SaveRecordingAsReplay();
    } else if (row == 2 && gOnlineSessionActive) {
        ResetOnlineSession();
        gRaceEndRequest = 1;
    } else if (gResultContinueCallback) {
        // Keeps the callback from running a second time while the other players are awaited.
        if (gResultWaiting) return 1;
        gResultContinueCallback();
        // The callback may itself request the end of the race. If it did not, the page is rebuilt
        // to show the waiting row.
        if (gRaceEndRequest == 0) {
            gResultWaiting = true;
            RefreshMenuPage(*menu);
        }
    } else if (gOnlineSessionActive) {
        LeaveOnlineRace();
    } else {
        gRaceEndRequest = 1;
    }
    return 1;
}
