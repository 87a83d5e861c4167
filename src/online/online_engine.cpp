/*
 * Drives the online menus one step per call of Process: a numbered state shows a page or pushes a
 * screen, then moves to a state that waits for the player. States such as 20, 22, 25, 41 and 44
 * have no case, so they only keep their page up until something outside Process changes the state.
 * Pushed screens answer through their status, where -1 leads a step back. Joining and room set-up
 * run in states 8 and 42, and an exception from either becomes status text instead of leaving
 * Process.
 */
#include "online/online_engine.h"

#include <exception>
#include <stdexcept>

#include "frontend/frontend_services.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/screens/enter_name_screen.h"
#include "frontend/screens/select_car_screen.h"
#include "frontend/screens/select_track_screen.h"
#include "frontend/screens/text_entry.h"
#include "online/lobby_operations.h"
#include "online/net_transport.h"
#include "online/online_menu_pages.h"
#include "online/online_player_file.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/waiting_room.h"
#include "platform/local_input.h"
#include "race/race_services.h"
#include "race/session_state.h"

constinit OnlineEngine gOnlineEngine;

bool gJoinFromLan = false;
bool gConnectFailed = false;
bool gJoinAttempted = false;
uint64_t gConnectShownMs = 0;
uint64_t gConnectElapsedMs = 0;
std::string gConnectError;
// The choice made in the menus. It stays apart from gOnlineMode, the mode in force, until
// RoomSetUpStep applies it.
int32_t gMenuOnlineMode = ONLINE_MODE_SINGLE_RACE;
int32_t gMenuOnlineCup = 1;

namespace {

constexpr int kOnlineCamera = 5;
const char kInvalidAddress[] = "Enter a valid IP address or hostname without a port";

void Show(MENU_PAGE& page) { ShowMenu(&page); }

void AddressFromDialog(const char* text) { SetHostAddressFromTextEntry(text ? text : ""); }

// The text is copied before the reset because ConnectStep passes gOnlineStatusText by reference,
// and the reset may change that string.
void Fail(const std::string& text) {
    gConnectFailed = true;
    gConnectError = text;
    ResetOnlineSession();
}

} // namespace

const wchar_t* OnlineEngine::GetName() { return L"Online"; }

// Process sends any state not named here to 0 once the session is gone: a player in 11 falls back
// to the start, while one typing an address in 22 stays there.
bool IsOnlineStateWithoutSession(int32_t s) {
    return s == 0 || s == 6 || s == 8 || (s >= 20 && s <= 27) || (s >= 40 && s <= 44);
}

bool IsOnlineMenuCurrent() { return gCurrentStateEngine == &gOnlineEngine; }

void EnterOnlineMenus() {
    gOnlineMenusActive = true;
    gOnlineEngine.Enter(nullptr);
    // Set after Enter, so that this choice is the one that stands. From 10 a host goes on to the
    // waiting room and a client to the hub page.
    gOnlineEngine.state = gOnlineSessionActive ? 10 : 0;
}

void EnterOnlineWaitingRoom() {
    EnterOnlineMenus();
    // The online menus are left in state 10 underneath, which is where Process goes on when they
    // are the current screen again.
    gOnlineEngine.state = 10;
    gWaitingRoomEngine.Enter(&gOnlineEngine);
}

// The connecting step: the join once the page is fully shown, a failure kept
// on screen, success after at least a second.
static void ConnectStep(OnlineEngine& engine) {
    if (gConnectShownMs == 0 || gMenu.currentPage != &gConnectingPage) return;
    if (!gJoinAttempted) {
        // Set before the call, so a join that throws is not tried again on the next frame.
        gJoinAttempted = true;
        try {
            JoinOnlineSession(gHostAddress);
        } catch (const std::exception& error) {
            Fail(error.what());
            // Fail has just reset the session, so the reason is put into the status line
            // afterwards.
            SetOnlineStatusText(gConnectError);
        }
    }
    // A failed join stays in state 8 with its page up; state 6 clears the flag for the next
    // attempt.
    if (gConnectFailed) return;
    // The join itself did not throw but the session has closed since; the status text is kept as
    // the reason.
    if (!gOnlineSessionActive) return Fail(gOnlineStatusText);
    // A connection alone is not enough: the waiting room is entered only once the roster has
    // entries too.
    if (!IsOnlineConnected() || gRoster.empty()) return;
    const uint64_t shown = OnlineNowMs() - gConnectShownMs;
    // A join complete after 300 ms still waits until 1000 ms have passed; one complete after 1400
    // ms goes on at once. gConnectElapsedMs is therefore at least 1000 on success.
    if (shown < kConnectingShownMs) return;
    gConnectElapsedMs = shown;
    engine.state = 9;
}

