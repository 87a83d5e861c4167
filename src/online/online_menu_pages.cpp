/*
 * Builds the rows of the online menu pages and turns menu actions into moves of the online engine.
 * Each MENU_PAGE ties together a row or size callback, an input callback and, for the custom
 * pages, a draw callback. Input handlers choose what comes next by writing the engine's state
 * through GoTo, and leave their choices in globals such as gMenuOnlineMode, gHostAddress and
 * gJoinFromLan for later steps. The row builders also fill the lists that translate a cursor back
 * into a mode or cup, so they must run before the input handlers read them. The LAN browser works
 * on its own host list, which RefreshLanBrowser replaces while keeping the selection on the same
 * host.
 */
#include "online/online_menu_pages.h"

#include <algorithm>

#include "frontend/frontend_services.h"
#include "frontend/screens/options_screen.h"
#include "frontend/screens/select_track_screen.h"
#include "frontend/screens/top_level_menu.h"
#include "level/level_queries.h"
#include "level/level_table.h"
#include "online/lan_discovery.h"
#include "online/lobby_operations.h"
#include "online/net_transport.h"
#include "online/online_engine.h"
#include "online/online_menu_draw.h"
#include "online/online_player_file.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/packet_codec.h"
#include "platform/local_input.h"
#include "race/race_services.h"
#include "race/session_state.h"

std::vector<int> gShownOnlineModes;
std::vector<int> gShownOnlineCups;
bool gHubLeaveConfirm = false;
int32_t gHubCursor = 0;
int32_t gLanSelection = 0;
uint64_t gLanSearchStartMs = 0;
std::vector<LanGameInfo> gLanBrowserHosts;

