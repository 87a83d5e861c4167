// The online menus' state machine and pages, run a frame at a time on a test
// clock and a fake wire (a join opens its transport inside a network
// namespace of its own). Each case starts the engine in a state and checks
// where the step leads: the connecting page's minimum second and its
// failures, the states a lost session resets, the gamepad's text entry, the
// host's room set-up, the game-mode page, the LAN list and the address line.
#include "online/online_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fake_net_link.h"
#include "frontend/screens/custom_cup_fixture.h"
#include "frontend/menu/menu_controller.h"
#include "frontend/menu/menu_font.h"
#include "frontend/screens/enter_name_screen.h"
#include "frontend/screens/select_track_screen.h"
#include "level/content_fixture.h"
#include "level/level_table.h"
#include "online/lan_discovery.h"
#include "online/net_transport.h"
#include "online/online_menu_draw.h"
#include "online/online_menu_pages.h"
#include "online/online_player_file.h"
#include "online/online_services.h"
#include "online/online_state.h"
#include "online/private_network.h"
#include "online/waiting_room.h"
#include "platform/file_access.h"
#include "platform/local_input.h"
#include "race/race_services.h"
#include "race/session_state.h"
#include "test_support.h"

namespace {

// Drives the global gOnlineEngine by hand: a case presets a state number, runs Process and reads
// the state, page and text the step left behind. Other cases call a page's create or input handler
// directly, with no menu loop in between. Engine, menu, session and roster are globals, so the
// fixture saves several of them and puts them back, while gCups, gMenuFont and gLanSearch are
// restored by the cases that change them. gOnlineClock points at a function returning gNow, so
// time stands still until a case moves it. Cases that open a transport do so inside
// KS_IN_PRIVATE_NETWORK; others just set gOnlineSessionActive and the roster.
uint64_t gNow = 0;
uint64_t Now() { return gNow; }

// Puts the online globals into one known start for a case and gives the old values back
// afterwards. A global that is not saved here carries over to the next case unless the case itself
// restores it.
class OnlineMenus : public ::testing::Test {
protected:
    // The old values are copied before anything is cleared, since the copies are what TearDown
    // writes back. The clock starts at 100000, a number the fast-join case relies on when it
    // computes its times.
    void SetUp() override {
        savedClock_ = gOnlineClock;
        gOnlineClock = Now;
        gNow = 100000;
        savedMenu_ = gMenu;
        InitMenu(gMenu);
        savedAddress_ = gHostAddress;
        savedRules_ = gRoomRules;
        savedSession_ = gSession;
        savedPrompt_ = gDetectedPromptFamily;
        gDetectedPromptFamily = 0;
        ClearOnlineSessionState();
        gCurrentStateEngine = nullptr;   // the step runs without the menu controller's frame
        gOnlineEngine.state = 0;
        gOnlineEngine.previous = nullptr;
        gHostAddress = "127.0.0.1";
        gOnlineStatusText.clear();
    }
    // The session is reset first, while the test clock is still installed and link_ still exists;
    // the fixture's members are destroyed after this method returns.
    void TearDown() override {
        ResetOnlineSession();
        ClearOnlineSessionState();
        gCurrentStateEngine = nullptr;
        gOnlineClock = savedClock_;
        gMenu = savedMenu_;
        gHostAddress = savedAddress_;
        gRoomRules = savedRules_;
        gSession = savedSession_;
        gDetectedPromptFamily = savedPrompt_;
        gHostAddressTyping = gHostAddressError = false;
        gOnlineStatusText.clear();
    }
    // Runs one step from a chosen state, whatever state the engine was in before. What Process
    // leaves in gOnlineEngine.state is the state the step leads to, and a further Process call
    // continues from there.
    static void Step(int32_t state) {
        gOnlineEngine.state = state;
        gOnlineEngine.Process();
    }
    // The connecting page up and fully shown since now.
    static void ShowConnecting() {
        // State 6 requests the connecting page and moves on to 8 in the same step. No menu loop
        // runs here to turn the requested page into the current one, so that is done by hand, and
        // gConnectShownMs marks the start of the minimum second. A failed ASSERT returns from this
        // helper, not from the case that called it.
        Step(6);
        ASSERT_EQ(gOnlineEngine.state, 8);
        ASSERT_EQ(gMenu.requestedPage, &gConnectingPage);
        gMenu.currentPage = &gConnectingPage;
        gConnectShownMs = gNow;
    }