// The room set-up after the track selection (or the cup page).
static void RoomSetUpStep(OnlineEngine& engine) {
    // A championship gets here without the track selection, so that screen's status says nothing
    // about it and is not read.
    if (gMenuOnlineMode != ONLINE_MODE_CHAMPIONSHIP && gSelectTrackScreen.status == -1) {
        engine.state = 40;
        return;
    }
    try {
        // A new room gets 8 places and an open one keeps its limit. The 64-bit type holds every
        // uint32_t value without turning it negative.
        const int64_t limit = gOnlineSessionActive ? int64_t(gRoomRules.playerLimit) : 8;
        // The limit may not fall below the humans already present: 4 places with 5 humans throws,
        // and the catch below returns to the mode page.
        if (limit < 1 || limit > int64_t(ONLINE_MAX_PLAYERS) || limit < CountOnlineHumans())
            throw std::runtime_error("Invalid room name or player limit");
        gRoomRules.roomName = "Kestrune game";
        gRoomRules.playerLimit = uint32_t(limit);
        // Every mode but battle tag is first entered as a single race; SetOnlineGameMode then
        // receives the real choice, championship included.
        gOnlineMode = gMenuOnlineMode == ONLINE_MODE_BATTLE_TAG ? ONLINE_MODE_BATTLE_TAG : ONLINE_MODE_SINGLE_RACE;
        SetOnlineGameMode(gMenuOnlineMode, gMenuOnlineCup);
        // The rules and the mode are set by now, so a new session opens with them. An open session
        // is kept and only changed.
        if (!gOnlineSessionActive) HostOnlineSession();
        ApplyRoomTrackChoice();
        SetOnlineReady(false);
        engine.state = 10;
    } catch (const std::exception& error) {
        SetOnlineStatusText(error.what());
        engine.state = 40;
    }
}

int32_t OnlineEngine::Process() {
    gOnlineMenusActive = true;
    // Checked before the switch, so a lost session shows the host-or-join page in the same frame.
    if (!gOnlineSessionActive && !IsOnlineStateWithoutSession(state)) state = 0;
    switch (state) {
    case 0:
        gHostAddressTyping = false;
        gHostOrJoinPage.cursor = 0;
        Show(gHostOrJoinPage);
        MoveFrontendCamera(kOnlineCamera);
        state = 20;
        break;
    case 1:
        // The player does not count as ready while changing name and car.
        SetOnlineReady(false);
        gSession.randomCars = 0;
        gSession.randomTracks = 0;
        gMenuPlayer = 0;
        gSession.gameMode = gOnlineMode == ONLINE_MODE_BATTLE_TAG ? GAME_MODE_BATTLE_TAG : GAME_MODE_SINGLE_RACE;
        Push(&gEnterNameScreen);
        state = 2;
        break;
    case 2:
        // Backing out of the name returns to state 10; backing out of the car selection below
        // returns to the name.
        if (gEnterNameScreen.status == -1) {
            state = 10;
        } else {
            Push(&gSelectCarScreen);
            state = 3;
        }
        break;
    case 3:
        if (gSelectCarScreen.status == -1) {
            state = 1;
        } else {
            SubmitOnlineCarSelection();
            state = 9;
        }
        break;
    case 6:
        // Without this reset a failure from an earlier attempt would stop ConnectStep before it
        // tried the new one.
        gConnectFailed = gJoinAttempted = false;
        gConnectElapsedMs = gConnectShownMs = 0;
        gConnectError.clear();
        Show(gConnectingPage);
        state = 8;
        break;
    case 8: ConnectStep(*this); break;
    case 9:
        SetOnlineReady(false);
        Push(&gWaitingRoomEngine);
        state = 10;
        break;
    case 10:
        // A host has no hub page: it goes through 9 into the waiting room on the next frame.
        if (IsOnlineHost()) {
            state = 9;
            break;
        }
        gHubLeaveConfirm = false;
        gHubCursor = 0;
        Show(gOnlineHubPage);
        MoveFrontendCamera(kOnlineCamera);
        state = 11;
        break;
    case 21:
        gJoinFromLan = false;
        gHostAddressBlink = 0.0f;
        gHostAddressError = false;
        gHostAddressTyping = true;
        SetOnlineStatusText("Enter the host IP address or hostname");
        // With a prompt family detected, the address comes from the text entry dialog and state 23
        // deals with the result; otherwise the player types on the address page.
        if (gDetectedPromptFamily != 0) {
            state = 23;
            gHostAddressTyping = false;
            OpenTextEntry(L"Join Game", gHostAddress.c_str(), int32_t(kHostAddressLimit), AddressFromDialog, 1);
        } else {
            Show(gHostAddressPage);
            state = 22;
        }
        break;
    case 23:
        if (gEnterNameScreen.status == -1) {
            state = 24;
            break;
        }
        // The address page is set up first, so an invalid address leaves the player there in state
        // 22, able to type, with the error shown. A valid one replaces 22 with 6, the connecting
        // step.
        gHostAddressTyping = true;
        state = 22;
        Show(gHostAddressPage);
        MoveFrontendCamera(kOnlineCamera);
        if (!gOnlineSessionActive) {
            if (IsValidHostAddress(gHostAddress)) {
                gHostAddressTyping = false;
                SaveOnlinePlayerFile();
                state = 6;
            } else {
                gHostAddressError = true;
                SetOnlineStatusText(kInvalidAddress);
            }
        }
        break;
    case 24:
        gHostAddressTyping = false;
        Show(gJoinMethodPage);
        state = 25;
        break;
    case 26:
        gHostAddressTyping = false;
        RestartLanBrowser();
        Show(gLanBrowserPage);
        state = 27;
        break;
    // This state does not advance by itself, so the list is refreshed on every frame it lasts.
    case 27: RefreshLanBrowser(); break;
    case 40:
        gHostAddressTyping = false;
        Show(gOnlineModePage);
        state = 41;
        break;
    case 42: RoomSetUpStep(*this); break;
    case 43:
        Show(gOnlineCupPage);
        state = 44;
        break;
    default: break;
    }
    // A step above may have pushed another screen, which is then the current one; the menu is not
    // updated from here in that case.
    if (gCurrentStateEngine == this) UpdateMenu(gMenu);
    return 1;
}