namespace {

constexpr uint32_t kStandard = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_CENTRE_X | PAGE_CENTRE_Y;
constexpr uint32_t kCustom = PAGE_IN_LEFT | PAGE_OUT_BOTTOM | PAGE_NO_FRAME | PAGE_CUSTOM;
constexpr uint32_t kSelectableRow = 1;
constexpr int32_t kTextMultiplayer = 18, kTextJoinGame = 106, kTextJoiningGame = 115, kTextGameMode = 314;
const char kInvalidAddress[] = "Enter a valid IP address or hostname without a port";

// Only writes the state and returns; the rest of the calling handler still runs, so callers must
// return or finish their work themselves.
void GoTo(int32_t state) { gOnlineEngine.state = state; }

// Takes every action other than up as down, so callers check UpOrDown first.
int32_t MoveCursor(MENU_STATE* menu, int32_t action) {
    if (action == MENU_HANDLER_UP) return MenuPrevSelectableRow(menu, menu->currentPage, menu->currentRow);
    return MenuNextSelectableRow(menu, menu->currentPage, menu->currentRow);
}
bool UpOrDown(int32_t action) { return action == MENU_HANDLER_UP || action == MENU_HANDLER_DOWN; }

// --- Host or join -------------------------------------------------------------------------

void AddHostOrJoinRows(MENU_STATE*, MENU_PAGE*) {
    AddMenuRowText(L"Host Game", kSelectableRow);
    AddMenuRowText(L"Join Game", kSelectableRow);
}

// The active flag is dropped on both ways out: back to the screen the engine was entered from, or
// to the top-level menu when there is none.
void LeaveOnlineMenus() {
    gOnlineMenusActive = false;
    if (gOnlineEngine.previous) return gOnlineEngine.Return(-1);
    gTopLevelMenu.Enter(nullptr);
}

// Select on row 1 joins; Select on any other row hosts. Joining puts the next page's cursor back
// on its first row, hosting starts from Single Race with an empty status text.
int32_t HostOrJoinPageInput(MENU_STATE* menu, int32_t action) {
    if (UpOrDown(action)) return MoveCursor(menu, action);
    if (action == MENU_HANDLER_BACK) {
        LeaveOnlineMenus();
    } else if (action == MENU_HANDLER_SELECT && gHostOrJoinPage.cursor == 1) {
        gJoinMethodPage.cursor = 0;
        GoTo(24);
    } else if (action == MENU_HANDLER_SELECT) {
        gMenuOnlineMode = ONLINE_MODE_SINGLE_RACE;
        gOnlineStatusText.clear();
        GoTo(40);
    }
    return 1;
}

// --- Join method ----------------------------------------------------------------------------

void AddJoinMethodRows(MENU_STATE*, MENU_PAGE*) {
    AddMenuRowText(L"Enter IP address", kSelectableRow);
    AddMenuRowText(L"LAN games browser", kSelectableRow);
}

int32_t JoinMethodPageInput(MENU_STATE* menu, int32_t action) {
    if (UpOrDown(action)) return MoveCursor(menu, action);
    if (action == MENU_HANDLER_BACK) {
        GoTo(0);
        return 1;
    }
    if (action != MENU_HANDLER_SELECT) return 0;
    // Remembered beyond this page: ConnectingPageInput uses it to go back to the list or to the
    // address entry.
    gJoinFromLan = gJoinMethodPage.cursor == 1;
    GoTo(gJoinFromLan ? 26 : 21);
    return 1;
}

// --- Game mode and cup ----------------------------------------------------------------------

struct ModeRow {
    int mode;
    int32_t gameMode;
    const wchar_t* label;
};
constexpr ModeRow kModeRows[] = {
    {ONLINE_MODE_SINGLE_RACE, GAME_MODE_SINGLE_RACE, L"Single Race"},
    {ONLINE_MODE_BATTLE_TAG, GAME_MODE_BATTLE_TAG, L"Battle Tag"},
    {ONLINE_MODE_STUNT_ARENA, GAME_MODE_STUNT_ARENA, L"Stunt Arena"},
    {ONLINE_MODE_CHAMPIONSHIP, GAME_MODE_CHAMPIONSHIP, L"Championship"},
};

// One list entry is pushed per row added, so a cursor position indexes gShownOnlineModes even when
// modes are skipped. Without Battle Tag, Stunt Arena is row 1, not row 2. If the chosen mode is
// not available the cursor stays on row 0.
void AddOnlineModeRows(MENU_STATE*, MENU_PAGE* page) {
    gShownOnlineModes.clear();
    page->cursor = 0;
    for (const ModeRow& row : kModeRows) {
        if (!IsGameModeAvailable(row.gameMode)) continue;
        if (row.mode == gMenuOnlineMode) page->cursor = int32_t(gShownOnlineModes.size());
        gShownOnlineModes.push_back(row.mode);
        AddMenuRowText(row.label, kSelectableRow);
    }
    // Makes the chosen mode agree with the cursor when the earlier choice is no longer listed.
    if (!gShownOnlineModes.empty()) gMenuOnlineMode = gShownOnlineModes[size_t(page->cursor)];
}

// Gives -1 when the list is empty or the cursor lies outside it; callers test for that before
// using the mode.
int32_t ModeUnderCursor() {
    const int32_t at = gOnlineModePage.cursor;
    return at >= 0 && size_t(at) < gShownOnlineModes.size() ? gShownOnlineModes[size_t(at)] : -1;
}

// Puts the mode into the session just for the level queries and restores the old one afterwards,
// so asking has no lasting effect. The search ends at the first level that is both selectable and
// installed.
bool AnyTrackFor(int32_t gameMode) {
    const int32_t savedMode = gSession.gameMode;
    gSession.gameMode = gameMode;
    bool found = false;
    for (int32_t level = 0; level < gLevelCount && !found; level++)
        found = IsLevelSelectable(level) && IsLevelInstalled(level);
    gSession.gameMode = savedMode;
    return found;
}

// The custom cup row must stay last, since OnCustomCupRow recognises it by position. With all four
// stock cups the rows are 0 to 3 for the cups, 4 for the unselectable separator and 5 for the
// custom cup.
void AddOnlineCupRows(MENU_STATE* menu, MENU_PAGE*) {
    static const wchar_t* const kCupNames[] = {L"Bronze Cup", L"Silver Cup", L"Gold Cup", L"Platinum Cup"};
    gShownOnlineCups.clear();
    for (int cup = 1; cup <= 4; cup++) {
        if (!IsCupPlayable(cup)) continue;
        gShownOnlineCups.push_back(cup);
        AddMenuRowText(kCupNames[cup - 1], kSelectableRow);
    }
    ScanCustomCups();
    if (gCustomCups.empty()) return;
    FormatCustomCupLabel();
    // The separator is added only when stock cups stand above it.
    if (menu->rowCount > 0) AddMenuRowById(-1, 0);
    AddMenuRowText(gCustomCupLabel.c_str(), kSelectableRow);
    menu->labelWidth = std::max(menu->labelWidth, 430.0f);
}

bool OnCustomCupRow(const MENU_STATE* menu) {
    return !gCustomCups.empty() && gOnlineCupPage.cursor == menu->rowCount - 1;
}

// Left and right change the custom cup only on its own row and report whether CycleCustomCup
// succeeded; elsewhere they are swallowed.
int32_t OnlineCupPageInput(MENU_STATE* menu, int32_t action) {
    if ((action == MENU_HANDLER_LEFT || action == MENU_HANDLER_RIGHT) && OnCustomCupRow(menu))
        return CycleCustomCup(action) ? 1 : 0;
    if (UpOrDown(action)) return MoveCursor(menu, action);
    if (action == MENU_HANDLER_BACK) {
        GoTo(40);
        return 1;
    }
    if (action != MENU_HANDLER_SELECT) return 1;
    if (OnCustomCupRow(menu)) {
        // A custom cup that can't be selected leaves the page and gMenuOnlineCup as they were.
        if (!SelectCustomCup()) return 0;
        gMenuOnlineCup = ONLINE_CUSTOM_CUP;
    } else {
        const int32_t at = gOnlineCupPage.cursor;
        // Rejects positions without a stock cup, such as the separator: position 4 with four cups
        // listed.
        if (at < 0 || size_t(at) >= gShownOnlineCups.size()) return 1;
        gMenuOnlineCup = gShownOnlineCups[size_t(at)];
    }
    GoTo(42);
    return 1;
}

// --- Hub --------------------------------------------------------------------------------------

int32_t OnlineHubPageInput(MENU_STATE*, int32_t action) {
    // While the question is open only Back and Select do anything; the cursor can't move behind
    // it. Select ends the session before leaving, Back merely closes the question.
    if (gHubLeaveConfirm) {
        if (action == MENU_HANDLER_BACK) gHubLeaveConfirm = false;
        if (action == MENU_HANDLER_SELECT) {
            ResetOnlineSession();
            gHubLeaveConfirm = false;
            GoTo(0);
        }
        return 1;
    }
    if (action == MENU_HANDLER_BACK) gHubLeaveConfirm = true;
    // Adding 2 modulo 3 is one step up without a negative value: 0 goes to 2, 2 goes to 1.
    if (action == MENU_HANDLER_UP) gHubCursor = (gHubCursor + 2) % 3;
    if (action == MENU_HANDLER_DOWN) gHubCursor = (gHubCursor + 1) % 3;
    if (action == MENU_HANDLER_SELECT) {
        if (gHubCursor == 0) GoTo(1);
        if (gHubCursor == 1) {
            // The state is set before the options screen is pushed on top of the engine.
            GoTo(10);
            gOnlineEngine.Push(&gOptionsScreen);
        }
        // Leaving only opens the question; the session is reset by a second Select.
        if (gHubCursor == 2) gHubLeaveConfirm = true;
    }
    return 1;
}

} // namespace

