// The waiting room's screen: its step each frame, the page's input and the
// leave question.
#include "online/waiting_room.h"

#include <exception>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/message_pages.h"
#include "frontend/screens/select_car_screen.h"
#include "frontend/screens/select_track_screen.h"
#include "level/level_queries.h"
#include "online/lobby_operations.h"
#include "online/online_engine.h"
#include "online/online_menu_pages.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/room_roster.h"

constinit CWaitingRoomStateEngine gWaitingRoomEngine;
int32_t gWaitingRoomCursor = 0;
bool gLeaveQuestionPending = false;

namespace {

constexpr int32_t kTextWaitingRoom = 21, kTextYes = 527, kTextNo = 531;
constexpr int kOnlineCamera = 5;

const wchar_t* Text(int32_t id, const wchar_t* fallback) {
    const wchar_t* text = GetMenuText(id);
    return text ? text : fallback;
}

// Must equal the size of the list WaitingRoomItems builds, since the cursor wraps at this count.
int32_t ItemCount() { return IsOnlineHost() ? 7 : 5; }
bool StartGreyed() { return IsOnlineHost() && !CanStartOnlineRace(); }

} // namespace

MENU_PAGE gWaitingRoomPage{kTextWaitingRoom, PAGE_NO_FRAME | PAGE_CUSTOM, SetFullCanvasPageSize, WaitingRoomPageInput,
                           DrawWaitingRoomPage};

const wchar_t* CWaitingRoomStateEngine::GetName() { return L"WaitingRoom"; }

// The positions are the item numbers that WaitingRoomPageInput and WaitingRoomItemColour work
// with, so a change of order needs all three. "Ready" is 1 for the host and 0 for a client,
// "Select Car" 3 or 2, "Show IP" 5 or 3.
std::vector<std::wstring> WaitingRoomItems() {
    std::vector<std::wstring> items;
    const bool host = IsOnlineHost();
    if (host) items.push_back(L"Start Race");
    items.push_back(IsLocalPlayerReady() ? L"Unready" : L"Ready");
    items.push_back(L"Options");
    items.push_back(L"Select Car");
    if (host) items.push_back(L"Game mode / Track");
    items.push_back(L"Show IP");
    items.push_back(host ? L"Close session" : L"Leave session");
    return items;
}

// A roster without the local player's id counts as not ready.
bool IsLocalPlayerReady() {
    for (const RosterEntry& entry : gRoster)
        if (entry.playerId == gOnlineLocal.playerId) return entry.ready;
    return false;
}

void AskLeaveSession() {
    gLeaveQuestionPending = true;
    // Makes the next Process call read the answer from the message box.
    gWaitingRoomEngine.state = 6;
    gMessageBox.Show(nullptr, IsOnlineHost() ? L"Close the session for all players?" : L"Leave this session?",
                     Text(kTextYes, L"\u0080 Yes"), Text(kTextNo, L"\u0081 No"));
}

// The state set before another screen or message opened tells this step what to finish on return.
// Cases that need the page shown again fall to state 0, the others go on at 1.
int32_t CWaitingRoomStateEngine::Process() {
    if (state == 7) state = 1;
    if (state == 6) {
        gLeaveQuestionPending = false;
        if (gMessageBox.status == 1) {
            ResetOnlineSession();
            EnterOnlineMenus();
            return 1;
        }
        state = 1;
    }
    // Tested after the leave question, so a "Yes" still resets the session when it has ended in
    // the meantime.
    if (!gOnlineSessionActive) {
        EnterOnlineMenus();
        return 1;
    }
    if (state == 5) state = 0;
    if (state == 4) {
        // A status of -1 submits no car; the ready mark is taken back in either case.
        if (gSelectCarScreen.status != -1) SubmitOnlineCarSelection();
        SetOnlineReady(false);
        state = 0;
    }
    if (state == 0) {
        gLeaveQuestionPending = false;
        gWaitingRoomCursor = StartGreyed() ? 1 : 0;
        ShowMenu(&gWaitingRoomPage);
        MoveFrontendCamera(kOnlineCamera);
        state = 1;
    }
    // The start can become impossible while the cursor rests on it, so this is tested every frame
    // and not only when the page opens.
    if (StartGreyed() && gWaitingRoomCursor == 0) gWaitingRoomCursor = 1;
    // An empty or unknown track gives a negative index and leaves the track screen's level as it
    // was.
    const int32_t level = gRoomRules.track.empty() ? -1 : FindLevelIndex(gRoomRules.track.c_str());
    if (level >= 0) gTrackScreenLevel = level;
    UpdateMenu(gMenu);
    return 1;
}

int32_t WaitingRoomPageInput(MENU_STATE*, int32_t action) {
    const int32_t n = ItemCount();
    const bool host = IsOnlineHost();
    try {
        if (action == MENU_HANDLER_BACK) {
            AskLeaveSession();
        } else if (action == MENU_HANDLER_UP || action == MENU_HANDLER_DOWN) {
            // Going up adds n - 1 so the remainder never turns negative: with 7 items, 0 goes to
            // (0 + 6) % 7 = 6.
            const int32_t step = action == MENU_HANDLER_UP ? n - 1 : 1;
            gWaitingRoomCursor = (gWaitingRoomCursor + step) % n;
            // Steps over a greyed "Start Race" in the same direction: up from 1 lands on 6, down
            // from 6 lands on 1.
            if (gWaitingRoomCursor == 0 && StartGreyed()) gWaitingRoomCursor = (gWaitingRoomCursor + step) % n;
        } else if (action == MENU_HANDLER_SELECT) {
            // h shifts the numbers by one for the host, whose list begins with "Start Race".
            const int32_t h = host ? 1 : 0, item = gWaitingRoomCursor;
            if (host && item == 0) {
                if (CanStartOnlineRace()) StartOnlineRace();
            } else if (item == h) {
                if (!gOnlineLocal.leaving) SetOnlineReady(!IsLocalPlayerReady());
            } else if (item == h + 1) {
                gWaitingRoomEngine.state = 5;
                gRoomOptionsEngine.Enter(&gWaitingRoomEngine);
            } else if (item == h + 2) {
                if (!gOnlineLocal.leaving) {
                    SetOnlineReady(false);
                    gWaitingRoomEngine.state = 4;
                    gSelectCarScreen.Enter(&gWaitingRoomEngine);
                }
            } else if (host && item == 4) {
                gMenuOnlineMode = gOnlineMode;
                EnterOnlineMenus();
                // Set after EnterOnlineMenus, so that call cannot overwrite it.
                gOnlineEngine.state = 40;
            } else if (item == n - 2) {
                gWaitingRoomEngine.state = 7;
                OpenShowIpMessage();
            } else if (item == n - 1) {
                AskLeaveSession();
            }
        }
    } catch (const std::exception& error) {
        SetOnlineStatusText(error.what());
    }
    return 1;
}