    kstest::FakeNetLink link_;
    OnlineClock savedClock_ = nullptr;
    MENU_STATE savedMenu_{};
    std::string savedAddress_;
    RoomRules savedRules_;
    SESSION_STATE savedSession_{};
    int32_t savedPrompt_ = 0;
};

TEST_F(OnlineMenus, AFastJoinKeepsTheConnectingPageForASecond) {
    KS_IN_PRIVATE_NETWORK([&] {
        ShowConnecting();
        // The join is attempted by this first step in state 8, once the page is the current one,
        // and not by the step that requested the page.
        gOnlineEngine.Process();
        ASSERT_TRUE(gJoinAttempted);
        ASSERT_TRUE(gOnlineSessionActive) << gConnectError;
        // The host answers within 50 ms.
        gNow += 50;
        // The connected flag and a roster with the host in it stand in for the host's reply; no
        // message passes over the fake wire.
        gOnlineLocal.connected = true;
        RosterEntry host;
        host.name = "Hosta";
        gRoster = {host};
        struct Step {
            // Milliseconds since the page was shown at 100000, not since the previous row. At 999
            // (gNow 100999) the page still holds although the join has long succeeded; at 1000 the
            // state moves to 9.
            uint64_t after;
            int32_t state;
        } steps[] = {{50, 8}, {999, 8}, {1000, 9}};
        for (const Step& s : steps) {
            gNow = 100000 + s.after;
            gOnlineEngine.Process();
            EXPECT_EQ(gOnlineEngine.state, s.state) << s.after;
        }
        EXPECT_GE(gConnectElapsedMs, 1000u);
        EXPECT_FALSE(gConnectFailed);
        // State 9 lasts one step: it hands over to the waiting room engine and ends in state 10.
        gOnlineEngine.Process();
        EXPECT_EQ(gCurrentStateEngine, &gWaitingRoomEngine);
        EXPECT_EQ(gOnlineEngine.state, 10);
    });
}

TEST_F(OnlineMenus, AFailedJoinStaysOnScreenWithItsReason) {
    // The address is refused before anything opens.
    gHostAddress = "192.168.0.5:1997";
    ShowConnecting();
    gOnlineEngine.Process();
    EXPECT_TRUE(gConnectFailed);
    EXPECT_EQ(gConnectError, "Enter a valid IP address or hostname without a port");
    EXPECT_EQ(gOnlineStatusText, gConnectError);
    EXPECT_EQ(ConnectingHeading(), "Connection failed");
    // Five seconds is well past the minimum second, so the page is held by the failure and not by
    // the timer.
    gNow += 5000;
    gOnlineEngine.Process();
    EXPECT_EQ(gOnlineEngine.state, 8) << "nothing retries";
    EXPECT_FALSE(gOnlineSessionActive);

    // The host closes the link before the room was joined.
    KS_IN_PRIVATE_NETWORK([&] {
        gHostAddress = "127.0.0.1";
        // Passing through state 6 again must open the way for another attempt after the failure
        // above; the active session asserted below shows that the join was made.
        ShowConnecting();
        gOnlineEngine.Process();
        ASSERT_TRUE(gOnlineSessionActive) << gConnectError;
        // The reason starts with two blanks on purpose. The session puts "Disconnected: " in
        // front, which gives three blanks after the colon, and ConnectFailureText has to drop the
        // prefix and the remaining blanks to leave "Room unavailable".
        link_.incoming = {NetEvent{NET_EVENT_CLOSED, gOnlineHostConnection, {}, "  Room unavailable"}};
        UpdateOnlineSession();
        gOnlineEngine.Process();
        EXPECT_TRUE(gConnectFailed);
        EXPECT_EQ(gConnectError, "Disconnected:   Room unavailable");
        EXPECT_EQ(ConnectFailureText(gConnectError), "Room unavailable");
        EXPECT_EQ(gOnlineEngine.state, 8);
    });
    EXPECT_EQ(ConnectFailureText("Disconnected: Bye"), "Bye");
    EXPECT_EQ(ConnectFailureText("Disconnected"), "Disconnected") << "no prefix";
    EXPECT_EQ(ConnectFailureText("Room is full or racing"), "Room is full or racing");
}

TEST_F(OnlineMenus, WithoutASessionOnlyTheJoinAndHostStatesStay) {
    // Idle states of the list stay; every other state restarts at the
    // host-or-join page (state 0, whose step leads to 20 at once).
    struct Case {
        int32_t state;
        int32_t after;
    } cases[] = {{20, 20}, {22, 22}, {25, 25}, {41, 41}, {44, 44}, {1, 20}, {2, 20}, {3, 20},
                 {9, 20},  {10, 20}, {11, 20}, {30, 20}, {45, 20}, {19, 20}};
    for (const Case& c : cases) {
        // Clears the page requested by the previous row, which would otherwise still be there when
        // a state that requests nothing is checked.
        InitMenu(gMenu);
        Step(c.state);
        EXPECT_EQ(gOnlineEngine.state, c.after) << c.state;
        // Compares two truth values: the host-or-join page is requested exactly when the state
        // restarted. State 20 itself also ends at 20 but has merely stayed, so its row expects no
        // request.
        EXPECT_EQ(gMenu.requestedPage == &gHostOrJoinPage, c.after == 20 && c.state != 20) << c.state;
        EXPECT_TRUE(gOnlineMenusActive);
    }
}

TEST_F(OnlineMenus, TheGamepadTypesTheAddressInTheTextEntryDialog) {
    // SetUp leaves this at 0; with 1, state 21 opens the text entry dialog and waits in 23 instead
    // of letting the page take typed keys.
    gDetectedPromptFamily = 1;
    Step(21);
    EXPECT_EQ(gOnlineEngine.state, 23);
    EXPECT_FALSE(gHostAddressTyping);
    EXPECT_EQ(gCurrentStateEngine, &gEnterNameScreen) << "the dialog is open";

    // The dialog's result is written straight into its status, as no dialog frames run. A cancel
    // takes two steps: 23 leads to 24, and 24 requests the join-method page and rests in 25.
    gEnterNameScreen.status = -1;   // cancelled
    Step(23);
    EXPECT_EQ(gOnlineEngine.state, 24);
    gOnlineEngine.Process();
    EXPECT_EQ(gMenu.requestedPage, &gJoinMethodPage);
    EXPECT_EQ(gOnlineEngine.state, 25);

    gEnterNameScreen.status = 1;    // confirmed with a port
    // Stores the text as it is, even when it cannot be used; the check comes in the step of state
    // 23. A refused address leads to the address page with typing switched on, so it can be
    // corrected there.
    SetHostAddressFromTextEntry("192.168.0.5:1997");
    Step(23);
    EXPECT_EQ(gOnlineEngine.state, 22);
    EXPECT_EQ(gMenu.requestedPage, &gHostAddressPage);
    EXPECT_TRUE(gHostAddressError);
    EXPECT_TRUE(gHostAddressTyping);
    EXPECT_EQ(gOnlineStatusText, "Enter a valid IP address or hostname without a port");
    EXPECT_EQ(gHostAddress, "192.168.0.5:1997") << "the typed text is kept";

    gEnterNameScreen.status = 1;
    SetHostAddressFromTextEntry("10.0.0.7");
    // The case stops as soon as state 6 is reached. Going on would attempt a real join, and no
    // private network is set up here.
    Step(23);
    EXPECT_EQ(gOnlineEngine.state, 6);
    EXPECT_FALSE(gHostAddressTyping);
}

TEST_F(OnlineMenus, AHostChoosingTrackAgainGoesBackToTheWaitingRoom) {
    // Marks a hosted session as running without opening one; the steps below go by these flags and
    // the roster.
    gOnlineSessionActive = gOnlineIsHost = true;
    RosterEntry own;
    own.name = "Hosta";
    own.ready = true;
    gRoster = {own};
    gMenuOnlineMode = ONLINE_MODE_SINGLE_RACE;
    gSelectTrackScreen.status = 1;
    Step(42);
    EXPECT_EQ(gOnlineEngine.state, 10) << gOnlineStatusText;
    std::vector<MENU_PAGE*> shown;
    // Several frames are run because a wrong turn to the hub page could come a step after state
    // 10. The current engine is cleared before each one, so finding the waiting room there proves
    // that this very step set it.
    for (int frame = 0; frame < 4; frame++) {
        gCurrentStateEngine = nullptr;
        gOnlineEngine.Process();
        shown.push_back(gMenu.requestedPage);
        EXPECT_NE(gMenu.requestedPage, &gOnlineHubPage) << frame;
        if (gOnlineEngine.state == 10) {
            EXPECT_EQ(gCurrentStateEngine, &gWaitingRoomEngine) << frame;
        }
    }
    // A client goes to its hub page instead.
    gOnlineIsHost = false;
    gOnlineLocal.connected = true;
    // The same state 10 that gave the host the waiting room gives a client the hub page and state
    // 11; the host flag makes the difference.
    Step(10);
    EXPECT_EQ(gMenu.requestedPage, &gOnlineHubPage);
    EXPECT_EQ(gOnlineEngine.state, 11);

    // A track selection left with Back returns to the game-mode page.
    gOnlineIsHost = true;
    gSelectTrackScreen.status = -1;
    Step(42);
    EXPECT_EQ(gOnlineEngine.state, 40);
}

TEST_F(OnlineMenus, AFailedRoomSetUpReturnsToTheGameModePageKeepingWhatItStored) {
    // The cup table is not among the globals the fixture restores. It is put back right after the
    // step, before the results are checked.
    const CUP savedCup = gCups[1];
    gCups[1].roundCount = 1;
    gCups[1].rounds[0].level = 250;   // not installed
    gRoomRules.roomName = "Old room";
    gRoomRules.playerLimit = 3;
    gMenuOnlineMode = ONLINE_MODE_CHAMPIONSHIP;
    gMenuOnlineCup = 1;
    // The step writes the new room name and limit before it looks at the championship's tracks, so
    // "Old room" and 3 are replaced although the set-up then fails.
    Step(42);
    gCups[1] = savedCup;
    EXPECT_EQ(gOnlineEngine.state, 40);
    EXPECT_EQ(gOnlineStatusText, "Missing championship track");
    EXPECT_EQ(gRoomRules.roomName, "Kestrune game");
    EXPECT_EQ(gRoomRules.playerLimit, 8u) << "no session: the default limit";
    EXPECT_FALSE(gOnlineSessionActive);

    // A room whose humans are more than its limit cannot be set up.
    gOnlineSessionActive = gOnlineIsHost = true;
    // Four entries against a limit of 3. With a session active the stored limit counts; had it
    // gone to the default 8 as above, the four would fit and the set-up would not be refused for
    // it.
    gRoster.assign(4, RosterEntry{});
    gRoomRules.playerLimit = 3;
    gMenuOnlineMode = ONLINE_MODE_SINGLE_RACE;
    gSelectTrackScreen.status = 1;
    Step(42);
    EXPECT_EQ(gOnlineStatusText, "Invalid room name or player limit");
    EXPECT_EQ(gOnlineEngine.state, 40);
}

TEST_F(OnlineMenus, TheGameModePageWithoutTracksOrChampionships) {
    // Declared before the directory switch, so that on leaving the case the switch is undone first
    // and the scratch folder's object goes last.
    kstest::ScratchDir empty;
    kstest::ScopedCurrentDir inside(empty.path());
    // Nothing installed: no mode is listed and the stored choice stays.
    gMenuOnlineMode = ONLINE_MODE_CHAMPIONSHIP;
    gOnlineModePage.create(&gMenu, &gOnlineModePage);
    EXPECT_TRUE(gShownOnlineModes.empty());
    EXPECT_EQ(gMenuOnlineMode, ONLINE_MODE_CHAMPIONSHIP);
    // A listed mode whose tracks are gone: the page stays with the reason.
    gShownOnlineModes = {ONLINE_MODE_SINGLE_RACE};
    gOnlineModePage.cursor = 0;
    gOnlineEngine.state = 41;
    // The handler returns 1 although the page does not change: the key counts as handled. The
    // session's game mode holds the chosen mode even so.
    EXPECT_EQ(OnlineModePageInput(&gMenu, MENU_HANDLER_SELECT), 1);
    EXPECT_EQ(gOnlineStatusText, "No installed tracks for this game mode");
    EXPECT_EQ(gOnlineEngine.state, 41);
    EXPECT_EQ(gSession.gameMode, GAME_MODE_SINGLE_RACE);
    InitMenu(gMenu);
}

// One installed circuit and no saved championship: the page lists the modes
// that circuit serves, leaves Championship out, and a stored Championship
// gives way to the first listed mode, which the cursor rests on.
TEST_F(OnlineMenus, TheGameModePageListsOnlyAvailableModesAndReplacesAStoredChampionship) {
    kstest::ScratchDir dir;
    kstest::ScopedCurrentDir inside(dir.path());
    cuptest::CupsFolderSwitch cupsFolder;
    const std::string savedSave = gSaveDirectory;
    // Points the saves at a subfolder of the scratch directory that this case never fills, so no
    // saved championship can be found there.
    gSaveDirectory = (dir.path() / "save").string();
    ResetLevelTable();
    kstest::WriteLevel(dir, "track_00");   // a race circuit no stock championship is made of alone

    gMenuOnlineMode = ONLINE_MODE_CHAMPIONSHIP;
    gOnlineModePage.create(&gMenu, &gOnlineModePage);
    EXPECT_FALSE(gShownOnlineModes.empty());
    EXPECT_EQ(std::count(gShownOnlineModes.begin(), gShownOnlineModes.end(), int(ONLINE_MODE_CHAMPIONSHIP)), 0);
    EXPECT_EQ(std::count(gShownOnlineModes.begin(), gShownOnlineModes.end(), int(ONLINE_MODE_SINGLE_RACE)), 1);
    EXPECT_EQ(gOnlineModePage.cursor, 0);
    // EXPECT does not stop the case, and front() on an empty vector is undefined.
    if (!gShownOnlineModes.empty()) {
        EXPECT_EQ(gMenuOnlineMode, gShownOnlineModes.front());
    }

    gSaveDirectory = savedSave;
    ResetLevelTable();
    InitMenu(gMenu);
}

LanGameInfo Host(uint64_t id, const char* version = "0.9.4") {
    LanGameInfo host;
    host.hostId = id;
    host.address = "10.0.0." + std::to_string(id);
    host.hostName = "Room " + std::to_string(id);
    host.track = "Track";
    host.mode = "Single Race";
    host.gameVersion = version;
    host.players = 1;
    host.maxPlayers = 8;
    host.joinable = true;
    return host;
}

TEST_F(OnlineMenus, TheLanList) {
    gLanBrowserHosts.clear();
    for (uint64_t id = 1; id <= 12; id++) gLanBrowserHosts.push_back(Host(id));
    struct Window {
        int32_t selection, first;
    } windows[] = {{12, 3}, {3, 0}, {9, 0}, {10, 1}, {0, 0}};
    // Row 0 is the refresh row and hosts count from 1, with nine shown at a time. The first index
    // is the selection less 9, but not below 0: selection 12 gives 3 and shows hosts 4 to 12,
    // while 9 still gives 0.
    for (const Window& w : windows) {
        gLanSelection = w.selection;
        EXPECT_EQ(FirstShownLanHost(), w.first) << "shows hosts " << w.first + 1 << " to " << w.first + 9;
    }
    gLanSelection = 0;
    LanBrowserPageInput(&gMenu, MENU_HANDLER_UP);
    EXPECT_EQ(gLanSelection, 12) << "up on the refresh row selects the last host";
    LanBrowserPageInput(&gMenu, MENU_HANDLER_DOWN);
    EXPECT_EQ(gLanSelection, 0);

    // The search's list reorders: the selected host stays selected; gone, the refresh row.
    LanDiscovery search;
    LanDiscovery* savedSearch = gLanSearch;
    gLanSearch = &search;
    gLanSelection = 5;   // Room 5
    // The selection follows the host and not the row: Room 5 was fifth and is now second, so 5
    // becomes 2.
    search.visibleHosts = {Host(9), Host(5), Host(2)};
    RefreshLanBrowser();
    EXPECT_EQ(gLanSelection, 2);
    search.visibleHosts = {Host(9), Host(2)};
    RefreshLanBrowser();
    EXPECT_EQ(gLanSelection, 0);

    // Only a host of this version, joinable, in its lobby and with room can be joined.
    struct Case {
        const char* name;
        std::function<void(LanGameInfo&)> change;
        const char* detail;
    } cases[] = {
        {"joinable", [](LanGameInfo&) {}, "Join Room 3 (10.0.0.3)"},
        {"other version", [](LanGameInfo& h) { h.gameVersion = "0.9.3"; }, "Different game version: 0.9.3"},
        {"racing", [](LanGameInfo& h) { h.inRace = true; },
         "Race in progress - join when the host returns to the waiting room"},
        {"full", [](LanGameInfo& h) { h.players = 8; }, "This game is full"},
        {"championship", [](LanGameInfo& h) { h.joinable = false; },
         "Championship in progress - joining is currently unavailable"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LanGameInfo host = Host(3);
        c.change(host);
        gLanBrowserHosts = {host};
        gLanSelection = 1;
        // Preset for each row, because the joinable one moves on to 6. A refused host returns 0
        // and must leave 27 untouched; an accepted one returns 1 and has its address copied to
        // gHostAddress.
        gOnlineEngine.state = 27;
        EXPECT_EQ(LanDetailLine(""), c.detail);
        const bool joinable = std::string(c.name) == "joinable";
        EXPECT_EQ(LanBrowserPageInput(&gMenu, MENU_HANDLER_SELECT), joinable ? 1 : 0);
        EXPECT_EQ(gOnlineEngine.state, joinable ? 6 : 27);
        if (joinable) {
            EXPECT_EQ(gHostAddress, "10.0.0.3");
        }
    }
    // The search object is local to this case, so the global pointer must not keep pointing at it.
    gLanSearch = savedSearch;
    gLanBrowserHosts.clear();
}

TEST_F(OnlineMenus, SixtyCharactersOfAddressFitTheLine) {
    MENU_FONT font;
    font.maxCode = 255;
    // Maps all 256 codes to the single glyph, so each character has the same advance of 14.
    font.glyphIndex.assign(256, 0);
    MENU_GLYPH glyph{};
    glyph.advance = 14;
    font.glyphs = {glyph};
    MENU_FONT* savedFont = gMenuFont;
    gMenuFont = &font;
    // The label has 9 characters and the cursor 1, so the line holds 70. Their advances add up to
    // 70 x 14 = 980 against the 560 allowed, which calls for a scale of about 0.57.
    gHostAddress = std::string(60, '7');
    const float f = HostAddressFitScale();
    EXPECT_LT(f, 1.0f);
    // The extents below are measured at the current text scale, so the fitted scale has to be set
    // first. It is put back to 1 afterwards, as the fixture does not do that.
    SetTextScale(f, f);
    float label = 0, address = 0, cursor = 0, h = 0;
    GetTextExtent(L"Address: ", &label, &h);
    const std::wstring wide(gHostAddress.begin(), gHostAddress.end());
    GetTextExtent(wide.c_str(), &address, &h);
    GetTextExtent(L"_", &cursor, &h);
    // The small margin absorbs float rounding. Together with the lower bound of 550 it catches
    // both a line that overflows and one shrunk too far.
    EXPECT_LE(label + address + cursor, 560.0f + 0.01f);
    EXPECT_GT(label + address + cursor, 550.0f) << "no smaller than it must be";
    SetTextScale(1.0f, 1.0f);
    gHostAddress = "127.0.0.1";
    // A short address keeps a scale of exactly 1; it is not enlarged to fill the line.
    EXPECT_EQ(HostAddressFitScale(), 1.0f);
    // The font is a local object, so the global pointer has to go back before the case ends.
    gMenuFont = savedFont;
}

} // namespace

namespace {

TEST_F(OnlineMenus, TheHubPageLeavesOnlyAfterItsQuestion) {
    gOnlineSessionActive = true;
    gOnlineLocal.connected = true;
    Step(10);
    ASSERT_EQ(gOnlineEngine.state, 11);
    MENU_PAGE& hub = gOnlineHubPage;
    struct Case {
        int32_t action;
        int32_t cursor;     // after
        bool question;      // after
        int32_t state;      // after
    } cases[] = {
        {MENU_HANDLER_UP, 2, false, 11},       // wraps to "Leave multiplayer"
        {MENU_HANDLER_DOWN, 0, false, 11},
        {MENU_HANDLER_BACK, 0, true, 11},      // the question
        {MENU_HANDLER_BACK, 0, false, 11},     // cancelled
        {MENU_HANDLER_SELECT, 0, false, 1},    // "Enter waiting room": name entry first
    };
    for (const Case& c : cases) {
        EXPECT_EQ(hub.input(&gMenu, c.action), 1);
        EXPECT_EQ(gHubCursor, c.cursor) << c.action;
        EXPECT_EQ(gHubLeaveConfirm, c.question) << c.action;
        EXPECT_EQ(gOnlineEngine.state, c.state) << c.action;
    }
    // The last row left the engine in state 1, so the hub's state is set again before leaving is
    // tried. The first Select on row 2 only raises the question; the second ends the session and
    // returns to state 0.
    gOnlineEngine.state = 11;
    gHubCursor = 2;
    hub.input(&gMenu, MENU_HANDLER_SELECT);
    EXPECT_TRUE(gHubLeaveConfirm);
    EXPECT_TRUE(gOnlineSessionActive) << "asked, not yet left";
    hub.input(&gMenu, MENU_HANDLER_SELECT);
    EXPECT_FALSE(gOnlineSessionActive);
    EXPECT_EQ(gOnlineEngine.state, 0);
}

} // namespace