MENU_PAGE gHostOrJoinPage{kTextMultiplayer, kStandard, AddHostOrJoinRows, HostOrJoinPageInput, nullptr};
MENU_PAGE gJoinMethodPage{kTextJoinGame, kStandard, AddJoinMethodRows, JoinMethodPageInput, nullptr};
MENU_PAGE gHostAddressPage{kTextJoinGame, kCustom, SetFullCanvasPageSize, HostAddressPageInput, DrawHostAddressPage};
MENU_PAGE gConnectingPage{kTextJoiningGame, kCustom, SetFullCanvasPageSize, ConnectingPageInput, DrawConnectingPage};
MENU_PAGE gLanBrowserPage{MENU_NO_TITLE, kCustom, SetFullCanvasPageSize, LanBrowserPageInput, DrawLanBrowserPage};
MENU_PAGE gOnlineHubPage{kTextMultiplayer, kCustom, SetFullCanvasPageSize, OnlineHubPageInput, DrawOnlineHubPage};
MENU_PAGE gOnlineModePage{kTextGameMode, kStandard, AddOnlineModeRows, OnlineModePageInput, nullptr};
MENU_PAGE gOnlineCupPage{MENU_NO_TITLE, kStandard, AddOnlineCupRows, OnlineCupPageInput, nullptr};

namespace {
// The two pages whose titles are literals.
[[maybe_unused]] const bool kLiteralTitles = [] {
    // Objects in one source file are initialised in order of definition, so this must stay below
    // the pages. Placed above them, a page's own initialisation could overwrite the title set
    // here.
    gLanBrowserPage.titleText = L"LAN games browser";
    gOnlineCupPage.titleText = L"Championship";
    return true;
}();
} // namespace

// Gives the custom pages the canvas their draw callbacks count on when they centre at x + 320 and
// in a height of 480.
void SetFullCanvasPageSize(MENU_STATE*, MENU_PAGE* page) {
    page->fixedWidth = 640.0f;
    page->fixedHeight = 480.0f;
}

// A cursor move stores the mode at once, so AddOnlineModeRows finds the same row when the page is
// built again. Championship branches off to the cup choice before any session mode is set or track
// looked for.
int32_t OnlineModePageInput(MENU_STATE* menu, int32_t action) {
    if (UpOrDown(action)) {
        MoveCursor(menu, action);
        if (ModeUnderCursor() >= 0) gMenuOnlineMode = ModeUnderCursor();
        return 1;
    }
    if (action == MENU_HANDLER_BACK) {
        GoTo(gOnlineSessionActive ? 10 : 0);
        return 1;
    }
    if (action != MENU_HANDLER_SELECT || ModeUnderCursor() < 0) return 1;
    const int mode = ModeUnderCursor();
    if (mode == ONLINE_MODE_CHAMPIONSHIP) {
        GoTo(43);
        return 1;
    }
    const int32_t gameMode = mode == ONLINE_MODE_BATTLE_TAG    ? GAME_MODE_BATTLE_TAG
                             : mode == ONLINE_MODE_STUNT_ARENA ? GAME_MODE_STUNT_ARENA
                                                               : GAME_MODE_SINGLE_RACE;
    gSession.gameMode = gameMode;
    // Reverse and mirror are cleared so that an earlier choice doesn't carry over to this race.
    gMenuRaceOptions.reverse = 0;
    gMenuRaceOptions.mirror = 0;
    // Checked before the track screen is entered: with nothing to choose from, the player stays
    // here and the status text says why.
    if (!AnyTrackFor(gameMode)) {
        gOnlineStatusText = "No installed tracks for this game mode";
        return 1;
    }
    GoTo(42);
    gSelectTrackScreen.Enter(&gOnlineEngine);
    return 1;
}

// With a session active everything but Back is swallowed, and Back drops the session. Otherwise
// Back returns to the join method, and Select goes on only with a valid address.
int32_t HostAddressPageInput(MENU_STATE*, int32_t action) {
    if (gOnlineSessionActive) {
        if (action == MENU_HANDLER_BACK) {
            ResetOnlineSession();
            GoTo(0);
        }
        return 1;
    }
    if (action == MENU_HANDLER_BACK) {
        gHostAddressTyping = false;
        GoTo(24);
        return 1;
    }
    if (action == MENU_HANDLER_EXTRA1) {
        if (gDetectedPromptFamily != 0) {
            GoTo(21);
        } else {
            // Restarting the blink phase shows the cursor immediately when typing is switched on.
            gHostAddressTyping = !gHostAddressTyping;
            gHostAddressBlink = 0.0f;
        }
        return 1;
    }
    if (action != MENU_HANDLER_SELECT) return 0;
    if (IsValidHostAddress(gHostAddress)) {
        gHostAddressTyping = false;
        // Saved before connecting, so the address is kept even if the connection then fails.
        SaveOnlinePlayerFile();
        GoTo(6);
    } else {
        // The flag makes DrawHostAddressPage show the status text; the next character typed clears
        // it in HandleHostAddressChar.
        gHostAddressError = true;
        SetOnlineStatusText(kInvalidAddress);
    }
    return 1;
}

// Back works while connecting as well as after a failure. It resets the session, then prepares the
// address entry for typing and returns to the page the join was started from.
int32_t ConnectingPageInput(MENU_STATE*, int32_t action) {
    if (action != MENU_HANDLER_BACK) return 1;
    ResetOnlineSession();
    gHostAddressTyping = true;
    gHostAddressBlink = 0.0f;
    gHostAddressError = false;
    GoTo(gJoinFromLan ? 26 : 21);
    return 1;
}

int32_t LanBrowserPageInput(MENU_STATE*, int32_t action) {
    // The refresh row is counted too. With three hosts there are 4 rows, and up from row 0 gives
    // (0 + 3) % 4 = 3, the last host.
    const int32_t rows = int32_t(gLanBrowserHosts.size()) + 1;
    if (action == MENU_HANDLER_UP) gLanSelection = (gLanSelection + rows - 1) % rows;
    if (action == MENU_HANDLER_DOWN) gLanSelection = (gLanSelection + 1) % rows;
    if (UpOrDown(action)) return 1;
    if (action == MENU_HANDLER_BACK) {
        StopLanSearch();
        // An old error would otherwise still take over the detail line on the next visit.
        if (gLanSearch) gLanSearch->errorText.clear();
        GoTo(24);
        return 1;
    }
    if (action == MENU_HANDLER_EXTRA1 || (action == MENU_HANDLER_SELECT && gLanSelection == 0)) {
        RestartLanBrowser();
        return 1;
    }
    if (action != MENU_HANDLER_SELECT) return 0;
    // Row 0 has been handled above, so the selection is at least 1 here and the index can't go
    // negative.
    const LanGameInfo& host = gLanBrowserHosts[size_t(gLanSelection - 1)];
    // The player stays on the page; LanDetailLine gives the reason.
    if (!IsLanHostJoinable(host)) return 0;
    gHostAddress = host.address;
    gHostAddressTyping = false;
    gJoinFromLan = true;
    SaveOnlinePlayerFile();
    StopLanSearch();
    GoTo(6);
    return 1;
}

// The start time is taken anew so that the page shows its searching message again.
void RestartLanBrowser() {
    StartLanSearch();
    gLanBrowserHosts.clear();
    gLanSelection = 0;
    gLanSearchStartMs = OnlineNowMs();
}

// The id is copied before the list is replaced, because positions change between frames. If the
// selected host was row 2 and a new one appears above it, the selection becomes 3; if the host is
// gone, it falls back to the refresh row.
void RefreshLanBrowser() {
    const bool selected = gLanSelection >= 1 && size_t(gLanSelection) <= gLanBrowserHosts.size();
    const uint64_t id = selected ? gLanBrowserHosts[size_t(gLanSelection - 1)].hostId : 0;
    if (gLanSearch) {
        PumpLanDiscovery(*gLanSearch);
        gLanBrowserHosts = gLanSearch->visibleHosts;
    }
    gLanSelection = 0;
    if (!selected) return;
    for (size_t i = 0; i < gLanBrowserHosts.size(); i++)
        if (gLanBrowserHosts[i].hostId == id) gLanSelection = int32_t(i) + 1;
}

bool IsLanHostJoinable(const LanGameInfo& host) {
    return host.gameVersion == kOnlineGameVersion && host.joinable && !host.inRace && host.players < host.maxPlayers;
}

// Selections up to 9 keep the list at its top; selection 10 gives 1, so the selected host is the
// bottom row shown.
int32_t FirstShownLanHost() { return std::max(0, gLanSelection - kLanRowsShown); }

// The tests together cover the conditions of IsLanHostJoinable, so the "Join" line appears just
// when the host can be joined. Their order decides which reason is given when several apply: a
// different version comes before a race, a race before a full game.
std::string LanDetailLine(const std::string& searchError) {
    if (!searchError.empty()) return searchError;
    if (gLanSelection < 1 || size_t(gLanSelection) > gLanBrowserHosts.size())
        return "Local network only - list updates automatically";
    const LanGameInfo& host = gLanBrowserHosts[size_t(gLanSelection - 1)];
    if (host.gameVersion != kOnlineGameVersion) return "Different game version: " + host.gameVersion;
    if (host.inRace) return "Race in progress - join when the host returns to the waiting room";
    if (host.players >= host.maxPlayers) return "This game is full";
    if (!host.joinable) return "Championship in progress - joining is currently unavailable";
    return "Join " + host.hostName + " (" + host.address + ")";
}

std::string ConnectFailureText(const std::string& error) {
    static const std::string kPrefix = "Disconnected:";
    // The prefix is 13 characters long, so shorter texts are returned unchanged. "Disconnected:
    // Room full" becomes "Room full", and the bare prefix becomes an empty text.
    if (error.size() <= 12 || error.compare(0, kPrefix.size(), kPrefix) != 0) return error;
    size_t at = kPrefix.size();
    while (at < error.size() && error[at] == ' ') at++;
    return error.substr(at);
}
